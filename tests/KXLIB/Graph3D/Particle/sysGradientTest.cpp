// Particle gradients: building from images, lookups, opacity scaling and the ".grad" file.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/Particle/sysGradient.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace
{
// A one-row 32-bit image of the given pixels (0xAARRGGBB), saved as a TGA file.
void WriteRow(const char* path, std::initializer_list<uint32_t> pixels)
{
    // The image is as wide as the list is long and one row high, so the copy below needs no care
    // for row padding. The file lands in the working directory, where the tests find it by the
    // same relative name.
    mgImageClass image;
    ASSERT_TRUE(image.Create(int32_t(pixels.size()), 1, mgImageClass::FORMAT_A8R8G8B8));
    std::memcpy(image.GetPixels(), pixels.begin(), pixels.size() * 4);
    ASSERT_TRUE(image.Save(kxString(path)));
}

TEST(sysGradient, NoImageGivesOneOpaqueWhiteEntry)
{
    sysGradient gradient;
    // A missing opacity file still counts as success, and the single white entry keeps later
    // lookups valid.
    EXPECT_TRUE(gradient.BuildFromImages(kxString(""), kxString("missing.tga")));
    ASSERT_EQ(gradient.GetLength(), 1u);
    EXPECT_EQ(gradient.Lookup(0.5f), 0xFFFFFFFFu);
}

// The table is as long as the wider image, here 4 entries. Colour comes from the first image and
// alpha from the weighted channels of the second, each divided before adding: white gives 255 / 4
// + 255 / 2 + 255 / 4 = 63 + 127 + 63 = 253, or 0xFD. Pure green gives 63, so green has a quarter
// weight and not the half.
TEST(sysGradient, ColourFromOneImageAndOpacityFromTheBrightnessOfTheOther)
{
    WriteRow("colour.tga", {0xFF102030, 0xFF405060});
    WriteRow("opacity.tga", {0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF00FF00});
    sysGradient gradient;
    gradient.BuildFromImages(kxString("colour.tga"), kxString("opacity.tga"));
    ASSERT_EQ(gradient.GetLength(), 4u) << "the wider image";
    const kxVector<uint32_t>& e = gradient.GetEntries();
    EXPECT_EQ(e[0], 0xFD102030u) << "white opacity: 63 + 127 + 63";
    EXPECT_EQ(e[1], 0x00405060u);
    EXPECT_EQ(e[2], uint32_t((32 + 64 + 32) << 24 | 0xFFFFFF)) << "the narrower colour image stays white";
    EXPECT_EQ(e[3], uint32_t(63u << 24 | 0xFFFFFF));

    sysGradient colourOnly;
    colourOnly.BuildFromImages(kxString("colour.tga"), kxString(""));
    EXPECT_EQ(colourOnly.GetEntries()[1], 0xFF405060u) << "no opacity image: opaque";
}

// Each pixel's low byte equals its index, so masking with 0xFF shows which entry was picked. The
// results fit age times length, cut to a whole number: 0.35 x 10 gives entry 3 and 0.99 x 10 gives
// entry 9. Ages below 0 take the first entry and ages past the end take the last.
TEST(sysGradient, LookupsClampTheAge)
{
    WriteRow("ramp.tga", {0xFF000000, 0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                          0xFF000005, 0xFF000006, 0xFF000007, 0xFF000008, 0xFF000009});
    sysGradient gradient;
    gradient.BuildFromImages(kxString("ramp.tga"), kxString(""));
    EXPECT_EQ(gradient.Lookup(-3.0f) & 0xFF, 0u);
    EXPECT_EQ(gradient.Lookup(0.35f) & 0xFF, 3u);
    EXPECT_EQ(gradient.Lookup(0.99f) & 0xFF, 9u);
    EXPECT_EQ(gradient.Lookup(7.0f) & 0xFF, 9u);
}

TEST(sysGradient, ScalingAlwaysStartsFromTheBuiltOpacity)
{
    WriteRow("op.tga", {0xFFFFFFFF, 0xFF808080});
    sysGradient gradient;
    gradient.BuildFromImages(kxString(""), kxString("op.tga"));
    // This must be a copy and not a reference, because ScaleAlpha changes the entries that
    // GetEntries returns.
    const kxVector<uint32_t> built = gradient.GetEntries();
    gradient.ScaleAlpha(0.5f);
    // The built alpha is 253, so a half is 126.5, cut to 126. The quarter below gives 63, where
    // scaling the already halved value would give 31.
    EXPECT_EQ(gradient.GetEntries()[0] >> 24, 126u);
    EXPECT_EQ(gradient.GetEntries()[0] & 0xFFFFFF, 0xFFFFFFu) << "colour untouched";
    gradient.ScaleAlpha(0.25f);
    EXPECT_EQ(gradient.GetEntries()[0] >> 24, 63u) << "a quarter of the built value, not of the half";
    gradient.ScaleAlpha(1.0f);
    EXPECT_EQ(gradient.GetEntries(), built);
    gradient.ScaleAlpha(-1.0f);
    EXPECT_EQ(gradient.GetEntries()[0] >> 24, 0u);
    // The product is clamped, not the factor: limiting the factor to 1 would give 253 here instead
    // of 255.
    gradient.ScaleAlpha(9.0f);
    EXPECT_EQ(gradient.GetEntries()[0] >> 24, 255u);

    sysGradient copy(gradient);
    // The copy takes the scaled alpha of 255 as its own base, so a factor of 1 does not bring back
    // 253.
    copy.ScaleAlpha(1.0f);
    EXPECT_EQ(copy.GetEntries()[0] >> 24, 255u) << "a copy starts from what it was given";
}

// Leaves the stream rewound and set to reading, ready for a Serialize that loads. It writes
// through a copy because the gradient comes in as const, while Serialize may also change its
// object.
void Written(kxStreamBin& stream, const sysGradient& gradient)
{
    stream.SetDirection(kxSTREAM_WRITE);
    sysGradient copy(gradient);
    EXPECT_TRUE(copy.Serialize(stream));
    stream.Seek(0, 0);
    stream.SetDirection(kxSTREAM_READ);
}

TEST(sysGradient, TheFileRoundTripsAndIsCheckedOnReading)
{
    WriteRow("g.tga", {0xFF112233, 0xFF445566, 0xFF778899});
    sysGradient gradient;
    gradient.BuildFromImages(kxString("g.tga"), kxString(""));
    kxStreamBin stream;
    Written(stream, gradient);
    // The total is 32 bytes. The cases below patch this layout: the tag at 0, the entry count at
    // 8, three 4-byte entries from 12 and the length at 28.
    EXPECT_EQ(stream.GetSize(), 8u + 4 + 12 + 4 + 4);
    sysGradient read;
    ASSERT_TRUE(read.Serialize(stream));
    EXPECT_EQ(read.GetEntries(), gradient.GetEntries());
    EXPECT_EQ(read.GetLength(), 3u);

    struct Case
    {
        const char* name;
        uint32_t offset, value;
        uint32_t length; // expected afterwards; 0: the read fails
    } cases[] = {
        {"a length past the entries is clamped", 28, 1000, 3},
        {"a zero length becomes one", 28, 0, 1},
        {"a count past the bytes fails", 8, 0x10000000, 0},
        {"another tag fails", 0, 0x12345678, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxStreamBin bad;
        Written(bad, gradient);
        std::memcpy(bad.GetBuffer() + c.offset, &c.value, 4);
        kxErrorCapture capture({kxERR_STREAM});
        sysGradient g;
        EXPECT_EQ(g.Serialize(bad), c.length != 0);
        // A failed read leaves a length of 1, so a lookup still has an entry to return.
        EXPECT_EQ(g.GetLength(), c.length ? c.length : 1u);
        EXPECT_NO_FATAL_FAILURE((void)g.Lookup(0.98f));
    }
}
} // namespace
