/*
 * Reads glyph rectangles from font files, copies glyph bitmaps into page textures when a character
 * is first drawn, and draws texts from those pages. Load fills the code table and keeps the file
 * open; LoadChar later reads one glyph's pixels from it into a page cell, evicting a long unused
 * glyph when the pages are full. DrawQuads builds two triangles a character in the vertex pool,
 * while DrawTxt copies texels into a target texture on the CPU. Both stamp the glyph's time, which
 * eviction goes by. Measure follows the same line-break and skipping rules as the drawing, so they
 * must change together.
 */
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/LowLevel/mgIDrawShaders.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
constexpr int32_t kErrFontDraw = int32_t(0x80000107u);
constexpr int32_t kErrFontInit = int32_t(0x80000108u);
constexpr int32_t kErrFontOpen = int32_t(0x8000010Au);
constexpr int32_t kE_FAIL = int32_t(0x80004005u);
constexpr int32_t kFormatA8R8G8B8 = 10;
constexpr int32_t kFormatA4R4G4B4 = 7;
// Bucket counts, in rising order because Insert takes the first one above the present count. The
// largest exceeds the 65536 possible codes.
constexpr size_t kPrimes[] = {193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317};

struct QuadVertex // format 0x10120
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

uint32_t Word(const mgColor* colour)
{
    uint32_t word = 0xFFFFFFFFu;
    if (colour)
        std::memcpy(&word, colour, sizeof(word));
    return word;
}

// Widens through the unsigned type: where char is signed, 0xE9 is held as -23 and would otherwise
// become 0xFFE9 and miss its glyph.
template <class Char>
uint16_t Code(Char c)
{
    return uint16_t(std::make_unsigned_t<Char>(c));
}

template <class Char>
size_t Length(const Char* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

bool ReadU32(kxFile& file, uint32_t& value)
{
    return file.Read(&value, 4, 1) == 1;
}
} // namespace

// ---- vertex pool ------------------------------------------------------------------------------------

mgVBDx* mgVBPool::Alloc(uint32_t count, uint32_t& offset)
{
    // Finds room for count vertices inside a single block; a request larger than a block is
    // refused. Nothing is reserved: the caller reports what it really drew through Advance. With
    // blocks of 3072 vertices and 3000 used, a request for 120 gives d = 3119 / 3072 = 1, so
    // m_used moves to 3072 and the offset is 0, and the last 72 vertices of block 0 are skipped.
    const uint32_t b = BlockSize();
    if (count == 0 || count > b)
        return nullptr;
    // The block the request's last vertex falls in. Counting the vertex after it, (u + count) / b, would
    // send a request that ends exactly at a block's end to the next block: from an empty pool a text of
    // 512 characters would get block 1 while one block is made, an index past the blocks. Blocks are
    // made until the one asked for exists.
    const uint32_t d = (m_used + count - 1) / b;
    bool created = false;
    while (d >= m_blocks.size())
    {
        if (!CreateBlock())
            return nullptr;
        created = true;
    }
    if (d > m_used / b || created)
        m_used = std::max(m_used, d * b);
    offset = m_used % b;
    return m_blocks[d].get();
}

bool mgFontVBPool::CreateBlock()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgVBCtrl* buffers = engine ? engine->GetVBCtrl() : nullptr;
    if (!buffers)
        return false;
    std::shared_ptr<mgVBDx> block =
        buffers->CreateVB(BlockSize(), pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, 0x10120, pl3DPT_TRIANGLELIST);
    if (!block)
        return false;
    block->Unlock();
    m_blocks.push_back(block);
    return true;
}

// ---- construction and tables ------------------------------------------------------------------------

mgFontDx::mgFontDx()
{
    // Find takes the code modulo the bucket count, so the table needs buckets before any lookup.
    Rehash(kPrimes[0]);
}

