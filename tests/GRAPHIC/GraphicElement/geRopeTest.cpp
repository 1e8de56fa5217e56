// The grappling rope's states: a throw's duration from the hand to the anchor, the free end landing
// exactly on the anchor, and a retract towards the second node that ends there; its drawing without
// a device: the copies of the rope mesh each state draws and where.
#include "GRAPHIC/GraphicElement/geRope.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The caller keeps ownership: the ropes below receive the raw pointer from get(), so the returned
// pointer is held in a named local for as long as the rope is used.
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
    // The length is measured from the hand's node to the anchor: 900 - 100 = 800 units.
    EXPECT_FLOAT_EQ(rope.GetThrowDuration(), 1.0f) << "800 units at 800 per second";
    // The retract duration can be asked for without a second node. Here it covers the same 800
    // units between hand and anchor at the slower 600 per second, about 1.33 s.
    EXPECT_FLOAT_EQ(rope.GetRetractDuration(), 800.0f / 600.0f);
    // Half a second at 800 per second is 400 units, so the free end goes from z 100 to 500.
    rope.Advance(0.5f);
    EXPECT_FLOAT_EQ(rope.GetFreeEnd().z, 500.0f);
    EXPECT_FALSE(rope.IsAtRest());
    rope.Advance(0.7f); // would pass the anchor: lands on it
    EXPECT_TRUE(rope.IsAtRest());
    // The step would carry the end 0.7 x 800 = 560 units on, to 1060. The comparison is exact
    // because landing must give the anchor itself, not a point near it.
    EXPECT_EQ(rope.GetFreeEnd().z, 900.0f);

    rope.Throw(hand.get(), mmPnt3<float>(300.0f, 0.0f, 100.0f));
    // SetAnchor cuts the new throw short: no Advance lies between the two calls, yet no flight
    // time is left.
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
    // The hand is 1200 units from this anchor and the belt 600. A retract duration of one second
    // therefore shows that the way is measured to the second node and not to the first.
    rope.SetAnchor(mmPnt3<float>(0.0f, 0.0f, 1300.0f));
    rope.Attach(hand.get(), belt.get());
    EXPECT_TRUE(rope.IsShown());
    EXPECT_EQ(rope.GetSecond(), belt.get());
    rope.Retract();
    EXPECT_TRUE(rope.IsRetracting());
    EXPECT_FLOAT_EQ(rope.GetRetractDuration(), 1.0f) << "600 units at 600 per second";
    // Thirty steps of 0.04 s give 1.2 s, enough for the one second needed. The bound on i keeps a
    // retract that fails to end from hanging the test.
    for (int i = 0; i < 30 && rope.IsRetracting(); ++i)
        rope.Advance(0.04f);
    EXPECT_FALSE(rope.IsRetracting());
    EXPECT_EQ(rope.GetFreeEnd().z, 700.0f);
    // The first retract has ended by itself, so another is asked for before hiding. Without it the
    // last check would hold whatever SetActive did.
    rope.Retract();
    rope.SetActive(false);
    EXPECT_FALSE(rope.IsShown());
    EXPECT_FALSE(rope.IsRetracting()) << "hiding ends a retract";
}

namespace
{
// The rope drawn once in the opaque pass with the clock given.
const kxVector<mmMatrix44>& DrawOnce(geRope& rope, float frameSeconds = 0.0f, float gameSeconds = 0.0f,
                                     bool paused = false, uint32_t pass = 1)
{
    // The clock is static and so shared by every rope. It is set just before the draw and put back
    // to zero after it, so that one test's time doesn't leak into the next.
    geRope::s_SetClock(frameSeconds, gameSeconds, paused);
    dispPluginList context;
    context.m_passId = pass;
    rope.Draw(context);
    geRope::s_SetClock(0.0f, 0.0f, false);
    // This is a reference to the rope's own list, which another draw can change. A test that
    // compares two draws has to store the result by value.
    return rope.GetDrawnCopies();
}

mmPnt3<float> Translation(const mmMatrix44& m)
{
    mmPnt3<float> t;
    m.GetTranslation(t);
    return t;
}

// The image of a model direction by a copy's matrix (its rotation and scale).
mmPnt3<float> Axis(const mmMatrix44& m, const mmPnt3<float>& v)
{
    // Vectors are rows here: each matrix row is the image of one model axis, and row 3, the
    // translation, is left out because a direction has no place.
    return mmPnt3<float>(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                         v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                         v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}
} // namespace

TEST(geRopeDraw, AStretchOfLengthLDrawsFloorLOver16AndAHalfCopiesFromTheAnchor)
{
    const struct
    {
        float length;
        // The count is the length divided by 16.5, rounded down: 16.4 gives 0, 16.5 gives 1, 100
        // gives 6 (6.06) and 330 gives 20. A remainder shorter than one copy stays undrawn.
        size_t copies;
    } cases[] = {{0.0f, 0}, {16.4f, 0}, {16.5f, 1}, {100.0f, 6}, {330.0f, 20}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.length);
        geRope rope;
        auto hand = NodeAt(mmPnt3<float>(100.0f, 50.0f, 20.0f));
        const mmPnt3<float> anchor(100.0f + c.length, 50.0f, 20.0f);
        rope.SetAnchor(anchor);
        rope.Attach(hand.get(), nullptr);
        const kxVector<mmMatrix44>& copies = DrawOnce(rope);
        ASSERT_EQ(copies.size(), c.copies) << "no loose end without a second node";
        // For length 0 this normalizes a zero vector, but no copies are expected then, so the loop
        // below doesn't run and d goes unused.
        const mmPnt3<float> d = mmNormalize(mmPnt3<float>(100.0f, 50.0f, 20.0f) - anchor);
        for (size_t i = 0; i < copies.size(); ++i)
        {
            // Copy i starts i x 16.5 units from the anchor towards the hand. At length 100 the
            // last one, i = 5, starts at 82.5 and reaches 99.
            const mmPnt3<float> want = anchor + d * (16.5f * float(i));
            const mmPnt3<float> got = Translation(copies[i]);
            EXPECT_NEAR(got.x, want.x, 1e-3f);
            EXPECT_NEAR(got.y, want.y, 1e-3f);
            EXPECT_NEAR(got.z, want.z, 1e-3f);
        }
    }
}

