#pragma once
// The tree module's texture loaders. The composite map holds fronds, leaves and billboards with its
// ready-made mipmap chain laid side by side: level 0 is the left half (W/2 x H), each next level
// starts where the previous one ends and is half its size. The shadow texture of a tree turns its
// self-shadow picture into a white silhouette on transparent black.
//
// Both are kept by the texture manager under the file title and prepared once into the texture
// manager's DDS cache (below "Cache/", never in the data), which later runs load while it is not
// older than the picture; an entry that cannot be read is made again.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <memory>

class mgTextureDx;

// The composite map of the path as DXT5, cached as "<title>.dds"; scaled by the texture manager's
// size scale; levels: the smallest n with 2^n >= H (one level for an image of one row). An image too
// narrow for its chain keeps the levels that lie inside it, with a report. Empty when the image cannot
// be read.
std::shared_ptr<mgTextureDx> stLoadCompositeTexture(const kxString& path);

// The tree shadow texture of the picture, size[0] x size[1] DXT1, cached as "<title>_<w>x<h>.dds": the
// picture cut to the pixels that differ from its top-left one, dark parts opaque white and light
// parts transparent. A picture of one colour gives a fully transparent texture. Empty when the picture
// cannot be read or the size is not positive.
std::shared_ptr<mgTextureDx> stLoadShadowTexture(const kxString& path, const int32_t size[2]);
