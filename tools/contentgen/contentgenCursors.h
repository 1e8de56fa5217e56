#pragma once
// The mouse pointer's pictures: one 32 x 32 frame per pointer kind in one atlas.
#include <cstdint>
#include <vector>

constexpr uint32_t CG_CURSOR_ATLAS_WIDTH = 256, CG_CURSOR_ATLAS_HEIGHT = 96;

// The atlas's pixels (0xAARRGGBB, rows top first): 23 frames of 32 x 32 in rows of eight.
std::vector<uint32_t> cgMouseCursorImage();
