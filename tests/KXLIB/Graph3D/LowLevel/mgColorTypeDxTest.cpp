/*
 * Pins down the table conversions of mgColorTypeDx in both directions: engine ids to D3D formats
 * for colour and for depth, moves between the DXT, 16-bit and 32-bit families, and the printed
 * names. The calls are plain functions of their argument, so no device is opened. A kxErrorCapture
 * armed for kxERR_FAILED stands around the id lookups to tell a real answer from a fallback.
 * Colour lookups fall back to A8R8G8B8, which is id 10, and depth lookups to D16, which is id 2.
 */
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <string>

TEST(mgColorTypeDx, EveryEngineIdWithAFormatComesBackToItself)
{
    // Stands outside the loop, so one report from any of the ids makes the last check fail.
    kxErrorCapture capture({kxERR_FAILED});
    for (int32_t id = 0; id < 37; ++id)
    {
        // Id 19 is a hole in the table: it would be reported and come back as 10, not 19.
        if (id == 19)
            continue;
        SCOPED_TRACE(id);
        const uint32_t format = mgColorTypeDx::ToD3DFormat(id);
        EXPECT_EQ(mgColorTypeDx::FromD3DFormat(format), id);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST(mgColorTypeDx, FormatsWithoutAnIdAreTakenAsA8R8G8B8)
{
    // A8R8G8B8 is the format of id 10 itself; the others reach 10 through the fallback, including
    // a number that is no format at all.
    const uint32_t formats[] = {pl3DFMT_A8R8G8B8, pl3DFMT_A2B10G10R10, pl3DFMT_UNKNOWN, pl3DFMT_G16R16, 12345u};
    for (uint32_t f : formats)
        EXPECT_EQ(mgColorTypeDx::FromD3DFormat(f), 10) << f;
    // These two have ids of their own, which shows that the 10 above is not the answer to
    // everything.
    EXPECT_EQ(mgColorTypeDx::FromD3DFormat(pl3DFMT_DXT3), 25);
    EXPECT_EQ(mgColorTypeDx::FromD3DFormat(pl3DFMT_D16), 30);
}

TEST(mgColorTypeDx, AnIdWithoutAFormatIsReportedAndGivesA8R8G8B8)
{
    // One hole inside the range, the first two ids past its end, and a negative one.
    for (int32_t id : {19, 37, -1, 38})
    {
        // A fresh capture for each id, so the count of one belongs to this id alone.
        kxErrorCapture capture({kxERR_FAILED});
        EXPECT_EQ(mgColorTypeDx::ToD3DFormat(id), uint32_t(pl3DFMT_A8R8G8B8));
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].text, "Wrong Format : " + std::to_string(id));
    }
}

TEST(mgColorTypeDx, DepthFormatsConvertBothWays)
{
    const struct
    {
        int32_t id;
        uint32_t format;
        bool stencil;
    } cases[] = {{0, pl3DFMT_UNKNOWN, false}, {1, pl3DFMT_D15S1, true},   {2, pl3DFMT_D16, false},
                 {3, pl3DFMT_D16_LOCKABLE, false}, {4, pl3DFMT_D32, false}, {5, pl3DFMT_D24S8, true},
                 {6, pl3DFMT_D24X8, false}, {7, pl3DFMT_D24X4S4, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(mgColorTypeDx::ToD3DDepthFormat(c.id), c.format);
        EXPECT_EQ(mgColorTypeDx::FromD3DDepthFormat(c.format), c.id);
        EXPECT_EQ(mgColorTypeDx::DepthHasStencil(c.id), c.stencil);
    }
    // A colour format has no depth id and gives 2, the id of D16. The capture starts below, so
    // whether this call reports is not checked here.
    EXPECT_EQ(mgColorTypeDx::FromD3DDepthFormat(pl3DFMT_A8R8G8B8), 2);

    kxErrorCapture capture({kxERR_FAILED});
    // The ids end at 7, so 8 is the first one past the table; it is reported and answered with
    // D16.
    EXPECT_EQ(mgColorTypeDx::ToD3DDepthFormat(8), uint32_t(pl3DFMT_D16));
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "Wrong Format : 8");
}

