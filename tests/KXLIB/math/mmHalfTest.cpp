// Half floats as the mesh files store texture coordinates: round to nearest even, overflow to
// infinity, subnormals; and normalisation that leaves a zero vector zero.
#include "KXLIB/math/mmHalf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST(mmHalf, FloatsBecomeTheNearestHalfTiesToEven)
{
    // Above 2048 halves are 2 apart, so 2049 is a tie between 2048 and 2050 and goes to the even
    // 0x6800, while 2051 goes up to 0x6802. 65520 is the tie above the largest finite half and
    // becomes infinity.
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        {0.0f, 0x0000},       {-0.0f, 0x8000},      {1.0f, 0x3C00},       {-2.0f, 0xC000},
        {0.5f, 0x3800},       {65504.0f, 0x7BFF},   {65520.0f, 0x7C00},   {1e6f, 0x7C00},
        {2049.0f, 0x6800},    {2051.0f, 0x6802},    {5.9604645e-8f, 0x0001}, {2.9802322e-8f, 0x0000},
        {6.1035156e-5f, 0x0400}, {1e-9f, 0x0000},   {std::numeric_limits<float>::infinity(), 0x7C00},
        {0.33325195f, 0x3555},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(mmFloat32To16(c.value), c.half);
    }
    // A NaN needs a full exponent and a nonzero mantissa; the exact mantissa bits are left open.
    EXPECT_EQ(mmFloat32To16(std::nanf("")) & 0x7C00, 0x7C00);
    EXPECT_NE(mmFloat32To16(std::nanf("")) & 0x03FF, 0);
}

TEST(mmHalf, EveryHalfComesBackExactly)
{
    // The counter is wider than 16 bits because a uint16_t would wrap before reaching 0x10000 and
    // loop forever.
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF))
            continue; // NaNs compare unequal
        const float f = mmFloat16To32(uint16_t(h));
        ASSERT_EQ(mmFloat32To16(f), h) << std::hex << h;
    }
    float out[3];
    const uint16_t in[3] = {0x3C00, 0x0001, 0xFC00};
    mmFloat16To32Array(out, in, 3);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 5.9604645e-8f);
    EXPECT_EQ(out[2], -std::numeric_limits<float>::infinity());
}

TEST(mmHalf, NormalisingGivesUnitVectorsAndLeavesZeroAlone)
{
    const mmPnt3<float> n = mmVec3Normalize(mmPnt3<float>(3, 0, 4));
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    // Dividing by the zero length would give NaN, which would fail these comparisons.
    const mmPnt3<float> zero = mmVec3Normalize(mmPnt3<float>(0, 0, 0));
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}
} // namespace