mgFontDx::mgFontDx(mgFontCtrl* ctrl, uint32_t pageSize, int32_t flag, uint32_t pageLimit)
    : m_ctrl(ctrl)
    , m_flag(flag)
    , m_pageWidth(pageSize)
    , m_pageHeight(pageSize)
    , m_pageLimit(pageLimit)
{
    Rehash(kPrimes[0]);
    // From here the manager owns the font and will delete it, so a font with a manager must come
    // from new.
    if (m_ctrl)
        m_ctrl->AddFont(this);
}

mgFontDx::~mgFontDx()
{
    // Done first, so that the manager lets go of its entry and of the cached texts that name this
    // font. When the manager itself is deleting the font, the call does nothing.
    if (m_ctrl)
        m_ctrl->RemoveFont(this);
    m_pages.clear();
    m_files.clear();
}

void mgFontDx::Rehash(size_t count)
{
    // Only the owning pointers move between buckets; the glyphs stay at their addresses, so
    // pointers and references to them remain valid.
    std::vector<std::vector<std::pair<uint16_t, std::unique_ptr<mgGlyph>>>> buckets(count);
    for (auto& bucket : m_buckets)
        for (auto& entry : bucket)
            buckets[entry.first % count].push_back(std::move(entry));
    m_buckets = std::move(buckets);
}

mgGlyph* mgFontDx::Find(uint16_t code)
{
    for (auto& entry : m_buckets[code % m_buckets.size()])
        if (entry.first == code)
            return entry.second.get();
    return nullptr;
}

const mgGlyph* mgFontDx::FindGlyph(uint16_t code) const
{
    return const_cast<mgFontDx*>(this)->Find(code);
}

mgGlyph& mgFontDx::Insert(uint16_t code)
{
    if (mgGlyph* glyph = Find(code))
        return *glyph;
    // Grows when the glyphs would outnumber the buckets: the 194th glyph takes the table from 193
    // to 389. This comes before the bucket is chosen, since the modulus changes.
    if (m_glyphCount + 1 > m_buckets.size())
        for (size_t prime : kPrimes)
            if (prime > m_buckets.size())
            {
                Rehash(prime);
                break;
            }
    auto& bucket = m_buckets[code % m_buckets.size()];
    bucket.emplace_back(code, std::make_unique<mgGlyph>());
    ++m_glyphCount;
    return *bucket.back().second;
}

void mgFontDx::UpdateCellsPerPage()
{
    // Whole cells only: a 256 x 256 page with cells of 20 x 24 holds 12 * 10 = 120. The result is
    // 0 while a cell side is 0, and LoadChar then places no glyph.
    m_cellsPerPage = (m_cellWidth && m_cellHeight) ? (m_pageWidth / m_cellWidth) * (m_pageHeight / m_cellHeight) : 0;
}

uint64_t mgFontDx::Now() const
{
    // The engine's clock comes first, then the global one. Without either the time is 0, a stamp
    // that LoadChar does not age into STALE.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    kxClock* clock = engine ? engine->GetClock() : nullptr;
    if (!clock)
        if (kxGlobals* globals = kxGetGlobals())
            clock = globals->GetClock();
    return clock ? uint64_t(clock->GetTime()) : 0;
}

uint32_t mgFontDx::GetHeight(uint32_t size) const
{
    // Scales the text height and cuts it to a whole number: nominal size 32 and height 36 give 18
    // for size 16.
    if (size == 0 || m_nominalSize == 0)
        return m_textHeight;
    return uint32_t(float(size) / float(m_nominalSize) * float(m_textHeight));
}

// ---- loading ----------------------------------------------------------------------------------------

