#include "KXLIB/Graph3D/LowLevel/mgPixelFormats.h"

uint32_t mgTextureFormatBits[mgTEXTURE_FORMAT_COUNT] = {};
mgTextureFormatMask mgTextureFormatMasks[mgTEXTURE_FORMAT_MASK_COUNT] = {};

void mgInitPixelFormats()
{
    // A8, L8, A8L8, A4L4, R5G6B5, A1R5G5B5, X1R5G5B5, A4R4G4B4, X4R4G4B4, R8G8B8, A8R8G8B8, X8R8G8B8,
    // A8P8, P8, V8U8, L6V5U5, X8L8V8U8, Q8W8V8U8, V16U16, (none), A2W10V10U10; the rest have no entry.
    static const uint32_t bits[21] = {8, 8, 16, 8, 16, 16, 16, 16, 16, 24, 32, 32, 16, 8, 16, 16, 32, 32, 32, 32, 32};
    for (int32_t id = 0; id < mgTEXTURE_FORMAT_COUNT; ++id)
        mgTextureFormatBits[id] = id < 21 ? bits[id] : 0;

    static const mgTextureFormatMask masks[mgTEXTURE_FORMAT_MASK_COUNT] = {
        {0xFF, 0, 0, 0},                             // A8
        {0, 0xFF, 0xFF, 0xFF},                       // L8
        {0xFF00, 0xFF, 0xFF, 0xFF},                  // A8L8
        {0xF0, 0xF, 0xF, 0xF},                       // A4L4
        {0, 0xF800, 0x7E0, 0x1F},                    // R5G6B5
        {0x8000, 0x7C00, 0x3E0, 0x1F},               // A1R5G5B5
        {0, 0x7C00, 0x3E0, 0x1F},                    // X1R5G5B5
        {0xF000, 0xF00, 0xF0, 0xF},                  // A4R4G4B4
        {0, 0xF00, 0xF0, 0xF},                       // X4R4G4B4
        {0, 0xFF0000, 0xFF00, 0xFF},                 // R8G8B8
        {0xFF000000, 0xFF0000, 0xFF00, 0xFF},        // A8R8G8B8
        {0, 0xFF0000, 0xFF00, 0xFF},                 // X8R8G8B8
        {0xFF00, 0, 0, 0},                           // A8P8
        {0, 0, 0, 0},                                // P8
    };
    for (int32_t id = 0; id < mgTEXTURE_FORMAT_MASK_COUNT; ++id)
        mgTextureFormatMasks[id] = masks[id];
}
