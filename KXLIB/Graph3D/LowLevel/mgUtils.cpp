/*
 * Turns image files and colour texts into image descriptions, scratch surfaces and 32-bit colour
 * words. Files are read whole into a memory stream by ReadFile and decoded from there; the device
 * is asked of mgTextureDevice when needed, and no state is kept between calls. CombineFiles brings
 * the parts together: each of its two sources is either loaded as a surface or parsed as a colour
 * text, and the two are merged pixel by pixel.
 */
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t kErrFile = static_cast<int32_t>(0x80000020u);

// Takes the signed value so that a negative number is caught before it is narrowed: -5 gives 0,
// 300 gives 255.
uint32_t Clamp255(long value)
{
    return value < 0 ? 0u : value > 255 ? 255u : uint32_t(value);
}
} // namespace

bool mgUtils::ReadFile(const kxString& fileName, kxStreamBin& stream)
{
    return stream.Open(fileName);
}

pl3DXImageInfo mgUtils::GetImageInfo(kxStreamBin& stream)
{
    proScope scope("mgUtils::GetImageInfo");
    pl3DXImageInfo info{};
    // A failed decode may have filled part of the description, so it is cleared again; the file
    // overload relies on a width of 0 to mean failure.
    if (stream.GetBuffer() && stream.GetSize() && pl3DXGetImageInfoFromFileInMemory(stream.GetBuffer(), stream.GetSize(), &info) != pl3D_OK)
        info = pl3DXImageInfo{};
    return info;
}

