/*
 * Keeps an image in memory as packed pixel rows, top row first, and loads, saves, converts and
 * resizes it, leaving the file formats to FreeImage. A conversion takes each pixel through one
 * mgColor: ConvertTo calls s_Expand to read the source layout and s_Pack to write the target one.
 * Rescale works on an A8R8G8B8 copy and converts the result back to the source's format. FreeImage
 * stores the bottom row first, so both Load and Save flip the rows. A failed Load leaves the image
 * empty, while a failed ConvertTo or Rescale leaves the pixels it had.
 */
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxHDFile.h"

#include <FreeImage.h>

#include <cstring>
#include <mutex>

namespace
{
// Indexed by the format id, so the order must follow the format constants; s_BytesPerPixel answers
// 0 for ids outside the table, which callers take as "no such format".
constexpr int32_t kBytesPerPixel[14] = {1, 1, 2, 1, 2, 2, 2, 2, 2, 3, 4, 4, 2, 1};

// Reads a little-endian 16-bit pixel byte by byte, so p needs no alignment.
uint16_t Word(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void PutWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

// FreeImage reads the file through these, over the engine's file (pak entry or disk file).
unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    // FreeImage expects fread's convention: the number of whole items read, not of bytes. The
    // handle is the address of Load's local kxFile, valid only during that call.
    return static_cast<kxFile*>(handle)->Read(buffer, size, count);
}

// Fills the fourth slot of FreeImageIO; Save encodes into a FreeImage memory stream and does not
// come through here.
unsigned DLL_CALLCONV WriteProc(void*, unsigned, unsigned, fi_handle)
{
    return 0; // images are read only here
}

int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin)
{
    // FreeImage expects fseek's convention, 0 for success, and the result is handed on as it is.
    return static_cast<kxFile*>(handle)->Seek(static_cast<int32_t>(offset), origin);
}

long DLL_CALLCONV TellProc(fi_handle handle)
{
    return static_cast<kxFile*>(handle)->Tell();
}

void InitialiseLibrary()
{
    // Load and Save both call this before their first format lookup, which needs FreeImage's
    // plugin list; call_once keeps the set-up to one run even when threads arrive together. FALSE
    // lets FreeImage look for external plugins besides its built-in ones.
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}
} // namespace

mgImageClass::mgImageClass() = default;

mgImageClass::~mgImageClass()
{
    Clear();
}

int32_t mgImageClass::s_BytesPerPixel(int32_t format)
{
    return format >= 0 && format < 14 ? kBytesPerPixel[format] : 0;
}

// Sets size and format and makes room for the pixels. Bad arguments empty the image rather than
// leave the old one. The palette is not touched and no pixel values are set: Load and Rescale
// write every byte afterwards.
bool mgImageClass::Create(int32_t width, int32_t height, int32_t format)
{
    const int32_t bytes = s_BytesPerPixel(format);
    if (width <= 0 || height <= 0 || bytes == 0)
    {
        Clear();
        return false;
    }
    m_width = width;
    m_height = height;
    m_format = format;
    // Multiplied as size_t because the product can pass the int32_t range: 20000 x 30000 at 4
    // bytes is 2,400,000,000.
    m_pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytes));
    return true;
}

void mgImageClass::Clear()
{
    // Swapping with an empty vector gives the memory back, where clearing could keep the capacity.
    kxVector<uint8_t>().swap(m_pixels);
    kxVector<mgColor>().swap(m_palette);
    m_width = 0;
    m_height = 0;
    m_format = FORMAT_NONE;
}

