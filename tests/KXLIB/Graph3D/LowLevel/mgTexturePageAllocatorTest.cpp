/*
 * Checks how images are placed in shared texture pages, first on the bare grid, which needs no
 * device, and then through the page allocator on a real one. On the build path, files are
 * registered, one page is built and images are looked up by name. On the dynamic path, the page
 * size is set first and images are added one at a time, with a new page begun when the current one
 * has no room. Sampled texels of level 0 are read back to compare the page with the reported
 * positions.
 */
#include "KXLIB/Graph3D/LowLevel/mgTexturePageAllocator.h"

#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "PLATFORM/Device3D/pl3DX.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Graph3D/LowLevel/mgTextureTestDevice.h"

#include <gtest/gtest.h>

namespace
{
class mgTexturePageTest : public mgTextureDeviceTest
{
protected:
    void SetUp() override
    {
        mgTextureDeviceTest::SetUp();
        // Created after the base SetUp, which hands the device to the texture code.
        textures = std::make_unique<mgTextureCtrl>();
        textures->GetSettings().cacheFolder = "";
    }
    void TearDown() override
    {
        // Released before the base TearDown takes the device away again.
        textures.reset();
        mgTextureDeviceTest::TearDown();
    }
    // The fixture owns the controller and the allocators get a raw pointer. They are locals of the
    // test bodies, so they are gone before TearDown resets it.
    std::unique_ptr<mgTextureCtrl> textures;
};

std::vector<uint32_t> Level0(const mgTextureDxPtr& texture)
{
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(pl3DXReadSurface(texture->GetD3DTexture()->Surface(0, 0), nullptr, pixels));
    return pixels;
}
} // namespace

TEST(mgTexturePageGrid, FirstFitFillsRowsFromTheTopLeftAndRefusesWhatDoesNotFit)
{
    mgTexturePageGrid grid;
    // Cells of 4 split the 16 x 8 page into 4 columns and 2 rows. The 8 x 8 block takes the left
    // four cells and three 4 x 4 blocks leave only (12, 4). So 8 x 4 is refused, 3 x 3 uses up
    // that whole last cell, and even 1 x 1 fails afterwards.
    grid.Init(16, 8, 4);
    const struct
    {
        uint32_t width, height;
        bool fits;
        uint32_t x, y;
    } cases[] = {{8, 8, true, 0, 0}, {4, 4, true, 8, 0}, {4, 4, true, 12, 0}, {4, 4, true, 8, 4},
                 {8, 4, false, 0, 0}, {3, 3, true, 12, 4}, {1, 1, false, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width * 100 + c.height);
        mgTexturePageGrid::Rect r{0, 0, c.width, c.height};
        EXPECT_EQ(grid.Allocate(r), c.fits);
        // The zeros in the refused rows of the table are fillers and are not compared.
        if (c.fits)
        {
            EXPECT_EQ(r.x, c.x);
            EXPECT_EQ(r.y, c.y);
        }
    }
}

