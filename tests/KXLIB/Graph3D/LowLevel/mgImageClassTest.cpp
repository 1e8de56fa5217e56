/*
 * Checks image loading, saving, format conversion and rescaling against files and pixels made by
 * hand. Source files are written with FreeImage directly, not with the class under test, so an
 * error in Save can't hide one in Load. Loaded pixels are then decoded to mgColor, which lets
 * files of different depths be compared with plain colours. Conversion tests need no files: they
 * start from the raw bytes of a single pixel and compare raw bytes again. Tests that touch files
 * share the kxFileTestFolder fixture and use relative names. Table loops name the running case
 * with SCOPED_TRACE, so a failure tells which row broke.
 */
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"

#include "KXLIB/Core/kxFileZipDir.h"
#include "KXLIB/Core/kxPakRegistry.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Core/kxFileTestFolder.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Writes an image file with FreeImage: width x height at the depth, the top row red-ish (200, 10, 20)
// and every other row blue-ish (30, 40, 220), with alpha 128 at 32 bits. 16-bit images are written
// with the green mask of 555 or 565; 8-bit ones with a grey palette and the index 77 on top, 5 below.
bool WriteImage(const char* path, FREE_IMAGE_FORMAT type, int bpp, int width, int height, bool green6 = true)
{
    FIBITMAP* bitmap = nullptr;
    // A 16-bit bitmap needs its channel masks at allocation, since the depth alone can't tell 565
    // from 555. The other depths are allocated without masks.
    if (bpp == 16)
        bitmap = green6 ? FreeImage_Allocate(width, height, 16, FI16_565_RED_MASK, FI16_565_GREEN_MASK, FI16_565_BLUE_MASK)
                        : FreeImage_Allocate(width, height, 16, FI16_555_RED_MASK, FI16_555_GREEN_MASK, FI16_555_BLUE_MASK);
    else
        bitmap = FreeImage_Allocate(width, height, bpp);
    if (!bitmap)
        return false;
    if (bpp == 8)
    {
        // An 8-bit pixel is only an index, so the palette maps index i to grey i. Index 77 then
        // loads as the colour (77, 77, 77).
        RGBQUAD* palette = FreeImage_GetPalette(bitmap);
        for (int i = 0; i < 256; ++i)
            palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    }
    for (int row = 0; row < height; ++row)
    {
        BYTE* line = FreeImage_GetScanLine(bitmap, height - 1 - row); // row 0 on top
        const bool top = row == 0;
        for (int x = 0; x < width; ++x)
        {
            const BYTE r = top ? 200 : 30, g = top ? 10 : 40, b = top ? 20 : 220;
            switch (bpp)
            {
            case 8: line[x] = top ? 77 : 5; break;
            case 16:
            {
                // Low bits are dropped to fit the channels. For the top row in 565, 200 >> 3 is
                // 25, 10 >> 2 is 2 and 20 >> 3 is 2, which expand by plain shifts to 200, 8 and
                // 16. In 555 green is 10 >> 3 = 1, and 1 << 3 gives 8 again, so both layouts have
                // the same expected colours.
                const unsigned v = green6 ? ((r >> 3) << FI16_565_RED_SHIFT | (g >> 2) << FI16_565_GREEN_SHIFT | (b >> 3))
                                          : ((r >> 3) << FI16_555_RED_SHIFT | (g >> 3) << FI16_555_GREEN_SHIFT | (b >> 3));
                // The 16-bit value is stored low byte first.
                line[x * 2] = static_cast<BYTE>(v & 0xFF);
                line[x * 2 + 1] = static_cast<BYTE>(v >> 8);
                break;
            }
            case 24:
            case 32:
                // The FI_RGBA_ constants give the byte position of a channel within a pixel, so
                // the code doesn't depend on the channel order FreeImage was built with.
                line[x * (bpp / 8) + FI_RGBA_RED] = r;
                line[x * (bpp / 8) + FI_RGBA_GREEN] = g;
                line[x * (bpp / 8) + FI_RGBA_BLUE] = b;
                if (bpp == 32)
                    line[x * 4 + FI_RGBA_ALPHA] = 128;
                break;
            // Depths 1 and 4 end here: their pixels stay as allocated, because the tests only need
            // such files to exist.
            default: break;
            }
        }
    }
    const bool saved = FreeImage_Save(type, bitmap, path, 0) != 0;
    // The bitmap is released whether or not the save worked, so the result is kept in a variable
    // first.
    FreeImage_Unload(bitmap);
    return saved;
}