void mgFontDx::Load(const char* path)
{
    // Everything is read and checked before the font's fields change, so a refused file leaves
    // earlier glyphs as they were. The layout is 32 bytes of version and header, n codes of 2
    // bytes, the count again, n rectangles of 8 bytes, then 16-bit texels row by row.
    auto file = std::make_unique<kxFile>();
    if (!path || !file->Open(kxString(path), kxString("rb")))
    {
        kxERROR(kErrFontOpen, "can't open file %s", path ? path : "");
        return;
    }
    uint32_t version = 0;
    if (!ReadU32(*file, version) || version != 1)
    {
        kxERROR(kErrFontOpen, "Incorrect font version, (%s)", path);
        return;
    }
    uint32_t header[7] = {}; // offsets 4 to 28
    if (file->Read(header, 4, 7) != 7)
    {
        kxERROR(kErrFontOpen, "Font file %s: the header is cut short", path);
        return;
    }
    const uint32_t width = header[0], nominal = header[2], height = header[3], cellW = header[4], cellH = header[5];
    const uint32_t n = header[6];
    const uint64_t fileSize = file->GetSize();
    // The tables must fit: 36 bytes of header and count, 10 bytes a character.
    if (uint64_t(n) * 10 + 36 > fileSize)
    {
        kxERROR(kErrFontOpen, "Font file %s: %u characters do not fit in %u bytes", path, n, uint32_t(fileSize));
        return;
    }
    std::vector<uint16_t> codes(n);
    if (n && file->Read(codes.data(), 2, n) != n)
        return;
    uint32_t m = 0;
    if (!ReadU32(*file, m) || m != n)
    {
        kxERROR(kErrFontOpen, "Font file %s: %u rectangles for %u characters", path, m, n);
        return;
    }
    std::vector<uint16_t> rects(size_t(n) * 4);
    if (n && file->Read(rects.data(), 8, n) != n)
        return;
    const uint64_t bitmapStart = 36 + uint64_t(n) * 10;
    // The size test above keeps the subtraction from wrapping. With n = 100, width 256 and a file
    // of 132108 bytes, the bitmap starts at 1036 and has 131072 / 512 = 256 rows; a partial last
    // row is not counted.
    const uint64_t rows = width ? (fileSize - bitmapStart) / (2 * uint64_t(width)) : 0;

    m_nominalSize = nominal;
    m_textHeight = height;
    // When a font loads several files the cell widens to the widest, while its height stays that
    // of the first; taller glyphs are refused below.
    m_cellWidth = std::max(m_cellWidth, cellW);
    if (m_cellHeight == 0)
        m_cellHeight = cellH;
    UpdateCellsPerPage();

    // Taken before the move empties the owning pointer. The file stays open because LoadChar reads
    // the pixels later.
    kxFile* source = file.get();
    m_files.push_back(std::move(file));
    const uint64_t now = Now();
    uint32_t refused = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint16_t x0 = rects[4 * i], y0 = rects[4 * i + 1], x1 = rects[4 * i + 2], y1 = rects[4 * i + 3];
        // Passing both tests lets LoadChar read x1 - x0 texels into a buffer one cell wide without
        // overrunning it. A bad rectangle drops only its own character, and only the first one is
        // reported.
        const bool inside = x0 < x1 && y0 < y1 && x1 <= width && y1 <= rows;
        const bool fits = uint32_t(x1 - x0) <= m_cellWidth && uint32_t(y1 - y0) <= m_cellHeight;
        if (!inside || !fits)
        {
            if (refused++ == 0)
                kxERROR(kErrFontOpen, "Font file %s: the rectangle of character %u lies outside the bitmap or a cell",
                        path, uint32_t(codes[i]));
            continue;
        }
        mgGlyph& glyph = Insert(codes[i]);
        // A resident glyph replaced by another file gives its cell up with its old pixels.
        glyph = mgGlyph{};
        glyph.x0 = x0, glyph.y0 = y0, glyph.x1 = x1, glyph.y1 = y1;
        glyph.time = now;
        glyph.file = source;
    }
}

void mgFontDx::CreateTexture(mgGlyphPage& page)
{
    page.width = m_pageWidth;
    page.height = m_pageHeight;
    page.scale = m_glyphScale;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const uint32_t maximum = engine && engine->HasDevice() ? engine->GetMaxTextureWidth() : 0;
    if (maximum && page.width > maximum)
    {
        kxERROR(kErrFontInit, "mgFontDx::CreateTexture() ERROR, Texture size too big");
        page.scale = float(maximum) / float(page.width);
        page.width = page.height = maximum;
        // Cells are laid out in the texture actually made.
        m_pageWidth = m_pageHeight = maximum;
        UpdateCellsPerPage();
    }
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    if (textures)
        page.texture = textures->CreateDynamicUnique(page.width, page.height, kFormatA4R4G4B4, 1, false);
}

