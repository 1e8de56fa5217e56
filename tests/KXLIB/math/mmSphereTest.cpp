/*
 * Covers the bounding volumes: the sphere's containment, merging, transforming and stream form,
 * then the axis-aligned box's corners, transforming and stream form. Geometry cases compare
 * against values worked out by hand, mostly in tables with a named trace for each row. Stream
 * cases look at the raw bytes first, so that the layout itself is pinned down, and then load them
 * into a fresh object. The failure cases cut the stream short and expect Serialize to return
 * false.
 */
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmSphere.h"
#include "mmTestHelpers.h"
#include "mmTestStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

TEST(mmSphere, DefaultIsEmpty)
{
    const mmSphere s;
    ExpectPointEq(s.centre, mmPnt3<float>(0, 0, 0));
    EXPECT_EQ(s.radius, 0.0f);
}

TEST(mmSphere, ContainsIncludesTheSurface)
{
    const mmSphere s(mmPnt3<float>(1, 2, 3), 7);
    EXPECT_TRUE(s.Contains(mmPnt3<float>(1, 2, 3)));
    EXPECT_TRUE(s.Contains(mmPnt3<float>(3, 5, 9))); // (2, 3, 6): exactly 7 away
    // The offset is now (2, 3, 6.01), whose squared length 49.12 is just above 7 * 7 = 49.
    EXPECT_FALSE(s.Contains(mmPnt3<float>(3, 5, 9.01f)));
}

