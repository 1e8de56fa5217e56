#pragma once
// The texture manager's loading settings: how much images are scaled down, into which format family
// they are converted and where converted textures are cached.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

struct mgTextureCtrlSettings
{
    float textureScale = 1.0f;  // factor on image width and height
    kxString qualityName;       // "Low", "Medium" or "High": the cache's sub-folder
    kxString cacheFolder;       // folder of the converted textures; empty: no cache
    uint32_t minimumSize = 32;  // no texture smaller than this in either dimension, pixels
    int32_t formatMode = 2;     // 0 16-bit formats, 1 32-bit formats, 2 compressed formats
    bool saveToCache = true;    // converted textures are written into the cache
    bool useCache = true;       // a cached texture may stand for its source image
};
