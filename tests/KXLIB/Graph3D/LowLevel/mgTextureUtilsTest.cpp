/*
 * Tests the helpers for image information, colour texts and file names, and the operations on
 * surfaces, with small inputs whose results can be worked out by hand. Input surfaces are mostly
 * built from a function of x and y, and results are read back as 0xAARRGGBB words. Those words are
 * packed row by row, so a pixel is found at y * width + x. Other inputs are files written into the
 * test's own folder, or colour texts starting with @, which the combining helper accepts in place
 * of file names.
 */
#include "KXLIB/Graph3D/LowLevel/mgTextureUtils.h"
#include "KXLIB/Graph3D/LowLevel/mgUtils.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgTextureTestDevice.h"

#include <gtest/gtest.h>

namespace
{
using mgUtilsTest = mgTextureDeviceTest;

// Each word is written low byte first, whatever the host: 512 becomes 00 02 00 00. Seven words
// make the 28 bytes of a full record.
std::string InfoRecord(std::initializer_list<uint32_t> words)
{
    std::string bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes += char((w >> (i * 8)) & 0xFF);
    return bytes;
}

// A surface of 0xAARRGGBB pixels.
mgSurfacePtr Surface(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& pixel)
{
    mgSurfacePtr s = mgTextureUtils::CreateSurface(width, height, pl3DFMT_A8R8G8B8);
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels[size_t(y) * width + x] = pixel(x, y);
    EXPECT_TRUE(mgTextureUtils::WritePixels(s, pixels));
    return s;
}

std::vector<uint32_t> Pixels(const mgSurfacePtr& s)
{
    std::vector<uint32_t> out;
    EXPECT_TRUE(mgTextureUtils::ReadPixels(s, out));
    return out;
}
} // namespace