TEST(mmSphere, MergeEnclosesBoth)
{
    struct Case
    {
        const char* name;
        mmSphere target, other, expected;
    };
    // When neither sphere holds the other, the merged diameter is the centre distance plus both
    // radii. In the first row that is 4 + 1 + 1 = 6, so the radius is 3 and the sphere spans x
    // from -1 to 5 about 2. A sphere holds the other when distance plus the other's radius does
    // not exceed its own radius; the touching row is the equal case, 3 + 2 = 5. The default sphere
    // counts as empty, so its centre at the origin must not be enclosed.
    const Case cases[] = {
        {"two unit spheres 4 apart", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
        {"overlapping", {{0, 0, 0}, 2}, {{0, 3, 0}, 2}, {{0, 1.5f, 0}, 3.5f}},
        {"other inside leaves this", {{1, 1, 1}, 10}, {{3, 1, 1}, 2}, {{1, 1, 1}, 10}},
        {"other touching from inside leaves this", {{0, 0, 0}, 5}, {{3, 0, 0}, 2}, {{0, 0, 0}, 5}},
        {"into an empty sphere copies", {}, {{5, 6, 7}, 0.5f}, {{5, 6, 7}, 0.5f}},
        {"this inside the other becomes the other", {{1, 0, 0}, 1}, {{0, 0, 0}, 4}, {{0, 0, 0}, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mmSphere s = c.target;
        s.Merge(c.other);
        ExpectPointNear(s.centre, c.expected.centre, 1e-6f);
        EXPECT_NEAR(s.radius, c.expected.radius, 1e-6f);
    }
}

TEST(mmSphere, MergeOfADiagonalPairStillHoldsBothFarPoints)
{
    // Merge overwrites this sphere, so the checks below repeat its original centre and radius as
    // literals.
    mmSphere s(mmPnt3<float>(10, -20, 5), 3);
    const mmSphere other(mmPnt3<float>(-7, 4, 30), 6);
    s.Merge(other);
    // Both spheres' far points along the joining line lie on the new surface.
    const mmPnt3<float> dir = mmNormalize(other.centre - mmPnt3<float>(10, -20, 5));
    // The first sphere's far point lies away from the other one, hence the minus; the other's far
    // point lies onward along the same direction, hence the plus.
    const mmPnt3<float> a = mmPnt3<float>(10, -20, 5) - dir * 3.0f;
    const mmPnt3<float> b = other.centre + dir * 6.0f;
    EXPECT_NEAR((a - s.centre).Length(), s.radius, 1e-4f);
    EXPECT_NEAR((b - s.centre).Length(), s.radius, 1e-4f);
    // The 9 is the sum of the radii, 3 + 6. The centres are sqrt(1490) = 38.6 apart, which gives a
    // radius of about 23.8.
    EXPECT_NEAR(s.radius, ((other.centre - mmPnt3<float>(10, -20, 5)).Length() + 9) / 2, 1e-4f);
}

TEST(mmSphere, TransformMovesTheCentreAndGrowsWithTheLargestScale)
{
    struct Case
    {
        const char* name;
        mmPnt3<float> scale, translation;
        float rotationZ;
        mmSphere expected;
    };
    // Sphere at (1, 2, 3) with radius 2.
    const Case cases[] = {
        {"move", {1, 1, 1}, {10, 0, -5}, 0, {{11, 2, -2}, 2}},
        {"uniform scale", {2, 2, 2}, {0, 0, 0}, 0, {{2, 4, 6}, 4}},
        {"non-uniform scale keeps enclosing", {1, 3, 0.5f}, {0, 0, 0}, 0, {{1, 6, 1.5f}, 6}},
        {"rotation keeps the radius", {1, 1, 1}, {0, 0, 0}, std::numbers::pi_v<float> / 2, {{-2, 1, 3}, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row changes only one of rotation, scale and translation, so the expected values do
        // not depend on how these combine.
        mmMatrix44 m;
        m.SetRotationZ(c.rotationZ);
        m.Scale(c.scale);
        m.SetTranslation(c.translation);
        // The radius has to grow by the largest axis scale: with (1, 3, 0.5) it becomes 2 * 3 = 6,
        // since a smaller factor would leave parts of the stretched sphere outside. The quarter
        // turn takes (1, 2, 3) to (-2, 1, 3).
        const mmSphere s = mmSphere(mmPnt3<float>(1, 2, 3), 2).Transform(m);
        ExpectPointNear(s.centre, c.expected.centre, 1e-6f);
        EXPECT_NEAR(s.radius, c.expected.radius, 1e-6f);
    }
}

TEST(mmSphere, StreamFormIsVersionCentreRadius)
{
    mmSphere s(mmPnt3<float>(1.5f, -2, 3), 4.25f);
    mmTestStream out(kxSTREAM_WRITE);
    ASSERT_TRUE(s.Serialize(out));
    // Four bytes of version followed by four floats.
    ASSERT_EQ(out.bytes.size(), 20u);
    uint32_t version;
    float floats[4];
    std::memcpy(&version, out.bytes.data(), 4);
    std::memcpy(floats, out.bytes.data() + 4, 16);
    EXPECT_EQ(version, 100u);
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_EQ(floats[1], -2.0f);
    EXPECT_EQ(floats[2], 3.0f);
    EXPECT_EQ(floats[3], 4.25f);

    mmTestStream in(kxSTREAM_READ);
    in.bytes = out.bytes;
    in.bytes[0] = 7; // the stored version is not checked
    mmSphere back;
    ASSERT_TRUE(back.Serialize(in));
    ExpectPointEq(back.centre, s.centre);
    EXPECT_EQ(back.radius, 4.25f);
}

TEST(mmSphere, ShortStreamReportsFailure)
{
    mmSphere s(mmPnt3<float>(1, 2, 3), 4);
    // The full form takes 20 bytes. A budget of 0 stops the version, 4 lets only the version
    // through, 16 leaves out the radius, and 19 ends one byte short.
    for (const uint32_t budget : {0u, 4u, 16u, 19u})
    {
        SCOPED_TRACE(budget);
        mmTestStream out(kxSTREAM_WRITE);
        out.SetBudget(budget);
        EXPECT_FALSE(s.Serialize(out));
    }
}

TEST(mmAABB, VolumeAndCornerOrder)
{
    const mmAABB box(0, 0, 0, 1, 2, 3);
    EXPECT_EQ(box.GetVolume(), 6.0f);
    mmPnt3<float> corners[8];
    box.GetCorners(corners);
    // The corner index reads as three bits, x highest and z lowest, where a set bit picks the
    // maximum. Corner 5 is binary 101, so it takes max x, min y and max z: (1, 0, 3).
    const mmPnt3<float> expected[8] = {{0, 0, 0}, {0, 0, 3}, {0, 2, 0}, {0, 2, 3},
                                       {1, 0, 0}, {1, 0, 3}, {1, 2, 0}, {1, 2, 3}};
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        ExpectPointEq(corners[i], expected[i]);
    }
}

TEST(mmAABB, TransformMovesMinAndMaxWithoutReSorting)
{
    const mmAABB box(1, 2, 3, 4, 5, 6);
    mmMatrix44 half;
    half.SetIdentity(); // a half turn about z: x and y change sign
    half.m[0][0] = -1;
    half.m[1][1] = -1;
    half.SetTranslation(mmPnt3<float>(10, 0, 0));
    // Only the two stored corners are transformed: (1, 2, 3) goes to (-1 + 10, -2, 3) and (4, 5,
    // 6) to (-4 + 10, -5, 6). A caller that needs min below max after a rotation has to sort the
    // result itself.
    const mmAABB moved = box.Transform(half);
    ExpectPointEq(moved.min, mmPnt3<float>(9, -2, 3)); // above max on x and y: kept as it comes
    ExpectPointEq(moved.max, mmPnt3<float>(6, -5, 6));

    mmPnt3<float> corners[8], plain[8];
    // The corners must be those of the original box, each transformed in turn and kept in
    // GetCorners order.
    box.GetTransformedCorners(half, corners);
    box.GetCorners(plain);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        mmPnt3<float> expected;
        mmTransformPoint(expected, half, plain[i]);
        ExpectPointEq(corners[i], expected);
    }
    // Corner 1 is (1, 2, 6) before the transform. The literal backs up the loop, whose expected
    // values come from the library's own functions.
    ExpectPointEq(corners[1], mmPnt3<float>(9, -2, 6));
}

TEST(mmAABB, StreamFormIsMinThenMax)
{
    mmAABB box(-1, -2, -3, 4, 5, 6);
    mmTestStream out(kxSTREAM_WRITE);
    ASSERT_TRUE(box.Serialize(out));
    // Six floats and nothing else: unlike the sphere, the box stores no version word.
    ASSERT_EQ(out.bytes.size(), 24u);
    float floats[6];
    std::memcpy(floats, out.bytes.data(), 24);
    const float expected[6] = {-1, -2, -3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(floats[i], expected[i]);

    mmTestStream in(kxSTREAM_READ);
    in.bytes = out.bytes;
    mmAABB back;
    ASSERT_TRUE(back.Serialize(in));
    ExpectPointEq(back.min, box.min);
    ExpectPointEq(back.max, box.max);
}

TEST(mmAABB, ShortStreamReportsFailure)
{
    mmTestStream in(kxSTREAM_READ);
    in.bytes.resize(12); // min only: a cut file
    mmAABB back;
    EXPECT_FALSE(back.Serialize(in));
}