mgColor PixelAt(const mgImageClass& image, int x, int y)
{
    mgColor c;
    // Rows are stepped by the pitch and pixels by the size of the format. The palette is passed
    // along so that indexed images decode too. EXPECT is used because a gtest ASSERT can't stand
    // in a function that returns a value. The caller must keep x and y inside the image, as
    // nothing checks them here.
    EXPECT_TRUE(mgImageClass::s_Expand(image.GetPixels() + y * image.GetPitch() + x * mgImageClass::s_BytesPerPixel(image.GetFormat()),
                                       image.GetFormat(), image.GetPalette(), c));
    return c;
}

using mgImageClassFiles = kxFileTestFolder;

TEST_F(mgImageClassFiles, EachDepthLoadsIntoItsFormatWithTheTopRowFirst)
{
    // The 16-bit rows expect the colours after the loss of low bits: blue 220 becomes 27 in five
    // bits and comes back as 216. Files without alpha are expected to decode with alpha 255.
    const struct
    {
        const char* file;
        FREE_IMAGE_FORMAT type;
        int bpp;
        bool green6;
        int32_t format;
        mgColor top, below;
    } cases[] = {
        {"grey.png", FIF_PNG, 8, true, mgImageClass::FORMAT_P8, mgColor(77, 77, 77, 255), mgColor(5, 5, 5, 255)},
        {"565.bmp", FIF_BMP, 16, true, mgImageClass::FORMAT_R5G6B5, mgColor(200, 8, 16, 255), mgColor(24, 40, 216, 255)},
        {"555.bmp", FIF_BMP, 16, false, mgImageClass::FORMAT_X1R5G5B5, mgColor(200, 8, 16, 255), mgColor(24, 40, 216, 255)},
        {"rgb.png", FIF_PNG, 24, true, mgImageClass::FORMAT_R8G8B8, mgColor(200, 10, 20, 255), mgColor(30, 40, 220, 255)},
        {"rgba.png", FIF_PNG, 32, true, mgImageClass::FORMAT_A8R8G8B8, mgColor(200, 10, 20, 128), mgColor(30, 40, 220, 128)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        // Width and height differ, so swapped sides would be noticed.
        ASSERT_TRUE(WriteImage(c.file, c.type, c.bpp, 5, 3, c.green6));
        mgImageClass image;
        ASSERT_TRUE(image.Load(c.file));
        EXPECT_EQ(image.GetFormat(), c.format);
        EXPECT_EQ(image.GetWidth(), 5);
        EXPECT_EQ(image.GetHeight(), 3);
        // Rows must be packed without padding. At 24 bits a row of 5 pixels takes 15 bytes, where
        // FreeImage's own scan lines are padded to a multiple of four, here 16. A plain copy of
        // its memory would therefore fail.
        EXPECT_EQ(image.GetPitch(), 5 * mgImageClass::s_BytesPerPixel(c.format));
        // The last pixel of the top row and the first of the bottom row are read, so both a wrong
        // pitch and an upside-down image show up.
        EXPECT_EQ(PixelAt(image, 4, 0), c.top);
        EXPECT_EQ(PixelAt(image, 0, 2), c.below);
        // Clear has to reset the size, the format and the palette as well as the pixels. The
        // palette check matters for the grey image, which was loaded with one.
        image.Clear();
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(image.GetWidth(), 0);
        EXPECT_EQ(image.GetFormat(), mgImageClass::FORMAT_NONE);
        EXPECT_TRUE(image.GetPalette().empty());
    }
}

TEST_F(mgImageClassFiles, ImagesAreReadThroughTheFileLayerFromAPakUnderAnySpelling)
{
    ASSERT_TRUE(WriteImage("source.png", FIF_PNG, 24, 4, 2));
    // The finished file is taken as raw bytes, so the pak entry holds a complete PNG and not bare
    // pixels.
    const std::string bytes = ReadFile("source.png");
    std::filesystem::create_directories("Data/Overlay");
    {
        // The inner scope destroys the zip before the registry opens the same pak.
        kxFileZipDir zip;
        ASSERT_TRUE(zip.Open("Data/Overlay/Textures.pak", "w"));
        kxStreamBin source;
        source.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        ASSERT_TRUE(zip.AddFile("Splash.png", source, static_cast<uint32_t>(bytes.size()), kxDateTime(2005, 1, 1, 0, 0, 0), false));
    }
    kxPakRegistry registry;
    ASSERT_TRUE(registry.AddPak("Data\\Overlay\\Textures.pak"));
    mgImageClass image;
    // The pak acts as a folder named after itself without its extension, so Splash.png inside
    // Textures.pak is found under TEXTURES/. Both the letter case and the slashes differ from
    // those used to register it.
    ASSERT_TRUE(image.Load("DATA/OVERLAY/TEXTURES/SPLASH.PNG"));
    EXPECT_EQ(image.GetWidth(), 4);
    EXPECT_EQ(PixelAt(image, 0, 0), mgColor(200, 10, 20, 255));

    // A disk file in another spelling is found as well.
    ASSERT_TRUE(WriteImage("Data/Overlay/Loose.png", FIF_PNG, 24, 2, 2));
    // The same image object is loaded again. Its width going from 4 to 2 shows that the new
    // picture replaced the old one.
    EXPECT_TRUE(image.Load("data\\OVERLAY\\loose.PNG"));
    EXPECT_EQ(image.GetWidth(), 2);
}

TEST_F(mgImageClassFiles, WhatCannotBeReadLeavesTheImageEmptyWithoutAReport)
{
    // The two hand-made headers below contain zero bytes, so their strings are given explicit
    // lengths; otherwise they would end at the first zero. The TGA promises 20000 x 4 pixels of 3
    // bytes, 240000 bytes, and has 64. The BMP states a file size of 562 bytes, which is its true
    // length: 54 of header and 508 of pixels.
    ASSERT_TRUE(WriteImage("good.png", FIF_PNG, 24, 2, 2));
    WriteFile("broken.png", "not a picture at all");
    WriteFile("notes.txt", "text");
    // The 1-bit and 4-bit files are proper bitmaps; they are refused for their depth, not for
    // damage.
    ASSERT_TRUE(WriteImage("mono.bmp", FIF_BMP, 1, 8, 8));
    ASSERT_TRUE(WriteImage("nibbles.bmp", FIF_BMP, 4, 8, 8));
    // A TGA header that claims 20000 x 4 pixels, with few pixels behind it.
    WriteFile("huge.tga", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x20\x4E\x04\0\x18\x20", 18) + std::string(64, 'x'));
    // A BMP header that claims 8961 x 2048 pixels of 32 bits: each side fits, their product does not.
    WriteFile("many.bmp", std::string("BM\x32\x02\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\x23\0\0\0\x08\0\0\x01\0\x20\0", 30) +
                              std::string(24, '\0') + std::string(508, 'x'));
    kxErrorCapture capture;
    for (const char* file :
         {"missing.png", "broken.png", "notes.txt", "mono.bmp", "nibbles.bmp", "huge.tga", "many.bmp", ""})
    {
        SCOPED_TRACE(file);
        mgImageClass image;
        // A good picture is loaded first, so the checks prove that a failed Load drops the earlier
        // content and doesn't merely leave a new object empty.
        ASSERT_TRUE(image.Load("good.png"));
        EXPECT_FALSE(image.Load(file));
        EXPECT_TRUE(image.IsEmpty());
        EXPECT_EQ(image.GetFormat(), mgImageClass::FORMAT_NONE);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

// One pixel of a format, built from its bytes.
mgImageClass OnePixel(int32_t format, std::initializer_list<uint8_t> bytes)
{
    mgImageClass image;
    EXPECT_TRUE(image.Create(1, 1, format));
    // The bytes are given in memory order, lowest address first, so R8G8B8 lists blue, green, red.
    // Their number must not exceed the pixel size of the format, because the image holds just one
    // pixel.
    std::memcpy(image.GetPixels(), std::data(bytes), bytes.size());
    return image;
}

TEST(mgImageClass, ConversionExpandsWithPlainShiftsAndPacksBack)
{
    // Values are listed in memory order. The word 0xFFFF in 565 gives 31 << 3 = 248 and 63 << 2 =
    // 252, with no low bits filled in. The mean of 10, 20 and 31 is 61 / 3 = 20. The bytes 0x21,
    // 0x43 form 0x4321, so alpha is 4, red 3, green 2 and blue 1, each moved to the high nibble.
    // The alpha bit of A1R5G5B5 is the top bit of the second byte, hence 0x80.
    const struct
    {
        const char* what;
        int32_t from;
        std::initializer_list<uint8_t> source;
        int32_t to;
        std::initializer_list<uint8_t> expected;
    } cases[] = {
        {"R5G6B5 white expands to 248, 252, 248", mgImageClass::FORMAT_R5G6B5, {0xFF, 0xFF}, mgImageClass::FORMAT_A8R8G8B8, {248, 252, 248, 255}},
        {"and packs back to white", mgImageClass::FORMAT_A8R8G8B8, {248, 252, 248, 255}, mgImageClass::FORMAT_R5G6B5, {0xFF, 0xFF}},
        {"alpha 128 sets no alpha bit", mgImageClass::FORMAT_A8R8G8B8, {0, 0, 0, 128}, mgImageClass::FORMAT_A1R5G5B5, {0x00, 0x00}},
        {"alpha 129 sets it", mgImageClass::FORMAT_A8R8G8B8, {0, 0, 0, 129}, mgImageClass::FORMAT_A1R5G5B5, {0x00, 0x80}},
        {"X8R8G8B8 keeps no alpha", mgImageClass::FORMAT_A8R8G8B8, {1, 2, 3, 200}, mgImageClass::FORMAT_X8R8G8B8, {1, 2, 3, 0}},
        {"R8G8B8 gains the fourth byte", mgImageClass::FORMAT_R8G8B8, {10, 20, 30}, mgImageClass::FORMAT_X8R8G8B8, {10, 20, 30, 0}},
        {"luminance is the integer mean", mgImageClass::FORMAT_R8G8B8, {10, 20, 31}, mgImageClass::FORMAT_L8, {20}},
        {"L8 spreads to the three colours", mgImageClass::FORMAT_L8, {90}, mgImageClass::FORMAT_A8R8G8B8, {90, 90, 90, 255}},
        {"A4R4G4B4 nibbles", mgImageClass::FORMAT_A4R4G4B4, {0x21, 0x43}, mgImageClass::FORMAT_A8R8G8B8, {0x10, 0x20, 0x30, 0x40}},
        {"A1R5G5B5 without its bit is transparent", mgImageClass::FORMAT_A1R5G5B5, {0x1F, 0x00}, mgImageClass::FORMAT_A8R8G8B8, {248, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const mgImageClass source = OnePixel(c.from, c.source);
        mgImageClass target;
        ASSERT_TRUE(target.ConvertTo(source, c.to));
        EXPECT_EQ(target.GetFormat(), c.to);
        // With one pixel the pitch equals the pixel size. This must hold before the next check
        // reads that many bytes, so it is an ASSERT.
        ASSERT_EQ(static_cast<size_t>(target.GetPitch()), c.expected.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.GetPixels()), c.expected.size()),
                  std::string(reinterpret_cast<const char*>(std::data(c.expected)), c.expected.size()));
    }
}

TEST(mgImageClass, APaletteImageConvertsInPlaceThroughItsPalette)
{
    mgImageClass image;
    ASSERT_TRUE(image.Create(2, 1, mgImageClass::FORMAT_P8));
    // The colours land at index 0 and 1, which relies on Create leaving the palette empty.
    image.GetPalette().push_back(mgColor(1, 2, 3, 0));
    image.GetPalette().push_back(mgColor(40, 50, 60, 0));
    image.GetPixels()[0] = 1;
    image.GetPixels()[1] = 7; // beyond the palette: black
    // Source and target are the same object, so the old indices and palette must be read before
    // they are replaced.
    ASSERT_TRUE(image.ConvertTo(image, mgImageClass::FORMAT_X8R8G8B8));
    EXPECT_EQ(image.GetPitch(), 8);
    // Index 1 is the colour (40, 50, 60), stored as blue, green, red and a zero fourth byte. Index
    // 7 lies past the two palette entries and gives four zeros.
    const uint8_t expected[8] = {60, 50, 40, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.GetPixels(), expected, 8), 0);
    EXPECT_TRUE(image.GetPalette().empty());
}

TEST(mgImageClass, IndexedTargetsAndUnknownFormatsAreRefusedAndReported)
{
    kxErrorCapture capture({kxERR_WARNING});
    const mgImageClass rgb = OnePixel(mgImageClass::FORMAT_R8G8B8, {1, 2, 3});
    const struct
    {
        int32_t from;
        int32_t to;
        const char* report;
    } cases[] = {
        {mgImageClass::FORMAT_R8G8B8, mgImageClass::FORMAT_P8, "Indexed format are not implemented"},
        {mgImageClass::FORMAT_R8G8B8, mgImageClass::FORMAT_A8P8, "Indexed format are not implemented"},
        {mgImageClass::FORMAT_R8G8B8, 14, "case impossible in ChangeFromColorA8R8G8B8"},
        {mgImageClass::FORMAT_A8P8, mgImageClass::FORMAT_A8R8G8B8, "Indexed format with alpha are not implemented"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.report);
        // Reports of the previous row are dropped, so exactly one is expected for each row.
        capture.Clear();
        // The byte count follows the format: three for R8G8B8, two for an index with alpha.
        const mgImageClass source = c.from == mgImageClass::FORMAT_R8G8B8 ? OnePixel(c.from, {1, 2, 3}) : OnePixel(c.from, {1, 2});
        // The target starts with known content, so that a refused conversion can be seen to leave
        // it untouched.
        mgImageClass target = OnePixel(mgImageClass::FORMAT_L8, {9});
        EXPECT_FALSE(target.ConvertTo(source, c.to));
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].text, c.report);
        EXPECT_EQ(target.GetFormat(), mgImageClass::FORMAT_L8); // left as it was
        EXPECT_EQ(target.GetPixels()[0], 9);
    }
    mgImageClass empty;
    // Create refuses a zero side as well as a format number it doesn't know, and the image stays
    // empty.
    EXPECT_FALSE(empty.Create(0, 4, mgImageClass::FORMAT_L8));
    EXPECT_FALSE(empty.Create(4, 4, 14));
    EXPECT_TRUE(empty.IsEmpty());
}
} // namespace

