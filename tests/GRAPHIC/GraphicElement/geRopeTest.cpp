// The grappling rope's states: a throw's duration from the hand to the anchor, the free end landing
// exactly on the anchor, and a retract towards the second node that ends there.
#include "GRAPHIC/GraphicElement/geRope.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
std::unique_ptr<sgGraphic> NodeAt(const mmPnt3<float>& at)
{
    auto node = std::make_unique<sgGraphic>();
    node->SetLocalPosition(at);
    return node;
}
} // namespace

TEST(geRopeTest, AThrowFliesToTheAnchorAndRestsThere)
{
    geRope rope;
    EXPECT_FALSE(rope.IsShown());
    EXPECT_EQ(rope.GetClassId(), 41);
    EXPECT_STREQ(rope.GetClassName(), "geRope");
    EXPECT_TRUE(rope.IsKindOf(sgCLASS_GRAPHIC));
    auto hand = NodeAt(mmPnt3<float>(0.0f, 0.0f, 100.0f));
    rope.Throw(hand.get(), mmPnt3<float>(0.0f, 0.0f, 900.0f));
    EXPECT_TRUE(rope.IsShown());
    EXPECT_FLOAT_EQ(rope.GetThrowDuration(), 1.0f) << "800 units at 800 per second";
    EXPECT_FLOAT_EQ(rope.GetRetractDuration(), 800.0f / 600.0f);
    rope.Advance(0.5f);
    EXPECT_FLOAT_EQ(rope.GetFreeEnd().z, 500.0f);
    EXPECT_FALSE(rope.IsAtRest());
    rope.Advance(0.7f); // would pass the anchor: lands on it
    EXPECT_TRUE(rope.IsAtRest());
    EXPECT_EQ(rope.GetFreeEnd().z, 900.0f);

    rope.Throw(hand.get(), mmPnt3<float>(300.0f, 0.0f, 100.0f));
    rope.SetAnchor(mmPnt3<float>(300.0f, 0.0f, 100.0f));
    EXPECT_EQ(rope.GetThrowDuration(), 0.0f) << "at rest at once";
}

TEST(geRopeTest, ARetractNeedsASecondNodeAndEndsOnIt)
{
    geRope rope;
    rope.Retract();
    EXPECT_FALSE(rope.IsRetracting()) << "no second node";
    auto hand = NodeAt(mmPnt3<float>(0.0f, 0.0f, 100.0f));
    auto belt = NodeAt(mmPnt3<float>(0.0f, 0.0f, 700.0f));
    rope.SetAnchor(mmPnt3<float>(0.0f, 0.0f, 1300.0f));
    rope.Attach(hand.get(), belt.get());
    EXPECT_TRUE(rope.IsShown());
    EXPECT_EQ(rope.GetSecond(), belt.get());
    rope.Retract();
    EXPECT_TRUE(rope.IsRetracting());
    EXPECT_FLOAT_EQ(rope.GetRetractDuration(), 1.0f) << "600 units at 600 per second";
    for (int i = 0; i < 30 && rope.IsRetracting(); ++i)
        rope.Advance(0.04f);
    EXPECT_FALSE(rope.IsRetracting());
    EXPECT_EQ(rope.GetFreeEnd().z, 700.0f);
    rope.Retract();
    rope.SetActive(false);
    EXPECT_FALSE(rope.IsShown());
    EXPECT_FALSE(rope.IsRetracting()) << "hiding ends a retract";
}
