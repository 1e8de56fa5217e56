/*
 * Checks the time stamp clock against a frequency the test measures itself with the performance
 * counter. The calibration is shared by the whole process, so everything about it sits in one test
 * that needs to run before another clock is made.
 */
#include "KXLIB/Core/kxTimeStampClock.h"
#include "PLATFORM/System/plClock.h"
#include "kxErrorCapture.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(kxTimeStampClock, CalibratesOnceAgainstThePerformanceCounterAndCountsMilliseconds)
{
    if (kxTimeStampClock::s_IsCalibrated())
        GTEST_SKIP() << "the calibration ran earlier in this process";
    EXPECT_EQ(kxTimeStampClock::s_GetMillisecondsPerTick(), 0.0);

    // A rough expectation of the processor frequency makes the short calibration enough.
    uint64_t freq = 0, p0 = 0, p1 = 0;
    plQueryPerformanceFrequency(&freq);
    plQueryPerformanceCounter(&p0);
    uint64_t t0 = plReadTimeStampCounter();
    plSleep(50);
    plQueryPerformanceCounter(&p1);
    uint64_t t1 = plReadTimeStampCounter();
    // The divisor is the elapsed time in milliseconds: 500000 counts at 10000000 per second are 50
    // ms.
    double ticksPerMs = static_cast<double>(t1 - t0) / (static_cast<double>(p1 - p0) * 1000.0 / static_cast<double>(freq));

    kxErrorCapture capture({kxERR_TRACE});
    // The constructor takes ticks per second, hence the factor 1000.
    kxTimeStampClock clock(static_cast<uint64_t>(ticksPerMs * 1000.0));
    ASSERT_TRUE(kxTimeStampClock::s_IsCalibrated());
    double msPerTick = kxTimeStampClock::s_GetMillisecondsPerTick();
    // Milliseconds per tick times ticks per millisecond is 1 if both measurements agree; 2 percent
    // is allowed.
    EXPECT_NEAR(msPerTick * ticksPerMs, 1.0, 0.02);

    ASSERT_GE(capture.Reports().size(), 2u);
    const std::string& last = capture.Reports().back().text;
    EXPECT_EQ(last.rfind("RDTSC : frequency in ms found is ", 0), 0u) << last;
    EXPECT_EQ(capture.Reports().front().text.rfind("RDTSC : frequency in ms found fast was ", 0), 0u);

    // Emptied so that a report from the second clock would show.
    capture.Clear();
    int64_t before = clock.GetTime();
    kxTimeStampClock again(0); // no second calibration, no second sleep
    EXPECT_TRUE(capture.Reports().empty());
    EXPECT_EQ(kxTimeStampClock::s_GetMillisecondsPerTick(), msPerTick);
    plSleep(40);
    int64_t after = again.GetTime();
    EXPECT_GE(after - before, 39);
    EXPECT_GE(before, 99); // the origin is the start of the (at least) 100 ms measurement
}