bool mgImageClass::Load(const kxString& path)
{
    Clear();
    InitialiseLibrary();
    // The type is chosen by the file name's extension, not by the contents.
    const FREE_IMAGE_FORMAT type = FreeImage_GetFIFFromFilename(path.GetText());
    if (type == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(type))
        return false;
    kxFile file;
    if (!file.Open(path, "rb"))
        return false;
    FreeImageIO io;
    io.read_proc = ReadProc;
    io.write_proc = WriteProc;
    io.seek_proc = SeekProc;
    io.tell_proc = TellProc;
    // The header alone first, so that a file claiming a huge size allocates nothing.
    FIBITMAP* header = FreeImage_LoadFromHandle(type, &io, static_cast<fi_handle>(&file), FIF_LOAD_NOPIXELS);
    if (header)
    {
        // 64-bit, so that the product of two large sides cannot overflow before it is compared.
        const int64_t w = FreeImage_GetWidth(header), h = FreeImage_GetHeight(header);
        const bool tooLarge = w > MAX_SIDE || h > MAX_SIDE || w * h > MAX_PIXELS;
        FreeImage_Unload(header);
        if (tooLarge)
            return false;
    }
    // Reading the header moved the file position, and FreeImage loads from wherever the handle
    // stands.
    file.Seek(0, SEEK_SET);
    FIBITMAP* bitmap = FreeImage_LoadFromHandle(type, &io, static_cast<fi_handle>(&file), 0);
    if (!bitmap)
        return false;

    // Stays FORMAT_NONE for whatever has no counterpart here, such as 1 or 4 bits a pixel or
    // FreeImage's non-standard image types, and the load is then refused.
    int32_t format = FORMAT_NONE;
    if (FreeImage_GetImageType(bitmap) == FIT_BITMAP)
    {
        switch (FreeImage_GetBPP(bitmap))
        {
        case 8: format = FreeImage_GetColorsUsed(bitmap) > 0 ? FORMAT_P8 : FORMAT_L8; break;
        case 15:
        case 16:
            // Files with 16 bits may use either 5-5-5 or 5-6-5; the green mask tells them apart,
            // 0x3E0 being five bits of green.
            if (FreeImage_IsTransparent(bitmap))
                format = FORMAT_A1R5G5B5;
            else
                format = FreeImage_GetGreenMask(bitmap) == 0x3E0 ? FORMAT_X1R5G5B5 : FORMAT_R5G6B5;
            break;
        case 24: format = FORMAT_R8G8B8; break;
        case 32: format = FreeImage_IsTransparent(bitmap) ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8; break;
        default: break;
        }
    }
    const int64_t wide = FreeImage_GetWidth(bitmap);
    const int64_t high = FreeImage_GetHeight(bitmap);
    // The limit is tested again because the header pass may have given nothing. A side over the
    // limit becomes 0, which Create refuses.
    const int32_t width = wide > MAX_SIDE ? 0 : static_cast<int32_t>(wide);
    const int32_t height = high > MAX_SIDE ? 0 : static_cast<int32_t>(high);
    if (format == FORMAT_NONE || !Create(width, height, format))
    {
        FreeImage_Unload(bitmap);
        Clear();
        return false;
    }
    // Null for images above 8 bits a pixel, so the palette stays empty for them.
    if (const RGBQUAD* palette = FreeImage_GetPalette(bitmap))
    {
        const unsigned colours = FreeImage_GetColorsUsed(bitmap);
        m_palette.resize(colours);
        for (unsigned i = 0; i < colours; ++i)
            m_palette[i] = mgColor(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue, palette[i].rgbReserved);
    }
    // The library keeps the bottom row first.
    const size_t rowBytes = static_cast<size_t>(GetPitch());
    // Row by row also because FreeImage pads each scan line to a multiple of 4 bytes, while the
    // rows here are packed.
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(m_pixels.data() + static_cast<size_t>(row) * rowBytes,
                    FreeImage_GetScanLine(bitmap, height - 1 - row), rowBytes);
    FreeImage_Unload(bitmap);
    return true;
}

