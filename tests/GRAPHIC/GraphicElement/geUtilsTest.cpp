/*
 * Checks geometry and scene helpers: overlap of placed boxes, headings and rotations, ballistic
 * arcs, ray hits, and walks through a node tree that find entities, mesh boxes and shadow
 * switches. Many tests run a table of named cases through one helper, with placements turned into
 * matrices by geTransformToMatrix. Where a helper may refuse or miss, its outputs are first filled
 * with marker values, so that a write in that case shows up. Lengths are in centimetres and angles
 * in radians, and limits on reach are passed as squared distances. The picking test relies on a
 * shared static link, which it clears for one check and then restores.
 */
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgSwitch.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kQuarter = 1.57079632679f;
constexpr float kEighth = 0.78539816339f;

// A ground box (x and y extents, z 0..100) placed at (x, y) turned by an angle about z.
struct Placed
{
    // These extents are in the box's own frame, before the turn. The tables fill the struct by
    // position, so the order of the fields matters: extents, then place, then angle.
    float minX, minY, maxX, maxY;
    float x, y, angle;
};

mmMatrix44 MatrixOf(const Placed& p)
{
    geTransform t;
    t.position = mmPnt3<float>(p.x, p.y, 0.0f);
    // Only the third angle is set, so the box turns about z and stays level on the ground.
    t.angles = mmPnt3<float>(0.0f, 0.0f, p.angle);
    mmMatrix44 m;
    geTransformToMatrix(m, t);
    return m;
}

mmAABB BoxOf(const Placed& p)
{
    return mmAABB(p.minX, p.minY, 0.0f, p.maxX, p.maxY, 100.0f);
}

struct OverlapCase
{
    const char* name;
    Placed a, b;
    // Touching counts as overlap, so a distance exactly equal to the two reaches added together is
    // expected to be true.
    bool overlap;
};

// A square of 100 cm centred on its place.
Placed Square(float x, float y, float angle = 0.0f)
{
    return {-50.0f, -50.0f, 50.0f, 50.0f, x, y, angle};
}
} // namespace

TEST(geGroundBoxesOverlapTest, SeparatingAxesOfTwoPlacedRectangles)
{
    // Two boxes are apart if their reaches along some side axis add up to less than the distance
    // between their places. A turned square reaches 70.7 + 50 = 120.7 along x, so 118 overlaps and
    // 123 doesn't. The bar turned a quarter reaches 200 + 50 = 250 along y, hence 240 and 251. For
    // the diagonal bar, the square at (60, -60) lies 84.9 off its long axis, while the reaches
    // there are 10 + 70.7 = 80.7. The offset box counts as 50 each way from its place, so 101 is
    // too far although its real extent would overlap.
    const OverlapCase cases[] = {
        {"identical at one place", Square(10.0f, 20.0f), Square(10.0f, 20.0f), true},
        {"edges touching exactly", Square(0.0f, 0.0f), Square(100.0f, 0.0f), true},
        {"a hair apart", Square(0.0f, 0.0f), Square(100.5f, 0.0f), false},
        {"corners touching", Square(0.0f, 0.0f), Square(100.0f, -100.0f), true},
        {"apart along y only", Square(0.0f, 0.0f), Square(30.0f, 101.0f), false},
        // A square turned by 45 degrees reaches 70.7 cm along x.
        {"turned corner reaches in", Square(0.0f, 0.0f, kEighth), Square(118.0f, 0.0f), true},
        {"turned corner falls short", Square(0.0f, 0.0f, kEighth), Square(123.0f, 0.0f), false},
        {"turned a quarter", {-200.0f, -20.0f, 200.0f, 20.0f, 0.0f, 0.0f, kQuarter}, Square(0.0f, 240.0f), true},
        {"turned a quarter, beyond its end", {-200.0f, -20.0f, 200.0f, 20.0f, 0.0f, 0.0f, kQuarter},
         Square(0.0f, 251.0f), false},
        // Only the thin diagonal bar's own side axis tells them apart: their world extents overlap.
        {"beside a diagonal bar", {-200.0f, -10.0f, 200.0f, 10.0f, 0.0f, 0.0f, kEighth}, Square(60.0f, -60.0f),
         false},
        {"same from the other side", Square(60.0f, -60.0f), {-200.0f, -10.0f, 200.0f, 10.0f, 0.0f, 0.0f, kEighth},
         false},
        {"on a diagonal bar", {-200.0f, -10.0f, 200.0f, 10.0f, 0.0f, 0.0f, kEighth}, Square(60.0f, 60.0f), true},
        // The box counts as centred on its place whatever its offset.
        {"offset box taken as centred", {0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 0.0f, 0.0f}, Square(101.0f, 0.0f),
         false},
        // Flat boxes: a point and a segment are still seen beside a rectangle.
        {"point inside", {0.0f, 0.0f, 0.0f, 0.0f, 20.0f, -30.0f, 0.0f}, Square(0.0f, 0.0f), true},
        {"point outside", {0.0f, 0.0f, 0.0f, 0.0f, 200.0f, 200.0f, 0.0f}, Square(0.0f, 0.0f), false},
        {"two points apart", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f},
         false},
        {"two points at one place", {0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 5.0f, 0.0f},
         {0.0f, 0.0f, 0.0f, 0.0f, 5.0f, 5.0f, 0.0f}, true},
        {"segment beside", {-100.0f, 0.0f, 100.0f, 0.0f, 0.0f, 80.0f, 0.0f}, Square(0.0f, 0.0f), false},
        {"segment on an edge", {-100.0f, 0.0f, 100.0f, 0.0f, 0.0f, 50.0f, 0.0f}, Square(0.0f, 0.0f), true},
        {"segment across", Square(0.0f, 0.0f), {0.0f, -100.0f, 0.0f, 100.0f, 30.0f, 0.0f, 0.0f}, true},
        {"turned segment beside", {-100.0f, 0.0f, 100.0f, 0.0f, 0.0f, 80.0f, kQuarter}, Square(80.0f, 0.0f), false},
    };
    for (const OverlapCase& c : cases)
    {
        EXPECT_EQ(geGroundBoxesOverlap(MatrixOf(c.a), BoxOf(c.a), MatrixOf(c.b), BoxOf(c.b)), c.overlap) << c.name;
        // Swapping the boxes must not change the answer. A helper that tried the side axes of just
        // one box would fail here for the diagonal bar.
        EXPECT_EQ(geGroundBoxesOverlap(MatrixOf(c.b), BoxOf(c.b), MatrixOf(c.a), BoxOf(c.a)), c.overlap)
            << c.name << " (swapped)";
    }
}

