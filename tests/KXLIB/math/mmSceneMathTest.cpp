// The small value types of the scene code: plane, quaternion stream form and rotation, four-value
// scaling, box merging and the shorter-way angle difference.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmAngle.h"
#include "KXLIB/math/mmPlane.h"
#include "KXLIB/math/mmPnt4.h"
#include "KXLIB/math/mmQuaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(mmSceneMathTest, MergingIntoAnAllZeroBoxCopiesTheOtherEvenAwayFromTheOrigin)
{
    struct Case
    {
        const char* what;
        mmAABB box, other, expected;
    };
    // A box whose six values are all zero counts as empty. In the first row a plain min/max would
    // keep (0, 0, 0) as the minimum instead of taking (5, 5, 5). In the last row both corners of
    // the other box must be tested against both ends: pairing min with min and max with max would
    // leave the box at 0 to 1.
    const Case cases[] = {
        {"zero box takes a box off the origin", mmAABB(), mmAABB(5, 5, 5, 7, 8, 9), mmAABB(5, 5, 5, 7, 8, 9)},
        {"a one-point box off the origin is not empty", mmAABB(5, 5, 5, 5, 5, 5), mmAABB(7, 8, 9, 10, 10, 10),
         mmAABB(5, 5, 5, 10, 10, 10)},
        {"overlapping boxes", mmAABB(-1, -2, -3, 1, 2, 3), mmAABB(0, 0, 0, 4, 1, 1), mmAABB(-1, -2, -3, 4, 2, 3)},
        {"an inverted other still grows the box to both corners", mmAABB(0, 0, 0, 1, 1, 1),
         mmAABB(5, 5, 5, -5, -5, -5), mmAABB(-5, -5, -5, 5, 5, 5)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        mmAABB box = c.box;
        box.Merge(c.other);
        // Comparing bytes is stricter than comparing floats: a -0 where 0 is expected would fail.
        EXPECT_EQ(std::memcmp(&box, &c.expected, sizeof(box)), 0)
            << box.min.x << " " << box.min.y << " " << box.min.z << " / " << box.max.x << " " << box.max.y << " "
            << box.max.z;
    }
}

TEST(mmSceneMathTest, APlaneFromThreePointsHoldsThemAndCollinearPointsGiveTheZeroNormal)
{
    const mmPlane defaults;
    EXPECT_EQ(defaults.normal.z, 1.0f);
    EXPECT_EQ(defaults.normal.x, 0.0f);
    EXPECT_EQ(defaults.distance, 0.0f);

    // The edges from the first point run along +x and +y, and their cross product points along +z.
    // The distance is the dot product of the normal with a point on the plane: 1 * 5 = 5.
    const mmPlane floor(mmPnt3<float>(0, 0, 5), mmPnt3<float>(10, 0, 5), mmPnt3<float>(0, 10, 5));
    EXPECT_FLOAT_EQ(floor.normal.z, 1.0f);
    EXPECT_FLOAT_EQ(floor.distance, 5.0f);

    // The edges (1, 1, 1) and (2, 2, 2) are parallel, so their cross product is zero and there is
    // no length to divide by. The normal must stay zero, and the distance must not become NaN.
    const mmPlane line(mmPnt3<float>(1, 1, 1), mmPnt3<float>(2, 2, 2), mmPnt3<float>(3, 3, 3));
    EXPECT_EQ(line.normal.x, 0.0f);
    EXPECT_EQ(line.normal.y, 0.0f);
    EXPECT_EQ(line.normal.z, 0.0f);
    EXPECT_FALSE(std::isnan(line.distance));

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    mmPlane copy = floor;
    EXPECT_TRUE(copy.Serialize(out));
    // Four floats of four bytes: the normal's three components and the distance.
    ASSERT_EQ(out.GetSize(), 16u);
    kxStreamBin in;
    // No direction is set on this stream; the test relies on it being ready to load from the first
    // byte once CopyFrom has filled it.
    in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    mmPlane back;
    EXPECT_TRUE(back.Serialize(in));
    EXPECT_FLOAT_EQ(back.distance, 5.0f);
    EXPECT_FLOAT_EQ(back.normal.z, 1.0f);
}

TEST(mmSceneMathTest, AQuaternionMovesAsSixteenBytesAndRotatesAboutAnyAxisLength)
{
    mmQuaternion q(1, 2, 3, 4);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(q.Serialize(out));
    ASSERT_EQ(out.GetSize(), 16u);
    float raw[4];
    std::memcpy(raw, out.GetBuffer(), 16);
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[3], 4.0f);
    kxStreamBin shortStream;
    // Only 12 of the 16 bytes are handed over, so the fourth component is missing and the load
    // must report failure.
    shortStream.CopyFrom(out.GetBuffer(), 12, 0);
    mmQuaternion partial;
    EXPECT_FALSE(partial.Serialize(shortStream));

    // The axis is ten units long, yet z must be sin(pi/2) = 1. Without normalising the axis it
    // would be 10.
    q.SetRotationAxis(mmPnt3<float>(0, 0, 10), 3.1415927f);
    EXPECT_NEAR(q.z, 1.0f, 1e-6f);
    EXPECT_NEAR(q.w, 0.0f, 1e-6f);
    q.SetIdentity();
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);

    // Scale multiplies the fourth value like the others, so w goes from 4 to 8.
    const mmPnt4 colour = mmPnt4(0.5f, 1, 2, 4).Scale(2);
    EXPECT_EQ(colour.x, 1.0f);
    EXPECT_EQ(colour.w, 8.0f);
}

TEST(mmSceneMathTest, AngleDifferenceTurnsTheShorterWayIntoMinusPiToPi)
{
    struct Case
    {
        float a, b, expected, tolerance;
    };
    // From 3 to -3 the plain difference is -6; adding a whole turn gives 2 pi - 6 = 0.2832, the
    // shorter way. The rows with five whole turns check that more than one turn is removed; they
    // have a wider tolerance because floats near 32 are about 4e-6 apart.
    const Case cases[] = {
        {0, mmPI, -mmPI, 0},                 // pi itself lies outside the interval
        {0, -mmPI, -mmPI, 0},
        {0.1f, mmTWO_PI + 0.1f, 0, 1e-5f},   // a whole turn is no turn
        {3, -3, mmTWO_PI - 6, 1e-5f},        // about 0.2832, across the wrap
        {0, 1, 1, 0},
        {1, 0, -1, 1e-6f},
        {0, 0, 0, 0},
        {0, 5 * mmTWO_PI + 1, 1, 1e-4f},
        {0, -5 * mmTWO_PI - 1, -1, 1e-4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " -> " << c.b);
        const float d = AngleDifference(c.a, c.b);
        EXPECT_NEAR(d, c.expected, c.tolerance);
        // The interval is half open. The lower end gets a little slack for rounding, while the
        // upper end is strict because a difference of exactly pi must come back as -pi.
        EXPECT_GE(d, -mmPI - 1e-6f);
        EXPECT_LT(d, mmPI);
    }
}
