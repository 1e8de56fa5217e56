#pragma once
// Packs every frame of every texture that a widget tree uses into a few large texture pages, so that
// the interface draws from a handful of textures (the catalogue batches quads by texture). The first
// run writes the pages as DDS files ("<definitions name without extension><page>_<_32bpp|_dxt3>.dds",
// the "_dxt3" file holding DXT5 blocks) and a definitions file of where each frame went; later runs
// read the definitions and only load the pages. Files the data names below "Data" are written below
// "Cache" at the same path and read back through the file layer's cache overlay.
//
// Definitions file (little-endian): magic "TPDF", version, a 64-bit hash of the frame records, the
// page file names (u32 count, each u32 length with the zero, the characters, the zero), then one
// record per frame (u32 page, u, v, du, dv as f32). A file whose magic, version, hash or record count
// differs from the current tree, or that is damaged, is rebuilt. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <memory>
#include <vector>

class moGraphicCtrl;
class moWidget;
struct moGraphicTexture;
class mgTextureDx;

class moTexturePageParams
{
public:
    virtual ~moTexturePageParams() = default;

    kxString definitionsFile;  // "" : no pages, every texture drawn from its own image
    int32_t formatCode = 10;   // 10: the 32-bit pages; 7: 16-bit; others: DXT when the device has it
    int32_t pageWidth = 1024;  // texels
    int32_t pageHeight = 1024; // texels
};

class moTexturePageBuilder
{
public:
    static constexpr uint32_t MAGIC = 0x46445054u; // "TPDF"
    static constexpr uint32_t VERSION = 1;

    // One frame to place: its texel rectangle in the image of its catalogue entry, and its index
    // among the entry's drawn frames.
    struct FrameRecord
    {
        int32_t x = 0, y = 0, width = 0, height = 0;
        moGraphicTexture* texture = nullptr;
        int32_t placement = 0;
    };
    // One record of a definitions file.
    struct Definition
    {
        uint32_t page = 0;
        float u = 0.0f, v = 0.0f, du = 0.0f, dv = 0.0f;
    };
    struct Definitions
    {
        uint64_t hash = 0;
        std::vector<kxString> names; // two per page, "_32bpp" first
        std::vector<Definition> records;
    };

    moTexturePageBuilder();
    virtual ~moTexturePageBuilder();

    // Fills the placements and page textures of every texture used under root, from the catalogue
    // given (null: the published widget manager's). False when nothing could be placed (no device,
    // no catalogue, or no definitions file named); the tree then draws its images unpacked.
    bool Build(const moTexturePageParams& params, moWidget* root, moGraphicCtrl* catalogue = nullptr);
    int32_t GetFrameCount() const { return static_cast<int32_t>(m_frames.size()); }
    const std::vector<FrameRecord>& GetFrames() const { return m_frames; }

    // What the last Build did: whether it loaded existing pages (else it packed them), how many pages
    // it ended with, and the share of the packed pages' texels that frames cover (0 when loaded).
    bool WasLoaded() const { return m_loaded; }
    int32_t GetPageCount() const { return static_cast<int32_t>(m_pages.size()); }
    double GetFillRatio() const { return m_fillRatio; }

    // The hash of frame records as the definitions file keeps it (image names, rectangles, indices).
    static uint64_t s_HashFrames(const std::vector<FrameRecord>& frames);
    // The file's bytes; Parse answers false (reported on 0x80000020 with the name) for a damaged file:
    // another magic or version, a count or a length beyond the bytes left, a name without its zero,
    // an odd name count, a page index past the pages, a coordinate that is not finite, bytes left over.
    static void s_Write(const Definitions& definitions, std::vector<uint8_t>& out);
    static bool s_Parse(const uint8_t* data, size_t size, const char* fileName, Definitions& out);

private:
    void CollectTextures(moWidget* widget, moGraphicCtrl& catalogue);
    void CollectFrames();
    // False when the pages must be packed again (reported why).
    bool LoadDefinitions(const moTexturePageParams& params);
    void BuildPages(const moTexturePageParams& params);
    void ClearPlacements();

    std::vector<moGraphicTexture*> m_textures;
    std::vector<FrameRecord> m_frames;
    std::vector<std::shared_ptr<mgTextureDx>> m_pages;
    bool m_loaded = false;
    double m_fillRatio = 0.0;
};