bool mgFontDx::LoadChar(uint16_t code)
{
    // Makes a glyph resident; true when it already has a page or gets one here. The cell comes
    // from the current page, else from a new page while m_pageLimit allows it, else from an
    // evicted glyph.
    mgGlyph* glyph = Find(code);
    if (!glyph)
        return false;
    if (glyph->page)
        return true;
    if (m_cellsPerPage == 0 || !glyph->file)
        return false;
    uint32_t cell = 0;
    bool evicted = false;
    if (m_currentPage && m_nextCell < m_cellsPerPage)
        cell = m_nextCell;
    else if (m_pages.size() < m_pageLimit)
    {
        m_pages.push_back(std::make_unique<mgGlyphPage>());
        // This may shrink the page size and with it the cells per page, so the cell's position is
        // worked out only afterwards.
        CreateTexture(*m_pages.back());
        m_currentPage = m_pages.back().get();
        m_nextCell = 0;
        cell = 0;
    }
    else
    {
        // Marks resident glyphs not drawn for longer than EVICT_AFTER_MS as STALE, then takes the
        // first stale one in bucket order, not the oldest. The others stay on their pages, serve
        // later evictions, and become fresh again if they are drawn.
        const uint64_t now = Now();
        for (auto& bucket : m_buckets)
            for (auto& entry : bucket)
            {
                mgGlyph& g = *entry.second;
                if (g.page && g.time != 0 && g.time != STALE && now - g.time > EVICT_AFTER_MS)
                    g.time = STALE;
            }
        mgGlyph* victim = nullptr;
        for (auto& bucket : m_buckets)
        {
            for (auto& entry : bucket)
                if (entry.second->page && entry.second->time == STALE)
                {
                    victim = entry.second.get();
                    break;
                }
            if (victim)
                break;
        }
        if (!victim)
        {
            kxERROR(kErrFontDraw, "mgFontDx::LoadChar -> unable to find a free position in any texture");
            return false;
        }
        m_currentPage = victim->page;
        const uint32_t perRow = m_pageWidth / m_cellWidth;
        // Turns the victim's place back into a cell number: with 12 cells of 20 x 24 in a row, the
        // place (40, 48) gives 12 * 2 + 2 = 26, which the lines below turn into (40, 48) again.
        cell = perRow * (victim->pageY / m_cellHeight) + victim->pageX / m_cellWidth;
        victim->page = nullptr;
        victim->pageX = victim->pageY = 0;
        m_nextCell = m_cellsPerPage; // full: the next glyph evicts again
        evicted = true;
    }
    mgGlyphPage* page = m_currentPage;
    const uint32_t perRow = m_pageWidth / m_cellWidth;
    const uint32_t cellX = m_cellWidth * (cell % perRow), cellY = m_cellHeight * (cell / perRow);
    if (page->texture)
    {
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        if (page->texture->LockSurface(0, bits, pitch, desc))
        {
            kxFile& file = *glyph->file;
            // The width and count are read again from this glyph's own file, since the files of
            // one font can differ in both.
            uint32_t version = 0, width = 0, n = 0;
            file.Seek(0, 0);
            ReadU32(file, version);
            ReadU32(file, width);
            file.Seek(28, 0);
            ReadU32(file, n);
            const uint32_t w = glyph->x1 - glyph->x0;
            // One cell wide and zeroed for each row, so a narrow glyph also wipes what an evicted
            // one left to its right.
            std::vector<uint16_t> row(m_cellWidth, 0);
            for (uint32_t y = glyph->y0; y < glyph->y1 && cellY + (y - glyph->y0) < desc.height; ++y)
            {
                std::fill(row.begin(), row.end(), 0);
                // The bitmap starts at 36 + 10 * n. With n = 100, width 256, y = 2 and x0 = 10
                // this gives 36 + 2 * (500 + 512 + 10) = 2080. The offset is passed as a signed
                // 32-bit value, hence the limit; a failed read leaves the row blank.
                const uint64_t at = 36 + 2 * (5 * uint64_t(n) + uint64_t(y) * width + glyph->x0);
                if (at > 0x7FFFFFFF || file.Seek(int32_t(at), 0) != 0 || file.Read(row.data(), 2, w) != w)
                    std::fill(row.begin(), row.end(), 0);
                auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(bits) + size_t(pitch) * (cellY + y - glyph->y0));
                const uint32_t room = cellX < desc.width ? std::min(m_cellWidth, desc.width - cellX) : 0;
                std::memcpy(out + cellX, row.data(), size_t(room) * 2);
            }
            page->texture->UnlockSurface();
        }
    }
    // An evicted glyph's cell did not come from m_nextCell, which stays at its full mark.
    if (!evicted)
        ++m_nextCell;
    glyph->page = page;
    glyph->pageX = uint16_t(cellX);
    glyph->pageY = uint16_t(cellY);
    glyph->time = Now();
    return true;
}