TEST(mgColorTypeDx, FormatModesMoveBetweenFamilies)
{
    const struct
    {
        // The expected result of each move, where 0 means that there is nothing to change to.
        // A8R8G8B8 gives 0 for f32 because it is 32-bit already, while A1R5G5B5 gives 0 for all
        // three. Alpha decides the partner: A8R8G8B8 goes to DXT5 and A4R4G4B4, X8R8G8B8 to DXT1
        // and R5G6B5.
        uint32_t format, dxt, f16, f32;
        bool isDxt, is16, is32;
    } cases[] = {
        {pl3DFMT_A8R8G8B8, pl3DFMT_DXT5, pl3DFMT_A4R4G4B4, 0, false, false, true},
        {pl3DFMT_X8R8G8B8, pl3DFMT_DXT1, pl3DFMT_R5G6B5, 0, false, false, true},
        {pl3DFMT_R5G6B5, pl3DFMT_DXT1, 0, pl3DFMT_X8R8G8B8, false, true, false},
        {pl3DFMT_A4R4G4B4, pl3DFMT_DXT5, 0, pl3DFMT_A8R8G8B8, false, true, false},
        {pl3DFMT_X4R4G4B4, pl3DFMT_DXT1, 0, 0, false, true, false},
        {pl3DFMT_A1R5G5B5, 0, 0, 0, false, true, false},
        {pl3DFMT_X1R5G5B5, 0, 0, 0, false, true, false},
        {pl3DFMT_DXT1, 0, pl3DFMT_R5G6B5, pl3DFMT_X8R8G8B8, true, false, false},
        {pl3DFMT_DXT3, 0, 0, 0, true, false, false}, // a DXT3 texture keeps its format in every mode
        {pl3DFMT_DXT5, 0, pl3DFMT_A4R4G4B4, pl3DFMT_A8R8G8B8, true, false, false},
        {pl3DFMT_L8, 0, 0, 0, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(mgColorTypeDx::GetFormatName(c.format));
        EXPECT_EQ(mgColorTypeDx::ToDXTFormat(c.format), c.dxt);
        EXPECT_EQ(mgColorTypeDx::ToFormat16(c.format), c.f16);
        EXPECT_EQ(mgColorTypeDx::ToFormat32(c.format), c.f32);
        EXPECT_EQ(mgColorTypeDx::IsDXTFormat(c.format), c.isDxt);
        EXPECT_EQ(mgColorTypeDx::IsFormat16(c.format), c.is16);
        EXPECT_EQ(mgColorTypeDx::IsFormat32(c.format), c.is32);
    }
}

TEST(mgColorTypeDx, FormatNames)
{
    EXPECT_STREQ(mgColorTypeDx::GetFormatName(pl3DFMT_DXT5), "D3DFMT_DXT5");
    EXPECT_STREQ(mgColorTypeDx::GetFormatName(pl3DFMT_X8R8G8B8), "D3DFMT_X8R8G8B8");
    EXPECT_STREQ(mgColorTypeDx::GetFormatName(pl3DFMT_D24X4S4), "D3DFMT_D24X4S4");
    EXPECT_STREQ(mgColorTypeDx::GetFormatName(pl3DFMT_INDEX32), "D3DFMT_INDEX32");
    EXPECT_STREQ(mgColorTypeDx::GetFormatName(0x7FFFFFFFu), "D3DFMT_FORCE_DWORD");
    // A real format that the name table does not hold gets the same text as pl3DFMT_UNKNOWN.
    EXPECT_STREQ(mgColorTypeDx::GetFormatName(pl3DFMT_R32F), "Unknown format");
    EXPECT_STREQ(mgColorTypeDx::GetFormatName(pl3DFMT_UNKNOWN), "Unknown format");
}
