#include "tools/contentgen/contentgenStartup.h"

#include "tools/contentgen/contentgenText.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr const char* kSplashFile = "Data/Overlay/Textures/splash.png";
constexpr const char* kIconFile = "Data/Resource/Icon107.ico";
constexpr int32_t kIconSizes[] = {32, 64};

// The band across the splash: rows 300 to 467, brightest in its middle row.
constexpr int32_t kBandTop = 300, kBandBottom = 468, kBandMiddle = 384;

struct Rgba
{
    float r = 0, g = 0, b = 0, a = 0; // 0 .. 255, not premultiplied
};

uint32_t Argb(int a, int r, int g, int b)
{
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

uint8_t Byte(float v)
{
    return uint8_t(std::clamp(int(std::lround(v)), 0, 255));
}

// The banner's flame: three tongues side by side, the middle one tallest, yellow in their lower part
// and orange above; scale 1 is the home page's banner (56 pixels wide, 70 high). The colour at a
// point, or nothing (alpha 0) outside the tongues.
struct Flame
{
    float centreX, baseY, scale;

    Rgba At(float x, float y) const
    {
        Rgba out;
        for (int t = 0; t < 3; ++t)
        {
            const float cx = centreX + 18.0f * scale * float(t - 1);
            const float height = (t == 1 ? 70.0f : 52.0f) * scale;
            const float rel = (baseY - y) / height;
            if (rel >= 0.0f && rel <= 1.0f && std::fabs(x - cx) < 10.0f * scale * (1.0f - rel))
                out = rel < 0.4f ? Rgba{255, 220, 80, 255} : Rgba{255, 140, 30, 255};
        }
        return out;
    }
};

// A picture drawn by a colour function, each pixel the mean of 4 x 4 samples (smooth edges; the
// colours weighted by their alpha).
template <class Shade>
std::vector<uint32_t> Supersampled(int32_t width, int32_t height, const Shade& shade)
{
    std::vector<uint32_t> image(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                {
                    const Rgba c = shade(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            image[size_t(y) * size_t(width) + size_t(x)] =
                a > 0.0f ? Argb(Byte(a / 16.0f), Byte(r / a), Byte(g / a), Byte(b / a)) : 0u;
        }
    return image;
}

// Blends a colour over a pixel by a coverage of 0 .. 255; the pixel becomes at least as opaque.
void Blend(std::vector<uint32_t>& image, int32_t width, int32_t height, int32_t x, int32_t y, int coverage, int r,
           int g, int b)
{
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0)
        return;
    uint32_t& p = image[size_t(y) * size_t(width) + size_t(x)];
    const int alpha = int(p >> 24);
    const auto mix = [&](int shift, int c) {
        // A clear pixel takes the colour as it is.
        const int under = alpha ? int(p >> shift & 0xFF) : c;
        return (under * (255 - coverage) + c * coverage) / 255;
    };
    p = Argb(std::max(alpha, coverage), mix(16, r), mix(8, g), mix(0, b));
}

// A line of bold text at (x0, y0) (its box's top-left corner): first a dark edge of `edge` pixels
// around the glyphs and a shadow `shadow` pixels down and right, then the cream letters.
void DrawName(std::vector<uint32_t>& image, int32_t width, int32_t height, const cgTextLine& text, int32_t x0,
              int32_t y0, int32_t edge, int32_t shadow)
{
    for (int32_t y = -edge; y < text.height + edge + shadow; ++y)
        for (int32_t x = -edge; x < text.width + edge + shadow; ++x)
        {
            int dark = 0;
            for (int32_t dy = -edge; dy <= edge; ++dy)
                for (int32_t dx = -edge; dx <= edge; ++dx)
                    dark = std::max<int>(dark, text.At(x + dx, y + dy));
            dark = std::max<int>(dark, text.At(x - shadow, y - shadow));
            Blend(image, width, height, x0 + x, y0 + y, dark, 60, 10, 5);
        }
    for (int32_t y = 0; y < text.height; ++y)
        for (int32_t x = 0; x < text.width; ++x)
            Blend(image, width, height, x0 + x, y0 + y, text.At(x, y), 255, 236, 190);
}

bool RenderBold(uint32_t size, const char* text, cgTextLine& out)
{
    std::string error;
    if (cgRenderLine(cgTextBoldFace(), size, text, out, error) && out.width > 0)
        return true;
    std::fprintf(stderr, "contentgen: the start-up pictures' text: %s\n", error.c_str());
    return false;
}

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutU32BigEndian(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void PngChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    PutU32BigEndian(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32BigEndian(out, uint32_t(crc32(0L, out.data() + start, uInt(out.size() - start))));
}
} // namespace

std::vector<uint32_t> cgSplashImage(int32_t nameRect[4])
{
    const int32_t W = CG_SPLASH_WIDTH, H = CG_SPLASH_HEIGHT;
    // The name, then the flame at its left; the two centred together across the picture.
    cgTextLine name;
    const bool named = RenderBold(104, "Brigade", name);
    const float scale = 1.9f;
    const int32_t flameWidth = int32_t(std::ceil(56.0f * scale)), gap = 28;
    const int32_t total = flameWidth + gap + (named ? name.width : 0);
    const int32_t left = (W - total) / 2;
    const Flame flame{float(left) + 28.0f * scale, float(kBandMiddle) + 35.0f * scale, scale};
    std::vector<uint32_t> image = Supersampled(W, H, [&](float x, float y) {
        Rgba c{90, 12, 10, 255};
        if (y >= float(kBandTop) && y < float(kBandBottom))
        {
            // Darker toward the band's edges, as a lit bar.
            const float away = std::fabs(std::floor(y) - float(kBandMiddle)) / 84.0f;
            c = {200.0f - 42.0f * away, 60.0f - 14.0f * away, 40.0f - 10.0f * away, 255};
        }
        if (const Rgba f = flame.At(x, y); f.a > 0.0f)
            c = f;
        return c;
    });
    nameRect[0] = nameRect[1] = nameRect[2] = nameRect[3] = 0;
    if (named)
    {
        const int32_t x0 = left + flameWidth + gap;
        // The letters' middle (between the cap height and the baseline) on the band's middle row.
        const int32_t y0 = kBandMiddle - name.baseline + int32_t(104 * 0.36f);
        DrawName(image, W, H, name, x0, y0, 0, 4);
        nameRect[0] = x0;
        nameRect[1] = y0;
        nameRect[2] = name.width;
        nameRect[3] = name.height;
    }
    return image;
}

std::vector<uint32_t> cgIconImage(int32_t size)
{
    const float n = float(size);
    const float corner = n / 6.0f, rim = n / 16.0f;
    // A red plate with rounded corners and a lighter rim, the flame rising from its foot.
    const float scale = n * 0.84f / 70.0f;
    const Flame flame{n / 2.0f, n - rim, scale};
    std::vector<uint32_t> image = Supersampled(size, size, [&](float x, float y) {
        const float dx = std::min(x, n - x), dy = std::min(y, n - y);
        if (dx < corner && dy < corner && std::hypot(corner - dx, corner - dy) > corner)
            return Rgba{}; // the corners stay clear
        if (dx < rim || dy < rim)
            return Rgba{240, 200, 120, 255};
        const float shade = 150.0f - 60.0f * y / n;
        Rgba c{shade + 40.0f, shade / 4.0f, shade / 6.0f, 255};
        if (const Rgba f = flame.At(x, y); f.a > 0.0f)
            c = f;
        return c;
    });
    // The "B" in front of the flame's foot, its tongues rising above it, edged in dark red so that it
    // reads on the yellow and the orange.
    cgTextLine letter;
    if (RenderBold(uint32_t(std::lround(n * 0.62f)), "B", letter))
    {
        // The glyph's inked columns and rows: centred across, its foot just above the rim.
        int32_t x0 = letter.width, x1 = -1, y0 = letter.height, y1 = -1;
        for (int32_t y = 0; y < letter.height; ++y)
            for (int32_t x = 0; x < letter.width; ++x)
                if (letter.At(x, y) > 0)
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        const int32_t edge = std::max(1, size / 32);
        if (x1 >= x0)
            DrawName(image, size, size, letter, (size - (x1 - x0 + 1)) / 2 - x0,
                     size - int32_t(std::ceil(rim)) - edge - 1 - y1, edge, 0);
    }
    return image;
}

std::vector<uint8_t> cgPngFile(uint32_t width, uint32_t height, const std::vector<uint32_t>& argb)
{
    std::vector<uint8_t> raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (uint32_t y = 0; y < height; ++y)
    {
        raw.push_back(2); // "up": the difference to the row above (the first row's is itself)
        for (uint32_t x = 0; x < width; ++x)
        {
            const uint32_t p = argb[size_t(y) * width + x];
            const uint32_t above = y ? argb[size_t(y - 1) * width + x] : 0;
            for (int shift = 16; shift >= 0; shift -= 8)
                raw.push_back(uint8_t((p >> shift) - (above >> shift)));
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.resize(packedSize);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32BigEndian(header, width);
    PutU32BigEndian(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits a channel, RGB, deflate, filtered by rows, no interlace
    PngChunk(out, "IHDR", header);
    PngChunk(out, "IDAT", packed);
    PngChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> cgIcoFile(const std::vector<cgIconPicture>& pictures)
{
    std::vector<uint8_t> out;
    PutU16(out, 0);
    PutU16(out, 1); // an icon
    PutU16(out, uint32_t(pictures.size()));
    const auto maskPitch = [](int32_t size) { return uint32_t((size + 31) / 32 * 4); };
    const auto bytesOf = [&](int32_t size) { return 40 + uint32_t(size * size * 4) + maskPitch(size) * uint32_t(size); };
    uint32_t offset = 6 + 16 * uint32_t(pictures.size());
    for (const cgIconPicture& p : pictures)
    {
        out.push_back(uint8_t(p.size)); // 0 would be 256
        out.push_back(uint8_t(p.size));
        out.push_back(0); // no palette
        out.push_back(0);
        PutU16(out, 1);  // planes
        PutU16(out, 32); // bits a pixel
        PutU32(out, bytesOf(p.size));
        PutU32(out, offset);
        offset += bytesOf(p.size);
    }
    for (const cgIconPicture& p : pictures)
    {
        PutU32(out, 40);
        PutU32(out, uint32_t(p.size));
        PutU32(out, uint32_t(p.size * 2)); // the colour rows and the mask's
        PutU16(out, 1);
        PutU16(out, 32);
        PutU32(out, 0); // uncompressed
        PutU32(out, uint32_t(p.size * p.size * 4) + maskPitch(p.size) * uint32_t(p.size));
        for (int i = 0; i < 4; ++i)
            PutU32(out, 0);
        for (int32_t y = p.size - 1; y >= 0; --y)
            for (int32_t x = 0; x < p.size; ++x)
                PutU32(out, p.argb[size_t(y) * size_t(p.size) + size_t(x)]); // blue, green, red, alpha
        // The mask: set where the picture is clear.
        for (int32_t y = p.size - 1; y >= 0; --y)
        {
            std::vector<uint8_t> row(maskPitch(p.size), 0);
            for (int32_t x = 0; x < p.size; ++x)
                if ((p.argb[size_t(y) * size_t(p.size) + size_t(x)] >> 24) == 0)
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

std::vector<cgOverlayFile> cgStartupFiles()
{
    int32_t nameRect[4];
    std::vector<cgIconPicture> icons;
    for (const int32_t size : kIconSizes)
        icons.push_back({size, cgIconImage(size)});
    return {{kSplashFile, cgPngFile(CG_SPLASH_WIDTH, CG_SPLASH_HEIGHT, cgSplashImage(nameRect))},
            {kIconFile, cgIcoFile(icons)}};
}

bool cgWriteStartup(const std::string& folder)
{
    return cgWriteFileList(folder, cgStartupFiles());
}

int cgCheckStartup(const std::string& source)
{
    return cgCheckFileList(source, cgStartupFiles());
}
