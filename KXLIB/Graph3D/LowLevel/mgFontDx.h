#pragma once
// A bitmap font of the graphics engine, read from a ".fnt" file (version 1, little-endian):
//   u32 version (1), bitmap width W, unused, nominal size, text height, cell width, cell height,
//   N; N u16 character codes; u32 M (= N); M rectangles of u16 x0 y0 x1 y1 (x1, y1 exclusive);
//   then the bitmap, W A4R4G4B4 pixels a row (coverage in the top four bits, colour bits set on the
//   glyph's body).
// The tables are read at Load; a glyph's pixels are copied into a cell of a page texture (A4R4G4B4)
// the first time it is drawn, from the file, which stays open. When every page is full, glyphs not
// drawn for over 5000 ms of the engine clock give up their cells. Text is drawn as textured quads
// from the font's vertex pool (DrawTextA/W), measured (GetTextExtent), copied into a texture on the
// processor (DrawTxt), or shown through the font manager's text cache (DrawCachedTextW).
// Bad files are reported (channel "Font open file") and leave the font without the glyphs they
// could not give. Main thread only.
#include "KXLIB/Core/kxReportLimiter.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class kxStringBasic;
using kxString = kxStringBasic<char>;
class kxFile;
class mgFontCtrl;
class mgTextureDx;
class mgVBDx;

// Vertex buffers handed out in blocks: a request never spans two blocks.
class mgVBPool
{
public:
    virtual ~mgVBPool() = default;
    // Room for count vertices (at most BlockSize): the block and the first vertex in *offset; the
    // caller adds what it drew with Advance. Null when no block can be made or count is too large.
    virtual mgVBDx* Alloc(uint32_t count, uint32_t& offset);
    virtual bool CreateBlock() = 0;
    virtual uint32_t BlockSize() const = 0;
    void Advance(uint32_t count) { m_used += count; }
    void Reset() { m_used = 0; }
    uint32_t GetUsed() const { return m_used; }
    uint32_t GetBlockCount() const { return uint32_t(m_blocks.size()); }

protected:
    std::vector<std::shared_ptr<mgVBDx>> m_blocks;
    uint32_t m_used = 0;
};

class mgFontVBPool : public mgVBPool
{
public:
    bool CreateBlock() override; // 3072 vertices, dynamic, format 0x10120, triangle list
    uint32_t BlockSize() const override { return 3072; }
};

struct mgGlyphPage
{
    std::shared_ptr<mgTextureDx> texture;
    uint32_t width = 0, height = 0; // texels of the texture as made
    float scale = 1.0f;
};

struct mgGlyph
{
    uint16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0; // in the file's bitmap
    uint16_t pageX = 0, pageY = 0;            // the cell's top-left in its page, while resident
    uint16_t reserved[2] = {0, 0};
    uint64_t time = 0;                        // last use, ms; all bits: stale
    kxFile* file = nullptr;
    mgGlyphPage* page = nullptr;              // null while not resident
};

class mgFontDx
{
public:
    // Fonts live on the "Graph fonts" heap and go back there, whoever deletes them.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept;
    static void operator delete(void*, void*) noexcept {}

    static constexpr uint64_t STALE = ~uint64_t(0);
    static constexpr uint64_t EVICT_AFTER_MS = 5000;
    static constexpr uint32_t FLAG_CENTRE = 4; // DrawTxt
    static constexpr uint32_t FLAG_CLEAR = 8;  // DrawTxt: level 0 is cleared (transparent black) first

    mgFontDx(); // a font without manager: page size 256, 3 pages
    // Pages of pageSize x pageSize texels, at most pageLimit of them; joins the manager's list.
    mgFontDx(mgFontCtrl* ctrl, uint32_t pageSize, int32_t flag, uint32_t pageLimit);
    virtual ~mgFontDx();
    mgFontDx(const mgFontDx&) = delete;
    mgFontDx& operator=(const mgFontDx&) = delete;

    // Adds the file's characters (later files replace earlier codes). Reported and skipped: a file
    // that cannot be opened, another version, counts the file cannot hold, rectangles outside the
    // bitmap or larger than a cell.
    void Load(const char* path);
    bool LoadChar(uint16_t code); // makes the glyph resident; false when it is unknown or no cell is free
    void CreateTexture(mgGlyphPage& page);
    uint32_t GetHeight(uint32_t size) const; // the text height at the size (0: nominal)

