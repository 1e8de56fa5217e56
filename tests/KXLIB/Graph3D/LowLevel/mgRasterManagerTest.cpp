/*
 * Checks the bookkeeping of the profiling bars without drawing them. The manager is built with the
 * x position of its bars and already owns the chronometer and bar 0; later chronometers are added
 * behind it, each with a bar at the same index, and removal goes back to that first pair. Heap
 * block counts show that the chronometers are freed.
 */
#include "KXLIB/Graph3D/LowLevel/mgRasterManager.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxTimeStampClock.h"

#include <gtest/gtest.h>

TEST(mgRasterManager, StartsWithARunningTotalTimeBarAtFullLength)
{
    mgRasterManager raster(120.0f);
    ASSERT_EQ(raster.GetChronoCount(), 1);
    ASSERT_EQ(raster.GetBarCount(), 1);
    EXPECT_STREQ(raster.GetChrono(0)->name, "Total Time");
    // A start time other than zero means that the first chronometer is already running after
    // construction.
    EXPECT_NE(raster.GetChrono(0)->startTicks, 0u);
    const mgRasterBar* bar = raster.GetBar(0);
    EXPECT_EQ(bar->x, 120.0f);
    EXPECT_EQ(bar->y, 16.0f);
    EXPECT_EQ(bar->width, 800.0f);
    EXPECT_EQ(bar->height, 8.0f);
    EXPECT_EQ(bar->red, 120);
    EXPECT_EQ(bar->green, 120);
    EXPECT_EQ(bar->blue, 255);
    EXPECT_EQ(bar->alpha, 255);
    EXPECT_TRUE(raster.IsAutoScale());
    EXPECT_EQ(raster.GetGraduationCount(), 6.0f);
    // The scale is milliseconds per tick times bar length over 100: 800 * 0.01 = 8.
    EXPECT_FLOAT_EQ(raster.GetTickScale(), static_cast<float>(kxTimeStampClock::s_GetMillisecondsPerTick() * 8.0));
}

TEST(mgRasterManager, ChronometersGetABarOnTheirOwnLine)
{
    mgRasterManager raster(10.0f);
    // The returned index starts at 1 because 0 belongs to "Total Time".
    EXPECT_EQ(raster.AddChrono("World"), 1);
    EXPECT_EQ(raster.AddChrono("IA"), 2);
    EXPECT_STREQ(raster.GetChrono(2)->name, "IA");
    // A bar lies 8 below the previous one, starting at 16: 16 + 8 = 24, then 32.
    EXPECT_EQ(raster.GetBar(1)->y, 24.0f);
    EXPECT_EQ(raster.GetBar(2)->y, 32.0f);
    EXPECT_EQ(raster.GetBar(2)->x, 10.0f);
    EXPECT_EQ(raster.GetBar(3), nullptr);
    EXPECT_EQ(raster.GetBar(-1), nullptr);

    raster.SetBarColor(1, 250, 188, 126);
    raster.SetBarColor(2, -5, 300, 7); // components are kept within a byte
    raster.SetBarColor(9, 1, 2, 3);    // no such bar: ignored
    EXPECT_EQ(raster.GetBar(1)->red, 250);
    EXPECT_EQ(raster.GetBar(1)->green, 188);
    EXPECT_EQ(raster.GetBar(1)->blue, 126);
    EXPECT_EQ(raster.GetBar(2)->red, 0);
    EXPECT_EQ(raster.GetBar(2)->green, 255);
    EXPECT_EQ(raster.GetBar(2)->blue, 7);
}

TEST(mgRasterManager, ScaleSettingsRecomputeTheTickScale)
{
    mgRasterManager raster(120.0f);
    raster.SetAutoScale(false, 6.0f);
    raster.SetBarLength(660.0f);
    EXPECT_FALSE(raster.IsAutoScale());
    EXPECT_EQ(raster.GetBarLength(), 660.0f);
    // The new length must take effect at once, giving a factor of 660 * 0.01 = 6.6.
    EXPECT_FLOAT_EQ(raster.GetTickScale(), static_cast<float>(kxTimeStampClock::s_GetMillisecondsPerTick() * 660.0 * 0.01));
}

TEST(mgRasterManager, RemovingTheChronometersKeepsTotalTimeAndFreesTheRest)
{
    // The count is taken before the manager exists, so the later numbers are differences: one
    // block for each chronometer, three with "a" and "b".
    int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT);
    {
        mgRasterManager raster(120.0f);
        raster.AddChrono("a");
        raster.AddChrono("b");
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before + 3);
        raster.RemoveChronos();
        EXPECT_EQ(raster.GetChronoCount(), 1);
        EXPECT_EQ(raster.GetBarCount(), 1);
        EXPECT_STREQ(raster.GetChrono(0)->name, "Total Time");
        EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before + 1);
        EXPECT_EQ(raster.AddChrono("c"), 1); // numbering goes on from bar 0
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before);
}
