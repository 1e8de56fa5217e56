#pragma once
// One image placed on a texture page: where it sits (page texels) and what fills it, a prepared
// surface or its colour and alpha files.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgSurface.h"

#include <cstdint>

class mgTexturePageEntry
{
public:
    virtual ~mgTexturePageEntry() = default;

    kxString colorFile;  // a file or a colour text
    kxString alphaFile;  // empty: the colour file's own image, made opaque
    uint32_t x = 0, y = 0, width = 0, height = 0;
    mgSurfacePtr image;  // drawn instead of the files when set
    bool placed = false;
};
