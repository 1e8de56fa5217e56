// A dummy node drawn on a real device: its box and axes reach the screen only in pass 1 and only
// while the dummy display plug-in is on.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "tests/KXLIB/SceneGraph/Render/sgEngineDrawFixture.h"

namespace
{
constexpr uint32_t kBlack = 0xFF000000, kBox = 0xFFC8C840, kRed = 0xFFFF0000;

class sgDummyDrawTest : public sgEngineDrawTest
{
protected:
    // With identity view and projection a dummy of size 0.25 at depth 0.5 is a square around the
    // screen's middle: its left edge near x = 24, its X axis running right to x = 48.
    std::vector<uint32_t> DrawDummy(uint32_t pass, bool show, bool withPlugin = true)
    {
        sgDummy dummy;
        dummy.SetLocalPosition(mmPnt3<float>(0, 0, 0.5f));
        dispPluginList context;
        context.Resize(7);
        if (withPlugin)
        {
            auto plugin = std::make_shared<dispShowDummyPlugin>();
            plugin->m_show = show;
            plugin->m_distance = 0.25f;
            context.SetPlugin(plugin);
        }
        context.m_passId = pass;
        EXPECT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET, kBlack, 1.0f, 0), pl3D_OK);
        EXPECT_EQ(device->BeginScene(), pl3D_OK);
        dummy.Draw(context, *draw);
        EXPECT_EQ(device->EndScene(), pl3D_OK);
        return Read();
    }

    int Count(const std::vector<uint32_t>& pixels, uint32_t colour, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1)
    {
        int found = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = x0; x < x1; ++x)
                found += Near(At(pixels, x, y), colour, 2) ? 1 : 0;
        return found;
    }
};
} // namespace

TEST_F(sgDummyDrawTest, ItsBoxAndAxesShowInPassOneWithTheDisplayOn)
{
    const std::vector<uint32_t> pixels = DrawDummy(1, true);
    EXPECT_GT(Count(pixels, kBox, 22, 26, 26, 38), 6) << "the left edge of the box";
    EXPECT_GT(Count(pixels, kRed, 41, 47, 30, 34), 3) << "the X axis beyond the box";
    // The box is the box mesh's wire frame: its edges and each face's diagonal, nothing between.
    EXPECT_TRUE(Near(At(pixels, 30, 26), kBlack, 2)) << "only lines are drawn";
    EXPECT_TRUE(Near(At(pixels, 26, 30), kBlack, 2)) << "only lines are drawn";
}

TEST_F(sgDummyDrawTest, NothingShowsInOtherPassesOrWithTheDisplayOff)
{
    const struct
    {
        uint32_t pass;
        bool show, plugin;
    } cases[] = {{2, true, true}, {4, true, true}, {1, false, true}, {1, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pass * 100 + c.show * 10 + c.plugin);
        const std::vector<uint32_t> pixels = DrawDummy(c.pass, c.show, c.plugin);
        EXPECT_EQ(Count(pixels, kBlack, 0, kSize, 0, kSize), int(kSize * kSize));
    }
}
