/*
 * Packs the frames that a widget tree's textures show into shared texture pages, or loads pages
 * packed earlier. Build gathers the catalogue entries, turns them into frame records, tries
 * LoadDefinitions and falls back to BuildPages. Both paths end by filling the placements and pages
 * of the catalogue entries, which CollectFrames must have sized first. Record i of a definitions
 * file belongs to m_frames[i], so the order of the frames is part of the format, and a hash over
 * them tells whether a file still fits. BuildPages finishes by loading its own output through
 * LoadDefinitions.
 */
#include "KXLIB/OverlayWidget/moTexturePageBuilder.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTexturePageAllocator.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace
{
// Each pass reads the result of the one before, so colour reaches at most four texels out from a
// frame.
constexpr int32_t kDilationPasses = 4;
constexpr uint32_t kMaxDefinitionsBytes = 64u << 20; // a file of frame records, never more

// Shifting fixes the byte order whatever the host's: MAGIC 0x46445054 is stored as 54 50 44 46,
// which reads "TPDF".
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutF32(std::vector<uint8_t>& out, float f)
{
    // The bit pattern is copied; a cast would convert the value to an integer and lose the
    // fraction.
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

// Reads little-endian words from a byte range; every read checks the bytes left.
struct Reader
{
    // The bytes are borrowed, not copied. `at` must not pass `size`, or Left() would wrap to a
    // huge number; s_Parse also moves `at` itself, after checking against Left().
    const uint8_t* data;
    size_t size, at = 0;
    size_t Left() const { return size - at; }
    bool U32(uint32_t& v)
    {
        if (Left() < 4)
            return false;
        // Each byte is widened before its shift: as a promoted int, a byte of 0x80 or more shifted
        // by 24 would run into the sign bit.
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool F32(float& f)
    {
        uint32_t v;
        if (!U32(v))
            return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
};

// The answer is false on purpose, so a caller can report and refuse in one return statement.
bool Damaged(const char* fileName, const char* what)
{
    kxERROR(kxERR_STREAM, "Overlay texture definitions '%s' : %s", fileName, what);
    return false;
}

// The folders of a file's path, made level by level.
void MakeFolders(const kxString& file)
{
    // A folder is made at each separator, so the part after the last one, the file's name, is not
    // made into a folder. "Cache/Menu/pages.def" makes "Cache", then "Cache/Menu".
    std::string partial;
    for (const char* p = file.GetText(); *p; ++p)
    {
        // The empty test passes over a leading separator, before which there is no folder name.
        if ((*p == '\\' || *p == '/') && !partial.empty())
            kxCreateDirectory(kxString(partial.c_str()));
        partial += *p;
    }
}

// Where a file the data names is written: below "Cache" for a path below "Data"; later reads of the
// data name find it there, not an older copy in a pak.
kxString WritePath(const kxString& dataName)
{
    kxString out;
    kxCachePath(out, dataName);
    MakeFolders(out);
    if (kxPakRegistry* paks = kxPakRegistry::s_GetInstance())
        paks->RemoveFile(dataName);
    return out;
}

bool WriteFile(const kxString& dataName, const std::vector<uint8_t>& bytes)
{
    kxHDFile file;
    if (!file.OpenReplace(WritePath(dataName)))
        return false;
    if (!bytes.empty())
        file.Write(bytes.data(), 1, static_cast<uint32_t>(bytes.size()));
    return file.Commit();
}

// An empty file reads successfully as no bytes; s_Parse then refuses it for its missing magic.
bool ReadWholeFile(const kxString& name, std::vector<uint8_t>& out)
{
    kxFile file;
    if (!file.Open(name, "rb"))
        return false;
    const uint32_t size = file.GetSize();
    // Tested before the resize, so an oversized file costs no allocation.
    if (size > kMaxDefinitionsBytes)
        return false;
    out.resize(size);
    return size == 0 || file.Read(out.data(), 1, size) == size;
}

// Fully transparent texels (value 0) take the mean colour of their non-transparent neighbours (left,
// right, above, below, wrapping at the edges), staying transparent: filtering at a frame's border
// then reads its own colours. Each pass grows the border by one texel.
void Dilate(std::vector<uint32_t>& pixels, uint32_t width, uint32_t height)
{
    std::vector<uint32_t> from;
    for (int32_t pass = 0; pass < kDilationPasses; ++pass)
    {
        // The pass reads this copy and writes `pixels`. Reading its own output would carry a
        // colour along the whole scan line in a single pass.
        from = pixels;
        bool changed = false;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                // The whole word is tested, alpha included: opaque black is 0xFF000000 and counts
                // as a colour, and a texel coloured by an earlier pass is left as it is.
                if (from[size_t(y) * width + x] != 0)
                    continue;
                // Adding width - 1 instead of subtracting 1 keeps the unsigned sum from wrapping:
                // x = 0 in a width of 1024 gives 1023.
                const uint32_t neighbours[4] = {from[size_t(y) * width + (x + width - 1) % width],
                                                from[size_t(y) * width + (x + 1) % width],
                                                from[size_t((y + height - 1) % height) * width + x],
                                                from[size_t((y + 1) % height) * width + x]};
                uint32_t r = 0, g = 0, b = 0, n = 0;
                for (uint32_t c : neighbours)
                    if (c != 0)
                    {
                        r += c >> 16 & 0xFF, g += c >> 8 & 0xFF, b += c & 0xFF;
                        ++n;
                    }
                if (n == 0)
                    continue;
                // The top byte stays 0, so the texel remains transparent. Neighbours 0xFFFF0000
                // and 0xFF0000FF give 255 / 2 = 127 for red and blue: 0x007F007F.
                pixels[size_t(y) * width + x] = (r / n) << 16 | (g / n) << 8 | (b / n);
                changed = true;
            }
        // A pass that filled nothing leaves the same image for the next one, so the remaining
        // passes would do nothing either.
        if (!changed)
            break;
    }
}

std::string Upper(const char* text)
{
    std::string out(text ? text : "");
    // toupper is undefined for negative values, which a plain char above 0x7F may be; hence the
    // cast to unsigned char.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Null without an engine. Build refuses to start in that case, which is why LoadDefinitions uses
// the pointer without a test.
mgTextureCtrl* Textures()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetTextureCtrl() : nullptr;
}
} // namespace

moTexturePageBuilder::moTexturePageBuilder() = default;
moTexturePageBuilder::~moTexturePageBuilder() = default;

// Covers image names, rectangles and placement indices, in frame order. Texels and the page size
// are not mixed in. The result is stored in files, so a change to what is mixed, or to its order,
// makes existing files mismatch and their pages be packed again.
uint64_t moTexturePageBuilder::s_HashFrames(const std::vector<FrameRecord>& frames)
{
    uint64_t hash = 0xCBF29CE484222325ull; // FNV-1a
    auto mix = [&hash](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i)
        {
            hash ^= static_cast<const uint8_t*>(data)[i];
            hash *= 0x100000001B3ull;
        }
    };
    for (const FrameRecord& frame : frames)
    {
        // Upper case makes the hash blind to the letter case of a path. A frame without a texture
        // hashes as an empty name.
        const std::string name = Upper(frame.texture ? frame.texture->fileName.GetText() : "");
        // The terminating zero is mixed too; it marks where the name ends and the numbers begin.
        mix(name.c_str(), name.size() + 1);
        const int32_t values[5] = {frame.x, frame.y, frame.width, frame.height, frame.placement};
        for (int32_t v : values)
        {
            // Split by shifts rather than read from memory, so the hash does not depend on the
            // host's byte order.
            const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
            mix(bytes, 4);
        }
    }
    return hash;
}

// The order of the fields is the format: s_Parse reads them back in the same sequence, so a change
// here needs the same change there and a new VERSION.
void moTexturePageBuilder::s_Write(const Definitions& definitions, std::vector<uint8_t>& out)
{
    out.clear();
    PutU32(out, MAGIC);
    PutU32(out, VERSION);
    PutU32(out, static_cast<uint32_t>(definitions.hash));
    PutU32(out, static_cast<uint32_t>(definitions.hash >> 32));
    PutU32(out, static_cast<uint32_t>(definitions.names.size()));
    for (const kxString& name : definitions.names)
    {
        // The stored length counts the zero: a name of 9 characters is written as length 10 and 10
        // bytes.
        const uint32_t length = static_cast<uint32_t>(std::strlen(name.GetText())) + 1;
        PutU32(out, length);
        out.insert(out.end(), name.GetText(), name.GetText() + length);
    }
    PutU32(out, static_cast<uint32_t>(definitions.records.size()));
    for (const Definition& record : definitions.records)
    {
        // Five words of 4 bytes make 20 bytes a record, the figure by which s_Parse bounds the
        // record count.
        PutU32(out, record.page);
        PutF32(out, record.u);
        PutF32(out, record.v);
        PutF32(out, record.du);
        PutF32(out, record.dv);
    }
}

bool moTexturePageBuilder::s_Parse(const uint8_t* data, size_t size, const char* fileName, Definitions& out)
{
    // The output is emptied first but may hold part of a file when the answer is false, so it is
    // of use only after true.
    out = Definitions{};
    Reader in{data, size};
    uint32_t magic = 0, version = 0, low = 0, high = 0, count = 0;
    if (!in.U32(magic) || magic != MAGIC)
        return Damaged(fileName, "not a definitions file");
    if (!in.U32(version) || version != VERSION)
        return Damaged(fileName, "another version");
    if (!in.U32(low) || !in.U32(high))
        return Damaged(fileName, "cut short");
    out.hash = uint64_t(high) << 32 | low;
    // A name takes at least 5 bytes, 4 of length and its zero, so 50 bytes left allow at most 10
    // names. The bound comes before the reserve, so a damaged count cannot ask for a huge
    // allocation.
    if (!in.U32(count) || count > in.Left() / 5)
        return Damaged(fileName, "more names than bytes");
    // Names come in pairs, page k owning names 2k and 2k + 1.
    if (count % 2 != 0)
        return Damaged(fileName, "a page without both of its names");
    out.names.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        if (!in.U32(length) || length == 0 || length > in.Left())
            return Damaged(fileName, "a name longer than the bytes left");
        const char* text = reinterpret_cast<const char*>(data + in.at);
        // The last byte is tested first, so strlen is sure to stop inside the range. The length
        // comparison then refuses a name with a zero in its middle.
        if (text[length - 1] != 0 || std::strlen(text) != length - 1)
            return Damaged(fileName, "a name without its terminating zero");
        out.names.emplace_back(text);
        in.at += length;
    }
    // This bound also covers the reads in the loop below: with 20 bytes present for each record
    // none of them can run short, so their answers are not tested.
    if (!in.U32(count) || count > in.Left() / 20)
        return Damaged(fileName, "more records than bytes");
    out.records.resize(count);
    const uint32_t pages = static_cast<uint32_t>(out.names.size() / 2);
    for (Definition& record : out.records)
    {
        in.U32(record.page);
        in.F32(record.u), in.F32(record.v), in.F32(record.du), in.F32(record.dv);
        // LoadDefinitions indexes its page list with this value unchecked. A file without names
        // has 0 pages, so it cannot hold a record either.
        if (record.page >= pages)
            return Damaged(fileName, "a page index past the pages");
        if (!std::isfinite(record.u) || !std::isfinite(record.v) || !std::isfinite(record.du) ||
            !std::isfinite(record.dv))
            return Damaged(fileName, "a coordinate that is not a number");
    }
    if (in.Left() != 0)
        return Damaged(fileName, "bytes after the records");
    return true;
}

