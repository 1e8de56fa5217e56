#pragma once
// Packs small images into texture pages. As a page builder: images are registered by file, Build
// finds the smallest power-of-two page that holds them all (the texture manager composes it) and
// GetUV gives each image's place in texture coordinates. As a dynamic page: Init makes an empty page
// texture, Add places one image, loads its pixels and answers the page and its coordinates, starting
// a new page when the current one is full (images placed before keep theirs). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTexturePageEntry.h"
#include "KXLIB/Graph3D/LowLevel/mgTexturePageGrid.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class mgTextureCtrl;

class mgTexturePageAllocator
{
public:
    // The pages' textures come from this manager (null: the global engine's).
    explicit mgTexturePageAllocator(mgTextureCtrl* textures = nullptr);
    virtual ~mgTexturePageAllocator() = default;

    // Builder. The entry's key is the file-name part of the colour file, lower-cased; its size the
    // image's, at most the maxima. An image that cannot be described is reported and left out.
    void Register(const kxString& colorFile, const kxString& alphaFile, uint32_t maxWidth, uint32_t maxHeight);
    // Places every entry; with `create`, a page texture of one level in the engine format is made
    // from them and answered. The page size is GetPageWidth/Height afterwards.
    mgTextureDxPtr Build(int32_t format, bool create);
    // (x, y, width, height) of the named image over the page size; false, `uv` untouched, when the
    // name was never registered.
    bool GetUV(const kxString& name, float uv[4]) const;
    const mgTexturePageEntry* Find(const kxString& name) const;

    // Dynamic page.
    void Init(uint32_t width, uint32_t height);
    // The source rectangle of the file's image (clamped to the page) placed on the page; `uv` gets
    // its place, starting a tenth of a texel inside it. False when no page texture can be made.
    bool Add(const kxString& fileName, mgTextureDx::Rect source, mgTextureDxPtr& page, float uv[4]);
    // As Add without loading pixels: a place for width x height texels (clamped to the page), its
    // rectangle in `placed`; the caller fills it. False when no page texture can be made.
    bool Reserve(uint32_t width, uint32_t height, mgTextureDxPtr& page, mgTextureDx::Rect& placed, float uv[4]);

    uint32_t GetPageWidth() const { return m_grid.GetWidth(); }
    uint32_t GetPageHeight() const { return m_grid.GetHeight(); }
    uint32_t GetCellSize() const { return m_cellSize; }
    const mgTextureDxPtr& GetPageTexture() const { return m_pageTexture; }

    static constexpr uint32_t MAX_PAGE = 16384; // texels: a page never grows beyond

private:
    static std::string Key(const kxString& name);
    mgTextureCtrl* Textures() const;

    mgTextureCtrl* m_textures;
    uint32_t m_cellSize = 4;
    mgTexturePageGrid m_grid;
    mgTextureDxPtr m_pageTexture;
    uint32_t m_pageWidth = 0, m_pageHeight = 0;
    std::unordered_map<std::string, mgTexturePageEntry> m_entries;
};
