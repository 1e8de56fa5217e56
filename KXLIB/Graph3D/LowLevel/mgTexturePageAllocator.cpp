/*
 * Packs many small images into shared texture pages and gives their places as texture coordinates.
 * There are two ways to use it, both on the one grid m_grid. Register collects image files and
 * Build then packs them all and makes the texture, after which GetUV looks up a place by name.
 * Alternatively Init opens an empty page, and Add or Reserve takes places from it one by one,
 * opening a new page when the current one is full.
 */
#include "KXLIB/Graph3D/LowLevel/mgTexturePageAllocator.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

mgTexturePageAllocator::mgTexturePageAllocator(mgTextureCtrl* textures) : m_textures(textures)
{
    m_entries.reserve(193);
}

// A controller given to the constructor wins; otherwise the engine is asked on each call. The
// result may be null, and callers check for it.
mgTextureCtrl* mgTexturePageAllocator::Textures() const
{
    if (m_textures)
        return m_textures;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetTextureCtrl() : nullptr;
}

std::string mgTexturePageAllocator::Key(const kxString& name)
{
    kxString file;
    kxGetFileName(file, name);
    std::string key(file.GetText());
    // tolower is undefined for negative values, hence the cast to unsigned char. Names that differ
    // only in case share one key.
    for (char& c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

void mgTexturePageAllocator::Register(const kxString& colorFile, const kxString& alphaFile, uint32_t maxWidth,
                                      uint32_t maxHeight)
{
    pl3DXImageInfo info{};
    mgUtils::GetImageInfo(colorFile, info);
    mgTexturePageEntry entry;
    entry.colorFile = colorFile;
    entry.alphaFile = alphaFile;
    // Each side is capped on its own: a 600 x 300 image with limits of 256 gets a 256 x 256 place.
    entry.width = std::min(info.width, maxWidth);
    entry.height = std::min(info.height, maxHeight);
    if (entry.width == 0 || entry.height == 0)
    {
        kxERROR(kxERR_FAILED, "texture page: <%s> has no size and is left out", colorFile.GetText());
        return;
    }
    // Registering a name with the same key again replaces the earlier entry.
    m_entries[Key(colorFile)] = entry;
}

mgTextureDxPtr mgTexturePageAllocator::Build(int32_t format, bool create)
{
    std::vector<mgTexturePageEntry*> list;
    // The cell is the shortest side among the images, at most 4 and at least 1: with a shortest
    // side of 2 the cell is 2.
    m_cellSize = 4;
    for (auto& [key, entry] : m_entries)
    {
        list.push_back(&entry);
        m_cellSize = std::min({m_cellSize, entry.width, entry.height});
    }
    m_cellSize = std::max(1u, m_cellSize);
    // Largest first; equal areas by file name, so that every run packs alike.
    std::sort(list.begin(), list.end(), [](const mgTexturePageEntry* a, const mgTexturePageEntry* b) {
        // The product is taken in 64 bits, since two large sides could overflow 32.
        const uint64_t areaA = uint64_t(a->width) * a->height, areaB = uint64_t(b->width) * b->height;
        if (areaA != areaB)
            return areaA > areaB;
        return std::strcmp(a->colorFile.GetText(), b->colorFile.GetText()) < 0;
    });
    uint32_t width = 0, height = 0;
    m_grid.Init(width, height, m_cellSize);
    for (mgTexturePageEntry* entry : list)
        entry->placed = false;
    // The page starts at 0 x 0 and grows whenever an entry does not fit. For 100 x 60 and 50 x 50
    // the height becomes 64, then the width 128; the second image still does not fit, so the
    // height grows to 64 + 50 = 114, rounded up to 128.
    for (size_t i = 0; i < list.size();)
    {
        mgTexturePageEntry& entry = *list[i];
        mgTexturePageGrid::Rect rect{0, 0, entry.width, entry.height};
        if (m_grid.Allocate(rect))
        {
            entry.x = rect.x;
            entry.y = rect.y;
            entry.placed = true;
            ++i;
            continue;
        }
        if (width < height)
            width = kxNextPowerOfTwo(width + entry.width);
        else
            height = kxNextPowerOfTwo(height + entry.height);
        if (width > MAX_PAGE || height > MAX_PAGE)
        {
            kxERROR(kxERR_FAILED, "texture page: the images do not fit a page of %u texels", MAX_PAGE);
            return nullptr;
        }
        // The new grid is empty, so all places given so far are void and the packing starts again
        // from the largest entry.
        m_grid.Init(width, height, m_cellSize);
        for (mgTexturePageEntry* e : list)
            e->placed = false;
        i = 0;
    }
    mgTextureCtrl* textures = Textures();
    // The places are already stored in m_entries here, so with create false the null result does
    // not mean that the packing failed.
    if (!create || !textures || list.empty())
        return nullptr;
    std::vector<mgTexturePageEntry> placed;
    for (auto it = list.rbegin(); it != list.rend(); ++it) // increasing area
        placed.push_back(**it);
    return textures->CreateDynamicTexture(width, height, format, placed, 1);
}

const mgTexturePageEntry* mgTexturePageAllocator::Find(const kxString& name) const
{
    auto found = m_entries.find(Key(name));
    return found == m_entries.end() ? nullptr : &found->second;
}

bool mgTexturePageAllocator::GetUV(const kxString& name, float uv[4]) const
{
    const mgTexturePageEntry* entry = Find(name);
    if (!entry || GetPageWidth() == 0 || GetPageHeight() == 0)
        return false;
    const float w = float(GetPageWidth()), h = float(GetPageHeight());
    // Position and size, not two corners: a 32 x 32 entry at (64, 0) in a 128 x 64 page gives 0.5,
    // 0, 0.25, 0.5.
    uv[0] = float(entry->x) / w;
    uv[1] = float(entry->y) / h;
    uv[2] = float(entry->width) / w;
    uv[3] = float(entry->height) / h;
    return true;
}

void mgTexturePageAllocator::Init(uint32_t width, uint32_t height)
{
    m_pageWidth = width;
    m_pageHeight = height;
    mgTextureCtrl* textures = Textures();
    m_pageTexture = textures ? textures->CreateDynamicUnique(width, height, 10, 1, false) : nullptr;
    m_grid.Init(width, height, 4);
}

bool mgTexturePageAllocator::Add(const kxString& fileName, mgTextureDx::Rect source, mgTextureDxPtr& page, float uv[4])
{
    mgTextureDx::Rect placed;
    if (!Reserve(source.width, source.height, page, placed, uv))
        return false;
    // Reserve may have cut the size to the page. Giving the source the same size crops the image
    // instead of shrinking it.
    source.width = placed.width;
    source.height = placed.height;
    m_pageTexture->LoadImageIntoRect(fileName, source, placed);
    return true;
}

bool mgTexturePageAllocator::Reserve(uint32_t width, uint32_t height, mgTextureDxPtr& page, mgTextureDx::Rect& placed,
                                     float uv[4])
{
    if (m_pageWidth == 0 || m_pageHeight == 0)
        return false;
    width = std::min(width, m_pageWidth);
    height = std::min(height, m_pageHeight);
    // The second attempt runs on the fresh page opened by Init, so an image is refused only if an
    // empty page cannot take it.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        mgTexturePageGrid::Rect rect{0, 0, width, height};
        if (m_grid.Allocate(rect))
        {
            const float w = float(m_pageWidth), h = float(m_pageHeight);
            // The origin is moved a tenth of a texel inwards: x 32 in a page 256 wide gives 32.1 /
            // 256 = 0.125390625.
            uv[0] = float(rect.x) / w + 0.1f / w;
            uv[1] = float(rect.y) / h + 0.1f / h;
            uv[2] = float(rect.width) / w;
            uv[3] = float(rect.height) / h;
            page = m_pageTexture;
            placed = mgTextureDx::Rect{rect.x, rect.y, rect.width, rect.height};
            // When the page texture could not be made the result is false, although uv and placed
            // are filled in.
            return m_pageTexture != nullptr;
        }
        Init(m_pageWidth, m_pageHeight); // full: a new page; the old one lives while it is held
    }
    return false;
}