TEST_F(mgImageClassFiles, ASavedImageLoadsBackWithItsPixels)
{
    // The extension alone tells Save which file type to write.
    for (const char* file : {"round.png", "round.tga", "round.bmp"})
    {
        SCOPED_TRACE(file);
        mgImageClass image;
        ASSERT_TRUE(image.Create(3, 2, mgImageClass::FORMAT_R8G8B8));
        // The largest value is 17 * 13 = 221, so no byte wraps and the 18 values differ. A swapped
        // channel, row or column would change the comparison.
        for (int i = 0; i < 18; ++i)
            image.GetPixels()[i] = static_cast<uint8_t>(i * 13);
        ASSERT_TRUE(image.Save(file));
        mgImageClass back;
        ASSERT_TRUE(back.Load(file));
        EXPECT_EQ(back.GetFormat(), mgImageClass::FORMAT_R8G8B8);
        ASSERT_EQ(back.GetWidth(), 3);
        ASSERT_EQ(back.GetHeight(), 2);
        // 3 x 2 pixels of 3 bytes make 18, and since rows have no padding the two buffers can be
        // compared in one go.
        EXPECT_EQ(std::memcmp(back.GetPixels(), image.GetPixels(), 18), 0);
    }
    mgImageClass empty;
    EXPECT_FALSE(empty.Save("empty.png"));
    mgImageClass image = OnePixel(mgImageClass::FORMAT_R8G8B8, {1, 2, 3});
    // The image is valid here, so the refusal comes from the extension.
    EXPECT_FALSE(image.Save("picture.unknownextension"));
}

