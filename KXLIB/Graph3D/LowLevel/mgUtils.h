#pragma once
// Image descriptions (from the image or from its ".info" side file), surfaces from files in memory,
// render targets from textures, and colour texts ("@ r g b a"). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgSurface.h"
#include "PLATFORM/Device3D/pl3DX.h"

#include <cstdint>

class kxStreamIO;
class kxStreamBin;
class pl3DTexture;

class mgUtils
{
public:
    // The description of the image held in the stream's memory; all zero when it is not an image.
    static pl3DXImageInfo GetImageInfo(kxStreamBin& stream);
    // The side file name + ".info" (28 bytes: the seven words of the description, little-endian)
    // wins when it exists; one that cannot be opened is reported ("failed to open file <%s>",
    // 0x80000020) and one of another size is reported and ignored, leaving `out` as it was. Without
    // a side file the image itself is read and described. False when nothing was described.
    static bool GetImageInfo(const kxString& fileName, pl3DXImageInfo& out);
    // A scratch surface of that size and device format with the stream's image stretched into it
    // (default filter); null without a device.
    static pl3DSurface* CreateSurfaceFromStreamBin(kxStreamBin& stream, uint32_t width, uint32_t height, uint32_t format);
    // Level 0 of the texture becomes render target `index`.
    static void SetRenderTargetTexture(uint32_t index, pl3DTexture* texture);
    // Image file format from the extension, without regard to case: bmp 0, jpg 1, tga 2, png 3,
    // dds 4, ppm 5, dib 6, hdr 7, pfm 8; any other 0x7FFFFFFF.
    static uint32_t GetFileFormatFromName(const kxString& fileName);

    static bool IsColorText(const kxString& name) { return !name.IsEmpty() && name.GetText()[0] == '@'; }
    // "@ r g b a" to 0xAARRGGBB; each number clamped to 0..255, a missing one 0.
    static uint32_t TextToColor(const kxString& text);
    static kxString ColorToText(uint32_t colour); // "@ r g b a"
    // Each value at or above 1 is 1, below 0 is 0; then trunc(value * 255).
    static kxString ColorFloatToText(float red, float green, float blue, float alpha);
    // A scratch A8R8G8B8 surface of width x height: colour from the colour source (a file stretched to
    // the size, a colour text, or white when empty), alpha from the red byte of the alpha source's
    // pixel (a file) or its alpha number (a colour text; 255 when empty). Null without a device.
    static mgSurfacePtr CombineFiles(const kxString& colourSource, const kxString& alphaSource, uint32_t width,
                                     uint32_t height);

    static bool ReadFile(const kxString& fileName, kxStreamBin& stream); // pak first, then disk
};
