/*
 * Pins the generator to known draws for two seeds, then checks range, reseeding and the bounded
 * draw by comparing states and copies. A default-constructed generator acts as one seeded with 1.
 */
#include "KXLIB/Core/kxRandom.h"

#include <gtest/gtest.h>

TEST(kxRandom, FollowsTheFifteenBitLinearCongruentialSequence)
{
    // The first draws of the C runtime's rand() after srand(1) and after srand(12345).
    kxRandom one;
    for (int32_t expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(one.Next(), expected);
    kxRandom other(12345);
    for (int32_t expected : {7584, 19164, 25795, 22125})
        EXPECT_EQ(other.Next(), expected);
}

TEST(kxRandom, ReseedingRestartsTheSequenceAndValuesStayInRange)
{
    kxRandom random(7);
    const int32_t first = random.Next();
    for (int i = 0; i < 100000; ++i)
    {
        const int32_t value = random.Next();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, kxRANDOM_MAX);
    }
    random.Seed(7);
    EXPECT_EQ(random.Next(), first);
}

TEST(kxRandom, NextBelowIsZeroWithoutDrawingForNoRange)
{
    kxRandom random(3);
    // Zero and negative bounds return 0 and leave the state alone. A bound of 1 can also only give
    // 0 but does use up a draw, which the copy below must repeat to stay in step.
    for (int32_t n : {0, -5, 1})
    {
        SCOPED_TRACE(n);
        const uint32_t state = random.GetState();
        EXPECT_EQ(random.NextBelow(n), 0);
        if (n <= 0)
        {
            EXPECT_EQ(random.GetState(), state);
        }
    }
    kxRandom copy(3);
    copy.Next(); // the draw NextBelow(1) made
    EXPECT_EQ(random.NextBelow(10), copy.Next() % 10);
}
