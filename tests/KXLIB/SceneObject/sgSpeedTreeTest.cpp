/*
 * Checks a tree node from loading to drawing. The fixture writes a small tree file, and each test
 * builds a node on a stCtrl of its own, so slot contents never pass between tests. Drawing hands
 * the tree to a slot list of that controller, and the tests read the list to see which passes and
 * view states let it through. Hiding and burn are set on the controller and the node and read back
 * from the node and its tree.
 */
#include "KXLIB/SceneObject/sgSpeedTree.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/SpeedTree/stTree.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
class sgSpeedTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::ofstream("tree.spt", std::ios::binary) << "BrigadeTree 1\ntrunk 10 0.5 0.6 8 6\nleaves 20 2 0.5 0.5\n";
    }
};
} // namespace

TEST_F(sgSpeedTreeTest, TheNodeIsAGraphicOfClass23WithItsTreesBounds)
{
    stCtrl ctrl;
    sgSpeedTree node(&ctrl, kxString("tree.spt"), 800.0f, 4);
    EXPECT_EQ(node.GetClassId(), 23);
    EXPECT_STREQ(node.GetClassName(), "sgSpeedTree");
    // Kinds are tested by number along the class chain, and 5 stands for a class outside it.
    EXPECT_TRUE(node.IsKindOf(23) && node.IsKindOf(4) && node.IsKindOf(1));
    EXPECT_FALSE(node.IsKindOf(5));
    EXPECT_TRUE(node.IsRenderable());
    ASSERT_TRUE(node.GetTree());
    EXPECT_FLOAT_EQ(node.GetBoundingSphere().radius, node.GetTree()->GetBoundingSphere().radius);
    EXPECT_GT(node.GetBoundingBox().max.z, 700.0f);
}

TEST_F(sgSpeedTreeTest, OnlyPassesOneAndEightInViewReachTheSlotList)
{
    stCtrl ctrl;
    sgSpeedTree node(&ctrl, kxString("tree.spt"), 800.0f, 4);
    dispPluginList context;
    struct Case
    {
        uint32_t pass;
        bool inView;
        size_t collected;
    };
    for (const Case c : {Case{1, true, 1}, Case{8, true, 1}, Case{2, true, 0}, Case{4, true, 0}, Case{1, false, 0}})
    {
        SCOPED_TRACE(c.pass);
        // Starting a frame empties the slots, so each count belongs to one draw alone.
        ctrl.NewFrame();
        context.m_passId = c.pass;
        node.SetInView(c.inView);
        node.Draw(context);
        EXPECT_EQ(ctrl.GetSlot(0).size(), c.collected);
    }
}

TEST_F(sgSpeedTreeTest, HiddenTreesLeaveTheViewAndBurnIsClamped)
{
    stCtrl ctrl;
    sgSpeedTree node(&ctrl, kxString("tree.spt"), 800.0f, 4);
    node.SetInView(true);
    EXPECT_FALSE(node.CullHidden());
    EXPECT_TRUE(node.IsInView());
    ctrl.SetHideTrees(true);
    EXPECT_TRUE(node.CullHidden());
    EXPECT_FALSE(node.IsInView());
    dispPluginList context;
    node.Draw(context);
    EXPECT_TRUE(ctrl.GetSlot(0).empty());

    // Burn is kept within 0 to 1: 1.5 is stored as 1, -0.2 as 0, and 0.4 unchanged.
    for (const auto& [burn, stored] : {std::pair{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}})
    {
        node.SetBurn(burn);
        EXPECT_EQ(node.GetTree()->GetBurn(), stored);
    }
}