// ---- drawing ----------------------------------------------------------------------------------------

void mgFontDx::DrawTextA(float x, float y, float z, const mgColor* colour, const char* text, uint32_t size)
{
    if (text)
        DrawQuads(x, y, z, colour, reinterpret_cast<const unsigned char*>(text), size);
}

void mgFontDx::DrawTextW(float x, float y, float z, const mgColor* colour, const char16_t* text, uint32_t size)
{
    if (text)
        DrawQuads(x, y, z, colour, text, size);
}

void mgFontDx::DrawString(float x, float y, float z, const mgColor& colour, const kxString& text)
{
    if (text.GetText() && !text.IsEmpty())
        DrawTextA(x, y, z, &colour, text.GetText(), 0);
}

template <class Char>
void mgFontDx::DrawQuads(float x, float y, float z, const mgColor* colour, const Char* text, uint32_t size)
{
    // Draws the text in pieces that fit a vertex block, carrying the pen position and the bound
    // texture from one piece to the next. With blocks of 3072 vertices, 600 characters go as 512
    // and 88. Characters without a glyph take no space.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device)
        return;
    if (size == 0)
        size = m_nominalSize;
    const float sizeScale = (m_nominalSize && size != m_nominalSize) ? float(size) / float(m_nominalSize) : 1.0f;
    const uint32_t diffuse = Word(colour);
    const float startX = x;
    const size_t total = Length(text);
    const uint32_t perPiece = m_pool.BlockSize() / 6; // characters a block holds
    if (mgIDrawShaders* shaders = m_ctrl && m_ctrl->GetShader() ? engine->GetDrawShaders() : nullptr)
        shaders->RunPass(*m_ctrl->GetShader());
    const uint64_t now = Now();
    m_currentTexture = nullptr;
    for (size_t first = 0; first < total; first += perPiece)
    {
        const uint32_t n = uint32_t(std::min<size_t>(perPiece, total - first));
        uint32_t start = 0;
        // Asks for the worst case of one quad a character; flush advances the pool only by the
        // vertices really drawn.
        mgVBDx* block = m_pool.Alloc(6 * n, start);
        if (!block)
            return;
        const uint32_t end = m_pool.BlockSize();
        // Past the block's start the lock promises not to touch vertices the device may still be
        // reading; at its start it discards the old contents.
        auto* v = static_cast<QuadVertex*>(block->Lock(start, end - start, start > 0 ? pl3DLOCK_NOOVERWRITE : pl3DLOCK_DISCARD));
        if (!v)
            return;
        uint32_t pending = 0;
        // Unlocks before drawing, since the device needs the buffer released, then draws what is
        // pending. With relock it opens the rest of the block for the quads that follow a texture
        // change; these are counted from the new start, as pending is 0 again.
        auto flush = [&](bool relock) {
            block->Unlock();
            if (pending)
            {
                block->SetStreamSource(0);
                device->SetFVF(block->GetFVF());
                block->DrawPrimitive(start, pending / 3);
                start += pending;
                m_pool.Advance(pending);
                pending = 0;
            }
            v = nullptr;
            if (relock && start < end)
                v = static_cast<QuadVertex*>(block->Lock(start, end - start, start > 0 ? pl3DLOCK_NOOVERWRITE : pl3DLOCK_DISCARD));
        };
        for (uint32_t i = 0; i < n; ++i)
        {
            const uint16_t code = Code(text[first + i]);
            // Both codes break the line, so 13 followed by 10 moves down two cells; Measure counts
            // them the same way.
            if (code == 10 || code == 13)
            {
                x = startX;
                y += float(m_cellHeight);
                continue;
            }
            if (code < 32)
                continue;
            mgGlyph* glyph = Find(code);
            if (!glyph || (!glyph->page && !LoadChar(code)))
                continue;
            glyph->time = now;
            mgGlyphPage* page = glyph->page;
            // Pending quads use the page bound now, so they must be drawn before another page's
            // texture replaces it.
            if (page->texture.get() != m_currentTexture)
            {
                if (pending)
                {
                    flush(true);
                    if (!v)
                        return;
                }
                m_currentTexture = page->texture.get();
                if (m_currentTexture)
                    m_currentTexture->SetTexture(0);
            }
            // Texture coordinates come from the size before sizeScale, so that scaling must stay
            // after them. With m_glyphScale 1 and a page 256 wide, a glyph 20 wide at pageX 40
            // runs from u = 0.15625 to 0.234375; at size 16 of nominal 32 it covers 10 pixels.
            float w = float(glyph->x1 - glyph->x0) / m_glyphScale, h = float(glyph->y1 - glyph->y0) / m_glyphScale;
            const float pw = float(page->width), ph = float(page->height);
            const float uL = glyph->pageX / pw, vT = glyph->pageY / ph, uR = (glyph->pageX + w) / pw,
                        vB = (glyph->pageY + h) / ph;
            w *= sizeScale;
            h *= sizeScale;
            // The half-pixel shift lines texels up with pixels, because Direct3D 9 puts pixel
            // centres on whole coordinates.
            const float left = x - 0.5f, right = x + w - 0.5f, top = y - 0.5f, bottom = y + h - 0.5f;
            QuadVertex* q = v + pending;
            q[0] = {left, bottom, z, 1, diffuse, uL, vB};
            q[1] = {left, top, z, 1, diffuse, uL, vT};
            q[2] = {right, bottom, z, 1, diffuse, uR, vB};
            q[3] = {right, top, z, 1, diffuse, uR, vT};
            q[4] = {right, bottom, z, 1, diffuse, uR, vB};
            q[5] = {left, top, z, 1, diffuse, uL, vT};
            pending += 6;
            x += w;
        }
        flush(false);
    }
}