TEST(geGroundBoxesOverlapTest, HeightPlaysNoPart)
{
    Placed high = Square(0.0f, 0.0f);
    mmMatrix44 m = MatrixOf(high);
    // Row 3 of the matrix holds the translation, so this lifts the box by 5000. With its own z
    // extent of 1000 to 2000 it floats at 6000 to 7000, far above the other box at 0 to 100, and
    // still overlaps: the places are 90 apart and the reaches make 100.
    m.m[3][2] = 5000.0f;
    const mmAABB tall(-50.0f, -50.0f, 1000.0f, 50.0f, 50.0f, 2000.0f);
    EXPECT_TRUE(geGroundBoxesOverlap(m, tall, MatrixOf(Square(90.0f, 0.0f)), BoxOf(Square(90.0f, 0.0f))));
}

TEST(geUtilsTest, HeadingAndElevationFollowTheTurretConventions)
{
    const mmPnt3<float> o(100.0f, 100.0f, 50.0f);
    EXPECT_NEAR(geHeadingTo(o, mmPnt3<float>(100.0f, 0.0f, 0.0f)), 0.0f, 1e-6f) << "heading 0 looks along -y";
    // A target along +x is a positive quarter turn and one along -x a negative one. The height
    // difference of 50 has no influence on the heading.
    EXPECT_NEAR(geHeadingTo(o, mmPnt3<float>(200.0f, 100.0f, 0.0f)), kQuarter, 1e-6f);
    EXPECT_NEAR(geHeadingTo(o, mmPnt3<float>(0.0f, 100.0f, 0.0f)), -kQuarter, 1e-6f) << "not brought into [0, 2 pi)";
    // 100 across and 100 up make 45 degrees, reported as -pi / 4. The next target lies 100 across
    // and 100 down and gives the same angle with a plus sign.
    EXPECT_NEAR(geElevationAngle(o, mmPnt3<float>(200.0f, 100.0f, 150.0f)), -kEighth, 1e-6f) << "negative upwards";
    EXPECT_NEAR(geElevationAngle(o, mmPnt3<float>(100.0f, 0.0f, -50.0f)), kEighth, 1e-6f);
}