bool moTexturePageBuilder::Build(const moTexturePageParams& params, moWidget* root, moGraphicCtrl* catalogue)
{
    // Cleared before the early returns, so the getters describe this call even when it answers
    // false.
    m_textures.clear();
    m_frames.clear();
    m_pages.clear();
    m_loaded = false;
    m_fillRatio = 0.0;
    if (!catalogue)
        if (moWidgetManager* manager = moWidgetManager::s_Get())
            catalogue = manager->GetGraphicCtrl();
    if (!catalogue || !root || params.definitionsFile.IsEmpty() || !Textures())
        return false;
    CollectTextures(root, *catalogue);
    CollectFrames();
    if (m_frames.empty())
        return false; // nothing to pack: no pages and no file
    // The existence test keeps a first run, which has no file yet, from reporting a failed open.
    if (kxFileExists(params.definitionsFile, true) && LoadDefinitions(params))
    {
        m_loaded = true;
        return true;
    }
    // m_loaded stays false here, although BuildPages itself loads the files it has just written.
    BuildPages(params);
    return !m_pages.empty();
}

// Visits a widget before its children and keeps each entry once, at its first use. This order
// decides the order of the frames and with it the hash, so rearranging widgets can cause the pages
// to be packed again.
void moTexturePageBuilder::CollectTextures(moWidget* widget, moGraphicCtrl& catalogue)
{
    const moWidgetStyle& style = widget->GetStyle();
    if (style.HasTexture())
        if (moGraphicTexture* entry = catalogue.GetTexture(style.GetTexture()))
            if (std::find(m_textures.begin(), m_textures.end(), entry) == m_textures.end())
                m_textures.push_back(entry);
    widget->ForEachChild([&](moWidget* child) { CollectTextures(child, catalogue); });
}