    // Text with its top-left at (x, y) in pixels, depth z, colour (null: white), size 0: nominal.
    // Line feed and carriage return start a new line; other codes below 32 and unknown codes are skipped.
    void DrawTextA(float x, float y, float z, const mgColor* colour, const char* text, uint32_t size);
    void DrawTextW(float x, float y, float z, const mgColor* colour, const char16_t* text, uint32_t size);
    // DrawTextA of a non-empty string at the nominal size.
    virtual void DrawString(float x, float y, float z, const mgColor& colour, const kxString& text);
    // Width of the widest line and height (cell height x lines) in pixels; 0x80004005 when text or
    // extent is null, else 0. maxChars: characters examined (all bits: the whole text).
    int32_t GetTextExtent(const char16_t* text, int32_t extent[2], uint32_t size, uint32_t maxChars) const;
    int32_t GetTextExtentA(const char* text, int32_t extent[2], uint32_t size) const;
    // Copies the glyphs' pixels into level 0 of the target (A8R8G8B8, else taken as A4R4G4B4) at
    // (x, y), clipped to the target; FLAG_CENTRE centres the text, FLAG_CLEAR clears the target first.
    // Unknown codes are reported: each once per font, within the limit of the font's reports (a
    // remote player's chat can hold any code), the count of those not said following in one line.
    void DrawTxt(float x, float y, const mgColor* colour, const char16_t* text, mgTextureDx* target, uint32_t size,
                 uint32_t flags);
    // Through the manager's text cache, or DrawTextW when the cache cannot hold the text.
    void DrawCachedTextW(float x, float y, float z, const mgColor* colour, const char16_t* text, uint32_t size);

    // Tables and state, for the manager and the curious.
    const mgGlyph* FindGlyph(uint16_t code) const;
    // The limit on the unknown-character reports (its clock may be set).
    kxReportLimiter& GetReportLimiter() { return m_unknownReports; }
    uint32_t GetGlyphCount() const { return m_glyphCount; }
    uint32_t GetPageCount() const { return uint32_t(m_pages.size()); }
    const mgGlyphPage* GetPage(uint32_t i) const { return i < m_pages.size() ? m_pages[i].get() : nullptr; }
    uint32_t GetCellsPerPage() const { return m_cellsPerPage; }
    uint32_t GetCellWidth() const { return m_cellWidth; }
    uint32_t GetCellHeight() const { return m_cellHeight; }
    uint32_t GetNominalSize() const { return m_nominalSize; }
    int32_t GetFlag() const { return m_flag; }
    uint32_t GetPageLimit() const { return m_pageLimit; }
    uint32_t GetPageSize() const { return m_pageWidth; }
    mgFontVBPool& GetPool() { return m_pool; }
    void DetachFromManager() { m_ctrl = nullptr; } // the manager is going

private:
    mgGlyph* Find(uint16_t code);
    mgGlyph& Insert(uint16_t code);
    void Rehash(size_t buckets);
    void UpdateCellsPerPage();
    template <class Char>
    void DrawQuads(float x, float y, float z, const mgColor* colour, const Char* text, uint32_t size);
    template <class Char>
    int32_t Measure(const Char* text, int32_t extent[2], uint32_t size, uint32_t maxChars) const;
    uint64_t Now() const;
    // Reports an unknown code the first time this font meets it, within the limit.
    void ReportUnknown(uint16_t code);

    mgFontCtrl* m_ctrl = nullptr;
    uint32_t m_nominalSize = 0;
    int32_t m_flag = 0;
    uint32_t m_cellWidth = 0, m_cellHeight = 0;
    uint32_t m_textHeight = 0;
    mgGlyphPage* m_currentPage = nullptr;
    uint32_t m_nextCell = 0;
    uint32_t m_cellsPerPage = 0;
    uint32_t m_pageWidth = 256, m_pageHeight = 256;
    float m_glyphScale = 1.0f;
    uint32_t m_pageLimit = 3;
    // Glyph table: buckets by code modulo their count, in insertion order within a bucket.
    std::vector<std::vector<std::pair<uint16_t, std::unique_ptr<mgGlyph>>>> m_buckets;
    uint32_t m_glyphCount = 0;
    std::vector<std::unique_ptr<mgGlyphPage>> m_pages;
    mgFontVBPool m_pool;
    std::vector<std::unique_ptr<kxFile>> m_files;
    mgTextureDx* m_currentTexture = nullptr;
    std::vector<uint64_t> m_unknownMet; // a bit per code reported unknown (empty until the first)
    kxReportLimiter m_unknownReports;   // decides only what is written
};