TEST_F(mgTexturePageTest, TheBuilderGrowsTheSmallestPowerOfTwoPage)
{
    ASSERT_TRUE(WriteFlat("one/Small.png", 64, 32, 0xFF00FF00));
    {
        mgTexturePageAllocator pages(textures.get());
        pages.Register(kxString("one/Small.png"), kxString(""), 512, 512);
        pages.Build(27, false);
        EXPECT_EQ(pages.GetPageWidth(), 64u);
        EXPECT_EQ(pages.GetPageHeight(), 32u);
    }
    ASSERT_TRUE(WriteFlat("a/Big.png", 256, 256, 0xFFFF0000));
    ASSERT_TRUE(WriteFlat("a/Mid1.png", 128, 128, 0xFF00FF00));
    ASSERT_TRUE(WriteFlat("b/Mid2.png", 128, 128, 0xFF0000FF));
    mgTexturePageAllocator pages(textures.get());
    pages.Register(kxString("a/Big.png"), kxString(""), 512, 512);
    pages.Register(kxString("a/Mid1.png"), kxString(""), 512, 512);
    pages.Register(kxString("b/Mid2.png"), kxString(""), 512, 512);
    const mgTextureDxPtr page = pages.Build(10, true);
    // The images cover 65536 + 2 * 16384 = 98304 texels. A 256 x 256 page has 65536, so the height
    // doubles to 512.
    EXPECT_EQ(pages.GetPageWidth(), 256u);
    EXPECT_EQ(pages.GetPageHeight(), 512u);
    float uv[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(pages.GetUV(kxString("elsewhere\\BIG.PNG"), uv)); // any folder, any case
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);
    EXPECT_EQ(uv[2], 1.0f);
    // The big image ends at row 256 of 512. Coordinates from a built page have no inset, unlike
    // those of a dynamic page.
    EXPECT_EQ(uv[3], 0.5f);
    // The sevens are markers: a failed lookup must leave the caller's array alone.
    float untouched[4] = {7, 7, 7, 7};
    EXPECT_FALSE(pages.GetUV(kxString("never.png"), untouched));
    EXPECT_EQ(untouched[0], 7.0f);

    // The page texture holds each image at its place.
    ASSERT_NE(page, nullptr);
    const std::vector<uint32_t> pixels = Level0(page);
    const mgTexturePageEntry* mid2 = pages.Find(kxString("mid2.png"));
    ASSERT_NE(mid2, nullptr);
    EXPECT_EQ(pixels[10 * 256 + 10], 0xFFFF0000u);
    // The position comes from the entry, so the test does not depend on where the packer put the
    // image. An offset of 60 stays inside its 128 texels.
    EXPECT_EQ(pixels[(mid2->y + 60) * 256 + mid2->x + 60], 0xFF0000FFu);
}

TEST_F(mgTexturePageTest, AnImageWithoutSizeIsReportedAndLeftOut)
{
    WriteFile("broken.png", "no image");
    // The capture must exist before Register, because the unreadable image is reported there and
    // not in Build.
    kxErrorCapture capture({kxERR_FAILED});
    mgTexturePageAllocator pages(textures.get());
    pages.Register(kxString("broken.png"), kxString(""), 64, 64);
    EXPECT_EQ(pages.Find(kxString("broken.png")), nullptr);
    EXPECT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(pages.Build(10, true), nullptr);
}

TEST_F(mgTexturePageTest, ADynamicPageClampsFillsAndStartsAnewWhenFull)
{
    ASSERT_TRUE(WriteFlat("huge.png", 300, 300, 0xFF123456));
    ASSERT_TRUE(WriteFlat("tile.png", 40, 40, 0xFF654321));
    mgTexturePageAllocator pages(textures.get());
    pages.Init(64, 64);
    mgTextureDxPtr first;
    float uv[4] = {};
    ASSERT_TRUE(pages.Add(kxString("tile.png"), mgTextureDx::Rect{0, 0, 40, 40}, first, uv));
    // The left and top edges are moved in by a tenth of a texel, while the right edge stays at 40
    // / 64 = 0.625.
    EXPECT_FLOAT_EQ(uv[0], 0.1f / 64);
    EXPECT_FLOAT_EQ(uv[1], 0.1f / 64);
    EXPECT_FLOAT_EQ(uv[2], 40.0f / 64);
    EXPECT_EQ(Level0(first)[5 * 64 + 5], 0xFF654321u);

    mgTextureDxPtr second;
    float uv2[4] = {};
    // The 300 x 300 request is cut to the 64 x 64 page. That needs an empty page, and the tile
    // already occupies part of the first.
    ASSERT_TRUE(pages.Add(kxString("huge.png"), mgTextureDx::Rect{0, 0, 300, 300}, second, uv2));
    EXPECT_NE(second, first); // the first page was full
    EXPECT_FLOAT_EQ(uv2[0], 0.1f / 64);
    EXPECT_FLOAT_EQ(uv2[2], 1.0f);
    EXPECT_FLOAT_EQ(uv2[3], 1.0f);
    EXPECT_EQ(Level0(second)[63 * 64 + 63], 0xFF123456u);
    EXPECT_EQ(Level0(first)[5 * 64 + 5], 0xFF654321u); // the earlier image keeps its page
}