template <class Char>
int32_t mgFontDx::Measure(const Char* text, int32_t extent[2], uint32_t size, uint32_t maxChars) const
{
    // Works from the rectangles alone, so it needs no device and loads no glyph. The width is that
    // of the longest line, cut to a whole number, and the height counts one cell for each line:
    // glyphs of 10 and 12, a break, then one of 8 give 22 by two cells. On failure extent is left
    // untouched.
    if (!text || !extent)
        return kE_FAIL;
    if (size == 0)
        size = m_nominalSize;
    const float sizeScale = m_nominalSize ? float(size) / float(m_nominalSize) : 1.0f;
    float width = 0, line = 0;
    uint32_t lines = 1;
    for (uint32_t i = 0; text[i] && i < maxChars; ++i)
    {
        const uint16_t code = Code(text[i]);
        if (code == 10 || code == 13)
        {
            width = std::max(width, line);
            line = 0;
            ++lines;
            continue;
        }
        if (code < 32)
            continue;
        if (const mgGlyph* glyph = FindGlyph(code))
            line += float(glyph->x1 - glyph->x0) / m_glyphScale * sizeScale;
    }
    width = std::max(width, line);
    extent[0] = int32_t(width);
    extent[1] = int32_t(m_cellHeight * lines);
    return 0;
}

int32_t mgFontDx::GetTextExtent(const char16_t* text, int32_t extent[2], uint32_t size, uint32_t maxChars) const
{
    return Measure(text, extent, size, maxChars);
}

