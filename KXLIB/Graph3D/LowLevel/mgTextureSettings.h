#pragma once
// One record of the texture manager's loading settings: how images are scaled, their smallest size,
// the format family they become, the DDS cache and the log. The manager keeps a stack of them; the
// top one rules every load.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class mgTextureSettings
{
public:
    virtual ~mgTextureSettings() = default;

    float sizeScale = 1.0f;     // factor on image width and height
    uint32_t minimumSize = 32;  // no texture made from an image is smaller in either side, texels
    int32_t formatMode = 2;     // 0 16-bit formats, 1 32-bit formats, 2 DXT formats
    bool saveToCache = true;    // a generated DDS is written into the cache archive
    bool useCache = true;       // a cached DDS may stand for its source image
    kxString logFileName;       // empty: no log
    kxString cacheFolder = kxString("Data/TextureCache/"); // empty: no DDS cache at all
};
