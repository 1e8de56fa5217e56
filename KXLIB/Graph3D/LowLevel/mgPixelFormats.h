#pragma once
// The engine's texture formats (mgTextureFormatId 0..37) and their per-format tables: bits per pixel
// and, for the uncompressed formats 0 to 13, the channel masks. Filled at program start by
// mgInitPixelFormats; all zero before.
#include <cstdint>

constexpr int32_t mgTEXTURE_FORMAT_COUNT = 38;       // ids 0..37
constexpr int32_t mgTEXTURE_FORMAT_MASK_COUNT = 14;  // ids 0..13 have masks

struct mgTextureFormatMask
{
    uint32_t alpha;
    uint32_t red; // luminance formats carry their mask in all three colours
    uint32_t green;
    uint32_t blue;
};

extern uint32_t mgTextureFormatBits[mgTEXTURE_FORMAT_COUNT]; // 0 for compressed, YUV, depth and float formats
extern mgTextureFormatMask mgTextureFormatMasks[mgTEXTURE_FORMAT_MASK_COUNT];

void mgInitPixelFormats();