void moTexturePageBuilder::CollectFrames()
{
    for (moGraphicTexture* entry : m_textures)
    {
        pl3DXImageInfo info{};
        mgUtils::GetImageInfo(entry->fileName, info);
        const int32_t imageWidth = static_cast<int32_t>(info.width);
        // `drawn` numbers the frames that are kept; it is the index into the entry's placements
        // and pages.
        int32_t x = entry->x, y = entry->y, drawn = 0;
        for (int32_t i = 0; i < entry->frameCount; ++i)
        {
            // A skipped frame takes no place in the image, as x does not advance. With three
            // frames and mask 2, frames 0 and 2 become placements 0 and 1, side by side. The bit
            // index wraps at 32, so frame 32 shares the bit of frame 0.
            if (entry->skipMask & (1u << (static_cast<uint32_t>(i) & 31u)))
                continue;
            m_frames.push_back(FrameRecord{x, y, entry->width, entry->height, entry, drawn++});
            x += entry->width;
            // A row ends when the next frame would not fit whole. In an image 256 wide, frames 100
            // wide starting at x = 0 lie at 0 and 100; 200 + 100 exceeds 256, so the third starts
            // the next row at x = 0.
            if (x + entry->width > imageWidth)
            {
                x = 0;
                y += entry->height;
            }
        }
        // Sized to the kept frames, as both LoadDefinitions and BuildPages write by index. A null
        // page marks a frame not placed yet.
        entry->placements.assign(static_cast<size_t>(drawn), moUVRect{});
        entry->pages.assign(static_cast<size_t>(drawn), nullptr);
    }
}

