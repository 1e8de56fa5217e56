/*
 * Loads image files and raw pixels into textures and surfaces, and saves them as DDS or BMP data
 * in memory. The common form is 0xAARRGGBB words: input is decoded to them, resampled,
 * colour-keyed and encoded into the destination's format under a lock. DDS files are parsed here,
 * other images go through FreeImage, and squish handles DXT blocks. A DDS that already matches the
 * texture is copied without decoding. The texture loaders describe the file, fit size, format and
 * levels to the device, create the texture and then fill it.
 */
#include "PLATFORM/Device3D/pl3DX.h"

#include "PLATFORM/Device3D/pl3DCubeTexture.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"

#include <FreeImage.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
// ---------------------------------------------------------------------------------------------
// Pixels.

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    // The masks keep a value above 255 from spilling into the next channel.
    return (a & 0xFF) << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

uint32_t Widen(uint32_t value, uint32_t bits) // an n-bit channel to 8 bits by bit replication
{
    // The top bits are repeated in the freed low bits, so full scale stays full scale: with 5
    // bits, 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132. This fills the byte for 4 to 8
    // bits; a narrower channel would leave low bits at zero.
    value <<= 8 - bits;
    return value | value >> bits;
}

bool IsDxt(uint32_t format)
{
    return format == pl3DFMT_DXT1 || format == pl3DFMT_DXT2 || format == pl3DFMT_DXT3 || format == pl3DFMT_DXT4 ||
           format == pl3DFMT_DXT5;
}

int SquishFlags(uint32_t format)
{
    // DXT2 shares the block layout of DXT3, and DXT4 that of DXT5 through the default. Callers
    // test IsDxt first, since an uncompressed format would also end in the default.
    switch (format)
    {
    case pl3DFMT_DXT1: return squish::kDxt1;
    case pl3DFMT_DXT2:
    case pl3DFMT_DXT3: return squish::kDxt3;
    default: return squish::kDxt5;
    }
}

bool HasAlpha(uint32_t format)
{
    // Decides whether a saved BMP gets 32 or 24 bits per pixel. DXT1 counts as having alpha
    // because its blocks can mark pixels as transparent.
    switch (format)
    {
    case pl3DFMT_A8R8G8B8: case pl3DFMT_A8B8G8R8: case pl3DFMT_A1R5G5B5: case pl3DFMT_A4R4G4B4:
    case pl3DFMT_A8: case pl3DFMT_A8L8: case pl3DFMT_A4L4: case pl3DFMT_DXT1: case pl3DFMT_DXT2:
    case pl3DFMT_DXT3: case pl3DFMT_DXT4: case pl3DFMT_DXT5:
        return true;
    default:
        return false;
    }
}

uint64_t LevelBytes(uint32_t format, uint32_t width, uint32_t height)
{
    // For block formats the pitch covers a row of blocks and the count is in block rows: 8x8 in
    // DXT1 is 16 bytes by 2 rows, 32 bytes. The product is taken in 64 bits so that large sides do
    // not wrap.
    return uint64_t(pl3DRowPitch(format, width)) * pl3DRowCount(format, height);
}

uint32_t FullChain(uint32_t width, uint32_t height)
{
    // Counts levels down to 1x1, led by the longer side, since the OR of both has the same top
    // bit. For 256x64 the shift by 8 still leaves 1 and the shift by 9 leaves 0, so the result is
    // 9.
    uint32_t levels = 1;
    while ((width | height) >> levels)
        ++levels;
    return levels;
}

// ---------------------------------------------------------------------------------------------
// DDS files: "DDS ", a 124-byte header, then every face's levels, largest first.

enum : uint32_t
{
    // DDSD_* go in the header's flags, DDPF_* in its pixel format, DDSCAPS_* and DDSCAPS2_* in the
    // two caps words. They are part of the file format, so their values must not change.
    DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
    DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000,
    DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40, DDPF_LUMINANCE = 0x20000,
    DDPF_BUMPDUDV = 0x80000,
    DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000,
    DDSCAPS2_CUBEMAP = 0x200, DDSCAPS2_ALLFACES = 0xFC00,
};
constexpr uint32_t kDdsHeaderBytes = 128;