TEST_F(mgUtilsTest, ASideFileWinsOverTheImageAndABadOneIsReportedAndIgnored)
{
    ASSERT_TRUE(WriteFlat("Foo.tga", 8, 4, 0xFF112233));
    pl3DXImageInfo info{};
    ASSERT_TRUE(mgUtils::GetImageInfo(kxString("Foo.tga"), info));
    EXPECT_EQ(info.width, 8u);
    EXPECT_EQ(info.height, 4u);
    EXPECT_EQ(info.format, uint32_t(pl3DFMT_R8G8B8));
    EXPECT_EQ(info.imageFileFormat, uint32_t(pl3DXIFF_TGA));

    // The side file is named after the whole image name, extension included. Its values replace
    // those of the 8 x 4 image that is still there.
    WriteFile("Foo.tga.info", InfoRecord({512, 256, 1, 10, pl3DFMT_DXT5, pl3DRTYPE_TEXTURE, pl3DXIFF_DDS}));
    ASSERT_TRUE(mgUtils::GetImageInfo(kxString("Foo.tga"), info));
    EXPECT_EQ(info.width, 512u);
    EXPECT_EQ(info.height, 256u);
    EXPECT_EQ(info.mipLevels, 10u);
    EXPECT_EQ(info.format, uint32_t(pl3DFMT_DXT5));

    // Three words are 12 bytes, too short for a record. The call then fails as a whole, although
    // Foo.tga itself could still be read.
    WriteFile("Foo.tga.info", InfoRecord({1, 2, 3}));
    kxErrorCapture capture({kxERR_STREAM});
    // Filled with sevens to show that a failed call leaves the caller's record untouched.
    pl3DXImageInfo kept{7, 7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(mgUtils::GetImageInfo(kxString("Foo.tga"), kept));
    EXPECT_EQ(kept.width, 7u);
    ASSERT_EQ(capture.Reports().size(), 1u);
}

TEST_F(mgUtilsTest, ColourTextsReadBackAndClamp)
{
    for (uint32_t c : {0x00000000u, 0xFFFFFFFFu, 0x80402010u, 0x01FE7F00u})
        EXPECT_EQ(mgUtils::TextToColor(mgUtils::ColorToText(c)), c);
    // The text lists red, green, blue, alpha, while the word has alpha in its top byte, so 0x80
    // comes last as 128.
    EXPECT_STREQ(mgUtils::ColorToText(0x80FF0010u).GetText(), "@ 255 0 16 128");
    // 2.0 is limited to 255, and 0.5 * 255 = 127.5 is cut to 127, not rounded up.
    EXPECT_STREQ(mgUtils::ColorFloatToText(2.0f, 0.5f, 0.0f, 1.0f).GetText(), "@ 255 127 0 255");
    // 300 and 999 are limited to 255 and -5 to 0, while 12 is 0x0C.
    EXPECT_EQ(mgUtils::TextToColor(kxString("@ 300 -5 12 999")), 0xFFFF000Cu);
    // Missing numbers count as 0, here blue and alpha.
    EXPECT_EQ(mgUtils::TextToColor(kxString("@ 1 2")), 0x00010200u);
    EXPECT_TRUE(mgUtils::IsColorText(kxString("@ 1 2 3 4")));
    EXPECT_FALSE(mgUtils::IsColorText(kxString("")));
    EXPECT_FALSE(mgUtils::IsColorText(kxString("Wall.tga")));
}

TEST_F(mgUtilsTest, FileFormatsComeFromTheExtensionWithoutCase)
{
    // A missing or unknown extension gives 0x7FFFFFFF. It cannot be 0, because 0 already means
    // bmp.
    const struct
    {
        const char* name;
        uint32_t format;
    } cases[] = {{"a.bmp", 0}, {"Data\\B.JPG", 1}, {"c.Tga", 2}, {"d.png", 3}, {"e.dds", 4}, {"f.ppm", 5},
                 {"g.dib", 6}, {"h.hdr", 7}, {"i.pfm", 8}, {"j.gif", 0x7FFFFFFFu}, {"noextension", 0x7FFFFFFFu}};
    for (const auto& c : cases)
        EXPECT_EQ(mgUtils::GetFileFormatFromName(kxString(c.name)), c.format) << c.name;
}

TEST_F(mgUtilsTest, CombinedSurfacesTakeTheLargerSizeColourFromOneAndAlphaFromTheOther)
{
    mgSurfacePtr colour = mgTextureUtils::CreateColorSurface(0xFF102030);
    mgSurfacePtr alpha = Surface(256, 128, [](uint32_t, uint32_t) { return 0xFF0000FFu; }); // blue only: 0.2
    mgSurfacePtr out = mgTextureUtils::CombineColorAlpha(colour, alpha);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetWidth(), 256u);
    EXPECT_EQ(out->GetHeight(), 128u);
    EXPECT_EQ(colour->GetWidth(), 256u); // the caller's pointer now holds the resized surface
    const std::vector<uint32_t> p = Pixels(out);
    EXPECT_EQ(p[1000], 0x33102030u); // 0.2 * 255 + 0.5 = 51

    ASSERT_TRUE(WriteFlat("colour.png", 8, 8, 0xFF00FF00));
    ASSERT_TRUE(WriteFlat("alpha.png", 8, 8, 0xFF400000));
    const mgSurfacePtr files = mgUtils::CombineFiles(kxString("colour.png"), kxString("alpha.png"), 4, 4);
    ASSERT_NE(files, nullptr);
    // The green comes from the first file and the red value 0x40 of the second becomes the alpha.
    // The result has the requested 4 x 4 size, not the 8 x 8 of the files.
    EXPECT_EQ(Pixels(files)[5], 0x4000FF00u);
    // With colour texts the alpha is the fourth number of the second text, 99 = 0x63, and the 4 in
    // the first text is dropped.
    const mgSurfacePtr texts = mgUtils::CombineFiles(kxString("@ 1 2 3 4"), kxString("@ 0 0 0 99"), 2, 2);
    EXPECT_EQ(Pixels(texts)[3], 0x63010203u);
}

TEST_F(mgUtilsTest, BumpMapsDifferenceTheNeighboursAcrossEachPixel)
{
    const mgSurfacePtr flat = Surface(8, 8, [](uint32_t, uint32_t) { return 0xFF808080u; });
    // Blue jumps from 0x10 to 0x50 between columns 3 and 4, and no row differs from another.
    const mgSurfacePtr step = Surface(8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0xFF000010u : 0xFF000050u; });
    for (const auto& [surface, name] : {std::pair{flat, "flat"}, std::pair{step, "step"}})
    {
        SCOPED_TRACE(name);
        const mgSurfacePtr bump = mgTextureUtils::MakeBumpMap(surface);
        ASSERT_NE(bump, nullptr);
        EXPECT_EQ(bump->GetFormat(), uint32_t(pl3DFMT_V8U8));
        pl3DLockedRect locked{};
        ASSERT_TRUE(bump->LockRect(locked, nullptr, pl3DLOCK_READONLY));
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
            {
                // Each texel is two signed bytes, the horizontal difference first and then the
                // vertical. Rows are stepped by the pitch, which may be larger than 16 bytes.
                const int8_t* p = static_cast<const int8_t*>(locked.bits) + y * uint32_t(locked.pitch) + x * 2;
                EXPECT_EQ(p[1], 0);
                // Columns 3 and 4 have neighbours on both sides of the step. Columns 0 and 7
                // differ as well because neighbours wrap round: column 0 compares column 7 (0x50)
                // with column 1 (0x10).
                const bool beside = surface == step && (x == 3 || x == 4 || x == 0 || x == 7);
                if (beside)
                    EXPECT_NE(p[0], 0) << x;
                else
                    EXPECT_EQ(p[0], 0) << x;
            }
        bump->Unlock();
    }
}