void moTexturePageBuilder::ClearPlacements()
{
    // The vectors keep their sizes, so placement indices stay valid; the entries let go of their
    // page textures.
    for (moGraphicTexture* entry : m_textures)
    {
        std::fill(entry->placements.begin(), entry->placements.end(), moUVRect{});
        std::fill(entry->pages.begin(), entry->pages.end(), nullptr);
    }
}

// Touches neither the catalogue entries nor m_pages until all pages are loaded, so after false the
// earlier placements still hold.
bool moTexturePageBuilder::LoadDefinitions(const moTexturePageParams& params)
{
    const char* fileName = params.definitionsFile.GetText();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(params.definitionsFile, bytes))
    {
        kxERROR(kxERR_STREAM, "failed to open file <%s>", fileName);
        return false;
    }
    Definitions definitions;
    if (!s_Parse(bytes.data(), bytes.size(), fileName, definitions))
        return false;
    // Too many and too few records are reported at different levels, but both answer false and
    // lead to packing again.
    if (definitions.records.size() > m_frames.size())
    {
        kxERROR(kxERR_FAILED, "Invalid overlay texture definitions.\nErase your definition file : '%s'", fileName);
        return false;
    }
    if (definitions.records.size() < m_frames.size())
    {
        kxERROR(kxERR_TRACE, "Overlay texture definitions '%s' : %u records for %u frames, the pages are packed again",
                fileName, static_cast<uint32_t>(definitions.records.size()), static_cast<uint32_t>(m_frames.size()));
        return false;
    }
    // The count can match while names or rectangles differ; the hash catches that.
    if (definitions.hash != s_HashFrames(m_frames))
    {
        kxERROR(kxERR_TRACE, "Overlay texture definitions '%s' : other frames, the pages are packed again", fileName);
        return false;
    }
    for (const kxString& name : definitions.names)
        if (!kxCheckDataPath(name, false))
            return Damaged(fileName, "a page file outside the data folder");

    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = Textures();
    const bool dxt = engine && engine->IsDXTSupported();
    // The settings belong to the texture controller, so this push needs the pop below on every way
    // out. The loop therefore leaves by break, not by return.
    textures->PushSettings();
    textures->SetSettingsFlag(false); // pages are files of their own: nothing goes to the texture cache
    textures->SetSizeScale(1.0f);
    if (params.formatCode == 10)
        textures->SetFormatMode(1);
    else if (params.formatCode == 7)
        textures->SetFormatMode(0);
    else if (dxt)
        textures->SetFormatMode(2);
    std::vector<std::shared_ptr<mgTextureDx>> pages;
    for (size_t k = 0; k < definitions.names.size() / 2; ++k)
    {
        // Page 3 has names 6 and 7: name 7, the compressed file, is taken when the device has DXT
        // and the format code is not 10, otherwise name 6.
        const kxString& name = definitions.names[2 * k + ((dxt && params.formatCode != 10) ? 1 : 0)];
        // A unique entry: pages packed again in this process are read again, not taken from the map.
        std::shared_ptr<mgTextureDx> page = textures->Create1(name, 0, true);
        if (!page || !page->GetD3DTexture())
            break;
        pages.push_back(page);
    }
    textures->PopSettings();
    // All pages or none: records may refer to any page, so a partial list is of no use.
    if (pages.size() != definitions.names.size() / 2)
    {
        kxERROR(kxERR_TRACE, "Overlay texture definitions '%s' : a page cannot be loaded, the pages are packed again",
                fileName);
        return false;
    }
    // The counts were found equal above and s_Parse has checked the page indices, so neither
    // lookup needs a test.
    for (size_t i = 0; i < m_frames.size(); ++i)
    {
        const Definition& record = definitions.records[i];
        const FrameRecord& frame = m_frames[i];
        const size_t index = static_cast<size_t>(frame.placement);
        frame.texture->placements[index] = moUVRect{record.u, record.v, record.du, record.dv};
        frame.texture->pages[index] = pages[record.page];
    }
    m_pages = std::move(pages);
    return true;
}