bool mgUtils::GetImageInfo(const kxString& fileName, pl3DXImageInfo& out)
{
    proScope scope("mgUtils::GetImageInfo");
    kxString side(fileName);
    side += ".info";
    if (kxFileExists(side, true))
    {
        kxFile file;
        if (!file.Open(side, "rb"))
        {
            kxERROR(kxERR_STREAM, "failed to open file <%s>", side.GetText());
            return false;
        }
        // One byte more than a description holds, so that a longer file reads 29 and is refused;
        // with 28 it would pass for a whole one.
        uint8_t bytes[29] = {};
        const uint32_t read = file.Read(bytes, 1, sizeof(bytes));
        if (read != 28)
        {
            kxERROR(kxERR_STREAM, "%s: an image description is 28 bytes, not %u", side.GetText(), read);
            return false;
        }
        uint32_t words[7];
        // Assembling the words byte by byte gives the same result on a host of either byte order:
        // 00 01 00 00 is 256.
        for (int i = 0; i < 7; ++i)
            words[i] = uint32_t(bytes[i * 4]) | uint32_t(bytes[i * 4 + 1]) << 8 | uint32_t(bytes[i * 4 + 2]) << 16 |
                       uint32_t(bytes[i * 4 + 3]) << 24;
        out = {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
        return true;
    }
    kxStreamBin stream;
    if (!ReadFile(fileName, stream))
        return false;
    out = GetImageInfo(stream);
    return out.width != 0;
}

// The caller owns the returned reference and has to release it, as CombineFiles does.
pl3DSurface* mgUtils::CreateSurfaceFromStreamBin(kxStreamBin& stream, uint32_t width, uint32_t height, uint32_t format)
{
    proScope scope("mgUtils::CreateSurfaceFromStreamBin");
    pl3DDevice* device = mgTextureDevice::GetDevice();
    pl3DSurface* surface = nullptr;
    if (!device || width == 0 || height == 0 ||
        device->CreateOffscreenPlainSurface(width, height, format, pl3DPOOL_SCRATCH, &surface) != pl3D_OK)
        return nullptr;
    if (stream.GetBuffer() && stream.GetSize())
        pl3DXLoadSurfaceFromFileInMemory(surface, nullptr, stream.GetBuffer(), stream.GetSize(), nullptr, pl3DX_DEFAULT,
                                         0, nullptr);
    return surface;
}

void mgUtils::SetRenderTargetTexture(uint32_t index, pl3DTexture* texture)
{
    pl3DDevice* device = mgTextureDevice::GetDevice();
    pl3DSurface* surface = nullptr;
    if (!device || !texture || texture->GetSurfaceLevel(0, &surface) != pl3D_OK)
        return;
    device->SetRenderTarget(index, surface);
    // GetSurfaceLevel handed out a reference of its own; without this release the texture's
    // surface would leak on each call.
    surface->Release();
}

uint32_t mgUtils::GetFileFormatFromName(const kxString& fileName)
{
    kxString extension;
    kxGetExtension(extension, fileName);
    // The position in this list is the returned code, so the order is fixed and the loop bound
    // must follow its length: "PNG" gives 3.
    static const char* const kNames[] = {"bmp", "jpg", "tga", "png", "dds", "ppm", "dib", "hdr", "pfm"};
    for (uint32_t i = 0; i < 9; ++i)
        if (strcasecmp(extension.GetText(), kNames[i]) == 0)
            return i;
    return 0x7FFFFFFFu;
}

// For "@ 255 128 0 64" the values are red 255, green 128, blue 0 and alpha 64, packed as
// 0x40FF8000.
uint32_t mgUtils::TextToColor(const kxString& text)
{
    const char* p = text.GetText();
    while (*p == '@' || *p == ' ')
        ++p;
    uint32_t values[4] = {0, 0, 0, 0};
    for (uint32_t& v : values)
    {
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        char* end = nullptr;
        // strtol saturates on overflow, so a huge number still clamps to 255. Where no digits are
        // found it returns 0 and leaves end at p, which ends the loop with the remaining values 0.
        v = Clamp255(std::strtol(p, &end, 10));
        if (end == p)
            break;
        p = end;
    }
    return values[3] << 24 | values[0] << 16 | values[1] << 8 | values[2];
}

kxString mgUtils::ColorToText(uint32_t colour)
{
    char text[32];
    std::snprintf(text, sizeof(text), "@ %u %u %u %u", (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF,
                  colour >> 24);
    return kxString(text);
}

kxString mgUtils::ColorFloatToText(float red, float green, float blue, float alpha)
{
    // The v != v test sends NaN to 0, as converting it to an integer is undefined. 0.5 gives 127,
    // since 127.5 is truncated.
    const auto byte = [](float v) { return v >= 1.0f ? 255u : v <= 0.0f || v != v ? 0u : uint32_t(v * 255.0f); };
    return ColorToText(byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue));
}

mgSurfacePtr mgUtils::CombineFiles(const kxString& colourSource, const kxString& alphaSource, uint32_t width,
                                   uint32_t height)
{
    // Null for an empty name or a colour text, which makes the pixel loop below fall back on the
    // constant of that source.
    const auto load = [&](const kxString& name) -> mgSurfacePtr {
        if (name.IsEmpty() || IsColorText(name))
            return nullptr;
        kxStreamBin stream;
        ReadFile(name, stream);
        pl3DSurface* surface = CreateSurfaceFromStreamBin(stream, width, height, pl3DFMT_A8R8G8B8);
        if (!surface)
            return nullptr;
        mgSurfacePtr owner = kxMakeHeapShared<mgSurface>(mgHEAP_GRAPH_IMAGES, surface);
        // Drops the creation reference; this relies on mgSurface holding one of its own.
        surface->Release();
        owner->LockPixels(pl3DLOCK_READONLY);
        return owner;
    };
    mgSurfacePtr colour = load(colourSource), alpha = load(alphaSource);
    const uint32_t constantColour = IsColorText(colourSource) ? TextToColor(colourSource) : 0xFFFFFFFFu;
    const uint32_t constantAlpha = IsColorText(alphaSource) ? TextToColor(alphaSource) >> 24 : 255u;
    mgSurfacePtr out = kxMakeHeapShared<mgSurface>(mgHEAP_GRAPH_IMAGES, width, height, pl3DFMT_A8R8G8B8, pl3DPOOL_SCRATCH);
    if (!out->GetSurface() || !out->LockPixels())
        return out->GetSurface() ? out : nullptr;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t c = colour && colour->GetPixels() ? colour->GetPixel(x, y) : constantColour;
            // Only the red byte of the alpha image counts: colour 0x00336699 with alpha pixel
            // 0xFF802010 gives 0x80336699.
            const uint32_t a = alpha && alpha->GetPixels() ? (alpha->GetPixel(x, y) >> 16) & 0xFF : constantAlpha;
            out->SetPixel(x, y, (c & 0xFFFFFF) | a << 24);
        }
    out->Unlock();
    return out;
}
