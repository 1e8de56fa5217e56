/*
 * Checks a game clock that starts paused, banks its time when paused and can run faster or slower
 * than its source. Each test sets the time of a test clock by hand, so the results are exact and
 * no test has to wait.
 */
#include "CORE/CoreGameLoop/cglGameClock.h"
#include "cglTestClock.h"

#include <gtest/gtest.h>

class cglGameClockTest : public ::testing::Test
{
protected:
    cglTestClock real;
};

TEST_F(cglGameClockTest, StartsPausedAndRunsOnlyOnceResumed)
{
    real.now = 1000;
    cglGameClock clock(&real);
    EXPECT_TRUE(clock.IsPaused());
    EXPECT_EQ(clock.GetScale(), 1.0f);
    real.now = 5000;
    EXPECT_EQ(clock.GetTime(), 0);
    clock.Resume();
    // Resumed at 5000, so the 4000 ms that passed while paused are not counted.
    real.now = 5250;
    EXPECT_EQ(clock.GetTime(), 250);
    clock.Resume(); // already running: the start stays
    real.now = 5300;
    EXPECT_EQ(clock.GetTime(), 300);
}

TEST_F(cglGameClockTest, PauseBanksTheRunningTimeAndReturnsIt)
{
    cglGameClock clock(&real);
    clock.Resume();
    real.now = 400;
    EXPECT_EQ(clock.Pause(), 400);
    real.now = 900;
    EXPECT_EQ(clock.Pause(), 400); // already paused: unchanged
    EXPECT_EQ(clock.GetTime(), 400);
    clock.Resume();
    real.now = 1000;
    // 400 banked plus the 100 from 900 to 1000.
    EXPECT_EQ(clock.GetTime(), 500);
}

TEST_F(cglGameClockTest, ResetClearsTheTimeButNotThePausedState)
{
    cglGameClock clock(&real);
    clock.Resume();
    real.now = 700;
    clock.Reset();
    EXPECT_FALSE(clock.IsPaused());
    EXPECT_EQ(clock.GetTime(), 0);
    real.now = 750;
    EXPECT_EQ(clock.GetTime(), 50);
    clock.Pause();
    clock.Reset();
    EXPECT_TRUE(clock.IsPaused());
    EXPECT_EQ(clock.GetTime(), 0);
}

TEST_F(cglGameClockTest, SetScaleKeepsTheGameTimeContinuous)
{
    cglGameClock clock(&real);
    clock.Resume();
    real.now = 1234;
    int64_t before = clock.GetTime();
    EXPECT_EQ(clock.SetScale(3.0f), 1234); // returns now
    EXPECT_EQ(clock.GetTime(), before);
    real.now = 1244;
    // 10 ms at scale 3 add 30; below, 100 ms at scale 0.5 add 50.
    EXPECT_EQ(clock.GetTime(), before + 30);
    clock.SetScale(0.5f);
    real.now = 1344;
    EXPECT_EQ(clock.GetTime(), before + 30 + 50);

    clock.Pause();
    clock.SetScale(2.0f); // paused: only the scale and the start change
    real.now = 2000;
    EXPECT_EQ(clock.GetTime(), before + 80);
    clock.Resume();
    real.now = 2010;
    // The 656 ms spent paused add nothing, and 10 ms at scale 2 add 20 to the 80.
    EXPECT_EQ(clock.GetTime(), before + 100);
}

TEST_F(cglGameClockTest, LongRunsKeepTheirMilliseconds)
{
    cglGameClock clock(&real);
    clock.Resume();
    // 36,000,000 ms is above 2^24, where a float no longer holds each whole number, so the small
    // extras would get lost in one.
    const int64_t tenHours = 10ll * 3600 * 1000;
    for (int64_t extra : {1, 3, 7})
    {
        SCOPED_TRACE(extra);
        real.now = tenHours + extra;
        EXPECT_EQ(clock.GetTime(), tenHours + extra);
    }
    clock.SetScale(1.5f);
    real.now += 2;
    EXPECT_EQ(clock.GetTime(), tenHours + 7 + 3);
}