void moTexturePageBuilder::BuildPages(const moTexturePageParams& params)
{
    ClearPlacements();
    // The clamp comes before the cast: a size of 0 or below becomes 4 instead of wrapping to a
    // huge unsigned number.
    const uint32_t pageWidth = static_cast<uint32_t>(std::clamp(params.pageWidth, 4, 16384));
    const uint32_t pageHeight = static_cast<uint32_t>(std::clamp(params.pageHeight, 4, 16384));
    mgTexturePageAllocator allocator;
    allocator.Init(pageWidth, pageHeight);
    kxString base;
    kxRemoveExtension(base, params.definitionsFile);

    // Each image decoded once, as 0xAARRGGBB texels.
    struct Image
    {
        uint32_t width = 0, height = 0;
        std::vector<uint32_t> texels;
    };
    std::map<std::string, Image> images;
    auto image = [&](const kxString& file) -> const Image& {
        // The entry goes in before the image is read, so a file that fails is tried once. It keeps
        // width and height 0, and its frames then copy no texels. Map entries do not move, so the
        // returned reference outlives later insertions.
        auto [it, inserted] = images.try_emplace(file.GetText());
        if (inserted)
            if (mgSurfacePtr surface = mgTextureUtils::LoadSurface(file);
                surface && mgTextureUtils::ReadPixels(surface, it->second.texels))
            {
                it->second.width = surface->GetWidth();
                it->second.height = surface->GetHeight();
            }
        return it->second;
    };

    Definitions definitions;
    std::vector<uint32_t> texels; // of the current page
    std::shared_ptr<mgTextureDx> current;
    uint64_t covered = 0;
    bool saved = true;
    // Closes the page being filled: spreads its border colours, fills the texture, saves both
    // files and lists the page. It runs when the allocator moves to another page and once more
    // after the last frame.
    auto finish = [&] {
        if (!current)
            return;
        Dilate(texels, pageWidth, pageHeight);
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        if (current->LockSurface(0, bits, pitch, desc))
        {
            // Copied row by row, since a locked surface's pitch may be larger than its texels
            // need.
            for (uint32_t y = 0; y < std::min(desc.height, pageHeight); ++y)
                std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch, texels.data() + size_t(y) * pageWidth,
                            size_t(std::min(desc.width, pageWidth)) * 4);
            current->UnlockSurface();
        }
        const int32_t number = static_cast<int32_t>(m_pages.size());
        kxString name32, nameDxt;
        // With base "Menu", page 0 is saved as "Menu0__32bpp.dds" and "Menu0__dxt3.dds"; both
        // underscores are part of the name.
        name32.Format("%s%d_%s.dds", base.GetText(), number, "_32bpp");
        nameDxt.Format("%s%d_%s.dds", base.GetText(), number, "_dxt3");
        const mgSurfacePtr surface = mgTextureUtils::CreateSurface(pageWidth, pageHeight, pl3DFMT_A8R8G8B8);
        const mgSurfacePtr compressed =
            surface && mgTextureUtils::WritePixels(surface, texels) ? mgTextureUtils::ConvertSurface(pl3DFMT_DXT5, surface)
                                                                    : nullptr;
        // A null `compressed` also stands for a surface that could not be made or filled. Packing
        // goes on after a failed save, but no definitions file is written then.
        if (!compressed || !mgTextureUtils::SaveSurfaceDDS(WritePath(name32), surface, nullptr) ||
            !mgTextureUtils::SaveSurfaceDDS(WritePath(nameDxt), compressed, nullptr))
        {
            kxERROR(kxERR_STREAM, "failed to open file <%s>", name32.GetText());
            saved = false;
        }
        // Both names are listed even after a failed save, keeping names and m_pages in step at two
        // to one.
        definitions.names.push_back(name32);
        definitions.names.push_back(nameDxt);
        m_pages.push_back(current);
        current.reset();
    };

    for (const FrameRecord& frame : m_frames)
    {
        // An entry without a size still takes one texel, and a negative size cannot wrap in the
        // cast.
        const uint32_t width = static_cast<uint32_t>(std::max(frame.width, 1));
        const uint32_t height = static_cast<uint32_t>(std::max(frame.height, 1));
        std::shared_ptr<mgTextureDx> page;
        mgTextureDx::Rect placed;
        float uv[4] = {};
        if (!allocator.Reserve(width, height, page, placed, uv))
        {
            // One frame that cannot be placed undoes them all: with m_pages empty, Build answers
            // false.
            kxERROR(kxERR_FAILED, "Overlay texture pages : no page texture of %u x %u can be made", pageWidth,
                    pageHeight);
            m_pages.clear();
            ClearPlacements();
            return;
        }
        // A page is saved once, when the next one begins, and its texels are then overwritten.
        // This relies on the allocator not returning to a page it has left.
        if (page != current)
        {
            finish();
            current = page;
            texels.assign(size_t(pageWidth) * pageHeight, 0u);
        }
        // The frame's texels: the part of the image the rectangle covers; the rest stays transparent.
        const Image& source = image(frame.texture->fileName);
        for (uint32_t y = 0; y < placed.height; ++y)
        {
            // Signed 64-bit arithmetic lets a negative start, or one past the image, be compared
            // correctly.
            const int64_t sy = int64_t(frame.y) + y;
            if (sy < 0 || sy >= int64_t(source.height))
                continue;
            for (uint32_t x = 0; x < placed.width; ++x)
            {
                const int64_t sx = int64_t(frame.x) + x;
                if (sx >= 0 && sx < int64_t(source.width))
                    texels[size_t(placed.y + y) * pageWidth + placed.x + x] =
                        source.texels[size_t(sy) * source.width + size_t(sx)];
            }
        }
        covered += uint64_t(placed.width) * placed.height;
        const size_t index = static_cast<size_t>(frame.placement);
        frame.texture->placements[index] = moUVRect{uv[0], uv[1], uv[2], uv[3]};
        frame.texture->pages[index] = page;
    }
    finish();
    // Half of a single 1024 x 1024 page covered, 524288 texels, gives 0.5.
    m_fillRatio = m_pages.empty() ? 0.0 : double(covered) / (double(pageWidth) * pageHeight * double(m_pages.size()));

    // The definitions: each frame's page and place.
    definitions.hash = s_HashFrames(m_frames);
    for (const FrameRecord& frame : m_frames)
    {
        const size_t index = static_cast<size_t>(frame.placement);
        // The page's position in m_pages is its number in the file. The search needs the last page
        // listed, so it must follow the final finish().
        const auto found = std::find(m_pages.begin(), m_pages.end(), frame.texture->pages[index]);
        const moUVRect& uv = frame.texture->placements[index];
        definitions.records.push_back(
            Definition{static_cast<uint32_t>(found - m_pages.begin()), uv.u, uv.v, uv.du, uv.dv});
    }
    std::vector<uint8_t> bytes;
    s_Write(definitions, bytes);
    // Written after the pages, and only when all of them were saved.
    if (!saved || !WriteFile(params.definitionsFile, bytes))
    {
        if (saved)
            kxERROR(kxERR_STREAM, "failed to open file <%s>", params.definitionsFile.GetText());
        return; // the pages stay in memory for this run
    }
    // This run draws what later runs will load: the saved pages in the form the device loads.
    const std::vector<std::shared_ptr<mgTextureDx>> packed = m_pages;
    // When the reload fails, the entries still point at the textures packed above.
    if (!LoadDefinitions(params))
        m_pages = packed;
}