TEST(geRopeDraw, ACopyLiesAlongItsStretchAtATenthOfItsSize)
{
    const mmPnt3<float> from(10.0f, 20.0f, 30.0f);
    for (const mmPnt3<float>& to : {mmPnt3<float>(110.0f, 20.0f, -70.0f), mmPnt3<float>(10.0f, 120.0f, 130.0f),
                                    mmPnt3<float>(-50.0f, -40.0f, 200.0f)})
    {
        // The third argument is the place of the copy, while the first two give only its
        // direction. Passing from twice puts the copy at the start of the stretch.
        const mmMatrix44 m = geRope::s_SegmentMatrix(from, to, from);
        const mmPnt3<float> along = Axis(m, mmPnt3<float>(0.0f, 0.0f, -1.0f));
        const mmPnt3<float> d = mmNormalize(to - from);
        EXPECT_NEAR(along.Length(), 0.1f, 1e-5f);
        // A length of 0.1 alone would allow any direction. With d of length 1, a dot product that
        // is also 0.1 means the two are parallel and point the same way.
        EXPECT_NEAR(mmPnt3<float>::Dot(along, d), 0.1f, 1e-5f) << "the model's -z follows the rope, falling or rising";
        const mmPnt3<float> t = Translation(m);
        EXPECT_EQ(t.x, from.x);
        EXPECT_EQ(t.z, from.z);
    }
}

TEST(geRopeDraw, VerticalAndHorizontalStretchesAreNotRotatedAndNeverNaN)
{
    const mmPnt3<float> from(0.0f, 0.0f, 500.0f);
    // The stretches run straight down, straight up, along x and along -y, and the last has no
    // length at all, where dividing by the length would give NaN. Each must yield the plain scale
    // of 0.1 without a turn.
    for (const mmPnt3<float>& to : {mmPnt3<float>(0.0f, 0.0f, 0.0f), mmPnt3<float>(0.0f, 0.0f, 900.0f),
                                    mmPnt3<float>(300.0f, 0.0f, 500.0f), mmPnt3<float>(0.0f, -300.0f, 500.0f), from})
    {
        const mmMatrix44 m = geRope::s_SegmentMatrix(from, to, from);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                ASSERT_TRUE(std::isfinite(m.m[r][c]));
                EXPECT_FLOAT_EQ(m.m[r][c], r == c ? 0.1f : 0.0f);
            }
    }
    // A vertical rope is drawn whole.
    geRope rope;
    auto hand = NodeAt(mmPnt3<float>(0.0f, 0.0f, 0.0f));
    rope.SetAnchor(mmPnt3<float>(0.0f, 0.0f, 165.0f));
    rope.Attach(hand.get(), nullptr);
    EXPECT_EQ(DrawOnce(rope).size(), 10u);
}

TEST(geRopeDraw, AtRestWithoutASourceNothingIsDrawnAndOnlyTheOpaquePassDraws)
{
    geRope rope;
    rope.SetAnchor(mmPnt3<float>(0.0f, 0.0f, 500.0f));
    rope.SetActive(true);
    EXPECT_TRUE(DrawOnce(rope).empty());

    auto hand = NodeAt(mmPnt3<float>(0.0f, 0.0f, 0.0f));
    rope.Attach(hand.get(), nullptr);
    // The rope is in the same state for both draws and only the pass number differs: 2 gives
    // nothing, while 1 gives 500 / 16.5 = 30 copies.
    EXPECT_EQ(DrawOnce(rope, 0.0f, 0.0f, false, 2).size(), 0u) << "the alpha pass";
    EXPECT_EQ(DrawOnce(rope).size(), 30u);
}

