/*
 * Reads, changes and builds images on the CPU. The per-pixel methods share one path: ReadPixels
 * copies a surface into 0xAARRGGBB words, a loop works on them, and CreateSurface with WritePixels
 * puts the result into a new surface. Scaling, format conversion and image decoding go to the
 * pl3DX calls, and MakeBumpMap writes its two-byte texels through a lock instead. Failure travels
 * as a null pointer that Valid catches, so methods can pass on each other's answers untested. No
 * state is kept between calls.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureUtils.h"

#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>

namespace
{
// The wrapper can exist without a device surface inside it, so both are tested.
bool Valid(const mgSurfacePtr& s)
{
    return s && s->GetSurface();
}
} // namespace

bool mgTextureUtils::ReadPixels(const mgSurfacePtr& surface, std::vector<uint32_t>& out)
{
    return Valid(surface) && pl3DXReadSurface(surface->GetSurface(), nullptr, out);
}

bool mgTextureUtils::WritePixels(const mgSurfacePtr& surface, const std::vector<uint32_t>& pixels)
{
    // The load below reads width x height words from the vector, so a shorter one would be read
    // past its end. This test also takes the null surfaces that callers hand over straight from
    // CreateSurface.
    if (!Valid(surface) || pixels.size() != size_t(surface->GetWidth()) * surface->GetHeight())
        return false;
    const pl3DRect all = {0, 0, int32_t(surface->GetWidth()), int32_t(surface->GetHeight())};
    return pl3DXLoadSurfaceFromMemory(surface->GetSurface(), nullptr, pixels.data(), pl3DFMT_A8R8G8B8,
                                      surface->GetWidth() * 4, &all, pl3DX_FILTER_NONE, 0) == pl3D_OK;
}

mgSurfacePtr mgTextureUtils::CreateSurface(uint32_t width, uint32_t height, uint32_t format)
{
    // The wrapper is made even when its device surface is not, so that case is turned into null
    // here and callers need only test the pointer.
    mgSurfacePtr surface = kxMakeHeapShared<mgSurface>(mgHEAP_GRAPH_IMAGES, width, height, format, pl3DPOOL_SCRATCH);
    return surface->GetSurface() ? surface : nullptr;
}

mgSurfacePtr mgTextureUtils::FillSurface(const mgSurfacePtr& surface, uint32_t colour)
{
    // A failed write is not reported: the caller gets its own pointer back either way, null
    // included.
    if (Valid(surface))
        WritePixels(surface, std::vector<uint32_t>(size_t(surface->GetWidth()) * surface->GetHeight(), colour));
    return surface;
}

mgSurfacePtr mgTextureUtils::CreateColorSurface(uint32_t colour)
{
    return FillSurface(CreateSurface(4, 4, pl3DFMT_A8R8G8B8), colour);
}

mgSurfacePtr mgTextureUtils::LoadSurface(const kxString& fileName)
{
    kxStreamBin stream;
    if (!mgUtils::ReadFile(fileName, stream))
        return nullptr;
    const pl3DXImageInfo info = mgUtils::GetImageInfo(stream);
    // A width of 0 is taken as an image that could not be described.
    if (info.width == 0)
        return nullptr;
    return CreateSurfaceFromStream(fileName, &stream, info);
}

mgSurfacePtr mgTextureUtils::CreateSurfaceFromStream(const kxString& fileName, kxStreamBin* stream,
                                                     const pl3DXImageInfo& info)
{
    // Declared outside the block because `stream` may point to it until the load at the end.
    kxStreamBin own;
    if (!stream)
    {
        mgUtils::ReadFile(fileName, own);
        stream = &own;
    }
    uint32_t format = info.format;
    if (format == pl3DFMT_P8 || format == pl3DFMT_A8P8 || format == pl3DFMT_UNKNOWN)
        format = pl3DFMT_A8R8G8B8; // plain surfaces hold no palette
    // A description without a size still yields a 1 x 1 surface. When the stream holds no bytes
    // the surface is answered without an image loaded into it.
    mgSurfacePtr surface = CreateSurface(info.width ? info.width : 1, info.height ? info.height : 1, format);
    if (surface && stream->GetBuffer() && stream->GetSize())
        pl3DXLoadSurfaceFromFileInMemory(surface->GetSurface(), nullptr, stream->GetBuffer(), stream->GetSize(), nullptr,
                                         pl3DX_FILTER_TRIANGLE, 0, nullptr);
    return surface;
}

mgSurfacePtr mgTextureUtils::ResizeSurface(uint32_t width, uint32_t height, const mgSurfacePtr& surface, uint32_t filter)
{
    // The answer may be the input itself, so writing to it would change the caller's surface too.
    // A null input comes back as null.
    if (!Valid(surface) || (surface->GetWidth() == width && surface->GetHeight() == height))
        return surface;
    mgSurfacePtr out = CreateSurface(width, height, surface->GetFormat());
    if (out)
        pl3DXLoadSurfaceFromSurface(out->GetSurface(), nullptr, surface->GetSurface(), nullptr, filter, 0);
    return out;
}

mgSurfacePtr mgTextureUtils::ConvertSurface(uint32_t format, const mgSurfacePtr& surface)
{
    // As in ResizeSurface, a matching or null input is answered as it is, not copied.
    if (!Valid(surface) || surface->GetFormat() == format)
        return surface;
    mgSurfacePtr out = CreateSurface(surface->GetWidth(), surface->GetHeight(), format);
    if (out)
        pl3DXLoadSurfaceFromSurface(out->GetSurface(), nullptr, surface->GetSurface(), nullptr, pl3DX_FILTER_TRIANGLE, 0);
    return out;
}

bool mgTextureUtils::CopySurface(const mgSurfacePtr& destination, const mgSurfacePtr& source, uint32_t filter,
                                 const pl3DRect* sourceRect, const pl3DRect* destinationRect)
{
    return Valid(destination) && Valid(source) &&
           pl3DXLoadSurfaceFromSurface(destination->GetSurface(), destinationRect, source->GetSurface(), sourceRect,
                                       filter, 0) == pl3D_OK;
}

bool mgTextureUtils::SaveSurfaceDDS(const kxString& fileName, const mgSurfacePtr& surface, const pl3DRect* rect)
{
    // The DDS is built in memory before the file is opened, so a surface that cannot be encoded
    // leaves the file on disk alone.
    std::vector<uint8_t> bytes;
    if (!Valid(surface) || pl3DXSaveSurfaceToFileInMemory(bytes, pl3DXIFF_DDS, surface->GetSurface(), rect) != pl3D_OK)
        return false;
    kxHDFile file;
    if (!file.OpenReplace(fileName))
        return false;
    file.Write(bytes.data(), 1, uint32_t(bytes.size()));
    return file.Commit();
}

mgSurfacePtr mgTextureUtils::MakeGreyFromGreen(mgSurfacePtr& surface)
{
    if (!Valid(surface))
        return nullptr;
    // The caller's pointer is replaced before the read, so a failed conversion leaves it null.
    surface = ConvertSurface(pl3DFMT_A8R8G8B8, surface);
    std::vector<uint32_t> pixels;
    if (!ReadPixels(surface, pixels))
        return nullptr;
    for (uint32_t& p : pixels)
    {
        // 0x80FF4020 has green 0x40 and becomes 0xFF404040; its own alpha is dropped.
        const uint32_t g = (p >> 8) & 0xFF;
        p = 0xFF000000u | g << 16 | g << 8 | g;
    }
    mgSurfacePtr out = CreateSurface(surface->GetWidth(), surface->GetHeight(), pl3DFMT_A8R8G8B8);
    WritePixels(out, pixels);
    return out;
}

mgSurfacePtr mgTextureUtils::CombineColorAlpha(mgSurfacePtr& colour, mgSurfacePtr& alpha)
{
    if (!Valid(colour) || !Valid(alpha))
        return nullptr;
    // 64 x 32 and 32 x 128 give 64 x 128. Both must end at one size because the loop below uses a
    // single index for the two pixel arrays.
    const uint32_t width = std::max(colour->GetWidth(), alpha->GetWidth());
    const uint32_t height = std::max(colour->GetHeight(), alpha->GetHeight());
    colour = ResizeSurface(width, height, colour, pl3DX_FILTER_TRIANGLE);
    alpha = ResizeSurface(width, height, alpha, pl3DX_FILTER_TRIANGLE);
    std::vector<uint32_t> c, a;
    if (!ReadPixels(colour, c) || !ReadPixels(alpha, a))
        return nullptr;
    for (size_t i = 0; i < c.size(); ++i)
    {
        const float r = float((a[i] >> 16) & 0xFF) / 255.0f, g = float((a[i] >> 8) & 0xFF) / 255.0f,
                    b = float(a[i] & 0xFF) / 255.0f;
        // The weights add up to 1, and the added 0.5 makes the cast round to nearest. Pure red
        // gives 0.5 * 255 + 0.5 = 128, alpha 0x80. The colour image's own alpha is overwritten.
        const float value = std::clamp((0.2f * b + 0.3f * g + 0.5f * r) * 255.0f + 0.5f, 0.0f, 255.0f);
        c[i] = (c[i] & 0xFFFFFF) | uint32_t(value) << 24;
    }
    mgSurfacePtr out = CreateSurface(width, height, pl3DFMT_A8R8G8B8);
    WritePixels(out, c);
    return out;
}

mgSurfacePtr mgTextureUtils::MakeBumpMap(const mgSurfacePtr& surface)
{
    std::vector<uint32_t> pixels;
    if (!ReadPixels(surface, pixels))
        return nullptr;
    const uint32_t w = surface->GetWidth(), h = surface->GetHeight();
    mgSurfacePtr out = CreateSurface(w, h, pl3DFMT_V8U8);
    pl3DLockedRect locked{};
    // A surface that cannot be locked is answered without the differences written.
    if (!out || !out->LockRect(locked, nullptr, 0))
        return out;
    // The cast keeps the low byte, which is blue. Callers pass x + w - 1 for the left neighbour
    // because x - 1 at column 0 would wrap to 4294967295, whose remainder is 0 rather than 2 for a
    // width of 3.
    const auto blue = [&](uint32_t x, uint32_t y) { return uint8_t(pixels[size_t(y % h) * w + x % w]); };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // Rows are stepped by the locked pitch, which may be larger than the 2 * w bytes of
            // texels.
            uint8_t* p = static_cast<uint8_t*>(locked.bits) + size_t(y) * uint32_t(locked.pitch) + x * 2;
            // The difference is stored modulo 256 and read as signed by V8U8: 10 - 20 becomes
            // 0xF6, which is -10.
            p[0] = uint8_t(blue(x + w - 1, y) - blue(x + 1, y));
            p[1] = uint8_t(blue(x, y + h - 1) - blue(x, y + 1));
        }
    out->Unlock();
    return out;
}

mgSurfacePtr mgTextureUtils::FillKeyedPixels(const mgSurfacePtr& surface, uint32_t key, bool keepAlpha)
{
    std::vector<uint32_t> in;
    if (!ReadPixels(surface, in))
        return nullptr;
    const uint32_t w = surface->GetWidth(), h = surface->GetHeight();
    // Neighbours are read from `in` while results go to `out`, so a pixel filled in this call does
    // not feed the next one. That limits a call to one ring; a wider gap takes repeated calls on
    // the result.
    std::vector<uint32_t> out(in);
    const auto at = [&](uint32_t x, uint32_t y) { return in[size_t(y % h) * w + x % w]; };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t p = at(x, y);
            // The whole word is compared, alpha included, so a pixel of the key's colour with
            // another alpha counts as content.
            if (p != key)
                continue;
            // The neighbour left of column 0 is the last column; above row 0, the last row.
            const uint32_t around[4] = {at(x + w - 1, y), at(x + 1, y), at(x, y + h - 1), at(x, y + 1)};
            float sum[4] = {0, 0, 0, 1};
            int count = 0;
            for (uint32_t n : around)
                if (n != key)
                {
                    for (int c = 0; c < 4; ++c)
                        sum[c] += float((n >> (c * 8)) & 0xFF) / 255.0f;
                    ++count;
                }
            // A pixel surrounded by key pixels stays the key for a later call, and the division
            // below never sees a count of 0.
            if (count == 0)
                continue;
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c)
            {
                // Two usable neighbours with red 100 and 200 give red 150.
                float channel = sum[c] / float(count);
                if (c == 3 && keepAlpha)
                    channel = float(p >> 24) / 255.0f;
                v |= uint32_t(std::clamp(channel * 255.0f + 0.5f, 0.0f, 255.0f)) << (c * 8);
            }
            out[size_t(y) * w + x] = v;
        }
    mgSurfacePtr result = CreateSurface(w, h, surface->GetFormat());
    WritePixels(result, out);
    return result;
}

uint32_t mgTextureUtils::GetFirstPixel(const mgSurfacePtr& surface)
{
    std::vector<uint32_t> pixels;
    // 0 stands both for an unreadable surface and for a top-left pixel that is 0, so callers
    // cannot tell the two apart.
    return ReadPixels(surface, pixels) && !pixels.empty() ? pixels[0] : 0;
}

mgTextureUtils::Rect mgTextureUtils::FindContentRect(const mgSurfacePtr& surface, uint32_t key)
{
    // An unreadable surface also answers the all-zero rectangle, for which CropSurface answers
    // null.
    Rect rect;
    std::vector<uint32_t> pixels;
    if (!ReadPixels(surface, pixels))
        return rect;
    const uint32_t w = surface->GetWidth(), h = surface->GetHeight();
    std::vector<bool> rowHas(h, false), columnHas(w, false);
    bool any = false;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (pixels[size_t(y) * w + x] != key)
                rowHas[y] = columnHas[x] = any = true;
    // The searches in `span` have no bound of their own: they stop only because at least one row
    // and one column are marked.
    if (!any)
        return rect;
    const auto span = [](const std::vector<bool>& has, uint32_t& start, uint32_t& length) {
        const uint32_t n = uint32_t(has.size());
        uint32_t first = 0, last = n - 1;
        while (!has[first])
            ++first;
        while (!has[last])
            --last;
        // Steps back one line unless already at 0, where the unsigned subtraction would wrap.
        start = first > 0 ? first - 1 : 0;
        const uint32_t end = last + 1 < n ? last + 1 : n - 1;
        length = end - start;
    };
    span(rowHas, rect.y, rect.height);
    span(columnHas, rect.x, rect.width);
    return rect;
}

mgSurfacePtr mgTextureUtils::CropSurface(const mgSurfacePtr& surface, const Rect& rect)
{
    std::vector<uint32_t> in;
    if (!ReadPixels(surface, in) || rect.width == 0 || rect.height == 0)
        return nullptr;
    const uint32_t w = surface->GetWidth(), h = surface->GetHeight();
    // Texels outside the source stay 0, transparent black: a crop of width 4 at x = 6 from an
    // 8-wide surface copies two columns and leaves two at 0.
    std::vector<uint32_t> out(size_t(rect.width) * rect.height, 0);
    for (uint32_t y = 0; y < rect.height; ++y)
        for (uint32_t x = 0; x < rect.width; ++x)
        {
            const uint32_t sx = rect.x + x, sy = rect.y + y;
            if (sx < w && sy < h)
                out[size_t(y) * rect.width + x] = in[size_t(sy) * w + sx];
        }
    mgSurfacePtr result = CreateSurface(rect.width, rect.height, pl3DFMT_A8R8G8B8);
    WritePixels(result, out);
    return result;
}

mgSurfacePtr mgTextureUtils::ThresholdSurface(const mgSurfacePtr& surface)
{
    std::vector<uint32_t> pixels;
    if (!ReadPixels(surface, pixels))
        return nullptr;
    for (uint32_t& p : pixels)
    {
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // Each division drops its fraction before the sum. Grey 129 gives 64 + 32 + 32 = 128 and
        // becomes 0, while grey 130 gives 129 and becomes white. Source alpha plays no part, and
        // pixels below the limit lose theirs.
        p = r / 2 + g / 4 + b / 4 >= 129 ? 0xFFFFFFFFu : 0u;
    }
    mgSurfacePtr out = CreateSurface(surface->GetWidth(), surface->GetHeight(), surface->GetFormat());
    WritePixels(out, pixels);
    return out;
}

mgSurfacePtr mgTextureUtils::InvertSurface(const mgSurfacePtr& surface)
{
    std::vector<uint32_t> pixels;
    if (!ReadPixels(surface, pixels))
        return nullptr;
    for (uint32_t& p : pixels)
        p = ~p;
    mgSurfacePtr out = CreateSurface(surface->GetWidth(), surface->GetHeight(), surface->GetFormat());
    WritePixels(out, pixels);
    return out;
}