TEST(geUtilsTest, VectorToAnglesBringsBothAnglesIntoOneTurn)
{
    // Here the yaw lies in the x-z plane, so a vector along -z is half a turn. geHeadingTo, by
    // contrast, measures in the x-y plane.
    const mmPnt3<float> back = geVectorToAngles(mmPnt3<float>(0.0f, 0.0f, -1.0f));
    EXPECT_NEAR(back.y, 2.0f * kQuarter, 1e-6f);
    const mmPnt3<float> up = geVectorToAngles(mmPnt3<float>(0.0f, 1.0f, 0.0f));
    // Pitch is negative upwards, and -pi / 2 is brought into one turn as 3 pi / 2. Code that
    // compares such a pitch with a signed limit has to allow for that.
    EXPECT_NEAR(up.x, 3.0f * kQuarter, 1e-5f);
}

TEST(geUtilsTest, BallisticSpeedReachesTheTargetOrRefuses)
{
    const mmPnt3<float> from(0.0f, 0.0f, 0.0f);
    const float g = 1000.0f;
    // 45 degrees up to a point 1000 cm away at the same height: t^2 = 2 x 1000 / g = 2.
    mmPnt3<float> speeds(-1.0f, -1.0f, -1.0f);
    float total = -1.0f;
    // The results are speeds.x for the horizontal speed, speeds.y for the vertical speed and total
    // for the launch speed along the jet. The launch line passes 1000 cm above the target, and
    // gravity must use up exactly that height during the flight.
    ASSERT_TRUE(geComputeBallisticSpeed(from, mmPnt3<float>(1000.0f, 0.0f, 0.0f), mmPnt3<float>(1.0f, 0.0f, 1.0f), g,
                                        speeds, total));
    EXPECT_NEAR(speeds.x, 1000.0f / std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(speeds.y, speeds.x, 1e-2f);
    EXPECT_NEAR(total, 1000.0f, 1e-1f);
    // The jet lands where it was aimed: x = h t, z = v t - g t^2 / 2.
    const float t = 1000.0f / speeds.x;
    // With t = 1.414 s the jet climbs 707.1 x 1.414 = 1000 cm and falls 1000 x 2 / 2 = 1000 cm, so
    // it is back at height 0.
    EXPECT_NEAR(speeds.y * t - g * t * t / 2.0f, 0.0f, 0.5f);

    // Gravity can only pull the jet below its launch line, so the target must lie under that line.
    // A slope of 0.2 is at 200 cm after 1000 cm, short of the 500 wanted. A target exactly on the
    // line leaves no time to fly, and a jet straight up has no horizontal part to get there with.
    struct Refused
    {
        const char* name;
        mmPnt3<float> to, direction;
    } const refused[] = {
        {"direction below the line to the target", {1000.0f, 0.0f, 500.0f}, {1.0f, 0.0f, 0.2f}},
        {"horizontal jet to a target above", {1000.0f, 0.0f, 10.0f}, {1.0f, 0.0f, 0.0f}},
        {"horizontal jet to a target at the same height", {1000.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"straight up", {1000.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
    };
    for (const Refused& c : refused)
    {
        SCOPED_TRACE(c.name);
        // The markers are set again for each case, because the successful call above has written
        // real speeds into them.
        speeds = mmPnt3<float>(-1.0f, -1.0f, -1.0f);
        EXPECT_FALSE(geComputeBallisticSpeed(from, c.to, c.direction, g, speeds, total));
        EXPECT_EQ(speeds.x, -1.0f) << "outputs untouched";
    }

    // A horizontal jet to a target below: no vertical speed, the launch speed left as it was.
    total = 7.0f;
    // The drop of 500 cm fixes the flight time, and the 1000 cm across divided by it gives the
    // horizontal speed. As total isn't written for a horizontal jet, a caller must take speeds.x
    // as the launch speed there.
    ASSERT_TRUE(geComputeBallisticSpeed(from, mmPnt3<float>(0.0f, 1000.0f, -500.0f), mmPnt3<float>(0.0f, 1.0f, 0.0f),
                                        g, speeds, total));
    EXPECT_EQ(speeds.y, 0.0f);
    EXPECT_NEAR(speeds.x, 1000.0f, 1e-2f); // t = 1 s
    EXPECT_EQ(total, 7.0f);
}

TEST(geUtilsTest, ASegmentMeetsANodesBoxAheadWithinTheLimitOrFromInside)
{
    sgGraphic node;
    node.SetBoundingBox(mmAABB(-50, -50, -50, 50, 50, 50));
    node.SetLocalPosition(mmPnt3<float>(500, 0, 0));
    const struct
    {
        const char* name;
        mmPnt3<float> origin, direction;
        // The box's near face is at x = 450. A limit of 440 squared therefore ends just before it,
        // while 1e6 allows 1000 cm.
        float maxSquared;
        bool hits;
        float hitX; // NAN: the point is left untouched
    } cases[] = {
        {"ahead", {0, 0, 0}, {1, 0, 0}, 1e6f, true, 450},
        {"beyond the limit", {0, 0, 0}, {1, 0, 0}, 440 * 440, false, NAN},
        {"behind", {1000, 0, 0}, {1, 0, 0}, 1e6f, false, NAN},
        {"beside", {0, 200, 0}, {1, 0, 0}, 1e6f, false, NAN},
        {"from inside", {500, 0, 0}, {1, 0, 0}, 1e6f, true, NAN},
    };
    for (const auto& c : cases)
    {
        mmPnt3<float> out(-1, -1, -1);
        // An origin inside the box reports a hit but leaves the point as it was, so a caller can't
        // rely on the point after every true result.
        EXPECT_EQ(geSegmentHitsNodeBox(geRay{c.origin, c.direction}, &node, c.maxSquared, out), c.hits) << c.name;
        // NAN compares unequal to everything, itself included, so the marker has to be found with
        // isnan.
        if (std::isnan(c.hitX))
            EXPECT_FLOAT_EQ(out.x, -1.0f) << c.name;
        else
            EXPECT_NEAR(out.x, c.hitX, 1e-3f) << c.name;
    }
    mmPnt3<float> out;
    EXPECT_FALSE(geSegmentHitsNodeBox(geRay{{0, 0, 0}, {1, 0, 0}}, nullptr, 1e6f, out));
}

namespace
{
mmMatrix44 PlacedAt(float x, float y, float z, float angle)
{
    geTransform t;
    t.position = mmPnt3<float>(x, y, z);
    t.angles = mmPnt3<float>(0.0f, 0.0f, angle);
    mmMatrix44 m;
    geTransformToMatrix(m, t);
    return m;
}
} // namespace

TEST(geBoxCrossesBoxTest, EdgesOfTheSecondBoxAgainstTheFirst)
{
    // All four boxes are centred on their own origin, so the distance between two places is also
    // the distance between the box centres.
    const mmAABB cube(-50.0f, -50.0f, -50.0f, 50.0f, 50.0f, 50.0f);
    const mmAABB small(-10.0f, -10.0f, -10.0f, 10.0f, 10.0f, 10.0f);
    const mmAABB big(-500.0f, -500.0f, -500.0f, 500.0f, 500.0f, 500.0f);
    const mmAABB flat(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    struct Case
    {
        const char* name;
        mmMatrix44 a;
        mmAABB boxA;
        mmMatrix44 b;
        mmAABB boxB;
        bool crosses;
    };
    // The turned cube has a corner at x = 70.7. At 118 the second cube's near face stands at 68,
    // within that corner, and at 125 it stands at 75, beyond it. An edge lying wholly inside the
    // first box counts as crossing, as do the zero-length edges of the flat box. The big box's
    // edges run 500 from the centre, far outside the small one, so the order of arguments matters:
    // a caller who wants either box inside the other noticed must ask both ways round.
    const Case cases[] = {
        {"same place, slightly smaller", PlacedAt(0, 0, 0, 0), cube, PlacedAt(0, 0, 0, 0), mmAABB(-45, -45, -45, 45, 45, 45), true},
        {"overlapping corners", PlacedAt(0, 0, 0, 0), cube, PlacedAt(80, 80, 80, 0), cube, true},
        {"a hair apart", PlacedAt(0, 0, 0, 0), cube, PlacedAt(101, 0, 0, 0), cube, false},
        {"far apart (quick reject)", PlacedAt(0, 0, 0, 0), cube, PlacedAt(5000, 0, 0, 0), cube, false},
        {"small one inside", PlacedAt(0, 0, 0, 0), cube, PlacedAt(5, -5, 0, 0), small, true},
        // Only the second box's edges are tried: a first box wholly within it is not seen.
        {"first one inside the second", PlacedAt(0, 0, 0, 0), small, PlacedAt(0, 0, 0, 0), big, false},
        // Turned by 45 degrees the cube reaches 70.7 cm along x.
        {"turned corner reaches in", PlacedAt(0, 0, 0, kEighth), cube, PlacedAt(118, 0, 0, 0), cube, true},
        {"turned corner falls short", PlacedAt(0, 0, 0, kEighth), cube, PlacedAt(125, 0, 0, 0), cube, false},
        {"above it", PlacedAt(0, 0, 0, 0), cube, PlacedAt(0, 0, 120, 0), cube, false},
        {"point inside", PlacedAt(0, 0, 0, 0), cube, PlacedAt(20, 20, 20, 0), flat, true},
        {"point outside", PlacedAt(0, 0, 0, 0), cube, PlacedAt(60, 0, 0, 0), flat, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(geBoxCrossesBox(c.a, c.boxA, c.b, c.boxB), c.crosses) << c.name;
}

TEST(geUtilsTest, AnglesToQuaternionFollowsTheYawPitchRollRotation)
{
    // The square root of one half, which is both the sine and the cosine of pi / 4. A quaternion
    // holds half the angle, so a quarter turn about one axis gives h twice.
    const float h = 0.70710678f;
    const struct
    {
        float pitch, yaw, roll;
        mmQuaternion expected; // the published yaw-pitch-roll quaternion
    } cases[] = {
        {0.0f, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 1.0f}},
        {kQuarter * 2.0f, 0.0f, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}},
        {0.0f, kQuarter, 0.0f, {0.0f, h, 0.0f, h}},
        {0.0f, 0.0f, kQuarter, {0.0f, 0.0f, h, h}},
        {kQuarter, kQuarter, 0.0f, {0.5f, 0.5f, -0.5f, 0.5f}},
        {0.3f, -0.7f, 2.1f, {-0.2242495f, -0.2904674f, 0.8311805f, 0.4177077f}},
        {1.0f, 0.5f, -0.25f, {0.4338280f, 0.2733375f, -0.2236973f, 0.8288784f}},
        {-2.5f, 3.0f, 0.8f, {0.0606553f, 0.3158447f, 0.8805691f, -0.3480820f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pitch << ", " << c.yaw << ", " << c.roll);
        const mmQuaternion q = geAnglesToQuaternion(c.pitch, c.yaw, c.roll);
        // The components are compared directly, so the sign matters too, although q and -q are the
        // same rotation. The last case expects a negative w, which must not be flipped to a
        // positive one.
        EXPECT_NEAR(q.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(q.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(q.z, c.expected.z, 1e-5f);
        EXPECT_NEAR(q.w, c.expected.w, 1e-5f);
        // The same rotation as the transform's matrix, which turns points about z, then x, then y.
        mmMatrix44 fromQuaternion, fromTransform;
        fromQuaternion.SetRotationQuaternion(q);
        geTransform t;
        t.angles = mmPnt3<float>(c.pitch, c.yaw, c.roll);
        geTransformToMatrix(fromTransform, t);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(fromQuaternion.m[i][j], fromTransform.m[i][j], 1e-5f) << i << "," << j;
    }
}

TEST(geUtilsTest, BallisticApexIsTheTopOfTheArcOrTheTargetOrTheStart)
{
    // Records the traces raised during the calls, so that the test can count them for each case.
    kxErrorCapture capture{kxERR_TRACE};
    const mmPnt3<float> from(0.0f, 0.0f, 0.0f);
    const float g = 1000.0f;
    const float untouched = -7.0f;
    const struct
    {
        const char* name;
        mmPnt3<float> to, direction;
        float gravity;
        bool reached;
        // The apex is the highest point between start and target. A climbing jet whose top lies
        // beyond the target gives the target, and one launched downwards gives the start. In the
        // slanted case the 500 cm to the top are split along (0.6, 0.8) into 300 and 400.
        mmPnt3<float> apex;
    } cases[] = {
        // 45 degrees to a point level with the start: the top lies half-way, 250 cm up.
        {"top of a level arc", {0.0f, 1000.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, g, true, {0.0f, 500.0f, 250.0f}},
        {"top along a slanted ground direction", {600.0f, 800.0f, 0.0f}, {0.6f, 0.8f, 1.0f}, g, true,
         {300.0f, 400.0f, 250.0f}},
        // The target sits high on the arc, before its top (the top would be 1250 cm away).
        {"target before the top", {1000.0f, 0.0f, 600.0f}, {1.0f, 0.0f, 1.0f}, g, true, {1000.0f, 0.0f, 600.0f}},
        {"falling from the start", {1000.0f, 0.0f, -2000.0f}, {1.0f, 0.0f, -0.5f}, g, true, {0.0f, 0.0f, 0.0f}},
        {"launch below the line to the target", {1000.0f, 0.0f, 500.0f}, {1.0f, 0.0f, 0.2f}, g, false, {}},
        {"no gravity", {0.0f, 1000.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, 0.0f, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case; otherwise the trace from an earlier case would be counted again.
        capture.Clear();
        mmPnt3<float> out(untouched, untouched, untouched);
        ASSERT_EQ(geComputeBallisticApex(from, c.to, c.direction, c.gravity, out), c.reached);
        const mmPnt3<float> expected = c.reached ? c.apex : mmPnt3<float>(untouched, untouched, untouched);
        EXPECT_NEAR(out.x, expected.x, 0.5f);
        EXPECT_NEAR(out.y, expected.y, 0.5f);
        EXPECT_NEAR(out.z, expected.z, 0.5f);
        // A launch below the target line is refused silently, while zero gravity is refused with
        // exactly one trace.
        EXPECT_EQ(capture.Texts(kxERR_TRACE).size(), c.gravity == 0.0f ? 1u : 0u) << "only a missing pull is told";
    }
}

TEST(geUtilsTest, ARayMeetsASphereAtItsEntry)
{
    const mmSphere sphere(mmPnt3<float>(1000.0f, 0.0f, 0.0f), 100.0f);
    const struct
    {
        const char* name;
        geRay ray;
        bool hits;
        // The distance is signed and belongs to the point where the line enters the sphere, at x =
        // 900. From 1000 that is -100 and from 2000 it is -1100, both still hits. A caller who
        // wants only what lies ahead must check the sign.
        float distance;
    } cases[] = {
        {"straight at it", {{0, 0, 0}, {1, 0, 0}}, true, 900.0f},
        {"grazing its edge", {{0, 100, 0}, {1, 0, 0}}, true, 1000.0f},
        {"passing by", {{0, 101, 0}, {1, 0, 0}}, false, 0.0f},
        {"from inside: the entry lies behind", {{1000, 0, 0}, {1, 0, 0}}, true, -100.0f},
        {"from beyond: the line still meets it", {{2000, 0, 0}, {1, 0, 0}}, true, -1100.0f},
    };
    // The sphere's node sits at (1000, 0, 0) turned a quarter about z.
    geTransform place;
    place.position = sphere.centre;
    place.angles = mmPnt3<float>(0.0f, 0.0f, kQuarter);
    mmMatrix44 world;
    geTransformToMatrix(world, place);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float distance = 12345.0f;
        ASSERT_EQ(geRaySphereDistance(c.ray, sphere, &distance), c.hits);
        // The distance output is optional: with null the answer is the same and nothing is
        // written.
        EXPECT_EQ(geRaySphereDistance(c.ray, sphere, nullptr), c.hits);
        mmPnt3<float> point(7, 7, 7), normal(7, 7, 7);
        // The ray and the sphere are in world space, but the point and normal come back in the
        // frame of the node placed by world.
        EXPECT_EQ(geRaySphereHit(c.ray, sphere, world, point, normal), c.hits);
        if (!c.hits)
        {
            EXPECT_EQ(distance, 12345.0f);
            EXPECT_EQ(point.x, 7.0f) << "outputs untouched";
            continue;
        }
        EXPECT_NEAR(distance, c.distance, 1e-2f);
        // The entry in the node's frame lies on the sphere, and the normal points out through it.
        mmPnt3<float> back;
        // Taking the point back through the node's matrix must give the world entry. The quarter
        // turn makes a mix-up of the two frames visible.
        mmTransformPoint(back, world, point);
        const mmPnt3<float> entry = c.ray.origin + c.ray.direction * c.distance;
        EXPECT_NEAR(back.x, entry.x, 1e-2f);
        EXPECT_NEAR(back.y, entry.y, 1e-2f);
        EXPECT_NEAR(point.Length(), 100.0f, 1e-2f);
        EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
        // The point is 100 long and the normal 1, so a product of 100 means that both point the
        // same way, away from the centre. This holds for rays starting inside or beyond the sphere
        // as well.
        EXPECT_NEAR(mmPnt3<float>::Dot(normal, point), 100.0f, 1e-2f);
    }
}

namespace
{
// A box-shaped view looking straight down on the ground rectangle (x0, y0)-(x1, y1).
mmFrustum LookDown(float x0, float y0, float x1, float y1)
{
    mmFrustum f;
    // The eye stands 100000 above the middle of the rectangle and the far limit is twice that, so
    // nodes at height 0 lie halfway along the depth.
    f.eye = mmPnt3<float>((x0 + x1) / 2, (y0 + y1) / 2, 100000.0f);
    f.direction = mmPnt3<float>(0, 0, -1);
    f.nearDist = 0.0f;
    f.farDist = 200000.0f;
    // The first two normals bound y and go with halfHeight, the other two bound x and go with
    // halfWidth. They are exactly sideways, so the view doesn't widen with depth.
    f.sideNormal[0] = mmPnt3<float>(0, 1, 0);
    f.sideNormal[1] = mmPnt3<float>(0, -1, 0);
    f.sideNormal[2] = mmPnt3<float>(1, 0, 0);
    f.sideNormal[3] = mmPnt3<float>(-1, 0, 0);
    f.halfHeight = (y1 - y0) / 2;
    f.halfWidth = (x1 - x0) / 2;
    f.UpdateAnchors();
    return f;
}

sgGraphic* GraphicAt(sgINode* parent, float x, float y, uintptr_t user, float radius = 10.0f)
{
    auto* g = new sgGraphic();
    g->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), radius));
    g->SetLocalPosition(mmPnt3<float>(x, y, 0));
    // The user value is either small flags or the address of an entity cast to an integer, as the
    // search test below uses it.
    g->SetUserData(user);
    if (parent)
        g->SetParent(parent);
    return g;
}

weEntity* NewEntity(std::vector<std::unique_ptr<weEntity>>& owner, uint32_t uid)
{
    // Each entity sits in its own allocation, so the returned pointer stays valid when the vector
    // grows and moves its elements.
    owner.push_back(std::make_unique<weEntity>());
    owner.back()->SetUID(uid);
    return owner.back().get();
}
} // namespace

TEST(geUtilsTest, TheFrustumSearchReportsEachEntityByItsOwnNodeOnly)
{
    std::vector<std::unique_ptr<weEntity>> entities;
    weEntity* inside = NewEntity(entities, 11);
    weEntity* outside = NewEntity(entities, 12);
    weEntity* carried = NewEntity(entities, 13);
    weEntity* deep = NewEntity(entities, 14);
    // Declared after the entities and so destroyed before them: the nodes below hold entity
    // addresses as plain numbers.
    sgNode root;
    // An entity in view carrying the node of another entity: only the carrier is reported.
    sgGraphic* truck = GraphicAt(&root, 100, 100, reinterpret_cast<uintptr_t>(inside));
    // This node stands at (110, 100), in view as well. Its absence from the result shows that the
    // search doesn't go on below a reported entity.
    GraphicAt(truck, 10, 0, reinterpret_cast<uintptr_t>(carried));
    // An entity whose node stands outside although its sphere reaches into the view.
    GraphicAt(&root, 1050, 100, reinterpret_cast<uintptr_t>(outside), 500.0f);
    // Plain nodes (flags below 4096) are passed through to the entities below them.
    sgGraphic* building = GraphicAt(&root, 0, 0, 0x008);
    GraphicAt(building, 500, 500, reinterpret_cast<uintptr_t>(deep));

    kxVector<uint32_t> found;
    // Entity 12 stands at x = 1050, and although its sphere reaches back to 550, its position
    // decides. Entity 14 is found through the flagged building node.
    EXPECT_TRUE(geFindEntitiesInFrustum(found, LookDown(0, 0, 1000, 1000), &root));
    EXPECT_EQ(std::vector<uint32_t>(found.begin(), found.end()), (std::vector<uint32_t>{11, 14}));

    EXPECT_TRUE(geIsNodeInFrustum(truck, LookDown(0, 0, 1000, 1000)));
    // The truck at (100, 100) with a radius of 10 reaches just 110, well short of this view's edge
    // at 200.
    EXPECT_FALSE(geIsNodeInFrustum(truck, LookDown(200, 200, 1000, 1000)));
    EXPECT_FALSE(geIsNodeInFrustum(&root, LookDown(0, 0, 1000, 1000))) << "not a graphic";
    sgSwitch empty;
    EXPECT_FALSE(geIsNodeInFrustum(&empty, LookDown(0, 0, 1000, 1000))) << "a switch without an active child";
}

TEST(geUtilsTest, MeshesBelowANodeGiveTheLargestBoxAndTakeTheShadowSwitches)
{
    sgActionCtrl actions(42);
    sgGraphEngine engine(&actions);
    sgNode model;
    auto* flat = new sgMesh();
    // Its sides are the longest of the three meshes, but 1000 x 1000 x 0 is 0. The body's 100
    // cubed beats the wheel's 10 cubed, so size is judged by volume and not by extent.
    flat->SetBoundingBox(mmAABB(0, 0, 0, 1000, 1000, 0)); // no volume: never the largest
    flat->SetParent(&model);
    auto* body = new sgMesh();
    body->SetBoundingBox(mmAABB(0, 0, 0, 100, 100, 100));
    // The body hangs below another mesh, so the search and the switches must go on past a mesh to
    // reach it.
    body->SetParent(flat);
    auto* wheel = new sgMesh();
    wheel->SetBoundingBox(mmAABB(0, 0, 0, 10, 10, 10));
    wheel->SetParent(&model);
    auto* marker = new sgGraphic(); // not a mesh: keeps its switches
    marker->SetParent(&model);

    mmAABB box(1, 2, 3, 4, 5, 6);
    geGetLargestMeshBox(engine, &model, box);
    EXPECT_FLOAT_EQ(box.max.x, 100.0f);
    mmAABB untouched(1, 2, 3, 4, 5, 6);
    // With no mesh found the box keeps what the caller put in. It must therefore hold a usable
    // value before the call.
    geGetLargestMeshBox(engine, marker, untouched);
    EXPECT_FLOAT_EQ(untouched.max.x, 4.0f) << "no mesh below";

    // The first flag is for casting and the second for receiving. They differ here so that swapped
    // arguments would show.
    geSetShadows(engine, &model, false, true);
    for (sgMesh* mesh : {flat, body, wheel})
    {
        EXPECT_FALSE(mesh->GetCastShadow());
        EXPECT_TRUE(mesh->GetReceiveShadow());
    }
    // The start node is part of its own subtree: flat and the body below it change, while the
    // wheel, a sibling, keeps its switch.
    geSetReceiveShadow(engine, flat, false);
    EXPECT_FALSE(body->GetReceiveShadow());
    EXPECT_TRUE(wheel->GetReceiveShadow()) << "outside the subtree";
    geSetCastShadow(engine, &model, true);
    EXPECT_TRUE(wheel->GetCastShadow());
    // The marker lies below the model and was passed by each call made there, yet both its
    // switches are still on.
    EXPECT_TRUE(marker->GetCastShadow() && marker->GetReceiveShadow());
}

TEST(geUtilsTest, PickingAnActorGivesTheFirstImpactWithinReach)
{
    tsScenePicking actions;
    sgGraphic actor;
    actor.SetLocalPosition(mmPnt3<float>(1000, 0, 0));
    tsNewBoxMesh(mmAABB(-50, -50, 0, 50, 50, 200))->SetParent(&actor); // the body
    auto* part = tsNewBoxMesh(mmAABB(-10, -10, 0, 10, 10, 20)); // a part raised above the body
    // The part spans z 300 to 320 and the body ends at 200, so a ray at height 310 can meet
    // nothing but the part. Its near face is at 1000 - 10 = 990, which needs both the actor's and
    // the part's own placement.
    part->SetLocalPosition(mmPnt3<float>(0, 0, 300));
    part->SetParent(&actor);
    const struct
    {
        const char* name;
        geRay ray;
        // The body's near face is 950 away, so a reach of 900, passed squared, ends before it.
        float maxSquared;
        bool hits;
        mmPnt3<float> point;
    } cases[] = {
        {"at the body", {{0, 0, 100}, {1, 0, 0}}, 1e8f, true, {950, 0, 100}},
        {"at the raised part, in world space", {{0, 0, 310}, {1, 0, 0}}, 1e8f, true, {990, 0, 310}},
        {"out of reach", {{0, 0, 100}, {1, 0, 0}}, 900.0f * 900.0f, false, {}},
        {"beside", {{0, 500, 100}, {1, 0, 0}}, 1e8f, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmPnt3<float> out(-1, -1, -1);
        ASSERT_EQ(geRayPickActor(c.ray, &actor, c.maxSquared, out), c.hits);
        if (c.hits)
        {
            EXPECT_NEAR(out.x, c.point.x, 1e-2f);
            EXPECT_NEAR(out.z, c.point.z, 1e-2f);
        }
        else
            EXPECT_EQ(out.x, -1.0f);
    }
    mmPnt3<float> out;
    EXPECT_FALSE(geRayPickActor(geRay{{0, 0, 100}, {1, 0, 0}}, nullptr, 1e8f, out));
    // The link is static, so it is saved here and put back at the end. Left null, it would make
    // later picks in the same process fail.
    geActionLinksPicking* links = geActionLinksPicking::s_Get();
    geActionLinksPicking::s_Set(nullptr);
    EXPECT_FALSE(geRayPickActor(geRay{{0, 0, 100}, {1, 0, 0}}, &actor, 1e8f, out)) << "no picking action";
    geActionLinksPicking::s_Set(links);
}
