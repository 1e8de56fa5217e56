#include "KXLIB/SpeedTree/stCompositeTextureLoader.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

#include <algorithm>
#include <cstring>

std::shared_ptr<mgTextureDx> stLoadCompositeTexture(const kxString& path)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgTextureCtrl* textures = engine ? engine->GetTextureCtrl() : nullptr;
    if (!textures)
        return nullptr;
    kxString key;
    kxGetFileTitle(key, path);
    if (const mgTextureDxPtr& known = textures->Find(key))
        return known;

    mgImageClass image;
    if (!image.Load(path) || !image.ConvertToA8R8G8B8(image))
        return nullptr;
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    if (width < 2 || height < 1)
        return nullptr;
    // Levels: the smallest n with 2^n >= H (0 below 2 rows: a texture without levels); each must lie
    // inside the image.
    int32_t levels = 0;
    while ((1 << levels) < height && levels < 30)
        ++levels;
    int32_t fitting = 0;
    for (int32_t j = 0, x = 0, w = width / 2, h = height; j < std::max(levels, 1); ++j)
    {
        if (w < 1 || h < 1 || x + w > width)
            break;
        ++fitting;
        x += w;
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    if (fitting < std::max(levels, 1))
    {
        kxERROR(kxERR_TRACE, "composite map <%s>: %dx%d holds %d of its %d levels", path.GetText(), width, height,
                fitting, levels);
        levels = fitting;
    }
    const mgTextureDxPtr& texture =
        textures->CreateDynamic(key, uint32_t(width / 2), uint32_t(height), mgImageClass::FORMAT_A8R8G8B8,
                                uint32_t(std::max(levels, 1)), false); // 1: the texture has no smaller levels
    if (!texture)
        return nullptr;
    const uint32_t textureLevels = std::max<uint32_t>(1, texture->GetLevelCount());
    for (uint32_t j = 0, x = 0, w = uint32_t(width / 2), h = uint32_t(height); j < textureLevels && j < uint32_t(std::max(fitting, 1)); ++j)
    {
        void* bits = nullptr;
        uint32_t pitch = 0;
        pl3DSurfaceDesc desc{};
        if (!texture->LockSurface(j, bits, pitch, desc))
            break;
        const uint32_t rows = std::min(h, desc.height), columns = std::min(w, desc.width);
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(static_cast<uint8_t*>(bits) + size_t(r) * pitch,
                        image.GetPixels() + size_t(r) * uint32_t(image.GetPitch()) + size_t(x) * 4, size_t(columns) * 4);
        texture->UnlockSurface();
        x += w;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return texture;
}
