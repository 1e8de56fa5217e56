// The sampler splits a thread's processor time between the GL driver's marked calls and the rest: a
// thread that spends a third of its time inside the mark must be told about a third.
#include "bench/support/benchDriverShare.h"

#include "PLATFORM/Device3D/pl3DDriverWork.h"

#include <gtest/gtest.h>

#include <ctime>

namespace
{
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Keeps the processor busy for the given processor time.
void Spin(double seconds)
{
    const double end = ThreadSeconds() + seconds;
    volatile double sink = 0.0;
    while (ThreadSeconds() < end)
        for (int i = 0; i < 1000; ++i)
            sink = sink + double(i) * 0.5;
}
} // namespace

TEST(benchDriverShare, ThreadTimeInsideTheMarkIsToldApartFromTheRest)
{
    benchDriverShare share;
    ASSERT_TRUE(share.Start()) << "the thread could not be sampled";
    // 1.2 s of processor time, 2 ms of each 6 inside the mark.
    for (int round = 0; round < 200; ++round)
    {
        {
            pl3DDriverWork driver;
            Spin(0.002);
        }
        Spin(0.004);
    }
    share.Stop();
    const long samples = share.GetSamples();
    // A sample at each of the kernel's ticks, every 1 to 10 ms.
    EXPECT_GE(samples, 100);
    EXPECT_NEAR(share.GetShare(), 1.0 / 3.0, 0.15) << samples << " samples";

    // Stopped, it takes no more samples; started again, it counts afresh; a sampler never started has none.
    Spin(0.05);
    EXPECT_EQ(share.GetSamples(), samples);
    ASSERT_TRUE(share.Start());
    Spin(0.01);
    share.Stop();
    EXPECT_LT(share.GetSamples(), samples);
    EXPECT_EQ(benchDriverShare().GetSamples(), 0);
}