// Reads one pixel at p into 8-bit channels. Narrow channels are shifted up with zero low bits, so
// R5G6B5 0xFFFF becomes (248, 252, 248), and packing that again gives 0xFFFF. Formats without
// alpha come out opaque.
bool mgImageClass::s_Expand(const uint8_t* p, int32_t format, const kxVector<mgColor>& palette, mgColor& out)
{
    uint32_t v = 0;
    switch (format)
    {
    // The colour is black, so an A8 image converted to L8 is 0 throughout.
    case FORMAT_A8: out = mgColor(0, 0, 0, p[0]); return true;
    case FORMAT_L8: out = mgColor(p[0], p[0], p[0], 255); return true;
    case FORMAT_A8L8: out = mgColor(p[0], p[0], p[0], p[1]); return true;
    case FORMAT_A4L4:
    {
        // The low four bits are luminance and the high four alpha: 0x9C gives luminance 192 and
        // alpha 144.
        const uint8_t l = static_cast<uint8_t>(p[0] << 4);
        out = mgColor(l, l, l, static_cast<uint8_t>(p[0] & 0xF0));
        return true;
    }
    case FORMAT_R5G6B5:
        v = Word(p);
        out = mgColor(static_cast<uint8_t>((v >> 8) & 0xF8), static_cast<uint8_t>((v >> 3) & 0xFC),
                      static_cast<uint8_t>((v << 3) & 0xFF), 255);
        return true;
    case FORMAT_A1R5G5B5:
    case FORMAT_X1R5G5B5:
        v = Word(p);
        // Red, green and blue sit at bits 10, 5 and 0. Bit 15 is the alpha of A1R5G5B5, all or
        // nothing, and is ignored for X1R5G5B5.
        out = mgColor(static_cast<uint8_t>((v >> 7) & 0xF8), static_cast<uint8_t>((v >> 2) & 0xF8),
                      static_cast<uint8_t>((v << 3) & 0xFF),
                      format == FORMAT_X1R5G5B5 || (v & 0x8000) ? 255 : 0);
        return true;
    case FORMAT_A4R4G4B4:
    case FORMAT_X4R4G4B4:
        v = Word(p);
        // For example 0x8F42 gives red 240, green 64, blue 32 and, in A4R4G4B4, alpha 128.
        out = mgColor(static_cast<uint8_t>((v >> 4) & 0xF0), static_cast<uint8_t>(v & 0xF0),
                      static_cast<uint8_t>((v << 4) & 0xF0),
                      format == FORMAT_X4R4G4B4 ? 255 : static_cast<uint8_t>((v >> 8) & 0xF0));
        return true;
    // The bytes lie blue first in memory, as in the 32-bit formats below.
    case FORMAT_R8G8B8: out = mgColor(p[2], p[1], p[0], 255); return true;
    case FORMAT_A8R8G8B8: out = mgColor(p[2], p[1], p[0], p[3]); return true;
    case FORMAT_X8R8G8B8: out = mgColor(p[2], p[1], p[0], 255); return true;
    case FORMAT_A8P8: kxERROR(kxERR_WARNING, "Indexed format with alpha are not implemented"); return false;
    case FORMAT_P8:
    {
        // An index past the palette's end gets a default colour instead of reading outside it. The
        // entry's own alpha is dropped.
        const mgColor entry = p[0] < palette.size() ? palette[p[0]] : mgColor();
        out = mgColor(entry.red, entry.green, entry.blue, 255);
        return true;
    }
    default: kxERROR(kxERR_WARNING, "case impossible in ChangeToColorA8R8G8B8"); return false;
    }
}