struct DdsMasks
{
    // `format` is the pl3DFMT_* value; the other fields are what the file's pixel format holds for
    // it. ParseDds looks rows up by masks and WriteDdsHeader by format, so one row serves both
    // directions.
    uint32_t format, flags, bits, r, g, b, a;
};
// The masks apply to the pixel read as a little-endian word. ParseDds takes the first row that
// matches. A format without a row here, and not stored by its code, can be neither read from nor
// written to a DDS.
constexpr DdsMasks kDdsMasks[] = {
    {pl3DFMT_A8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {pl3DFMT_X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {pl3DFMT_A8B8G8R8, DDPF_RGB | DDPF_ALPHAPIXELS, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {pl3DFMT_X8B8G8R8, DDPF_RGB, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {pl3DFMT_R8G8B8, DDPF_RGB, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {pl3DFMT_R5G6B5, DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0},
    {pl3DFMT_X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {pl3DFMT_A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {pl3DFMT_A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {pl3DFMT_X4R4G4B4, DDPF_RGB, 16, 0xF00, 0xF0, 0xF, 0},
    {pl3DFMT_L8, DDPF_LUMINANCE, 8, 0xFF, 0, 0, 0},
    {pl3DFMT_A8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 16, 0xFF, 0, 0, 0xFF00},
    {pl3DFMT_A4L4, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 8, 0xF, 0, 0, 0xF0},
    {pl3DFMT_L16, DDPF_LUMINANCE, 16, 0xFFFF, 0, 0, 0},
    {pl3DFMT_A8, DDPF_ALPHA, 8, 0, 0, 0, 0xFF},
    {pl3DFMT_V8U8, DDPF_BUMPDUDV, 16, 0xFF, 0xFF00, 0, 0},
};

uint32_t Word32(const uint8_t* p)
{
    // Put together byte by byte, so the result depends neither on the machine's byte order nor on
    // the alignment of `p`. The caller must know that four bytes are there.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWord32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    // Overwrites four existing bytes, lowest first; `out` must already reach at + 4.
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
    out[at + 2] = uint8_t(v >> 16);
    out[at + 3] = uint8_t(v >> 24);
}

struct Dds
{
    // A view of a parsed file. It owns nothing, so the file's buffer must outlive it, and the
    // fields are meaningful only after ParseDds has returned true.
    uint32_t width = 0, height = 0, levels = 1, faces = 1, format = 0;
    const uint8_t* data = nullptr; // the first face's level 0
    uint64_t faceBytes = 0;        // all levels of one face

    const uint8_t* Level(uint32_t face, uint32_t level) const
    {
        // Faces follow one another, each with its whole chain. For an 8x8 DXT1 cube the levels
        // take 32, 8, 8 and 8 bytes, so faceBytes is 56 and face 1, level 2 starts at 56 + 32 + 8
        // = 96. The arguments are not checked against `faces` and `levels`.
        uint64_t at = face * faceBytes;
        for (uint32_t l = 0; l < level; ++l)
            at += LevelBytes(format, std::max(1u, width >> l), std::max(1u, height >> l));
        return data + at;
    }
};

bool IsDds(const void* data, uint32_t size)
{
    // The size is tested first so that a shorter buffer is not read past its end.
    return size >= 4 && std::memcmp(data, "DDS ", 4) == 0;
}

// False for anything the header and the data cannot back.
bool ParseDds(const void* file, uint32_t size, Dds& out)
{
    // Reads the header, finds the format, then works out how many bytes the levels and faces need
    // and compares that with what is there. `out` may be partly filled when this returns false.
    const uint8_t* p = static_cast<const uint8_t*>(file);
    if (size < kDdsHeaderBytes || !IsDds(file, size) || Word32(p + 4) != 124)
        return false;
    const uint32_t flags = Word32(p + 8);
    out.height = Word32(p + 12);
    out.width = Word32(p + 16);
    const uint32_t mips = Word32(p + 28);
    const uint8_t* pf = p + 76;
    const uint32_t pfFlags = Word32(pf + 4), fourCC = Word32(pf + 8), bits = Word32(pf + 12);
    const uint32_t r = Word32(pf + 16), g = Word32(pf + 20), b = Word32(pf + 24), a = Word32(pf + 28);
    const uint32_t caps2 = Word32(p + 112);
    // Bounds both sides before the level sizes are computed from them.
    if (out.width == 0 || out.height == 0 || out.width > pl3DX_MAX_SIDE || out.height > pl3DX_MAX_SIDE)
        return false;
    out.format = 0;
    if (pfFlags & DDPF_FOURCC)
    {
        // The four-character field holds the format value itself, both for DXT formats and for the
        // numeric codes that WriteDdsHeader stores there. Unknown and depth formats leave
        // out.format at 0 and are refused below.
        if (pl3DFindFormat(fourCC) && !pl3DFindFormat(fourCC)->depth)
            out.format = fourCC;
    }
    else
        for (const DdsMasks& m : kDdsMasks)
        {
            const bool alpha = (pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) != 0;
            // The alpha mask counts only if the file declares alpha, so a stray mask in an opaque
            // file still matches an X format. The kind of pixel must agree as well: L8 and A8 both
            // have 8 bits and are told apart by masks and kind.
            if (m.bits == bits && m.r == r && m.g == g && m.b == b && (alpha ? a : 0) == m.a &&
                ((m.flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_BUMPDUDV)) &
                 (pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA | DDPF_BUMPDUDV))))
            {
                out.format = m.format;
                break;
            }
        }
    if (!out.format)
        return false;
    // A missing, zero or unflagged mip count means one level.
    out.levels = (flags & DDSD_MIPMAPCOUNT) && mips > 1 ? mips : 1;
    // An 8x8 image can have 4 levels at most. The limit also bounds the shifts and the loop that
    // adds up the level sizes.
    if (out.levels > FullChain(out.width, out.height))
        return false;
    if (caps2 & DDSCAPS2_CUBEMAP)
    {
        if ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || out.width != out.height)
            return false; // partial cubes are not made here
        out.faces = 6;
    }
    out.faceBytes = 0;
    for (uint32_t l = 0; l < out.levels; ++l)
        out.faceBytes += LevelBytes(out.format, std::max(1u, out.width >> l), std::max(1u, out.height >> l));
    // The subtraction cannot wrap, because the size was checked against the header at the top.
    // Extra bytes after the last level are accepted.
    if (out.faceBytes * out.faces > size - kDdsHeaderBytes)
        return false;
    out.data = p + kDdsHeaderBytes;
    return true;
}

bool WriteDdsHeader(std::vector<uint8_t>& out, uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
                    bool cube)
{
    // Replaces `out` with a 128-byte header; the callers append the pixel data afterwards. Depth
    // formats and formats with no DDS description give false, and by then `out` may already have
    // been overwritten.
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    if (!info || info->depth)
        return false;
    out.assign(kDdsHeaderBytes, 0);
    std::memcpy(out.data(), "DDS ", 4);
    PutWord32(out, 4, 124);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    flags |= info->block ? DDSD_LINEARSIZE : DDSD_PITCH;
    if (levels > 1)
        flags |= DDSD_MIPMAPCOUNT;
    PutWord32(out, 8, flags);
    PutWord32(out, 12, height);
    PutWord32(out, 16, width);
    // Block formats store the byte size of the whole first level, the others the bytes of one row.
    // The flag set above tells a reader which of the two it is.
    PutWord32(out, 20, info->block ? uint32_t(LevelBytes(format, width, height)) : pl3DRowPitch(format, width));
    PutWord32(out, 28, levels);
    PutWord32(out, 76, 32);
    bool found = false;
    // Formats without channel masks are stored by their own value. The range test on `found` then
    // lets through R16F to A32B32G32R32F and refuses uncompressed formats numbered above it.
    if (info->block || format >= pl3DFMT_R16F)
    {
        PutWord32(out, 80, DDPF_FOURCC);
        PutWord32(out, 84, format);
        found = info->block || (format >= pl3DFMT_R16F && format <= pl3DFMT_A32B32G32R32F);
    }
    else
        for (const DdsMasks& m : kDdsMasks)
            if (m.format == format)
            {
                PutWord32(out, 80, m.flags);
                PutWord32(out, 88, m.bits);
                PutWord32(out, 92, m.r);
                PutWord32(out, 96, m.g);
                PutWord32(out, 100, m.b);
                PutWord32(out, 104, m.a);
                found = true;
                break;
            }
    if (!found)
        return false;
    // A texture with several levels or with faces is marked complex; the cube words below declare
    // six faces, which is what ParseDds demands of a cube.
    uint32_t caps = DDSCAPS_TEXTURE;
    if (levels > 1)
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (cube)
        caps |= DDSCAPS_COMPLEX;
    PutWord32(out, 108, caps);
    PutWord32(out, 112, cube ? DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES : 0);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Other image files, through FreeImage.

void InitialiseFreeImage()
{
    // FreeImage is set up on first use, once, even when several threads load images at the same
    // time.
    static std::once_flag once;
    std::call_once(once, [] { FreeImage_Initialise(FALSE); });
}

uint32_t FileFormatOf(FREE_IMAGE_FORMAT type)
{
    // Doubles as the list of accepted types: LoadImageFile refuses a type that maps to 0xFFFFFFFF.
    // The text and binary variants of PPM and PGM share one result.
    switch (type)
    {
    case FIF_BMP: return pl3DXIFF_BMP;
    case FIF_JPEG: return pl3DXIFF_JPG;
    case FIF_TARGA: return pl3DXIFF_TGA;
    case FIF_PNG: return pl3DXIFF_PNG;
    case FIF_PPM:
    case FIF_PPMRAW:
    case FIF_PGM:
    case FIF_PGMRAW: return pl3DXIFF_PPM;
    case FIF_HDR: return pl3DXIFF_HDR;
    case FIF_PFM: return pl3DXIFF_PFM;
    default: return 0xFFFFFFFFu;
    }
}

// A FreeImage bitmap of the file; header only when asked. Null when not an image we read.
FIBITMAP* LoadImageFile(const void* data, uint32_t size, bool headerOnly, uint32_t* fileFormat)
{
    InitialiseFreeImage();
    // The stream reads straight from the caller's buffer without copying it; the const_cast is
    // there because FreeImage takes a non-const pointer.
    FIMEMORY* memory = FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), size);
    if (!memory)
        return nullptr;
    const FREE_IMAGE_FORMAT type = FreeImage_GetFileTypeFromMemory(memory, int(size));
    FIBITMAP* bitmap = nullptr;
    if (type != FIF_UNKNOWN && FileFormatOf(type) != 0xFFFFFFFFu && FreeImage_FIFSupportsReading(type))
    {
        // Set once the type is recognised, even if loading then fails.
        if (fileFormat)
            *fileFormat = FileFormatOf(type);
        // The header first: a size too large is refused before any pixel is allocated.
        FIBITMAP* header = FreeImage_LoadFromMemory(type, memory, FIF_LOAD_NOPIXELS);
        bool fits = header != nullptr;
        if (header)
        {
            const uint32_t w = FreeImage_GetWidth(header), h = FreeImage_GetHeight(header);
            fits = w > 0 && h > 0 && w <= pl3DX_MAX_SIDE && h <= pl3DX_MAX_SIDE;
            // In header-only mode the header bitmap itself is the result and the caller must
            // unload it. Otherwise it has served its purpose and is freed here.
            if (headerOnly && fits)
                bitmap = header;
            else
                FreeImage_Unload(header);
            // A large image is described, but its pixels are not decoded.
            fits = fits && uint64_t(w) * h <= pl3DX_MAX_PIXELS;
        }
        if (fits && !headerOnly)
        {
            // Reading the header moved the stream forward, so the full load has to start again
            // from the beginning.
            FreeImage_SeekMemory(memory, 0, SEEK_SET);
            bitmap = FreeImage_LoadFromMemory(type, memory, 0);
        }
    }
    FreeImage_CloseMemory(memory);
    return bitmap;
}

uint32_t FormatOfBitmap(FIBITMAP* bitmap)
{
    // Non-standard bitmaps, such as the float pixels of HDR and PFM files, are reported as a float
    // format.
    if (FreeImage_GetImageType(bitmap) != FIT_BITMAP)
        return pl3DFMT_A32B32G32R32F;
    switch (FreeImage_GetBPP(bitmap))
    {
    case 32: return pl3DFMT_A8R8G8B8;
    case 24: return pl3DFMT_R8G8B8;
    case 16:
        // A 6-bit green mask in the middle of the word means 5-6-5; other 16-bit layouts are
        // reported as 5-5-5.
        if (FreeImage_GetGreenMask(bitmap) == 0x7E0)
            return pl3DFMT_R5G6B5;
        return pl3DFMT_X1R5G5B5;
    // Eight bits with a plain rising grey ramp are luminance. Other 8-bit images, and the lower
    // depths in the default, are palettes.
    case 8: return FreeImage_GetColorType(bitmap) == FIC_MINISBLACK ? pl3DFMT_L8 : pl3DFMT_P8;
    default: return pl3DFMT_P8;
    }
}

bool DecodeBitmap(FIBITMAP* bitmap, uint32_t& width, uint32_t& height, std::vector<uint32_t>& out)
{
    // Float and other wide images are tone-mapped down to 8 bits per channel first. `standard` is
    // then a new bitmap that is freed here, while `bitmap` itself stays with the caller.
    FIBITMAP* standard = FreeImage_GetImageType(bitmap) == FIT_BITMAP ? bitmap : FreeImage_ToneMapping(bitmap, FITMO_DRAGO03);
    if (!standard)
        return false;
    FIBITMAP* rgba = FreeImage_ConvertTo32Bits(standard);
    if (standard != bitmap)
        FreeImage_Unload(standard);
    if (!rgba)
        return false;
    width = FreeImage_GetWidth(rgba);
    height = FreeImage_GetHeight(rgba);
    out.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
    {
        const BYTE* line = FreeImage_GetScanLine(rgba, int(height - 1 - y));
        for (uint32_t x = 0; x < width; ++x)
            out[size_t(y) * width + x] = Argb(line[x * 4 + FI_RGBA_ALPHA], line[x * 4 + FI_RGBA_RED],
                                              line[x * 4 + FI_RGBA_GREEN], line[x * 4 + FI_RGBA_BLUE]);
    }
    FreeImage_Unload(rgba);
    return true;
}

// Face `face` of an image file, level 0, as 0xAARRGGBB words.
pl3DResult DecodeFile(const void* data, uint32_t size, uint32_t face, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& out)
{
    if (IsDds(data, size))
    {
        Dds dds;
        if (!ParseDds(data, size, dds))
            return pl3DXERR_INVALIDDATA;
        width = dds.width;
        height = dds.height;
        // A face the file does not have falls back to the first, so a plain 2D DDS gives the same
        // pixels for whichever cube face is asked for.
        const uint32_t f = face < dds.faces ? face : 0;
        return pl3DXDecodePixels(dds.format, dds.Level(f, 0), pl3DRowPitch(dds.format, width), width, height, out)
                   ? pl3D_OK
                   : pl3DXERR_INVALIDDATA;
    }
    FIBITMAP* bitmap = LoadImageFile(data, size, false, nullptr);
    if (!bitmap)
        return pl3DXERR_INVALIDDATA;
    const bool ok = DecodeBitmap(bitmap, width, height, out);
    FreeImage_Unload(bitmap);
    return ok ? pl3D_OK : pl3DXERR_INVALIDDATA;
}

// ---------------------------------------------------------------------------------------------
// Resampling between 0xAARRGGBB images.

struct Image
{
    // `pixels` holds width * height words, row after row from the top with no padding between
    // rows.
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

uint32_t Channel(uint32_t p, int c)
{
    // Channel 0 is blue, 1 green, 2 red and 3 alpha. The filters treat all four alike, so the
    // order matters only for putting them back with the same shift.
    return (p >> (c * 8)) & 0xFF;
}

// The rectangle `r` of `source` resampled to width x height.
Image Resample(const uint32_t* source, uint32_t sourceWidth, const pl3DRect& r, uint32_t width, uint32_t height,
               uint32_t filter)
{
    Image out;
    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * height);
    // The rectangle must be non-empty and inside the source, and the output sides non-zero;
    // LoadPixels checks its rectangles with ValidRect before it calls this.
    const uint32_t rw = uint32_t(r.right - r.left), rh = uint32_t(r.bottom - r.top);
    const auto at = [&](uint32_t x, uint32_t y) { return source[size_t(r.top + int32_t(y)) * sourceWidth + uint32_t(r.left) + x]; };
    // The low byte names the filter; option bits above it are dropped.
    filter &= 0xFF;
    // Equal sizes are copied exactly, whatever the filter, so no rounding touches the pixels.
    if (rw == width && rh == height)
    {
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                out.pixels[size_t(y) * width + x] = at(x, y);
        return out;
    }
    if (filter == pl3DX_FILTER_POINT || filter == pl3DX_FILTER_NONE)
    {
        // Each output pixel takes the source pixel at the scaled-down position: going from 4 to 2
        // columns picks 0 and 2. The product is taken in 64 bits before the division.
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                out.pixels[size_t(y) * width + x] = at(uint32_t(uint64_t(x) * rw / width), uint32_t(uint64_t(y) * rh / height));
        return out;
    }
    if (filter == pl3DX_FILTER_LINEAR)
    {
        for (uint32_t y = 0; y < height; ++y)
        {
            // Maps pixel centres, not corners. Enlarging 2 rows to 4, row 1 lands at 1.5 * 2 / 4 -
            // 0.5 = 0.25, a quarter of the way from row 0 to row 1. Row 0 would land at -0.25 and
            // is clamped to the edge.
            const float fy = std::clamp((float(y) + 0.5f) * float(rh) / float(height) - 0.5f, 0.0f, float(rh - 1));
            // On the last row both neighbours are the same, so nothing outside the rectangle is
            // read.
            const uint32_t y0 = uint32_t(fy), y1 = std::min(y0 + 1, rh - 1);
            const float wy = fy - float(y0);
            for (uint32_t x = 0; x < width; ++x)
            {
                const float fx = std::clamp((float(x) + 0.5f) * float(rw) / float(width) - 0.5f, 0.0f, float(rw - 1));
                const uint32_t x0 = uint32_t(fx), x1 = std::min(x0 + 1, rw - 1);
                const float wx = fx - float(x0);
                uint32_t p = 0;
                for (int c = 0; c < 4; ++c)
                {
                    // Blends along x in both rows, then along y between the two results. Adding
                    // 0.5 before the cast rounds to nearest.
                    const float v = (float(Channel(at(x0, y0), c)) * (1 - wx) + float(Channel(at(x1, y0), c)) * wx) * (1 - wy) +
                                    (float(Channel(at(x0, y1), c)) * (1 - wx) + float(Channel(at(x1, y1), c)) * wx) * wy;
                    p |= uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f)) << (c * 8);
                }
                out.pixels[size_t(y) * width + x] = p;
            }
        }
        return out;
    }
    // Area-weighted: each output pixel the mean of the source area it covers, one axis at a time.
    struct Tap
    {
        // One source pixel and its share of an output pixel.
        uint32_t index;
        float weight;
    };
    // Lists, for each output position on one axis, the source pixels it overlaps. Going from 3 to
    // 2, the scale is 1.5: output 0 covers source 0 fully and half of source 1, output 1 the rest.
    const auto taps = [](uint32_t from, uint32_t to) {
        std::vector<std::vector<Tap>> all(to);
        const double scale = double(from) / double(to);
        for (uint32_t i = 0; i < to; ++i)
        {
            const double a = i * scale, b = (i + 1) * scale;
            double total = 0;
            for (uint32_t s = uint32_t(a); s < from && double(s) < b; ++s)
            {
                // The length of the overlap between source pixel s and the span from a to b. Zero
                // or negative overlaps, which rounding can produce at the ends, are dropped.
                const double w = std::min(b, double(s + 1)) - std::max(a, double(s));
                if (w > 0)
                {
                    all[i].push_back({s, float(w)});
                    total += w;
                }
            }
            // Scales the weights to a sum of 1, so a flat colour stays the same. In the 3 to 2
            // example 1 and 0.5 become 2/3 and 1/3. When enlarging, a single partly covered pixel
            // gets the full weight.
            for (Tap& t : all[i])
                t.weight = float(t.weight / total);
        }
        return all;
    };
    // Filters other than point, none and linear arrive here, so triangle and box give the same
    // result.
    const std::vector<std::vector<Tap>> tx = taps(rw, width), ty = taps(rh, height);
    // The first pass narrows columns and keeps all rh source rows, as floats, so that rounding
    // happens once at the end. It needs four floats for each of width * rh pixels.
    std::vector<float> rows(size_t(width) * rh * 4);
    for (uint32_t y = 0; y < rh; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            float* o = &rows[(size_t(y) * width + x) * 4];
            for (const Tap& t : tx[x])
            {
                const uint32_t p = at(t.index, y);
                for (int c = 0; c < 4; ++c)
                    o[c] += float(Channel(p, c)) * t.weight;
            }
        }
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // The second pass merges those rows with the vertical weights and rounds the sums back
            // to bytes.
            float sum[4] = {0, 0, 0, 0};
            for (const Tap& t : ty[y])
                for (int c = 0; c < 4; ++c)
                    sum[c] += rows[(size_t(t.index) * width + x) * 4 + c] * t.weight;
            uint32_t p = 0;
            for (int c = 0; c < 4; ++c)
                p |= uint32_t(std::clamp(sum[c] + 0.5f, 0.0f, 255.0f)) << (c * 8);
            out.pixels[size_t(y) * width + x] = p;
        }
    return out;
}

void ApplyColorKey(std::vector<uint32_t>& pixels, uint32_t key)
{
    // A key of 0 turns keying off. A pixel must equal the key in all four channels, alpha
    // included, and becomes transparent black. Callers apply it after resampling, so it is
    // compared with the filtered colours.
    if (key == 0)
        return;
    for (uint32_t& p : pixels)
        if (p == key)
            p = 0;
}

// Writes the pixels into the rectangle of the surface (whole when null).
pl3DResult WriteSurface(pl3DSurface* dest, const pl3DRect* destRect, const Image& image)
{
    // The image must have exactly the size of the rectangle, or of the whole surface when it is
    // null. The rectangle itself is not checked here; LoadPixels does that.
    pl3DSurfaceDesc desc{};
    dest->GetDesc(&desc);
    const pl3DRect whole = {0, 0, int32_t(desc.width), int32_t(desc.height)};
    const pl3DRect r = destRect ? *destRect : whole;
    Image full;
    // A partial write becomes a full one: the surface is read back, the image is laid over it and
    // everything is encoded again. This lets a rectangle start inside a DXT block, at the price of
    // recompressing the rest of the surface.
    const bool covers = r.left == 0 && r.top == 0 && r.right == whole.right && r.bottom == whole.bottom;
    if (covers)
        full = image;
    else
    {
        full.width = desc.width;
        full.height = desc.height;
        // Must come before the lock below, because the read locks and unlocks the same surface.
        if (!pl3DXReadSurface(dest, nullptr, full.pixels))
            return pl3DERR_INVALIDCALL;
        for (uint32_t y = 0; y < image.height; ++y)
            std::memcpy(&full.pixels[size_t(r.top + int32_t(y)) * full.width + uint32_t(r.left)],
                        &image.pixels[size_t(y) * image.width], size_t(image.width) * 4);
    }
    pl3DLockedRect locked{};
    // A surface without CPU memory is locked with discard, which gives up its old contents. `full`
    // therefore has to hold the complete surface by now.
    const bool cpu = dest->CPU() != nullptr;
    if (pl3DFailed(dest->LockRect(&locked, nullptr, cpu ? 0u : uint32_t(pl3DLOCK_DISCARD))))
        return pl3DERR_INVALIDCALL;
    const bool ok = pl3DXEncodePixels(desc.format, full.pixels.data(), full.width, full.height,
                                      static_cast<uint8_t*>(locked.bits), uint32_t(locked.pitch));
    // Unlocked before the result is looked at, so a failed encode does not leave the surface
    // locked.
    dest->UnlockRect();
    return ok ? pl3D_OK : pl3DERR_INVALIDCALL;
}

bool ValidRect(const pl3DRect& r, uint32_t width, uint32_t height)
{
    // The order counts: once left >= 0 and left < right hold, right is positive and its cast to
    // unsigned keeps its value. Empty and mirrored rectangles fail.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= width &&
           uint32_t(r.bottom) <= height;
}

pl3DResult LoadPixels(pl3DSurface* dest, const pl3DRect* destRect, const std::vector<uint32_t>& pixels,
                      uint32_t width, uint32_t height, const pl3DRect* sourceRect, uint32_t filter, uint32_t colorKey)
{
    if (!dest)
        return pl3DERR_INVALIDCALL;
    pl3DSurfaceDesc desc{};
    dest->GetDesc(&desc);
    // A null rectangle stands for the whole source or the whole destination. The two may differ in
    // size; the resampling stretches one to the other.
    const pl3DRect from = sourceRect ? *sourceRect : pl3DRect{0, 0, int32_t(width), int32_t(height)};
    const pl3DRect to = destRect ? *destRect : pl3DRect{0, 0, int32_t(desc.width), int32_t(desc.height)};
    if (!ValidRect(from, width, height) || !ValidRect(to, desc.width, desc.height))
        return pl3DERR_INVALIDCALL;
    // The image takes the size of the destination rectangle, as WriteSurface requires.
    Image image = Resample(pixels.data(), width, from, uint32_t(to.right - to.left), uint32_t(to.bottom - to.top),
                           filter == pl3DX_DEFAULT ? pl3DX_FILTER_TRIANGLE : filter);
    ApplyColorKey(image.pixels, colorKey);
    return WriteSurface(dest, &to, image);
}

// Fills every level of one face of a texture from level-0 pixels.
pl3DResult FillLevels(pl3DBaseTexture* texture, uint32_t face, Image level0, uint32_t mipFilter)
{
    for (uint32_t l = 0; l < texture->GetLevelCount(); ++l)
    {
        pl3DSurface* surface = texture->Surface(face, l);
        if (!surface)
            return pl3DERR_INVALIDCALL;
        if (l > 0)
        {
            // Each level is made from the one before it, not from the original, so `level0` is
            // replaced on the way down. It is passed by value for that reason. The first pass
            // skips this and writes the pixels as they came.
            const pl3DRect all = {0, 0, int32_t(level0.width), int32_t(level0.height)};
            level0 = Resample(level0.pixels.data(), level0.width, all, texture->LevelWidth(l), texture->LevelHeight(l),
                              mipFilter == pl3DX_DEFAULT ? pl3DX_FILTER_BOX : mipFilter);
        }
        const pl3DResult result = WriteSurface(surface, nullptr, level0);
        if (pl3DFailed(result))
            return result;
    }
    return pl3D_OK;
}

// Copies a DDS's levels unchanged into a texture made in its format and size.
pl3DResult CopyDdsLevels(pl3DBaseTexture* texture, const Dds& dds)
{
    // The callers make sure that the formats and sizes agree, that the file has at least as many
    // levels as the texture, and that the texture has as many faces as the file.
    for (uint32_t f = 0; f < dds.faces; ++f)
        for (uint32_t l = 0; l < texture->GetLevelCount(); ++l)
        {
            pl3DSurface* surface = texture->Surface(f, l);
            pl3DLockedRect locked{};
            if (!surface || pl3DFailed(surface->LockRect(&locked, nullptr, surface->CPU() ? 0u : uint32_t(pl3DLOCK_DISCARD))))
                return pl3DERR_INVALIDCALL;
            const uint32_t w = texture->LevelWidth(l), h = texture->LevelHeight(l);
            // The file's rows are packed tightly, while the locked memory may have a wider pitch.
            // Copying row by row steps through each with its own stride; for DXT a row is a row of
            // blocks.
            const uint32_t rowBytes = pl3DRowPitch(dds.format, w), rows = pl3DRowCount(dds.format, h);
            const uint8_t* from = dds.Level(f, l);
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.bits) + size_t(y) * uint32_t(locked.pitch), from + size_t(y) * rowBytes,
                            rowBytes);
            surface->UnlockRect();
        }
    return pl3D_OK;
}

