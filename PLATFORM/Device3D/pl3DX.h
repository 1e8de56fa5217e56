#pragma once
// The image helpers the engine's texture code calls beside the device: image descriptions, textures
// and cube textures from image files in memory, texture requirements, surfaces loaded from files in
// memory and from other surfaces through a filter, and saves to BMP and DDS in memory. All of it is
// CPU work on memory: pixels go through A8R8G8B8 (0xAARRGGBB words; V8U8 as U + 128, V + 128),
// DXT blocks are made and read by libsquish, files other than DDS are decoded by FreeImage, and the
// DDS reader and writer are ours (DXT1-5, the 8-, 16-, 24- and 32-bit formats, V8U8, R32F, cubes and
// mip chains). A surface that lives only in GL (a render target) is read back through its lock.
//
// Readers check what they read: a DDS whose sizes, mip or face counts do not fit its data, and any
// image larger than 16384 on a side, answer pl3DXERR_INVALIDDATA before anything is allocated.
// Main thread only (the surfaces and textures are the device's).
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>
#include <vector>

class pl3DBaseTexture;
class pl3DCubeTexture;
class pl3DDevice;
class pl3DSurface;
class pl3DTexture;

constexpr pl3DResult pl3DXERR_INVALIDDATA = static_cast<pl3DResult>(0x88760B59u);

// Image file formats, as image descriptions number them.
enum : uint32_t
{
    pl3DXIFF_BMP = 0, pl3DXIFF_JPG = 1, pl3DXIFF_TGA = 2, pl3DXIFF_PNG = 3, pl3DXIFF_DDS = 4,
    pl3DXIFF_PPM = 5, pl3DXIFF_DIB = 6, pl3DXIFF_HDR = 7, pl3DXIFF_PFM = 8,
};

// Filters. DEFAULT is TRIANGLE, which here is area-weighted (each output pixel the mean of the source
// area it covers); LINEAR is bilinear between pixel centres; POINT takes the nearest pixel.
enum : uint32_t
{
    pl3DX_FILTER_NONE = 1, pl3DX_FILTER_POINT = 2, pl3DX_FILTER_LINEAR = 3, pl3DX_FILTER_TRIANGLE = 4,
    pl3DX_FILTER_BOX = 5,
};
constexpr uint32_t pl3DX_DEFAULT = 0xFFFFFFFFu;

// The 28-byte image description: seven words in this order.
struct pl3DXImageInfo
{
    uint32_t width, height, depth, mipLevels, format, resourceType, imageFileFormat;
};
static_assert(sizeof(pl3DXImageInfo) == 28, "an image description is seven words");

constexpr uint32_t pl3DX_MAX_SIDE = 16384;         // pixels: larger images are refused
constexpr uint64_t pl3DX_MAX_PIXELS = 4096ull * 4096; // width x height: larger image files are not decoded

pl3DResult pl3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, pl3DXImageInfo* out);

// The nearest creatable texture: a zero size becomes 1, sizes are clamped to the device's maximum
// (a cube edge to the device's largest cube),
// DXT sizes rounded up to multiples of 4, levels 0 (or too many) become the full chain, a format the
// layer cannot hold becomes the nearest one it can (A8R8G8B8 in the end). Null arguments are skipped.
pl3DResult pl3DXCheckTextureRequirements(pl3DDevice* device, uint32_t* width, uint32_t* height, uint32_t* levels,
                                         uint32_t usage, uint32_t* format, uint32_t pool);
pl3DResult pl3DXCheckCubeTextureRequirements(pl3DDevice* device, uint32_t* edge, uint32_t* levels, uint32_t usage,
                                             uint32_t* format, uint32_t pool);
// Empty textures after the requirements above.
pl3DResult pl3DXCreateTexture(pl3DDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                              uint32_t format, uint32_t pool, pl3DTexture** out);
pl3DResult pl3DXCreateCubeTexture(pl3DDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool, pl3DCubeTexture** out);

// A texture from an image file in memory. Width, height and format 0 or pl3DX_DEFAULT take the
// image's own; levels 0 the full chain. A DDS whose levels fit the texture as created is copied as it
// is; otherwise level 0 is the image resampled with `filter` and each further level is made from the
// one above with `mipFilter`. `colorKey` (non-zero) makes the pixels of that colour transparent black.
pl3DResult pl3DXCreateTextureFromFileInMemoryEx(pl3DDevice* device, const void* data, uint32_t size, uint32_t width,
                                                uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                                uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                                pl3DXImageInfo* info, pl3DTexture** out);
// A cube from a cube DDS in memory (a plain image fills all six faces).
pl3DResult pl3DXCreateCubeTextureFromFileInMemoryEx(pl3DDevice* device, const void* data, uint32_t size, uint32_t edge,
                                                    uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                                    uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                                    pl3DXImageInfo* info, pl3DCubeTexture** out);

// Loads (a rectangle of) an image file in memory into (a rectangle of) a surface, resampled with the
// filter; rectangles null: whole. `info` (may be null) receives the file's description.
pl3DResult pl3DXLoadSurfaceFromFileInMemory(pl3DSurface* dest, const pl3DRect* destRect, const void* data,
                                            uint32_t size, const pl3DRect* sourceRect, uint32_t filter,
                                            uint32_t colorKey, pl3DXImageInfo* info);
pl3DResult pl3DXLoadSurfaceFromSurface(pl3DSurface* dest, const pl3DRect* destRect, pl3DSurface* source,
                                       const pl3DRect* sourceRect, uint32_t filter, uint32_t colorKey);
// Pixels in memory of a format, `pitch` bytes a row, `sourceRect` their extent (required).
pl3DResult pl3DXLoadSurfaceFromMemory(pl3DSurface* dest, const pl3DRect* destRect, const void* source,
                                      uint32_t sourceFormat, uint32_t sourcePitch, const pl3DRect* sourceRect,
                                      uint32_t filter, uint32_t colorKey);

// Saves into `out` (replaced): BMP (32 bits when the surface has alpha, else 24) or DDS of a surface
// or a rectangle of it; DDS of a whole texture with all its levels (and faces).
pl3DResult pl3DXSaveSurfaceToFileInMemory(std::vector<uint8_t>& out, uint32_t fileFormat, pl3DSurface* surface,
                                          const pl3DRect* rect);
pl3DResult pl3DXSaveTextureToFileInMemory(std::vector<uint8_t>& out, uint32_t fileFormat, pl3DBaseTexture* texture);

// A surface's pixels (or a rectangle's) as 0xAARRGGBB words, rows top first; false when it cannot be
// read (a depth surface, a surface already locked).
bool pl3DXReadSurface(pl3DSurface* surface, const pl3DRect* rect, std::vector<uint32_t>& out);
// Pixels of a format converted to and from 0xAARRGGBB words; false for a format without a conversion.
bool pl3DXDecodePixels(uint32_t format, const uint8_t* bits, uint32_t pitch, uint32_t width, uint32_t height,
                       std::vector<uint32_t>& out);
bool pl3DXEncodePixels(uint32_t format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* bits,
                       uint32_t pitch);
