/*
 * Checks that timers are added in order and looked up by index, that a Start and Stop pair adds
 * ticks and counts one run, and that destroying the manager frees its records. An index outside
 * the list gives null.
 */
#include "KXLIB/Core/kxChronoManager.h"
#include "KXLIB/Core/Base/kxMem.h"

#include <gtest/gtest.h>
#include <string>

TEST(kxChronoManager, TimersAreAddedInOrderAndNamedWithinTheirRecord)
{
    kxChronoManager chronos;
    EXPECT_EQ(chronos.AddChrono("World"), 0);
    EXPECT_EQ(chronos.AddChrono(nullptr), 1);
    std::string longName(100, 'x');
    EXPECT_EQ(chronos.AddChrono(longName.c_str()), 2);
    EXPECT_EQ(chronos.GetChronoCount(), 3);
    EXPECT_STREQ(chronos.GetChrono(0)->name, "World");
    EXPECT_STREQ(chronos.GetChrono(1)->name, "");
    EXPECT_EQ(std::string(chronos.GetChrono(2)->name), longName.substr(0, 63));
    EXPECT_EQ(chronos.GetChrono(3), nullptr);
    EXPECT_EQ(chronos.GetChrono(-1), nullptr);
    EXPECT_EQ(chronos.GetChrono(0)->runCount, 0u);
    EXPECT_EQ(chronos.GetChrono(0)->totalTicks, 0u);
}

TEST(kxChronoManager, StoppingATimerAddsTheTicksAndCountsARun)
{
    kxChronoManager chronos;
    kxChrono* c = chronos.GetChrono(chronos.AddChrono("IA"));
    c->Start();
    EXPECT_NE(c->startTicks, 0u);
    c->Stop();
    uint64_t first = c->totalTicks;
    EXPECT_EQ(c->startTicks, 0u);
    EXPECT_EQ(c->runCount, 1u);
    c->Start();
    // The sleep makes the second run long enough to measure, so the total must grow strictly; the
    // first may be too short for that.
    plSleep(1);
    c->Stop();
    EXPECT_GT(c->totalTicks, first);
    EXPECT_EQ(c->runCount, 2u);
    c->Reset();
    EXPECT_EQ(c->totalTicks, 0u);
    EXPECT_EQ(c->runCount, 0u);
}

TEST(kxChronoManager, DestructionGivesEveryRecordBack)
{
    // Counted before the manager exists: five timers take exactly five blocks, and the inner scope
    // destroys the manager before the last count.
    int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT);
    {
        kxChronoManager chronos;
        for (int i = 0; i < 5; ++i)
            chronos.AddChrono("t");
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before + 5);
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before);
}