int32_t mgFontDx::GetTextExtentA(const char* text, int32_t extent[2], uint32_t size) const
{
    return Measure(reinterpret_cast<const unsigned char*>(text), extent, size, ~0u);
}

void mgFontDx::ReportUnknown(uint16_t code)
{
    // One bit for each 16-bit code, in 1024 words made at the first unknown character. Code 0x20AC
    // is 8364, which falls in word 130, bit 44.
    if (m_unknownMet.empty())
        m_unknownMet.assign(0x10000 / 64, 0);
    uint64_t& word = m_unknownMet[code / 64];
    const uint64_t bit = uint64_t(1) << (code % 64);
    if (word & bit)
        return;
    // Marked before the limiter is asked, so a character it holds back is later only part of a
    // count and is not named.
    word |= bit;
    uint32_t held = 0;
    const bool say = m_unknownReports.Allow(0, held);
    if (held > 0)
        kxERROR(kxERR_ASSERT, "Error in mgFontDx::DrawTxt -> %u more unknown characters not said", held);
    if (say)
        kxERROR(kxERR_ASSERT, "Error in mgFontDx::DrawTxt -> Unknown character, Unicode value = %d", int32_t(code));
}

void mgFontDx::DrawTxt(float x, float y, const mgColor* colour, const char16_t* text, mgTextureDx* target, uint32_t size,
                       uint32_t flags)
{
    if (!text || !*text || !target)
        return;
    if (size == 0)
        size = m_nominalSize;
    const float sizeScale = (m_nominalSize && size != m_nominalSize) ? float(size) / float(m_nominalSize) : 1.0f;
    uint32_t targetW = 0, targetH = 0;
    target->GetSize(targetW, targetH);
    // Centring replaces the caller's position and goes by the widest line. startX is taken
    // afterwards, so all lines begin at the same left edge.
    if (flags & FLAG_CENTRE)
    {
        int32_t extent[2] = {0, 0};
        GetTextExtent(text, extent, size, ~0u);
        x = float((int32_t(targetW) - extent[0]) / 2);
        y = float((int32_t(targetH) - extent[1]) / 2);
    }
    const mgColor white(255, 255, 255, 255);
    const mgColor& c = colour ? *colour : white;
    // Any other format is written as 16-bit texels with 4 bits a channel, so the target must have
    // one of these two layouts.
    const bool argb = target->GetFormat() == kFormatA8R8G8B8;
    // The target is locked once for the whole text (each unlock sends the whole level to the device);
    // the glyph pages are only read.
    void* dstBits = nullptr;
    uint32_t dstPitch = 0;
    pl3DSurfaceDesc dstDesc{};
    if (!target->LockSurface(0, dstBits, dstPitch, dstDesc))
        return;
    if (flags & FLAG_CLEAR)
        for (uint32_t row = 0; row < dstDesc.height; ++row)
            std::memset(static_cast<uint8_t*>(dstBits) + size_t(dstPitch) * row, 0,
                        size_t(dstDesc.width) * (argb ? 4 : 2));
    const float startX = x;
    const uint64_t now = Now();
    for (const kxReportLimiter::Held& held : m_unknownReports.TakeHeld(false))
        kxERROR(kxERR_ASSERT, "Error in mgFontDx::DrawTxt -> %u more unknown characters not said", held.count);
    for (size_t i = 0; text[i]; ++i)
    {
        const uint16_t code = Code(text[i]);
        if (code == 10 || code == 13)
        {
            x = startX;
            y += float(m_cellHeight);
            continue;
        }
        if (code < 32)
            continue;
        mgGlyph* glyph = Find(code);
        if (!glyph)
        {
            ReportUnknown(code);
            continue;
        }
        if (!glyph->page && !LoadChar(code))
            continue;
        glyph->time = now;
        mgTextureDx* source = glyph->page->texture.get();
        void* srcBits = nullptr;
        uint32_t srcPitch = 0;
        pl3DSurfaceDesc srcDesc{};
        if (source && source->LockSurface(0, srcBits, srcPitch, srcDesc, pl3DLOCK_READONLY))
        {
            const int32_t ox = int32_t(std::floor(x)), oy = int32_t(std::floor(y));
            const int32_t w = glyph->x1 - glyph->x0, h = glyph->y1 - glyph->y0;
            for (int32_t j = 0; j < h; ++j)
            {
                // Rows and texels are clipped one by one, so a text may start left of or above the
                // target, where floor gives negative positions.
                const int32_t ty = oy + j, sy = glyph->pageY + j;
                if (ty < 0 || ty >= int32_t(dstDesc.height) || sy >= int32_t(srcDesc.height))
                    continue;
                const auto* srow = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(srcBits) + size_t(srcPitch) * sy);
                uint8_t* drow = static_cast<uint8_t*>(dstBits) + size_t(dstPitch) * ty;
                for (int32_t i2 = 0; i2 < w; ++i2)
                {
                    const int32_t tx = ox + i2, sx = glyph->pageX + i2;
                    if (tx < 0 || tx >= int32_t(dstDesc.width) || sx >= int32_t(srcDesc.width))
                        continue;
                    const uint16_t s = srow[sx];
                    // Texels without colour bits stay black with their own coverage; the others
                    // take the caller's red, green and blue. For pure red, 0x8FFF becomes
                    // 0x80FF0000 in 32 bits and 0x8F00 in 16. The result replaces the target's
                    // texel without blending, and the caller's alpha is not used.
                    const bool body = (s & 0x0FFF) != 0;
                    if (argb)
                    {
                        const uint32_t alpha = uint32_t(s >> 12) << 4;
                        const uint32_t rgb = body ? (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue : 0;
                        const uint32_t value = (alpha << 24) | rgb;
                        std::memcpy(drow + 4 * size_t(tx), &value, 4);
                    }
                    else
                    {
                        const uint16_t value = body ? uint16_t((s & 0xF000) | ((c.red >> 4) << 8) | ((c.green >> 4) << 4) | (c.blue >> 4))
                                                    : s;
                        std::memcpy(drow + 2 * size_t(tx), &value, 2);
                    }
                }
            }
            source->UnlockSurface();
        }
        // Runs even when the page could not be locked, so the rest of the line keeps its place.
        x += float(glyph->x1 - glyph->x0) / m_glyphScale * sizeScale;
    }
    target->UnlockSurface();
}

