#pragma once
// An image in memory: width × height pixels of one of the engine's uncompressed texture formats
// (ids 0 to 13 of mgPixelFormats.h), rows top first, each width × bits / 8 bytes, with a palette for
// the indexed formats. Images are read through the engine's file layer (pak archive or disk) and
// decoded by FreeImage; the graphics engine converts one to its back buffer's format and copies it
// there (mgEngineDx::ConvertImageToBackBufferFormat, BlitImageToBackBuffer).
//
// Multi-byte pixels are stored as the device stores them: little-endian words, so an A8R8G8B8 pixel
// is the bytes blue, green, red, alpha in memory. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"

#include <cstdint>

class mgImageClass
{
public:
    // Engine texture-format ids of the pixels.
    enum EFormat : int32_t
    {
        FORMAT_NONE = -1,
        FORMAT_A8 = 0,
        FORMAT_L8 = 1,
        FORMAT_A8L8 = 2,
        FORMAT_A4L4 = 3,
        FORMAT_R5G6B5 = 4,
        FORMAT_A1R5G5B5 = 5,
        FORMAT_X1R5G5B5 = 6,
        FORMAT_A4R4G4B4 = 7,
        FORMAT_X4R4G4B4 = 8,
        FORMAT_R8G8B8 = 9,
        FORMAT_A8R8G8B8 = 10,
        FORMAT_X8R8G8B8 = 11,
        FORMAT_A8P8 = 12,
        FORMAT_P8 = 13,
    };

    mgImageClass();  // empty: no pixels, format FORMAT_NONE
    ~mgImageClass(); // Clear

    // Sizes the pixels to height rows of width × bits / 8 bytes in the format (contents undefined;
    // zero for a new block). A zero size, or a format outside 0 to 13, leaves the image empty (false).
    bool Create(int32_t width, int32_t height, int32_t format);
    // Frees the pixels and the palette; the image is empty (0 × 0, FORMAT_NONE).
    void Clear();

    // Reads the file through the engine's file layer and decodes it with FreeImage, the file type
    // guessed from the file name. The format follows the file's bit depth: 8 -> P8 with a palette,
    // else L8; 15 or 16 -> A1R5G5B5 with an alpha mask, else X1R5G5B5 when green is 5 bits, else
    // R5G6B5; 24 -> R8G8B8; 32 -> A8R8G8B8 with an alpha mask, else X8R8G8B8. False, the image empty
    // and nothing reported, when the file cannot be read, the library refuses it or its depth is
    // another one.
    // Images larger than 16384 pixels on a side are refused before any pixel is allocated.
    [[nodiscard]] bool Load(const kxString& path);
    // Writes the image with FreeImage, the file type guessed from the name (written through the
    // engine's file layer, beside the file and renamed over it when whole, so that a failed write
    // leaves an older file as it was). False, nothing reported, when the library cannot write that
    // type or that depth, or the file cannot be written.
    [[nodiscard]] bool Save(const kxString& path) const;

    // Makes this image the source converted to the format (the source may be this image): same
    // format copies; otherwise every pixel goes through the bytes blue, green, red, alpha (expansion
    // is a plain left shift: a 5-bit 31 becomes 248) and is packed into the target. Indexed targets
    // (A8P8, P8) and an A8P8 source are refused; refusals are reported on channel 0 and answer false,
    // leaving this image as it was.
    bool ConvertTo(const mgImageClass& source, int32_t format);
    // The source expanded to A8R8G8B8 (this image may be the source); false as ConvertTo.
    bool ConvertToA8R8G8B8(const mgImageClass& source) { return ConvertTo(source, FORMAT_A8R8G8B8); }
    // Makes this image the source resampled to width × height, in the source's format: exact halvings
    // (per-byte averages of neighbouring pixels, horizontally then vertically) when a side is exactly
    // twice the target, then bilinear resampling in 16.16 fixed point for what still differs. False
    // when the format cannot be converted (reported as ConvertTo) or the size is not positive.
    bool Rescale(const mgImageClass& source, int32_t width, int32_t height);
    // True when the last Rescale ran the halving step and when it ran the bilinear step.
    bool RescaleUsedHalving() const { return m_usedHalving; }
    bool RescaleUsedBilinear() const { return m_usedBilinear; }

    static constexpr int32_t MAX_SIDE = 16384;              // pixels: larger files are refused
    static constexpr int64_t MAX_PIXELS = 4096ll * 4096;     // width x height: larger files are refused

    int32_t GetWidth() const { return m_width; }   // pixels
    int32_t GetHeight() const { return m_height; } // rows
    int32_t GetFormat() const { return m_format; }
    int32_t GetPitch() const { return m_width * s_BytesPerPixel(m_format); } // bytes of a row
    bool IsEmpty() const { return m_pixels.empty(); }
    const uint8_t* GetPixels() const { return m_pixels.data(); }
    uint8_t* GetPixels() { return m_pixels.data(); }
    const kxVector<mgColor>& GetPalette() const { return m_palette; } // indexed formats only
    kxVector<mgColor>& GetPalette() { return m_palette; }

    // Bytes of one pixel of a format id 0 to 13; 0 for any other id.
    static int32_t s_BytesPerPixel(int32_t format);
    // One pixel of the format at the address expanded to blue, green, red, alpha; false (reported)
    // for A8P8 and ids outside 0 to 13. The palette serves P8.
    static bool s_Expand(const uint8_t* pixel, int32_t format, const kxVector<mgColor>& palette, mgColor& out);
    // One blue, green, red, alpha pixel packed into the format at the address; false (reported) for
    // the indexed formats and ids outside 0 to 11.
    static bool s_Pack(const mgColor& colour, int32_t format, uint8_t* pixel);

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_format = FORMAT_NONE;
    kxVector<uint8_t> m_pixels;
    kxVector<mgColor> m_palette;
    bool m_usedHalving = false;
    bool m_usedBilinear = false;
};