TEST(geRopeDraw, AFlyingRopeMovesOnlyWhenDrawnAndSnapsOntoTheAnchor)
{
    geRope rope;
    auto hand = NodeAt(mmPnt3<float>(0.0f, 0.0f, 100.0f));
    rope.Throw(hand.get(), mmPnt3<float>(0.0f, 0.0f, 900.0f));
    // A quarter second is passed in, but the pause keeps it from moving the rope. Free end and
    // hand then coincide, and a stretch of length 0 has no copies.
    EXPECT_TRUE(DrawOnce(rope, 0.25f, 0.0f, true).empty()) << "paused: the free end stays in the hand";
    EXPECT_EQ(rope.GetFreeEnd().z, 100.0f);
    // 0.25 s x 800 = 200 units, and 200 / 16.5 rounds down to 12. The draw itself advances the
    // flight, so no call to Advance is needed.
    EXPECT_EQ(DrawOnce(rope, 0.25f).size(), 12u) << "200 units from the hand";
    EXPECT_FLOAT_EQ(rope.GetFreeEnd().z, 300.0f);
    DrawOnce(rope, 0.9f); // would pass the anchor
    EXPECT_TRUE(rope.IsAtRest());
    EXPECT_EQ(rope.GetFreeEnd().z, 900.0f);
    EXPECT_EQ(rope.GetThrowDuration(), 0.0f);
    // The rope has landed, so the 0.5 s moves nothing. The full 800 units give 48 copies, and the
    // first lies at the anchor.
    const kxVector<mmMatrix44>& rest = DrawOnce(rope, 0.5f);
    ASSERT_EQ(rest.size(), 48u) << "at rest: from the anchor down to the hand";
    EXPECT_EQ(Translation(rest[0]).z, 900.0f);
}

TEST(geRopeDraw, TheLooseEndDraws37CopiesOver600AndHangsStraightWhilePaused)
{
    geRope rope;
    auto hand = NodeAt(mmPnt3<float>(0.0f, 0.0f, 400.0f));
    auto belt = NodeAt(mmPnt3<float>(0.0f, 0.0f, 235.0f));
    rope.SetAnchor(mmPnt3<float>(0.0f, 0.0f, 730.0f));
    rope.Attach(hand.get(), belt.get());
    // Stored by value because the rope is drawn again below and both results are compared.
    const kxVector<mmMatrix44> copies = DrawOnce(rope, 0.04f, 12.0f, true);
    // 330 from the anchor to the hand, 165 from the hand to the belt, then the loose end.
    ASSERT_EQ(copies.size(), 20u + 10u + 37u);
    // The loose end leans slightly, one unit along x for 60 down. Its 37 copies start at distances
    // 0, 16.5 and so on up to 594, one more than 600 / 16.5 rounded down, since the copy at
    // distance 0 counts too.
    const mmPnt3<float> down = mmNormalize(mmPnt3<float>(1.0f, 0.0f, -60.0f));
    const mmPnt3<float> belt0(0.0f, 0.0f, 235.0f);
    EXPECT_EQ(Translation(copies[30]).z, belt0.z) << "the loose end starts at the second node";
    for (int i = 1; i < 37; ++i)
    {
        // While paused the sway depends on the distance alone, not on the game time of 12 s. It is
        // at most 3 units and equal in x and y.
        const float offset = std::sin(16.5f * float(i) * 1.5f) * 3.0f;
        const mmPnt3<float> want = belt0 + down * (16.5f * float(i)) + mmPnt3<float>(offset, offset, 0.0f);
        const mmPnt3<float> got = Translation(copies[size_t(30 + i)]);
        EXPECT_NEAR(got.x, want.x, 1e-3f) << i;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << i;
        EXPECT_NEAR(got.z, want.z, 1e-3f) << i;
    }
    // Running, the loose end swings with the game time.
    const kxVector<mmMatrix44> moving = DrawOnce(rope, 0.04f, 12.0f, false);
    ASSERT_EQ(moving.size(), copies.size());
    EXPECT_NE(Translation(moving.back()).x, Translation(copies.back()).x);
}

TEST(geRopeDraw, ARetractingRopeShrinksIntoTheSecondNode)
{
    geRope rope;
    auto hand = NodeAt(mmPnt3<float>(0.0f, 0.0f, 100.0f));
    auto belt = NodeAt(mmPnt3<float>(0.0f, 0.0f, 700.0f));
    rope.SetAnchor(mmPnt3<float>(0.0f, 0.0f, 1300.0f));
    rope.Attach(hand.get(), belt.get());
    rope.Retract();
    // Half a second at 600 per second brings the free end from 1300 down to 1000. The hand at z
    // 100 adds no copies during a retract: 300 / 16.5 gives just the 18 above the belt.
    const kxVector<mmMatrix44>& copies = DrawOnce(rope, 0.5f);
    EXPECT_FLOAT_EQ(rope.GetFreeEnd().z, 1000.0f);
    ASSERT_EQ(copies.size(), 18u) << "300 units from the second node up to the free end";
    EXPECT_EQ(Translation(copies[0]).z, 700.0f);
    // 0.6 s would cover 360 units but only 300 are left, so this draw finishes the retract.
    DrawOnce(rope, 0.6f);
    EXPECT_FALSE(rope.IsRetracting());
}