void mgFontDx::DrawCachedTextW(float x, float y, float z, const mgColor* colour, const char16_t* text, uint32_t size)
{
    if (!text || !*text)
        return;
    mgFontCtrl::CacheEntry* entry = m_ctrl ? m_ctrl->FindOrFillCacheEntry(*this, colour, text, size) : nullptr;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
    if (!entry || !draw)
    {
        DrawTextW(x, y, z, colour, text, size);
        return;
    }
    // A new entry comes back with time 0; this stamp is what keeps it through the next
    // ExpireCachedTexts.
    entry->time = Now();
    const mgDraw2D::Rect source{0, 0, float(entry->width), float(entry->height)};
    const mgDraw2D::Rect destination{x, y, float(entry->width), float(entry->height)};
    // The entry holds the text's colour and coverage, not the caller's alpha: a fading text is
    // faded by the quad's own alpha (the textured quad multiplies the texture by it).
    const mgColor tint(255, 255, 255, colour ? colour->alpha : 255);
    const mgColor corners[4] = {tint, tint, tint, tint};
    draw->DrawTextureRegion(source, destination, z, entry->texture.get(), corners);
}

void* mgFontDx::operator new(std::size_t size)
{
    // A null from the heap becomes an exception, since this form of operator new must not return
    // null.
    if (void* block = kxALLOC(static_cast<uint32_t>(size), 1, mgHEAP_GRAPH_FONTS, kxMEM_OBJECT))
        return block;
    throw std::bad_alloc(); // reported by the memory manager
}

void mgFontDx::operator delete(void* block) noexcept
{
    if (block)
        kxFREE(block, kxMEM_OBJECT);
}
