#pragma once
// Conversions between the engine's texture-format ids (mgPixelFormats.h) and depth-format ids and the
// device's pixel formats; the DXT, 16-bit and 32-bit format families the texture manager's format
// modes move between; and the device format names used in logs and dumps.
#include <cstdint>

using mgTextureFormatId = int32_t; // 0..37
using mgDepthFormatId = int32_t;   // 0 none, 1 D15S1, 2 D16, 3 D16_LOCKABLE, 4 D32, 5 D24S8, 6 D24X8, 7 D24X4S4

constexpr int32_t mgDEPTH_FORMAT_COUNT = 8;

class mgColorTypeDx
{
public:
    // Engine id of a device format; any format without an id gives 10 (A8R8G8B8).
    static mgTextureFormatId FromD3DFormat(uint32_t format);
    // Device format of an engine id; an id without one reports "Wrong Format : <id>" on channel -1
    // and gives A8R8G8B8.
    static uint32_t ToD3DFormat(mgTextureFormatId id);
    // Engine depth id of a device format: UNKNOWN 0, the seven depth formats their ids, any other 2.
    static mgDepthFormatId FromD3DDepthFormat(uint32_t format);
    // Device format of a depth id; an unknown id is reported and gives D16.
    static uint32_t ToD3DDepthFormat(mgDepthFormatId id);
    static bool DepthHasStencil(mgDepthFormatId id); // ids 1, 5 and 7

    static bool IsDXTFormat(uint32_t format);  // DXT1 to DXT5
    static bool IsFormat16(uint32_t format);   // R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4
    static bool IsFormat32(uint32_t format);   // A8R8G8B8, X8R8G8B8
    // The format a texture takes in each format mode; 0 when it keeps its own.
    static uint32_t ToDXTFormat(uint32_t format);
    static uint32_t ToFormat16(uint32_t format);
    static uint32_t ToFormat32(uint32_t format);
    // "D3DFMT_<name>" for the classic formats; "Unknown format" for any other (floating point included).
    static const char* GetFormatName(uint32_t format);
};