uint32_t NearestFormat(uint32_t format)
{
    // A known colour format is kept. Depth formats and unknown ones go through the table, which
    // ends in A8R8G8B8.
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    if (info && !info->depth)
        return format;
    switch (format)
    {
    case pl3DFMT_R3G3B2: return pl3DFMT_R5G6B5;
    case pl3DFMT_A8R3G3B2: return pl3DFMT_A4R4G4B4;
    // Bump formats with extra channels are reduced to the two signed ones of V8U8.
    case pl3DFMT_X8L8V8U8: case pl3DFMT_Q8W8V8U8: case pl3DFMT_L6V5U5: return pl3DFMT_V8U8;
    default: return pl3DFMT_A8R8G8B8;
    }
}
} // namespace

// -------------------------------------------------------------------------------------------------

bool pl3DXDecodePixels(uint32_t format, const uint8_t* bits, uint32_t pitch, uint32_t width, uint32_t height,
                       std::vector<uint32_t>& out)
{
    out.assign(size_t(width) * height, 0);
    if (IsDxt(format))
    {
        // Copies the block rows together, leaving out the pitch's padding, so that blocks can be
        // addressed by rowBytes alone.
        const uint32_t rowBytes = pl3DRowPitch(format, width), rows = pl3DRowCount(format, height);
        std::vector<uint8_t> tight(size_t(rowBytes) * rows);
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(&tight[size_t(y) * rowBytes], bits + size_t(y) * pitch, rowBytes);
        // Block by block on this thread (the library's whole-image calls start worker threads).
        const uint32_t blockBytes = pl3DFindFormat(format)->bytes;
        // One decoded block: 16 pixels of 4 bytes, in the order red, green, blue, alpha.
        uint8_t rgba[64];
        for (uint32_t by = 0; by < rows; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
            {
                squish::Decompress(rgba, &tight[size_t(by) * rowBytes + size_t(bx) * blockBytes], SquishFlags(format));
                for (uint32_t py = 0; py < 4; ++py)
                    for (uint32_t px = 0; px < 4; ++px)
                    {
                        const uint32_t x = bx * 4 + px, y = by * 4 + py;
                        // Blocks are decoded whole, so pixels past the edge must be skipped. An
                        // image 6 pixels wide has 2 blocks per row, and the second fills only
                        // columns 4 and 5.
                        if (x < width && y < height)
                        {
                            const uint8_t* c = rgba + (py * 4 + px) * 4;
                            out[size_t(y) * width + x] = Argb(c[3], c[0], c[1], c[2]);
                        }
                    }
            }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = bits + size_t(y) * pitch;
        uint32_t* o = &out[size_t(y) * width];
        for (uint32_t x = 0; x < width; ++x)
        {
            uint32_t v = 0;
            switch (format)
            {
            // The pixel in memory already is the word wanted here on a little-endian machine, so
            // it is copied as it stands. The X variant has no meaningful top byte and is made
            // opaque.
            case pl3DFMT_A8R8G8B8: std::memcpy(&o[x], row + x * 4, 4); break;
            case pl3DFMT_X8R8G8B8: std::memcpy(&o[x], row + x * 4, 4); o[x] |= 0xFF000000u; break;
            case pl3DFMT_A8B8G8R8:
            case pl3DFMT_X8B8G8R8:
            {
                const uint8_t* p = row + x * 4;
                o[x] = Argb(format == pl3DFMT_A8B8G8R8 ? p[3] : 255, p[0], p[1], p[2]);
                break;
            }
            // Stored as blue, green, red, hence the reversed indices.
            case pl3DFMT_R8G8B8: o[x] = Argb(255, row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
            case pl3DFMT_R5G6B5:
                v = uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8;
                o[x] = Argb(255, Widen(v >> 11, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
                break;
            case pl3DFMT_X1R5G5B5:
            case pl3DFMT_A1R5G5B5:
                v = uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8;
                o[x] = Argb(format == pl3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0, Widen((v >> 10) & 31, 5),
                            Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
                break;
            case pl3DFMT_A4R4G4B4:
            case pl3DFMT_X4R4G4B4:
                v = uint32_t(row[x * 2]) | uint32_t(row[x * 2 + 1]) << 8;
                // Multiplying by 17 repeats the 4 bits in both halves of the byte: 8 becomes 136
                // and 15 becomes 255.
                o[x] = Argb(format == pl3DFMT_X4R4G4B4 ? 255 : (v >> 12) * 17, ((v >> 8) & 15) * 17, ((v >> 4) & 15) * 17,
                            (v & 15) * 17);
                break;
            // Alpha without colour decodes as black, unlike the luminance formats below, which
            // repeat their value in red, green and blue.
            case pl3DFMT_A8: o[x] = Argb(row[x], 0, 0, 0); break;
            case pl3DFMT_L8: o[x] = Argb(255, row[x], row[x], row[x]); break;
            case pl3DFMT_A8L8: o[x] = Argb(row[x * 2 + 1], row[x * 2], row[x * 2], row[x * 2]); break;
            case pl3DFMT_A4L4:
                o[x] = Argb((row[x] >> 4) * 17, (row[x] & 15) * 17, (row[x] & 15) * 17, (row[x] & 15) * 17);
                break;
            // Keeps the high byte of the 16-bit value; the low one does not fit into 8 bits.
            case pl3DFMT_L16: o[x] = Argb(255, row[x * 2 + 1], row[x * 2 + 1], row[x * 2 + 1]); break;
            case pl3DFMT_V8U8:
                // Moves the signed range to unsigned: -128 becomes 0, 0 becomes 128 and 127
                // becomes 255. The encoder subtracts the 128 again.
                o[x] = Argb(255, uint8_t(row[x * 2] + 128), uint8_t(row[x * 2 + 1] + 128), 255);
                break;
            case pl3DFMT_R32F:
            {
                float f;
                std::memcpy(&f, row + x * 4, 4);
                // Values outside 0 to 1 are clipped. NaN is handled first because clamp would pass
                // it through, and converting it to an integer is undefined.
                const float c = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
                o[x] = Argb(255, uint32_t(c * 255.0f + 0.5f), 255, 255);
                break;
            }
            // An unsupported format is found at the first pixel. `out` has been resized and zeroed
            // by then, so callers must go by the return value.
            default: return false;
            }
        }
    }
    return true;
}

bool pl3DXEncodePixels(uint32_t format, const uint32_t* argb, uint32_t width, uint32_t height, uint8_t* bits,
                       uint32_t pitch)
{
    if (IsDxt(format))
    {
        // Block by block on this thread; pixels beyond the image's edge are masked out.
        const uint32_t blockBytes = pl3DFindFormat(format)->bytes;
        const uint32_t rows = pl3DRowCount(format, height);
        uint8_t rgba[64];
        for (uint32_t by = 0; by < rows; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx)
            {
                // Bit n stands for pixel n of the block, counted row by row. In a 6-pixel-wide
                // image the second block has two real columns, so a full-height block gets 0x3333.
                int mask = 0;
                for (uint32_t py = 0; py < 4; ++py)
                    for (uint32_t px = 0; px < 4; ++px)
                    {
                        const uint32_t x = bx * 4 + px, y = by * 4 + py;
                        uint8_t* c = rgba + (py * 4 + px) * 4;
                        if (x < width && y < height)
                        {
                            const uint32_t p = argb[size_t(y) * width + x];
                            c[0] = uint8_t(p >> 16);
                            c[1] = uint8_t(p >> 8);
                            c[2] = uint8_t(p);
                            c[3] = uint8_t(p >> 24);
                            mask |= 1 << (py * 4 + px);
                        }
                        else
                            c[0] = c[1] = c[2] = c[3] = 0;
                    }
                // The range fit is squish's quick method and trades some colour quality for speed.
                squish::CompressMasked(rgba, mask, bits + size_t(by) * pitch + size_t(bx) * blockBytes,
                                       SquishFlags(format) | squish::kColourRangeFit);
            }
        return true;
    }
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = bits + size_t(y) * pitch;
        const uint32_t* in = argb + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t p = in[x];
            const uint32_t a = p >> 24, r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Luminance with weights that add up to 256; the 128 rounds. A grey keeps its value,
            // so L8 survives a decode and encode unchanged, while pure red gives (255 * 77 + 128)
            // >> 8 = 77.
            const uint32_t l = (r * 77 + g * 150 + b * 29 + 128) >> 8;
            uint32_t v = 0;
            switch (format)
            {
            case pl3DFMT_A8R8G8B8: std::memcpy(row + x * 4, &p, 4); break;
            // Unused bits of the X formats are written as ones, here and in the 16-bit cases
            // below.
            case pl3DFMT_X8R8G8B8: v = p | 0xFF000000u; std::memcpy(row + x * 4, &v, 4); break;
            case pl3DFMT_A8B8G8R8:
            case pl3DFMT_X8B8G8R8:
                row[x * 4] = uint8_t(r);
                row[x * 4 + 1] = uint8_t(g);
                row[x * 4 + 2] = uint8_t(b);
                row[x * 4 + 3] = uint8_t(format == pl3DFMT_A8B8G8R8 ? a : 255);
                break;
            case pl3DFMT_R8G8B8:
                row[x * 3] = uint8_t(b);
                row[x * 3 + 1] = uint8_t(g);
                row[x * 3 + 2] = uint8_t(r);
                break;
            // Channels are cut down by dropping low bits. This undoes the decoder exactly: a 5-bit
            // 16 is widened to 132, and 132 >> 3 is 16 again. The word is stored by the second
            // switch.
            case pl3DFMT_R5G6B5: v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3; break;
            case pl3DFMT_X1R5G5B5: v = 0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
            // One bit of alpha: 128 and above counts as opaque.
            case pl3DFMT_A1R5G5B5: v = (a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3; break;
            case pl3DFMT_A4R4G4B4: v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; break;
            case pl3DFMT_X4R4G4B4: v = 0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4; break;
            case pl3DFMT_A8: row[x] = uint8_t(a); break;
            case pl3DFMT_L8: row[x] = uint8_t(l); break;
            case pl3DFMT_A8L8: row[x * 2] = uint8_t(l); row[x * 2 + 1] = uint8_t(a); break;
            case pl3DFMT_A4L4: row[x] = uint8_t((a >> 4) << 4 | l >> 4); break;
            case pl3DFMT_L16: row[x * 2] = uint8_t(l); row[x * 2 + 1] = uint8_t(l); break;
            // Wraps on purpose into the signed range: 128 is stored as 0, and 0 as the byte 0x80,
            // which is -128.
            case pl3DFMT_V8U8: row[x * 2] = uint8_t(r - 128); row[x * 2 + 1] = uint8_t(g - 128); break;
            case pl3DFMT_R32F:
            {
                // Takes the red channel alone, matching the decoder, which puts the value there.
                const float f = float(r) / 255.0f;
                std::memcpy(row + x * 4, &f, 4);
                break;
            }
            default: return false;
            }
            // Writes the 16-bit words built in `v`, low byte first. The other formats have stored
            // their bytes already.
            switch (format)
            {
            case pl3DFMT_R5G6B5: case pl3DFMT_X1R5G5B5: case pl3DFMT_A1R5G5B5: case pl3DFMT_A4R4G4B4:
            case pl3DFMT_X4R4G4B4:
                row[x * 2] = uint8_t(v);
                row[x * 2 + 1] = uint8_t(v >> 8);
                break;
            default: break;
            }
        }
    }
    return true;
}

bool pl3DXReadSurface(pl3DSurface* surface, const pl3DRect* rect, std::vector<uint32_t>& out)
{
    if (!surface)
        return false;
    pl3DSurfaceDesc desc{};
    surface->GetDesc(&desc);
    // The whole surface is decoded even for a small rectangle, which is then cut out, so the
    // rectangle need not follow DXT block edges. `out` is left as it was on failure.
    const pl3DRect r = rect ? *rect : pl3DRect{0, 0, int32_t(desc.width), int32_t(desc.height)};
    if (!ValidRect(r, desc.width, desc.height))
        return false;
    pl3DLockedRect locked{};
    if (pl3DFailed(surface->LockRect(&locked, nullptr, pl3DLOCK_READONLY)))
        return false;
    std::vector<uint32_t> all;
    const bool ok = pl3DXDecodePixels(desc.format, static_cast<const uint8_t*>(locked.bits), uint32_t(locked.pitch),
                                      desc.width, desc.height, all);
    // Unlocked before the result is tested, so the failing path releases the surface too.
    surface->UnlockRect();
    if (!ok)
        return false;
    // Without a rectangle the decoded buffer is handed over by swapping, which avoids a second
    // copy.
    if (!rect)
    {
        out.swap(all);
        return true;
    }
    const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    out.resize(size_t(w) * h);
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * w], &all[size_t(r.top + int32_t(y)) * desc.width + uint32_t(r.left)], size_t(w) * 4);
    return true;
}

pl3DResult pl3DXGetImageInfoFromFileInMemory(const void* data, uint32_t size, pl3DXImageInfo* out)
{
    if (!data || size == 0 || !out)
        return pl3DERR_INVALIDCALL;
    if (IsDds(data, size))
    {
        Dds dds;
        // A DDS is checked completely here, including whether the data is long enough for its
        // levels and faces.
        if (!ParseDds(data, size, dds))
            return pl3DXERR_INVALIDDATA;
        *out = {dds.width, dds.height, 1, dds.levels, dds.format,
                dds.faces == 6 ? uint32_t(pl3DRTYPE_CUBETEXTURE) : uint32_t(pl3DRTYPE_TEXTURE), pl3DXIFF_DDS};
        return pl3D_OK;
    }
    uint32_t fileFormat = 0;
    // Only the header is loaded, so an image above the pixel limit can still be described. These
    // files are reported with one level.
    FIBITMAP* header = LoadImageFile(data, size, true, &fileFormat);
    if (!header)
        return pl3DXERR_INVALIDDATA;
    *out = {FreeImage_GetWidth(header), FreeImage_GetHeight(header), 1, 1, FormatOfBitmap(header), pl3DRTYPE_TEXTURE,
            fileFormat};
    FreeImage_Unload(header);
    return pl3D_OK;
}

pl3DResult pl3DXCheckTextureRequirements(pl3DDevice* device, uint32_t* width, uint32_t* height, uint32_t* levels,
                                         uint32_t, uint32_t* format, uint32_t)
{
    if (!device)
        return pl3DERR_INVALIDCALL;
    // Adjusts the requested values in place to something the device limits allow. Null pointers
    // are accepted, usage and pool are ignored, and a null device is the one cause of failure.
    pl3DCaps caps{};
    device->GetDeviceCaps(&caps);
    // Null, 0 and pl3DX_DEFAULT all mean 256. The file loaders put in the image's own size before
    // they call this.
    uint32_t w = width && *width && *width != pl3DX_DEFAULT ? *width : 256;
    uint32_t h = height && *height && *height != pl3DX_DEFAULT ? *height : 256;
    uint32_t f = format && *format != pl3DFMT_UNKNOWN && *format != pl3DX_DEFAULT ? NearestFormat(*format) : pl3DFMT_A8R8G8B8;
    w = std::min(w, caps.maxTextureWidth);
    h = std::min(h, caps.maxTextureHeight);
    if (IsDxt(f))
    {
        // DXT sides are rounded up to whole blocks: 5 becomes 8 and 130 becomes 132. The limit is
        // applied again because rounding up can pass it.
        w = std::min((w + 3) & ~3u, caps.maxTextureWidth);
        h = std::min((h + 3) & ~3u, caps.maxTextureHeight);
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (format)
        *format = f;
    if (levels)
    {
        // Uses the adjusted size, so it has to follow the clamping. For 256x256, a request for 0,
        // the default or 20 levels becomes 9, while 3 stays 3.
        const uint32_t full = FullChain(w, h);
        if (*levels == 0 || *levels == pl3DX_DEFAULT || *levels > full)
            *levels = full;
    }
    return pl3D_OK;
}

pl3DResult pl3DXCheckCubeTextureRequirements(pl3DDevice* device, uint32_t* edge, uint32_t* levels, uint32_t usage,
                                             uint32_t* format, uint32_t pool)
{
    // A null edge becomes 0 and so turns into the default of 256. Both sides go in equal; the
    // resulting width is used as the edge.
    uint32_t w = edge ? *edge : 0, h = w;
    const pl3DResult result = pl3DXCheckTextureRequirements(device, &w, &h, levels, usage, format, pool);
    if (pl3DFailed(result))
        return result;
    pl3DCaps caps{};
    device->GetDeviceCaps(&caps);
    // The cube limit can be lower than the 2D one, and a limit of 0 counts as not given. A shorter
    // edge has fewer levels, so their number is cut down as well.
    if (caps.maxCubeTextureSize && w > caps.maxCubeTextureSize)
    {
        w = caps.maxCubeTextureSize;
        if (levels)
            *levels = std::min(*levels, FullChain(w, w));
    }
    if (edge)
        *edge = w;
    return result;
}

pl3DResult pl3DXCreateTexture(pl3DDevice* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                              uint32_t format, uint32_t pool, pl3DTexture** out)
{
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    // Also catches a null device, which makes the call below possible without a test of its own.
    if (pl3DFailed(pl3DXCheckTextureRequirements(device, &width, &height, &levels, usage, &format, pool)))
        return pl3DERR_INVALIDCALL;
    return device->CreateTexture(width, height, levels, usage, format, pool, out);
}

pl3DResult pl3DXCreateCubeTexture(pl3DDevice* device, uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                  uint32_t pool, pl3DCubeTexture** out)
{
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    // As for the 2D texture, a null device is refused by this call.
    if (pl3DFailed(pl3DXCheckCubeTextureRequirements(device, &edge, &levels, usage, &format, pool)))
        return pl3DERR_INVALIDCALL;
    return device->CreateCubeTexture(edge, levels, usage, format, pool, out);
}

pl3DResult pl3DXCreateTextureFromFileInMemoryEx(pl3DDevice* device, const void* data, uint32_t size, uint32_t width,
                                                uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                                uint32_t pool, uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                                pl3DXImageInfo* info, pl3DTexture** out)
{
    if (!out || !device)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    pl3DXImageInfo image{};
    const pl3DResult described = pl3DXGetImageInfoFromFileInMemory(data, size, &image);
    if (pl3DFailed(described))
        return described;
    // The caller gets the description of the file, not of the texture, and keeps it even if a
    // later step fails.
    if (info)
        *info = image;
    // A DDS is exempt because parsing has already shown that its data is present, while a small
    // compressed file of another type could unpack to a huge image.
    if (!IsDds(data, size) && uint64_t(image.width) * image.height > pl3DX_MAX_PIXELS)
        return pl3DERR_OUTOFMEMORY; // its pixels are not decoded
    // 0 and the default mean the image's own size, and an unknown format the image's own format.
    // The call below may still change them.
    uint32_t w = width == 0 || width == pl3DX_DEFAULT ? image.width : width;
    uint32_t h = height == 0 || height == pl3DX_DEFAULT ? image.height : height;
    uint32_t f = format == pl3DFMT_UNKNOWN || format == pl3DX_DEFAULT ? image.format : format;
    // The result can be ignored: a null device is the only failure, and that was ruled out at the
    // top.
    pl3DXCheckTextureRequirements(device, &w, &h, &levels, usage, &f, pool);
    pl3DTexture* texture = nullptr;
    pl3DResult result = device->CreateTexture(w, h, levels, usage, f, pool, &texture);
    if (pl3DFailed(result))
        return result;
    Dds dds;
    // The bytes can be copied directly only if nothing has to change. A 5x5 DXT1 file fails the
    // size test, since its texture is rounded up to 8x8, and is decoded and resampled below. A
    // colour key also needs decoded pixels.
    if (IsDds(data, size) && ParseDds(data, size, dds) && dds.faces == 1 && dds.format == f && dds.width == w &&
        dds.height == h && dds.levels >= texture->GetLevelCount() && colorKey == 0)
        result = CopyDdsLevels(texture, dds);
    else
    {
        Image level0;
        uint32_t sw = 0, sh = 0;
        std::vector<uint32_t> pixels;
        // Only the first level of the first face is used here; lower levels are made anew by
        // FillLevels, even if the file has its own.
        result = DecodeFile(data, size, 0, sw, sh, pixels);
        if (!pl3DFailed(result))
        {
            level0 = Resample(pixels.data(), sw, pl3DRect{0, 0, int32_t(sw), int32_t(sh)}, w, h,
                              filter == pl3DX_DEFAULT ? pl3DX_FILTER_TRIANGLE : filter);
            ApplyColorKey(level0.pixels, colorKey);
            result = FillLevels(texture, 0, std::move(level0), mipFilter);
        }
    }
    if (pl3DFailed(result))
    {
        // Gives up the reference from CreateTexture. *out is still null, so the caller has nothing
        // to release.
        texture->Release();
        return result;
    }
    *out = texture;
    return pl3D_OK;
}

pl3DResult pl3DXCreateCubeTextureFromFileInMemoryEx(pl3DDevice* device, const void* data, uint32_t size, uint32_t edge,
                                                    uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                                    uint32_t filter, uint32_t mipFilter, uint32_t colorKey,
                                                    pl3DXImageInfo* info, pl3DCubeTexture** out)
{
    if (!out || !device)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    pl3DXImageInfo image{};
    const pl3DResult described = pl3DXGetImageInfoFromFileInMemory(data, size, &image);
    if (pl3DFailed(described))
        return described;
    if (info)
        *info = image;
    if (!IsDds(data, size) && uint64_t(image.width) * image.height > pl3DX_MAX_PIXELS)
        return pl3DERR_OUTOFMEMORY; // its pixels are not decoded
    // The width alone sets the edge, so an image that is not square is stretched to a square.
    uint32_t e = edge == 0 || edge == pl3DX_DEFAULT ? image.width : edge;
    uint32_t f = format == pl3DFMT_UNKNOWN || format == pl3DX_DEFAULT ? image.format : format;
    pl3DXCheckCubeTextureRequirements(device, &e, &levels, usage, &f, pool);
    pl3DCubeTexture* cube = nullptr;
    pl3DResult result = device->CreateCubeTexture(e, levels, usage, f, pool, &cube);
    if (pl3DFailed(result))
        return result;
    Dds dds;
    // ParseDds accepts only square cubes, so comparing the width covers the height too.
    if (IsDds(data, size) && ParseDds(data, size, dds) && dds.faces == 6 && dds.format == f && dds.width == e &&
        dds.levels >= cube->GetLevelCount() && colorKey == 0)
        result = CopyDdsLevels(cube, dds);
    else
    {
        // A DDS gives each face its own pixels; another image is decoded once and fills every face.
        const bool perFace = IsDds(data, size);
        uint32_t sw = 0, sh = 0;
        std::vector<uint32_t> pixels;
        // `pixels` lives outside the loop so that faces 1 to 5 can reuse the decoded image of a
        // non-DDS file. Resampling, keying and the levels are still done anew for each face.
        for (uint32_t face = 0; face < 6 && !pl3DFailed(result); ++face)
        {
            if (face == 0 || perFace)
                result = DecodeFile(data, size, face, sw, sh, pixels);
            if (pl3DFailed(result))
                break;
            Image level0 = Resample(pixels.data(), sw, pl3DRect{0, 0, int32_t(sw), int32_t(sh)}, e, e,
                                    filter == pl3DX_DEFAULT ? pl3DX_FILTER_TRIANGLE : filter);
            ApplyColorKey(level0.pixels, colorKey);
            result = FillLevels(cube, face, std::move(level0), mipFilter);
        }
    }
    if (pl3DFailed(result))
    {
        cube->Release();
        return result;
    }
    *out = cube;
    return pl3D_OK;
}

pl3DResult pl3DXLoadSurfaceFromFileInMemory(pl3DSurface* dest, const pl3DRect* destRect, const void* data,
                                            uint32_t size, const pl3DRect* sourceRect, uint32_t filter,
                                            uint32_t colorKey, pl3DXImageInfo* info)
{
    if (!dest || !data || size == 0)
        return pl3DERR_INVALIDCALL;
    pl3DXImageInfo image{};
    pl3DResult result = pl3DXGetImageInfoFromFileInMemory(data, size, &image);
    if (pl3DFailed(result))
        return result;
    if (info)
        *info = image;
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    // An image above the pixel limit has been described by now, but is refused here as invalid
    // data, unlike in the texture loaders.
    result = DecodeFile(data, size, 0, w, h, pixels);
    if (pl3DFailed(result))
        return result;
    return LoadPixels(dest, destRect, pixels, w, h, sourceRect, filter, colorKey);
}

pl3DResult pl3DXLoadSurfaceFromSurface(pl3DSurface* dest, const pl3DRect* destRect, pl3DSurface* source,
                                       const pl3DRect* sourceRect, uint32_t filter, uint32_t colorKey)
{
    if (!dest || !source)
        return pl3DERR_INVALIDCALL;
    pl3DSurfaceDesc desc{};
    source->GetDesc(&desc);
    std::vector<uint32_t> pixels;
    // The pixels are copied out and the source is unlocked before the destination is touched, so
    // both may be the same surface.
    if (!pl3DXReadSurface(source, nullptr, pixels))
        return pl3DERR_INVALIDCALL;
    return LoadPixels(dest, destRect, pixels, desc.width, desc.height, sourceRect, filter, colorKey);
}

pl3DResult pl3DXLoadSurfaceFromMemory(pl3DSurface* dest, const pl3DRect* destRect, const void* source,
                                      uint32_t sourceFormat, uint32_t sourcePitch, const pl3DRect* sourceRect,
                                      uint32_t filter, uint32_t colorKey)
{
    // The rectangle gives the size of the source memory, which has no description of its own. It
    // is required and must start at 0, 0.
    if (!dest || !source || !sourceRect || sourceRect->left != 0 || sourceRect->top != 0 ||
        sourceRect->right <= 0 || sourceRect->bottom <= 0)
        return pl3DERR_INVALIDCALL;
    const uint32_t w = uint32_t(sourceRect->right), h = uint32_t(sourceRect->bottom);
    std::vector<uint32_t> pixels;
    // The buffer's length is not known here; the caller vouches for enough rows of `sourcePitch`
    // bytes. For DXT a row is a row of blocks.
    if (!pl3DXDecodePixels(sourceFormat, static_cast<const uint8_t*>(source), sourcePitch, w, h, pixels))
        return pl3DERR_INVALIDCALL;
    return LoadPixels(dest, destRect, pixels, w, h, nullptr, filter, colorKey);
}

pl3DResult pl3DXSaveSurfaceToFileInMemory(std::vector<uint8_t>& out, uint32_t fileFormat, pl3DSurface* surface,
                                          const pl3DRect* rect)
{
    if (!surface)
        return pl3DERR_INVALIDCALL;
    pl3DSurfaceDesc desc{};
    surface->GetDesc(&desc);
    const pl3DRect r = rect ? *rect : pl3DRect{0, 0, int32_t(desc.width), int32_t(desc.height)};
    std::vector<uint32_t> pixels;
    // Also validates the rectangle, so the width and height below are positive.
    if (!pl3DXReadSurface(surface, &r, pixels))
        return pl3DERR_INVALIDCALL;
    const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
    if (fileFormat == pl3DXIFF_DDS)
    {
        uint32_t format = desc.format;
        // A whole surface keeps its DXT format even if it is, say, 6x6, because its edge blocks
        // are partial anyway. A 6x6 piece of a larger surface is saved as A8R8G8B8.
        if (IsDxt(format) && ((w & 3) || (h & 3)) && (w != desc.width || h != desc.height))
            format = pl3DFMT_A8R8G8B8; // a rectangle off the block grid keeps its pixels uncompressed
        if (!WriteDdsHeader(out, format, w, h, 1, false))
            return pl3DERR_INVALIDCALL;
        // The pixels go straight behind the header, packed with the format's own row size and no
        // padding.
        const size_t at = out.size();
        out.resize(at + LevelBytes(format, w, h));
        return pl3DXEncodePixels(format, pixels.data(), w, h, out.data() + at, pl3DRowPitch(format, w)) ? pl3D_OK
                                                                                                       : pl3DERR_INVALIDCALL;
    }
    if (fileFormat != pl3DXIFF_BMP && fileFormat != pl3DXIFF_DIB)
        return pl3DERR_INVALIDCALL;
    InitialiseFreeImage();
    const bool alpha = HasAlpha(desc.format);
    // Formats without alpha are saved with 24 bits, which leaves no alpha byte to write in the
    // loop.
    FIBITMAP* bitmap = FreeImage_Allocate(int(w), int(h), alpha ? 32 : 24);
    if (!bitmap)
        return pl3DERR_OUTOFMEMORY;
    const uint32_t bytes = alpha ? 4 : 3;
    for (uint32_t y = 0; y < h; ++y)
    {
        // Rows are written in reverse because FreeImage keeps the bottom line first.
        BYTE* line = FreeImage_GetScanLine(bitmap, int(h - 1 - y));
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t p = pixels[size_t(y) * w + x];
            line[x * bytes + FI_RGBA_RED] = BYTE(p >> 16);
            line[x * bytes + FI_RGBA_GREEN] = BYTE(p >> 8);
            line[x * bytes + FI_RGBA_BLUE] = BYTE(p);
            if (alpha)
                line[x * bytes + FI_RGBA_ALPHA] = BYTE(p >> 24);
        }
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    bool saved = FreeImage_SaveToMemory(FIF_BMP, bitmap, memory, 0) != 0;
    FreeImage_Unload(bitmap);
    BYTE* bytesOut = nullptr;
    DWORD length = 0;
    // The acquired pointer belongs to the memory stream, so the bytes must be copied before the
    // stream is closed. `out` is untouched if saving fails.
    if (saved && FreeImage_AcquireMemory(memory, &bytesOut, &length))
        out.assign(bytesOut, bytesOut + length);
    else
        saved = false;
    FreeImage_CloseMemory(memory);
    return saved ? pl3D_OK : pl3DERR_INVALIDCALL;
}

pl3DResult pl3DXSaveTextureToFileInMemory(std::vector<uint8_t>& out, uint32_t fileFormat, pl3DBaseTexture* texture)
{
    if (!texture || fileFormat != pl3DXIFF_DDS)
        return pl3DERR_INVALIDCALL;
    const uint32_t format = texture->GetFormat(), levels = texture->GetLevelCount();
    const uint32_t faces = texture->IsCube() ? 6 : 1;
    // Refuses formats that a DDS cannot describe before a surface is locked.
    if (!WriteDdsHeader(out, format, texture->LevelWidth(0), texture->LevelHeight(0), levels, faces == 6))
        return pl3DERR_INVALIDCALL;
    // All levels of one face come before the next face, the order in which Dds::Level looks them
    // up.
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < levels; ++l)
        {
            pl3DSurface* surface = texture->Surface(f, l);
            pl3DLockedRect locked{};
            if (!surface || pl3DFailed(surface->LockRect(&locked, nullptr, pl3DLOCK_READONLY)))
                return pl3DERR_INVALIDCALL;
            const uint32_t w = texture->LevelWidth(l), h = texture->LevelHeight(l);
            // The levels are copied in the texture's own format, so nothing is lost to
            // recompression. Rows are packed by dropping the padding of the locked pitch.
            const uint32_t rowBytes = pl3DRowPitch(format, w), rows = pl3DRowCount(format, h);
            const size_t at = out.size();
            // The vector grows by one level at a time, so `at` is taken before the resize. If a
            // later lock fails, `out` is left with part of a file.
            out.resize(at + size_t(rowBytes) * rows);
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(out.data() + at + size_t(y) * rowBytes,
                            static_cast<const uint8_t*>(locked.bits) + size_t(y) * uint32_t(locked.pitch), rowBytes);
            surface->UnlockRect();
        }
    return pl3D_OK;
}