TEST(mgImageClass, RescaleHalvesExactlyAndResamplesTheRestBilinearly)
{
    mgImageClass source;
    ASSERT_TRUE(source.Create(256, 256, mgImageClass::FORMAT_X8R8G8B8));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            uint8_t* p = source.GetPixels() + (y * 256 + x) * 4;
            // Each pixel stores its own column and row, so a rescaled pixel tells where it was
            // sampled. Sizes up to 256 fit a byte.
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            p[2] = 7;
        }
    // Each side is treated on its own: 256 to 128 is an exact half, 256 to 100 is resampled, and
    // 128 x 100 uses both ways. An unchanged size uses neither.
    const struct
    {
        int32_t width, height;
        bool halving, bilinear;
    } cases[] = {{128, 128, true, false}, {100, 100, false, true}, {128, 100, true, true}, {256, 256, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width * 1000 + c.height);
        mgImageClass out;
        ASSERT_TRUE(out.Rescale(source, c.width, c.height));
        EXPECT_EQ(out.GetFormat(), mgImageClass::FORMAT_X8R8G8B8);
        EXPECT_EQ(out.GetWidth(), c.width);
        EXPECT_EQ(out.GetHeight(), c.height);
        EXPECT_EQ(out.RescaleUsedHalving(), c.halving);
        EXPECT_EQ(out.RescaleUsedBilinear(), c.bilinear);
    }
    mgImageClass half;
    ASSERT_TRUE(half.Rescale(source, 128, 128));
    const uint8_t* p = half.GetPixels() + (5 * 128 + 10) * 4; // pixel (10, 5): mean of columns 20, 21 and rows 10, 11
    // The means are 20.5 and 10.5, and the fraction is cut off, not rounded up.
    EXPECT_EQ(p[0], 20);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[2], 7);
    mgImageClass scaled;
    ASSERT_TRUE(scaled.Rescale(source, 100, 100));
    // Step 256 * 65536 / 100: pixel 50 samples 128.0 exactly.
    const uint8_t* q = scaled.GetPixels() + (50 * 100 + 50) * 4;
    // Columns and rows hold their own numbers, so a sample at 128 reads 128 in both channels.
    EXPECT_EQ(q[0], 128);
    EXPECT_EQ(q[1], 128);
}
