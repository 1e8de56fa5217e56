/*
 * Prepares two kinds of tree texture from picture files and registers them with the texture
 * manager. Both loaders take the same path: look the file title up in the manager, then try the
 * DDS cache, and only then read the picture, build the texture, register it and save it to the
 * cache. ReadPicture brings a picture into one flat array of 32-bit words, and FillLevel copies a
 * block of such an array into one texture level. The composite loader cuts its levels out of a
 * side-by-side chain, while the shadow loader crops the picture and reduces it to two values.
 */
#include "KXLIB/SpeedTree/stCompositeTextureLoader.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureUtils.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
constexpr int32_t kFormatDXT1 = 23; // engine texture-format ids
constexpr int32_t kFormatDXT5 = 27;

mgTextureCtrl* Textures()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetTextureCtrl() : nullptr;
}

// The picture at its own size as 0xAARRGGBB words, scaled (point filter) when asked.
bool ReadPicture(const kxString& path, float scale, uint32_t& width, uint32_t& height, std::vector<uint32_t>& pixels)
{
    mgSurfacePtr surface = mgTextureUtils::LoadSurface(path);
    if (!surface)
        return false;
    surface = mgTextureUtils::ConvertSurface(pl3DFMT_A8R8G8B8, surface);
    if (!surface)
        return false;
    if (scale != 1.0f)
    {
        // The sizes are truncated: a width of 5 at scale 0.5 becomes 2, and a width of 1 becomes
        // 0, which is refused.
        const uint32_t w = uint32_t(float(surface->GetWidth()) * scale), h = uint32_t(float(surface->GetHeight()) * scale);
        if (w == 0 || h == 0)
            return false;
        surface = mgTextureUtils::ResizeSurface(w, h, surface, pl3DX_FILTER_POINT);
    }
    if (!surface || !mgTextureUtils::ReadPixels(surface, pixels))
        return false;
    width = surface->GetWidth();
    height = surface->GetHeight();
    // The count is checked here because the callers index the array by width and height without
    // further tests.
    return width > 0 && height > 0 && pixels.size() == size_t(width) * height;
}

// Fills level `level` of the texture from a block of 0xAARRGGBB words (compressed on the way when
// the texture is DXT).
bool FillLevel(mgTextureDx& texture, uint32_t level, const uint32_t* pixels, uint32_t pitchWords, uint32_t width,
               uint32_t height)
{
    auto* device = static_cast<pl3DTexture*>(texture.GetD3DTexture());
    pl3DSurface* surface = device ? device->Surface(0, level) : nullptr;
    const pl3DRect extent{0, 0, int32_t(width), int32_t(height)};
    // The pitch is that of the whole source image, not of the block, so a block can be a window
    // into a wider picture; the filter stretches it when the level has another size.
    return surface && pl3DXLoadSurfaceFromMemory(surface, nullptr, pixels, pl3DFMT_A8R8G8B8, pitchWords * 4, &extent,
                                                 pl3DX_FILTER_TRIANGLE, 0) == pl3D_OK;
}
} // namespace

