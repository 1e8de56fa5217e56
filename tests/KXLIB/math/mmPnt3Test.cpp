/*
 * Exercises the three-component point type: arithmetic, cross and dot products, lengths,
 * normalising and the stream form. Most inputs are chosen so that the float results come out
 * exact, which lets those checks use plain equality; only the normalised vector needs a tolerance.
 * The round-trip case writes into an in-memory stream, hands its bytes to a second stream opened
 * for reading, and compares the point that comes back.
 */
#include "KXLIB/math/mmPnt2.h"
#include "KXLIB/math/mmPnt3.h"
#include "mmTestHelpers.h"
#include "mmTestStream.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(mmPnt3, ArithmeticIsComponentWise)
{
    const mmPnt3<float> a(1, 2, 3);
    const mmPnt3<float> b(0.5f, -4, 8);
    ExpectPointEq(a + b, mmPnt3<float>(1.5f, -2, 11));
    ExpectPointEq(a - b, mmPnt3<float>(0.5f, 6, -5));
    ExpectPointEq(a * -2.0f, mmPnt3<float>(-2, -4, -6));

    const mmPnt3<int32_t> i = mmPnt3<int32_t>(7, -3, 2) - mmPnt3<int32_t>(1, 1, 1);
    EXPECT_EQ(i.x, 6);
    EXPECT_EQ(i.y, -4);
    EXPECT_EQ(i.z, 1);
    const mmPnt2<uint32_t> u = mmPnt2<uint32_t>(3, 4) * 2u + mmPnt2<uint32_t>(1, 1);
    EXPECT_EQ(u.x, 7u);
    EXPECT_EQ(u.y, 9u);
}

TEST(mmPnt3, CrossFollowsTheRightHandRule)
{
    struct Case
    {
        mmPnt3<float> a, b, expected;
    };
    // The fourth row swaps the operands of the first, so the sign flips. The last row gives (2*6 -
    // 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << "," << c.a.z);
        mmPnt3<float> out;
        mmPnt3<float>::Cross(out, c.a, c.b);
        ExpectPointEq(out, c.expected);
    }
}

TEST(mmPnt3, CrossMayWriteIntoItsOwnOperand)
{
    mmPnt3<float> a(1, 2, 3);
    // The output is also the first operand, so its components must all be read before one is
    // overwritten. If x were stored first, y would become 3*4 - (-3)*6 = 30 instead of 6.
    mmPnt3<float>::Cross(a, a, mmPnt3<float>(4, 5, 6));
    ExpectPointEq(a, mmPnt3<float>(-3, 6, -3));
}

TEST(mmPnt3, DotAndLengths)
{
    EXPECT_EQ(mmPnt3<float>::Dot(mmPnt3<float>(1, 2, 3), mmPnt3<float>(4, -5, 6)), 12.0f);
    // 4 + 9 + 36 = 49, a perfect square, so the root can be compared exactly.
    EXPECT_EQ(mmPnt3<float>(2, 3, 6).Length(), 7.0f);
    EXPECT_EQ(mmPnt3<float>(2, 3, 6).SquaredLength(), 49.0f);
    EXPECT_EQ(mmPnt3<int32_t>(2, 3, 6).SquaredLength(), 49);
}

TEST(mmPnt3, NormalizeGivesAUnitVectorAndKeepsZero)
{
    ExpectPointNear(mmNormalize(mmPnt3<float>(2, 3, 6)), mmPnt3<float>(2.0f / 7, 3.0f / 7, 6.0f / 7), 1e-7f);
    // Dividing by a length of zero would give NaN; the zero vector has to come back unchanged.
    ExpectPointEq(mmNormalize(mmPnt3<float>(0, 0, 0)), mmPnt3<float>(0, 0, 0));
}

TEST(mmPnt3, StreamFormIsTwelveBytesXYZ)
{
    mmTestStream out(kxSTREAM_WRITE);
    mmPnt3<float> p(1.5f, -2.0f, 1e6f);
    ASSERT_TRUE(p.Serialize(out));
    ASSERT_EQ(out.bytes.size(), 12u);
    float stored[3];
    std::memcpy(stored, out.bytes.data(), 12);
    EXPECT_EQ(stored[0], 1.5f);
    EXPECT_EQ(stored[1], -2.0f);
    EXPECT_EQ(stored[2], 1e6f);

    mmTestStream in(kxSTREAM_READ);
    in.bytes = out.bytes;
    mmPnt3<float> back;
    ASSERT_TRUE(back.Serialize(in));
    ExpectPointEq(back, p);
}

TEST(mmPnt3, ShortStreamReportsFailure)
{
    mmTestStream in(kxSTREAM_READ);
    // One byte short of three floats, so the last component cannot be read whole.
    in.bytes.resize(11);
    mmPnt3<float> p;
    EXPECT_FALSE(p.Serialize(in));
}
