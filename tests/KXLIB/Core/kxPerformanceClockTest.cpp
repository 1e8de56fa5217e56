#include "KXLIB/Core/kxPerformanceClock.h"
#include "PLATFORM/System/plClock.h"

#include <gtest/gtest.h>

TEST(kxPerformanceClock, TicksBecomeWholeMillisecondsInIntegerArithmetic)
{
    const uint64_t big = (1ull << 32) + 1000; // a frequency of 2^32 Hz or more is used whole
    const struct
    {
        uint64_t ticks;
        uint64_t frequency;
        int64_t ms;
    } cases[] = {
        {0, 1000000000ull, 0},
        {999999, 1000000000ull, 0},
        {1000000, 1000000000ull, 1},
        {1999999999ull, 1000000000ull, 1999},
        // Five hours and 1.5 ms: single-precision arithmetic would lose the last milliseconds.
        {5ull * 3600 * 1000000000ull + 1500000ull, 1000000000ull, 18000001},
        {100ull * 24 * 3600 * 1000000000ull + 7000000ull, 1000000000ull, 8640000007ll},
        {3 * big, big, 3000},
        {3 * big - 1, big, 2999},
        {~0ull, 1000000000ull, 18446744073709},
        {12345, 0, 0}, // no performance counter: every time reads 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ticks << " ticks at " << c.frequency << " Hz");
        EXPECT_EQ(kxPerformanceClock::s_TicksToMilliseconds(c.ticks, c.frequency), c.ms);
    }
}

TEST(kxPerformanceClock, ClocksShareOneOriginAndFollowTheCounter)
{
    kxPerformanceClock first;
    plSleep(20);
    kxPerformanceClock second; // reuses the origin of the first clock of the process
    int64_t a = first.GetTime();
    int64_t b = second.GetTime();
    EXPECT_GE(a, 20);
    EXPECT_GE(b, a); // an origin of its own would put the second clock 20 ms behind
    EXPECT_LT(b - a, 20);
    EXPECT_NE(second.GetLastCounter(), 0u);
    plSleep(30);
    EXPECT_GE(first.GetTime() - a, 30);
    EXPECT_EQ(kxPerformanceClock::s_GetFrequency(), 1000000000u);
    EXPECT_FLOAT_EQ(kxPerformanceClock::s_GetMillisecondsPerTick(), 1e-6f);
}
