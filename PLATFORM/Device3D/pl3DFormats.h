#pragma once
// How each pixel format of the layer lives in OpenGL: its sizes, the GL formats it uploads and reads
// with, the swizzle that makes it sample like its A8R8G8B8 expansion, and what it may be used for.
#include <cstdint>

struct pl3DFormatInfo
{
    uint32_t format;          // pl3DFormat
    uint32_t bytes;           // per pixel; per 4 x 4 block for block formats
    bool block;               // DXT: rows of 4 x 4 blocks
    uint32_t internalFormat;  // GL
    uint32_t glFormat;        // GL upload and read format
    uint32_t glType;          // GL upload and read type; 0 for block formats
    int32_t swizzle[4];       // GL swizzle of red, green, blue, alpha
    bool depth;               // a depth (and stencil) format
    bool stencil;
    bool renderTarget;        // may be a colour target
    bool expandA4L4;          // uploaded through a CPU expansion to two bytes
};

// The layer's description of a format; null for a format it does not support (P8, UYVY, ...).
const pl3DFormatInfo* pl3DFindFormat(uint32_t format);
// Bytes from one row (of blocks for DXT) to the next of a surface `width` pixels wide; 0 when unknown.
uint32_t pl3DRowPitch(uint32_t format, uint32_t width);
// Rows (of blocks for DXT) of a surface `height` pixels high.
uint32_t pl3DRowCount(uint32_t format, uint32_t height);
// The most one texture or surface may hold, every face and level counted: the CPU copy and the
// driver's storage are each this large at most. Larger requests are refused, not allocated.
constexpr uint64_t pl3DMAX_RESOURCE_BYTES = 256ull << 20;
// Bytes of `faces` faces of `levels` levels from width x height down (each level halves, at least 1);
// 0 for an unknown format. Counted in 64 bits: any sizes may be asked.
uint64_t pl3DTextureBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t levels, uint32_t faces);
// Whether the format is one of the six back-buffer (and display) formats.
bool pl3DIsBackBufferFormat(uint32_t format);
// The name of a format as the engine logs it ("D3DFMT_X8R8G8B8"); "D3DFMT_UNKNOWN" when unknown.
const char* pl3DFormatName(uint32_t format);