// The reverse of s_Expand: writes one pixel at p, which must have room for the format's bytes. Low
// bits are cut off, not rounded.
bool mgImageClass::s_Pack(const mgColor& c, int32_t format, uint8_t* p)
{
    const uint32_t b = c.blue, g = c.green, r = c.red, a = c.alpha;
    // A plain average of the three channels, rounded down: 10, 20 and 31 give 20.
    const uint8_t l = static_cast<uint8_t>((b + g + r) / 3);
    switch (format)
    {
    case FORMAT_A8: p[0] = static_cast<uint8_t>(a); return true;
    case FORMAT_L8: p[0] = l; return true;
    case FORMAT_A8L8:
        p[0] = l;
        p[1] = static_cast<uint8_t>(a);
        return true;
    case FORMAT_A4L4: p[0] = static_cast<uint8_t>((a & 0xF0) | (l >> 4)); return true;
    // For example red 255, green 128, blue 0 gives 31 << 11 | 32 << 5 = 0xFC00.
    case FORMAT_R5G6B5: PutWord(p, (r >> 3) << 11 | (g >> 2) << 5 | b >> 3); return true;
    case FORMAT_A1R5G5B5:
    case FORMAT_X1R5G5B5:
        // One bit of alpha: 129 and above sets it, 128 does not.
        PutWord(p, (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3 | (format == FORMAT_A1R5G5B5 && a > 128 ? 0x8000 : 0));
        return true;
    case FORMAT_A4R4G4B4:
    case FORMAT_X4R4G4B4:
        PutWord(p, (format == FORMAT_A4R4G4B4 ? (a >> 4) << 12 : 0) | (r & 0xF0) << 4 | (g & 0xF0) | b >> 4);
        return true;
    case FORMAT_R8G8B8:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        return true;
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        // The unused byte is written as 0; s_Expand ignores it and answers 255.
        p[3] = format == FORMAT_A8R8G8B8 ? static_cast<uint8_t>(a) : 0;
        return true;
    case FORMAT_A8P8:
    case FORMAT_P8: kxERROR(kxERR_WARNING, "Indexed format are not implemented"); return false;
    default: kxERROR(kxERR_WARNING, "case impossible in ChangeFromColorA8R8G8B8"); return false;
    }
}

bool mgImageClass::ConvertTo(const mgImageClass& source, int32_t format)
{
    // The same format is a plain copy with the palette, so even indexed images can be copied,
    // though no conversion to an indexed format exists. Converting an image to its own format does
    // nothing.
    if (source.m_format == format)
    {
        if (&source != this)
        {
            m_width = source.m_width;
            m_height = source.m_height;
            m_format = source.m_format;
            m_pixels = source.m_pixels;
            m_palette = source.m_palette;
        }
        return true;
    }
    // Both ends are checked before anything is allocated, so a refused conversion is reported once
    // and leaves this image alone.
    const int32_t from = s_BytesPerPixel(source.m_format);
    const int32_t to = s_BytesPerPixel(format);
    if (format == FORMAT_A8P8 || format == FORMAT_P8)
    {
        kxERROR(kxERR_WARNING, "Indexed format are not implemented");
        return false;
    }
    if (to == 0)
    {
        kxERROR(kxERR_WARNING, "case impossible in ChangeFromColorA8R8G8B8");
        return false;
    }
    if (source.m_format == FORMAT_A8P8)
    {
        kxERROR(kxERR_WARNING, "Indexed format with alpha are not implemented");
        return false;
    }
    if (from == 0)
    {
        kxERROR(kxERR_WARNING, "case impossible in ChangeToColorA8R8G8B8");
        return false;
    }
    // Into a new block, so that the source may be this image.
    kxVector<uint8_t> pixels(static_cast<size_t>(source.m_width) * static_cast<size_t>(source.m_height) *
                             static_cast<size_t>(to));
    const size_t count = static_cast<size_t>(source.m_width) * static_cast<size_t>(source.m_height);
    for (size_t i = 0; i < count; ++i)
    {
        mgColor c;
        if (!s_Expand(source.m_pixels.data() + i * static_cast<size_t>(from), source.m_format, source.m_palette, c) ||
            !s_Pack(c, format, pixels.data() + i * static_cast<size_t>(to)))
            return false;
    }
    // Fields change only after the loop: source may be this image, and its size, format and
    // palette are read until then.
    m_width = source.m_width;
    m_height = source.m_height;
    m_format = format;
    m_pixels.swap(pixels);
    // The target is not indexed here, so a palette would no longer describe the pixels.
    kxVector<mgColor>().swap(m_palette);
    return true;
}

bool mgImageClass::Save(const kxString& path) const
{
    InitialiseLibrary();
    if (IsEmpty())
        return false;
    const FREE_IMAGE_FORMAT type = FreeImage_GetFIFFromFilename(path.GetText());
    // The file format must take the image's own depth; nothing is converted to suit it.
    const int bits = s_BytesPerPixel(m_format) * 8;
    if (type == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(type) || !FreeImage_FIFSupportsExportBPP(type, bits))
        return false;
    // Channel masks of the format, as the library describes 16-bit layouts.
    uint32_t red = 0, green = 0, blue = 0;
    switch (m_format)
    {
    case FORMAT_R5G6B5: red = 0xF800; green = 0x7E0; blue = 0x1F; break;
    case FORMAT_A1R5G5B5:
    case FORMAT_X1R5G5B5: red = 0x7C00; green = 0x3E0; blue = 0x1F; break;
    case FORMAT_A4R4G4B4:
    case FORMAT_X4R4G4B4: red = 0xF00; green = 0xF0; blue = 0xF; break;
    case FORMAT_R8G8B8:
    case FORMAT_A8R8G8B8:
    case FORMAT_X8R8G8B8: red = 0xFF0000; green = 0xFF00; blue = 0xFF; break;
    default: break;
    }
    FIBITMAP* bitmap = FreeImage_Allocate(m_width, m_height, bits, red, green, blue);
    if (!bitmap)
        return false;
    // Present at 8 bits a pixel, where FreeImage gives 256 entries, so i fits a byte.
    if (RGBQUAD* palette = FreeImage_GetPalette(bitmap))
    {
        const unsigned colours = FreeImage_GetColorsUsed(bitmap);
        for (unsigned i = 0; i < colours; ++i)
        {
            // Indexed images carry their palette; luminance and alpha images a grey ramp.
            const mgColor c = i < m_palette.size() ? m_palette[i] : mgColor(uint8_t(i), uint8_t(i), uint8_t(i), 255);
            // RGBQUAD starts with blue; the palette's alpha is not kept.
            palette[i] = {c.blue, c.green, c.red, 0};
        }
    }
    const size_t rowBytes = static_cast<size_t>(GetPitch());
    for (int32_t row = 0; row < m_height; ++row)
        std::memcpy(FreeImage_GetScanLine(bitmap, m_height - 1 - row),
                    m_pixels.data() + static_cast<size_t>(row) * rowBytes, rowBytes);
    // Encoded in memory first, so that an encoding failure never touches the disk.
    FIMEMORY* memory = FreeImage_OpenMemory();
    bool saved = FreeImage_SaveToMemory(type, bitmap, memory, 0) != 0;
    FreeImage_Unload(bitmap);
    BYTE* data = nullptr;
    DWORD size = 0;
    if (saved && FreeImage_AcquireMemory(memory, &data, &size))
    {
        // Written beside the file and renamed over it once whole: a failed write keeps an older file.
        kxHDFile file;
        saved = file.OpenReplace(path) && file.Write(data, 1, size) == size;
        // Commit stands first so that it runs after a short write too; the result is true only
        // when opening, writing and committing all succeeded.
        saved = file.Commit() && saved;
    }
    else
        saved = false;
    // The acquired data belongs to this stream, so it is closed only after the write.
    FreeImage_CloseMemory(memory);
    return saved;
}

// Sizes source into this image, which may be the source itself. An axis exactly twice the target
// is halved by averaging pairs; whatever still differs goes through bilinear sampling. 64 x 64 to
// 32 x 20 halves the width, then samples the height, and sets both flags.
bool mgImageClass::Rescale(const mgImageClass& source, int32_t width, int32_t height)
{
    m_usedHalving = m_usedBilinear = false;
    if (width <= 0 || height <= 0 || source.IsEmpty())
        return false;
    if (source.m_width == width && source.m_height == height)
        return ConvertTo(source, source.m_format);
    const int32_t format = source.m_format;
    mgImageClass t;
    if (!t.ConvertToA8R8G8B8(source))
        return false;
    // Address of a pixel in an A8R8G8B8 image. The stride comes from m_width, so width and pixels
    // must change together.
    const auto px = [](mgImageClass& image, int32_t x, int32_t y) {
        return image.m_pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.m_width) + static_cast<size_t>(x)) * 4;
    };
    if (t.m_width == 2 * width)
    {
        mgImageClass half;
        half.Create(width, t.m_height, FORMAT_A8R8G8B8);
        for (int32_t y = 0; y < t.m_height; ++y)
            for (int32_t x = 0; x < width; ++x)
                for (int b = 0; b < 4; ++b)
                    px(half, x, y)[b] = static_cast<uint8_t>((px(t, 2 * x, y)[b] + px(t, 2 * x + 1, y)[b]) >> 1);
        std::swap(t.m_pixels, half.m_pixels);
        t.m_width = width;
        m_usedHalving = true;
    }
    // Runs on the result of the width step, so halving both axes averages 2 x 2 blocks.
    if (t.m_height == 2 * height)
    {
        mgImageClass half;
        half.Create(t.m_width, height, FORMAT_A8R8G8B8);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < t.m_width; ++x)
                for (int b = 0; b < 4; ++b)
                    px(half, x, y)[b] = static_cast<uint8_t>((px(t, x, 2 * y)[b] + px(t, x, 2 * y + 1)[b]) >> 1);
        std::swap(t.m_pixels, half.m_pixels);
        t.m_height = height;
        m_usedHalving = true;
    }
    if (t.m_width != width || t.m_height != height)
    {
        mgImageClass out;
        out.Create(width, height, FORMAT_A8R8G8B8);
        // Source pixels per target pixel in 16.16 fixed point. From 3 wide to 2 the step is 98304
        // (1.5), so target pixel 1 lies halfway between source pixels 1 and 2. An axis already
        // right has step 65536 and is not blended.
        const uint64_t stepX = static_cast<uint64_t>(t.m_width) * 65536u / static_cast<uint64_t>(width);
        const uint64_t stepY = static_cast<uint64_t>(t.m_height) * 65536u / static_cast<uint64_t>(height);
        for (int32_t j = 0; j < height; ++j)
        {
            const uint64_t sy = static_cast<uint64_t>(j) * stepY;
            // Rounding the step down keeps this inside the source; the neighbour below it is
            // clamped to the last row.
            const int32_t y0 = static_cast<int32_t>(sy >> 16);
            const int32_t y1 = y0 + 1 < t.m_height ? y0 + 1 : y0;
            const uint64_t fy = sy & 0xFFFF;
            for (int32_t i = 0; i < width; ++i)
            {
                const uint64_t sx = static_cast<uint64_t>(i) * stepX;
                // Sampling starts at the left edge and reads two neighbours only: from 8 wide to
                // 2, source pixels 0 and 4 count and the rest are skipped.
                const int32_t x0 = static_cast<int32_t>(sx >> 16);
                const int32_t x1 = x0 + 1 < t.m_width ? x0 + 1 : x0;
                const uint64_t fx = sx & 0xFFFF;
                // The products reach 65536 x 65536, which needs more than 32 bits.
                const uint64_t w00 = ((65536 - fx) * (65536 - fy)) >> 16, w10 = (fx * (65536 - fy)) >> 16;
                const uint64_t w01 = ((65536 - fx) * fy) >> 16, w11 = (fx * fy) >> 16;
                for (int b = 0; b < 4; ++b)
                {
                    const uint64_t sum = w00 * px(t, x0, y0)[b] + w10 * px(t, x1, y0)[b] + w01 * px(t, x0, y1)[b] +
                                         w11 * px(t, x1, y1)[b];
                    // Rounds to nearest. Cutting off the four weights can leave their sum up to 3
                    // short of 65536, too little to darken a flat area: 255 stays 255.
                    const uint64_t value = (sum + 0x8000) >> 16;
                    px(out, i, j)[b] = static_cast<uint8_t>(value > 255 ? 255 : value);
                }
            }
        }
        std::swap(t.m_pixels, out.m_pixels);
        t.m_width = width;
        t.m_height = height;
        m_usedBilinear = true;
    }
    const bool halving = m_usedHalving, bilinear = m_usedBilinear;
    // Survives only when the format is A8R8G8B8, where ConvertTo copies the image whole; a real
    // conversion drops it.
    t.m_palette = source.m_palette;
    // P8 cannot be packed, so resizing an indexed image fails here; at an unchanged size it was
    // already copied above.
    const bool ok = format == FORMAT_P8 ? false : ConvertTo(t, format);
    if (format == FORMAT_P8)
        kxERROR(kxERR_WARNING, "Indexed format are not implemented");
    m_usedHalving = halving;
    m_usedBilinear = bilinear;
    return ok;
}
