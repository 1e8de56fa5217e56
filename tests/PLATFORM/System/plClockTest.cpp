/*
 * Checks the clock functions against real time: the frequency and order of the performance
 * counter, the shortest length of a sleep, and the advance of the time stamp counter across
 * sleeps.
 */
#include "PLATFORM/System/plClock.h"

#include <gtest/gtest.h>

TEST(plClock, PerformanceCounterHasAFrequencyAndNeverGoesBack)
{
    uint64_t frequency = 0;
    ASSERT_TRUE(plQueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency, 1000000000u);
    uint64_t previous = 0;
    ASSERT_TRUE(plQueryPerformanceCounter(&previous));
    for (int i = 0; i < 1000; ++i)
    {
        uint64_t now = 0;
        ASSERT_TRUE(plQueryPerformanceCounter(&now));
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(plClock, SleepLastsAtLeastTheRequestedTime)
{
    uint64_t frequency = 0;
    uint64_t before = 0;
    uint64_t after = 0;
    plQueryPerformanceFrequency(&frequency);
    plQueryPerformanceCounter(&before);
    plSleep(30);
    plQueryPerformanceCounter(&after);
    // Multiplying before dividing keeps the result in whole milliseconds: 30,500,000 ticks at
    // 1,000,000,000 per second give 30. Dividing first would give 0 for a sleep this short.
    EXPECT_GE((after - before) * 1000 / frequency, 30u);
}

TEST(plClock, TimeStampCounterAdvancesAcrossASleep)
{
    uint64_t a = plReadTimeStampCounter();
    plSleep(5);
    uint64_t b = plReadTimeStampCounter();
    EXPECT_GT(b, a);
    // The unfenced read counts the same counter.
    const uint64_t c = plReadTimeStampCounterUnfenced();
    plSleep(5);
    const uint64_t d = plReadTimeStampCounter();
    EXPECT_GT(c, a);
    EXPECT_GT(d, c);
}
