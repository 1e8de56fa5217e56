#pragma once
// The tree module's texture loaders. The composite map holds fronds, leaves and billboards with its
// ready-made mipmap chain laid side by side: level 0 is the left half (W/2 x H), each next level
// starts where the previous one ends and is half its size.
#include "KXLIB/Core/kxStringBasic.h"

#include <memory>

class mgTextureDx;

// The composite map of the path, kept by the texture manager under the file title (a second call
// answers the same texture); levels: the smallest n with 2^n >= H. An image too narrow for its chain
// keeps the levels that lie inside it, with a report. Empty when the image cannot be read.
std::shared_ptr<mgTextureDx> stLoadCompositeTexture(const kxString& path);
