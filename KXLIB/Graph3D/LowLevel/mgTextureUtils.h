#pragma once
// Operations on surfaces that texture generation, page textures, particle shaders, trees and shadow
// maps share. Each answers a shared surface: a new scratch surface (system memory) unless said
// otherwise; null when there is no device or the input is null. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/LowLevel/mgSurface.h"
#include "PLATFORM/Device3D/pl3DX.h"

#include <cstdint>

class kxStreamBin;

class mgTextureUtils
{
public:
    struct Rect // texels
    {
        uint32_t x = 0, y = 0, width = 0, height = 0;
    };

    static mgSurfacePtr CreateSurface(uint32_t width, uint32_t height, uint32_t format);
    static mgSurfacePtr FillSurface(const mgSurfacePtr& surface, uint32_t colour); // the same surface, filled
    static mgSurfacePtr CreateColorSurface(uint32_t colour);                      // 4 x 4 A8R8G8B8
    // The file (pak first) described and loaded at its own size and format; null when unreadable.
    static mgSurfacePtr LoadSurface(const kxString& fileName);
    // A surface of the description's size and format with the image loaded (triangle filter); the
    // file is read first when the stream is null.
    static mgSurfacePtr CreateSurfaceFromStream(const kxString& fileName, kxStreamBin* stream,
                                                const pl3DXImageInfo& info);
    // The same surface when the size matches; else a new one of that size in its format.
    static mgSurfacePtr ResizeSurface(uint32_t width, uint32_t height, const mgSurfacePtr& surface, uint32_t filter);
    // The same surface when the format matches; else a new one in that format (triangle filter).
    static mgSurfacePtr ConvertSurface(uint32_t format, const mgSurfacePtr& surface);
    static bool CopySurface(const mgSurfacePtr& destination, const mgSurfacePtr& source, uint32_t filter,
                            const pl3DRect* sourceRect, const pl3DRect* destinationRect);
    // Writes the surface (or the rectangle) as a DDS file; false when it cannot be read or written.
    static bool SaveSurfaceDDS(const kxString& fileName, const mgSurfacePtr& surface, const pl3DRect* rect);
    // (G, G, G, 255) of every pixel; a surface in another format than A8R8G8B8 is converted first and
    // the caller's pointer replaced by the converted one.
    static mgSurfacePtr MakeGreyFromGreen(mgSurfacePtr& surface);
    // Both resized (triangle filter) to the larger width and the larger height, the caller's pointers
    // replaced; colour from the first, alpha = 0.2 blue + 0.3 green + 0.5 red of the second.
    static mgSurfacePtr CombineColorAlpha(mgSurfacePtr& colour, mgSurfacePtr& alpha);
    // V8U8: U = b(x-1, y) - b(x+1, y), V = b(x, y-1) - b(x, y+1) of the blue bytes, wrapping at edges.
    static mgSurfacePtr MakeBumpMap(const mgSurfacePtr& surface);
    // Key pixels get the mean of their non-key neighbours (left, right, above, below, wrapping at the
    // edges), alpha kept when asked; one call fills a one-pixel ring. Same format.
    static mgSurfacePtr FillKeyedPixels(const mgSurfacePtr& surface, uint32_t key, bool keepAlpha);
    static uint32_t GetFirstPixel(const mgSurfacePtr& surface); // 0xAARRGGBB of the top-left pixel
    // The rectangle around the pixels that differ from the key, with the all-key row and column just
    // before and after it when they exist; all zero when every pixel is the key.
    static Rect FindContentRect(const mgSurfacePtr& surface, uint32_t key);
    // Columns x to x + width - 1 and rows y to y + height - 1 into a new A8R8G8B8 surface.
    static mgSurfacePtr CropSurface(const mgSurfacePtr& surface, const Rect& rect);
    // 0xFFFFFFFF where red / 2 + green / 4 + blue / 4 >= 129, else 0; same format.
    static mgSurfacePtr ThresholdSurface(const mgSurfacePtr& surface);
    static mgSurfacePtr InvertSurface(const mgSurfacePtr& surface); // every byte 255 - c; same format

    // The surface's pixels as 0xAARRGGBB words, rows top first; false when it cannot be read.
    static bool ReadPixels(const mgSurfacePtr& surface, std::vector<uint32_t>& out);
    // Writes 0xAARRGGBB words over the whole surface, converted to its format.
    static bool WritePixels(const mgSurfacePtr& surface, const std::vector<uint32_t>& pixels);
};