TEST_F(mgUtilsTest, ContentRectangleCropAndKeyedFillFollowTheKeyColour)
{
    constexpr uint32_t key = 0xFFFF00FF;
    // The content is a 3 x 3 block at columns 3 to 5 and rows 4 to 6. Each of its pixels encodes
    // its own position, so a shifted crop would show.
    const mgSurfacePtr s = Surface(10, 10, [](uint32_t x, uint32_t y) {
        return x >= 3 && x <= 5 && y >= 4 && y <= 6 ? 0xFF000000u + x * 16 + y : key;
    });
    // The rectangle takes in one extra key column on the left and one key row on top, but none on
    // the right or below: 2 + 4 - 1 = 5 is the last content column.
    const mgTextureUtils::Rect r = mgTextureUtils::FindContentRect(s, key);
    EXPECT_EQ(r.x, 2u);
    EXPECT_EQ(r.y, 3u);
    EXPECT_EQ(r.width, 4u);
    EXPECT_EQ(r.height, 4u);

    const mgSurfacePtr crop = mgTextureUtils::CropSurface(s, r);
    ASSERT_NE(crop, nullptr);
    const std::vector<uint32_t> c = Pixels(crop);
    EXPECT_EQ(c[0], key);                                     // column 2, row 3
    EXPECT_EQ(c[1 * 4 + 1], 0xFF000000u + 3 * 16 + 4);        // column 3, row 4
    EXPECT_EQ(c[3 * 4 + 3], 0xFF000000u + 5 * 16 + 6);        // column 5, row 6: the last copied

    // A key pixel at column 0 takes its left neighbour from the last column.
    const mgSurfacePtr edge = Surface(4, 1, [](uint32_t x, uint32_t) { return x == 0 ? key : x == 3 ? 0xFF0000F0u : 0xFF000010u; });
    const std::vector<uint32_t> filled = Pixels(mgTextureUtils::FillKeyedPixels(edge, key, false));
    EXPECT_EQ(filled[0], 0xFF000080u); // mean of 0x10 (right) and 0xF0 (left, wrapped)
    // Still the key colour, so the fill above left its input surface unchanged.
    EXPECT_EQ(mgTextureUtils::GetFirstPixel(edge), key);
    EXPECT_EQ(Pixels(mgTextureUtils::ThresholdSurface(edge))[3], 0u);
    // Alpha is inverted together with the colour: 0xFF000010 becomes 0x00FFFFEF.
    EXPECT_EQ(Pixels(mgTextureUtils::InvertSurface(edge))[1], 0x00FFFFEFu);
}

TEST_F(mgUtilsTest, SurfacesLoadFromFilesResizeAndConvert)
{
    // Green holds x * 16 and blue holds y, so column 5 of row 3 reads 0x80005003.
    ASSERT_TRUE(WriteImage("grad.png", 16, 8, 32, [](int x, int y) { return 0x80000000u | uint32_t(x * 16) << 8 | uint32_t(y); }));
    const mgSurfacePtr s = mgTextureUtils::LoadSurface(kxString("grad.png"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetWidth(), 16u);
    EXPECT_EQ(s->GetFormat(), uint32_t(pl3DFMT_A8R8G8B8));
    EXPECT_EQ(Pixels(s)[3 * 16 + 5], 0x80005003u);
    const mgSurfacePtr half = mgTextureUtils::ResizeSurface(8, 4, s, pl3DX_FILTER_TRIANGLE);
    EXPECT_EQ(half->GetWidth(), 8u);
    // When the size already matches, the same surface is returned and not a copy, so writing to
    // the result would change the source.
    EXPECT_EQ(mgTextureUtils::ResizeSurface(16, 8, s, pl3DX_FILTER_TRIANGLE), s);
    const mgSurfacePtr dxt = mgTextureUtils::ConvertSurface(pl3DFMT_DXT5, s);
    EXPECT_EQ(dxt->GetFormat(), uint32_t(pl3DFMT_DXT5));
    // A separate pointer is passed because the call replaces it with an uncompressed surface,
    // while dxt keeps the compressed one.
    mgSurfacePtr grey = dxt;
    const mgSurfacePtr g = mgTextureUtils::MakeGreyFromGreen(grey);
    EXPECT_EQ(grey->GetFormat(), uint32_t(pl3DFMT_A8R8G8B8));
    const uint32_t p = Pixels(g)[5];
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
    // Pixel 5 had green 5 * 16 = 0x50. DXT5 compression loses some precision, hence the tolerance
    // of 8.
    EXPECT_NEAR(int(p & 0xFF), 0x50, 8);
    EXPECT_EQ(mgTextureUtils::LoadSurface(kxString("missing.png")), nullptr);
}
