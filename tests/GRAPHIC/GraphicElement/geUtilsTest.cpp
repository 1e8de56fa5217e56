#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneObject/sgGraphic.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kQuarter = 1.57079632679f;
constexpr float kEighth = 0.78539816339f;

// A ground box (x and y extents, z 0..100) placed at (x, y) turned by an angle about z.
struct Placed
{
    float minX, minY, maxX, maxY;
    float x, y, angle;
};

mmMatrix44 MatrixOf(const Placed& p)
{
    geTransform t;
    t.position = mmPnt3<float>(p.x, p.y, 0.0f);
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
        EXPECT_EQ(geGroundBoxesOverlap(MatrixOf(c.b), BoxOf(c.b), MatrixOf(c.a), BoxOf(c.a)), c.overlap)
            << c.name << " (swapped)";
    }
}

TEST(geGroundBoxesOverlapTest, HeightPlaysNoPart)
{
    Placed high = Square(0.0f, 0.0f);
    mmMatrix44 m = MatrixOf(high);
    m.m[3][2] = 5000.0f;
    const mmAABB tall(-50.0f, -50.0f, 1000.0f, 50.0f, 50.0f, 2000.0f);
    EXPECT_TRUE(geGroundBoxesOverlap(m, tall, MatrixOf(Square(90.0f, 0.0f)), BoxOf(Square(90.0f, 0.0f))));
}

TEST(geUtilsTest, HeadingAndElevationFollowTheTurretConventions)
{
    const mmPnt3<float> o(100.0f, 100.0f, 50.0f);
    EXPECT_NEAR(geHeadingTo(o, mmPnt3<float>(100.0f, 0.0f, 0.0f)), 0.0f, 1e-6f) << "heading 0 looks along -y";
    EXPECT_NEAR(geHeadingTo(o, mmPnt3<float>(200.0f, 100.0f, 0.0f)), kQuarter, 1e-6f);
    EXPECT_NEAR(geHeadingTo(o, mmPnt3<float>(0.0f, 100.0f, 0.0f)), -kQuarter, 1e-6f) << "not brought into [0, 2 pi)";
    EXPECT_NEAR(geElevationAngle(o, mmPnt3<float>(200.0f, 100.0f, 150.0f)), -kEighth, 1e-6f) << "negative upwards";
    EXPECT_NEAR(geElevationAngle(o, mmPnt3<float>(100.0f, 0.0f, -50.0f)), kEighth, 1e-6f);
}

TEST(geUtilsTest, VectorToAnglesBringsBothAnglesIntoOneTurn)
{
    const mmPnt3<float> back = geVectorToAngles(mmPnt3<float>(0.0f, 0.0f, -1.0f));
    EXPECT_NEAR(back.y, 2.0f * kQuarter, 1e-6f);
    const mmPnt3<float> up = geVectorToAngles(mmPnt3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(up.x, 3.0f * kQuarter, 1e-5f);
}

TEST(geUtilsTest, BallisticSpeedReachesTheTargetOrRefuses)
{
    const mmPnt3<float> from(0.0f, 0.0f, 0.0f);
    const float g = 1000.0f;
    // 45 degrees up to a point 1000 cm away at the same height: t^2 = 2 x 1000 / g = 2.
    mmPnt3<float> speeds(-1.0f, -1.0f, -1.0f);
    float total = -1.0f;
    ASSERT_TRUE(geComputeBallisticSpeed(from, mmPnt3<float>(1000.0f, 0.0f, 0.0f), mmPnt3<float>(1.0f, 0.0f, 1.0f), g,
                                        speeds, total));
    EXPECT_NEAR(speeds.x, 1000.0f / std::sqrt(2.0f), 1e-2f);
    EXPECT_NEAR(speeds.y, speeds.x, 1e-2f);
    EXPECT_NEAR(total, 1000.0f, 1e-1f);
    // The jet lands where it was aimed: x = h t, z = v t - g t^2 / 2.
    const float t = 1000.0f / speeds.x;
    EXPECT_NEAR(speeds.y * t - g * t * t / 2.0f, 0.0f, 0.5f);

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
        speeds = mmPnt3<float>(-1.0f, -1.0f, -1.0f);
        EXPECT_FALSE(geComputeBallisticSpeed(from, c.to, c.direction, g, speeds, total));
        EXPECT_EQ(speeds.x, -1.0f) << "outputs untouched";
    }

    // A horizontal jet to a target below: no vertical speed, the launch speed left as it was.
    total = 7.0f;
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
        EXPECT_EQ(geSegmentHitsNodeBox(geRay{c.origin, c.direction}, &node, c.maxSquared, out), c.hits) << c.name;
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