std::shared_ptr<mgTextureDx> stLoadCompositeTexture(const kxString& path)
{
    mgTextureCtrl* textures = Textures();
    if (!textures)
        return nullptr;
    kxString key;
    kxGetFileTitle(key, path);
    if (const mgTextureDxPtr& known = textures->Find(key))
        return known;

    kxString cacheName(key);
    cacheName += ".dds";
    auto cached = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    // A cache hit is registered under the title as well, so the next request ends at Find and
    // reads no file.
    if (textures->TryToLoadDDSFile(path, *cached, cacheName))
    {
        textures->Add(key, cached);
        return cached;
    }

    uint32_t width = 0, height = 0;
    std::vector<uint32_t> image;
    // Level 0 is half the image wide, so a width below 2 would leave it without a column.
    if (!ReadPicture(path, textures->GetSettings().sizeScale, width, height, image) || width < 2)
        return nullptr;
    // Levels: the smallest n with 2^n >= H (below 2 rows a texture of one level); each must lie
    // inside the image.
    int32_t levels = 0;
    // A height of 256 gives 8 levels and a height of 100 gives 7; the bound of 30 keeps the shift
    // within 32 bits.
    while ((1u << levels) < height && levels < 30)
        ++levels;
    const int32_t wanted = std::max(levels, 1);
    int32_t fitting = 0;
    // Walks the chain without copying to count the levels that lie inside the image. At 512x256
    // the widths 256, 128 ... 2 end at column 510, so all 8 fit; at 8x256 the widths 4, 2, 1, 1
    // use up the 8 columns and only 4 fit. The first level always fits because the width is at
    // least 2.
    for (uint32_t j = 0, x = 0, w = width / 2, h = height; int32_t(j) < wanted; ++j)
    {
        if (w < 1 || h < 1 || x + w > width)
            break;
        ++fitting;
        x += w;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    if (fitting < wanted)
        kxERROR(kxERR_TRACE, "composite map <%s>: %ux%u holds %d of its %d levels", path.GetText(), width, height,
                fitting, levels);

    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    if (!texture->CreateDynamic(width / 2, height, kFormatDXT5, uint32_t(fitting), false))
        return nullptr;
    // The texture may report fewer levels than were asked for, and only existing ones can be
    // filled.
    const uint32_t made = std::min<uint32_t>(uint32_t(fitting), texture->GetLevelCount());
    for (uint32_t j = 0, x = 0, w = width / 2, h = height; j < made; ++j)
    {
        // Each level starts in row 0 at column x; the full image width as pitch then leads from
        // row to row. The steps must match those of the counting loop above.
        FillLevel(*texture, j, image.data() + x, width, w, h);
        x += w;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    texture->SetName(key);
    textures->Add(key, texture);
    textures->SaveDDS(cacheName, *texture, path);
    return texture;
}

std::shared_ptr<mgTextureDx> stLoadShadowTexture(const kxString& path, const int32_t size[2])
{
    mgTextureCtrl* textures = Textures();
    if (!textures || size[0] <= 0 || size[1] <= 0)
        return nullptr;
    kxString key;
    kxGetFileTitle(key, path);
    if (const mgTextureDxPtr& known = textures->Find(key))
        return known;

    char cacheName[512];
    std::snprintf(cacheName, sizeof(cacheName), "%s_%dx%d.dds", key.GetText(), size[0], size[1]);
    auto cached = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    if (textures->TryToLoadDDSFile(path, *cached, kxString(cacheName)))
    {
        textures->Add(key, cached);
        return cached;
    }

    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!ReadPicture(path, 1.0f, width, height, pixels))
        return nullptr;
    // The smallest rectangle holding every pixel of another colour than the top-left one.
    const uint32_t background = pixels[0];
    // The bounds start inverted, left at the width and right at 0, so left > right still holds
    // afterwards exactly when no pixel differed.
    uint32_t left = width, top = height, right = 0, bottom = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (pixels[size_t(y) * width + x] != background)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    std::vector<uint32_t> silhouette;
    uint32_t cropWidth = 1, cropHeight = 1;
    if (left > right)
        silhouette.assign(1, 0u); // nothing but background: no shadow at all
    else
    {
        cropWidth = right - left + 1;
        cropHeight = bottom - top + 1;
        silhouette.reserve(size_t(cropWidth) * cropHeight);
        for (uint32_t y = top; y <= bottom; ++y)
            for (uint32_t x = left; x <= right; ++x)
            {
                // Light parts transparent, dark parts opaque white.
                const uint32_t p = pixels[size_t(y) * width + x];
                const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Brightness is weighted 1/2 red, 1/4 green and 1/4 blue in whole numbers. A grey
                // of 128 gives 64 + 32 + 32 = 128 and counts as dark; a grey of 130 gives 129 and
                // counts as light. The inversion below then makes dark parts 0xFFFFFFFF and light
                // parts 0.
                const uint32_t threshold = (r >> 1) + (g >> 2) + (b >> 2) < 129 ? 0u : 0xFFFFFFFFu;
                silhouette.push_back(~threshold);
            }
    }

    auto texture = kxMakeHeapShared<mgTextureDx>(mgHEAP_GRAPH_IMAGES);
    // The crop is stretched to the requested size whatever its proportions, so the silhouette's
    // edges touch the texture's edges.
    if (!texture->CreateDynamic(uint32_t(size[0]), uint32_t(size[1]), kFormatDXT1, 1, false) ||
        !FillLevel(*texture, 0, silhouette.data(), cropWidth, cropWidth, cropHeight))
        return nullptr;
    texture->SetName(key);
    textures->Add(key, texture);
    textures->SaveDDS(kxString(cacheName), *texture, path);
    return texture;
}
