// The graphics layer's console commands through the instruction table, and the statistics text and
// log; the raster bars' scale.
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxTimeStampClock.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineCommands.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgRasterManager.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Each test gets a new table and a new engine. The commands are registered with the table alone
// and reach the engine without being handed one, so the engine member has to be alive while a line
// runs.
struct Commands : ::testing::Test
{
    Commands() { mgRegisterEngineCommands(table); }
    bool Run(const char* line) { return table.Execute(kxString(line)); }
    kxInstruction table;
    mgEngineDx engine;
};

TEST_F(Commands, RegistrationStopsAtTheEndOfListRecord)
{
    EXPECT_EQ(table.GetCount(), 14u);
    EXPECT_NE(table.Find(kxString("MGSET3D")), nullptr);
    EXPECT_EQ(table.Find(kxString("mgEndOfList")), nullptr);
    const kxInstructionDecl* list = mgGetEngineCommands();
    int32_t n = 0;
    // The list carries no length. The walk ends at the first record without a callback, so n is
    // the index of that closing record, which the table must not have taken in as a command.
    while (list[n].callback)
        ++n;
    EXPECT_STREQ(list[n].name, "mgEndOfList");
    EXPECT_EQ(list[n].maxParams, -1);
}

TEST_F(Commands, TheClearColourTakesAnAlphaWhenAFourthNumberFollows)
{
    // Colours are packed as 0xAARRGGBB. Three numbers leave alpha at 255, so 255,0,0 gives
    // 0xFFFF0000; with a fourth, 0,0,255,128 puts 128 (0x80) in the top byte and gives 0x800000FF.
    const struct
    {
        const char* line;
        uint32_t colour;
    } cases[] = {{"mgBkColor 255,0,0", 0xFFFF0000}, {"mgBkColor 0,0,255,128", 0x800000FF}, {"mgBkColor 1,2,3", 0xFF010203}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Run(c.line));
        EXPECT_EQ(engine.GetClearColor(), c.colour);
    }
}

TEST_F(Commands, ANumberThatDoesNotStartWithADigitLeavesTheCommandUndone)
{
    engine.SetClearColor(0xFF123456);
    kxErrorCapture capture({kxERR_FAILED});
    // Two kinds of bad input are mixed here: a parameter that is not a number, and a list that
    // ends too early ("1,2" for a colour). In the mgWindow line the unreadable third number is the
    // width, which therefore stays 0.
    for (const char* line : {"mgBkColor red,0,0", "mgBkColor 1,2", "mgWindow 1,2,x,4", "mgFPS yes", "mgStats -"})
    {
        SCOPED_TRACE(line);
        Run(line);
    }
    EXPECT_EQ(engine.GetClearColor(), 0xFF123456u);
    EXPECT_EQ(engine.GetRequestedMode().windowWidth, 0);
    EXPECT_EQ(engine.GetStatsFlags(), 0u);
    EXPECT_FALSE(engine.IsShowingStats());
    // Five lines were run, and each refused one reports exactly once.
    EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), 5u);
}

TEST_F(Commands, FullScreenSetsTheWindowedFlagAndOnlyClearsVsync)
{
    // Vsync has to be on at the start, otherwise finding it off after the first command would
    // prove nothing.
    ASSERT_TRUE(engine.GetRequestedMode().vsync);
    Run("mgFullScreen 1 \"novsync\"");
    EXPECT_FALSE(engine.GetRequestedMode().windowed);
    EXPECT_FALSE(engine.GetRequestedMode().vsync);
    Run("mgFullScreen 0");
    EXPECT_TRUE(engine.GetRequestedMode().windowed);
    EXPECT_FALSE(engine.GetRequestedMode().vsync) << "nothing sets it back";
    Run("mgFullScreen 1,\"VSYNC\"");
    EXPECT_FALSE(engine.GetRequestedMode().windowed);
}

TEST_F(Commands, Set3DChoosesDeviceProcessingAndBackBufferFormat)
{
    // Only four parameters are given, so the depth minimum of 16 checked below does not come from
    // the line.
    Run("mgSet3D 0,\"HAL\",\"HW\",32");
    EXPECT_EQ(engine.GetRequestedMode().deviceType, 1);
    EXPECT_EQ(engine.GetRequestedMode().vertexProcessing, 0x40u);
    EXPECT_EQ(engine.GetRequestedMode().backBufferFormat, uint32_t(mgD3DFMT_X8R8G8B8));
    EXPECT_EQ(engine.GetRequestedMode().minDepthBits, 16);
    // The fifth number is the stencil minimum and the sixth the depth minimum, so 8,24 gives 8
    // stencil bits and 24 depth bits.
    Run("mgSet3D 0,\"GPU\",\"SW\",16,8,24");
    EXPECT_EQ(engine.GetRequestedMode().deviceType, 1) << "an unknown type keeps the type";
    EXPECT_EQ(engine.GetRequestedMode().vertexProcessing, 0x20u);
    EXPECT_EQ(engine.GetRequestedMode().minStencilBits, 8);
    EXPECT_EQ(engine.GetRequestedMode().minDepthBits, 24);
}

TEST_F(Commands, WindowSizesStatisticsAndFlags)
{
    Run("mgWindow 10,20,640,480");
    EXPECT_EQ(engine.GetRequestedMode().windowX, 10);
    EXPECT_EQ(engine.GetRequestedMode().windowHeight, 480);
    Run("mgFullScreenSize 1024,768");
    int32_t w = 0, h = 0;
    engine.GetScreenSize(&w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    const struct
    {
        const char* on;
        uint32_t flag;
    } stats[] = {{"mgFPS 1", 1}, {"mgMemory 1", 8}, {"mgAlloc 1", 32}, {"mgNodes 1", 64}};
    for (const auto& s : stats)
    {
        // The display is switched off before each command, so finding it on afterwards shows that
        // this very command turned it on.
        engine.ShowStats(false);
        Run(s.on);
        EXPECT_TRUE(engine.GetStatsFlags() & s.flag) << s.on;
        EXPECT_TRUE(engine.IsShowingStats()) << s.on;
    }
    Run("mgFR 0");
    EXPECT_FALSE(engine.GetStatsFlags() & 1);
    Run("mgStats 0");
    EXPECT_FALSE(engine.IsShowingStats());
    Run("mgDebugDraw 1");
    EXPECT_TRUE(engine.GetImmediateMode());
    Run("mgWindowName Brigade_Test");
    EXPECT_STREQ(mgEngineDx::s_GetEngineName(), "Brigade_Test");
    // The engine name is static and outlives the test's engine, so it is set to "Engine" again for
    // the tests that follow.
    mgEngineDx::s_SetEngineName("Engine");
}

TEST(mgStats, WithOnlyTheFrameRateFlagTheTextIsOneLine)
{
    mgStats stats;
    EXPECT_EQ(stats.GetFlags(), 0xFFFFFFFFu);
    // A new mgStats has every flag set. All are cleared first so that only the bits set next
    // decide what text is built.
    stats.SetFlag(0xFFFFFFFFu, false);
    stats.SetFlag(0x1, true);
    stats.BuildText();
    EXPECT_STREQ(stats.GetText().GetText(), " 0.0 fps   0.00 ms\n");
    EXPECT_TRUE(stats.GetTableText().IsEmpty());
    stats.SetFlag(0x6 | 0x80, true);
    stats.BuildText();
    EXPECT_STREQ(stats.GetText().GetText(), " 0.0 fps   0.00 ms\nnTri  =     0 (0.00 MTri/sec)\nnPrim =     0\n");
    EXPECT_EQ(std::string(stats.GetTableText().GetText()).rfind("Type : D3DRTYPE_SURFACE\n", 0), 0u);
}

TEST(mgStats, TheLogIsAppendedOnlyWithPendingText)
{
    // Flushing appends, so a file left by an earlier run would break both the check for no file
    // and the exact content at the end.
    std::remove("stats_test.log");
    mgStats stats;
    EXPECT_FALSE(stats.FlushLog("stats_test.log"));
    EXPECT_FALSE(std::ifstream("stats_test.log").good()) << "nothing pending: no file";
    stats.GetPendingLog() = "first";
    EXPECT_TRUE(stats.FlushLog("stats_test.log"));
    stats.GetPendingLog() = "second";
    EXPECT_TRUE(stats.FlushLog("stats_test.log"));
    EXPECT_TRUE(stats.GetPendingLog().IsEmpty());
    std::ifstream in("stats_test.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "first\nsecond\n");
}

TEST(mgRasterManager, AQuarterSecondFrameAutoScaledIs2400LongWithEightGraduations)
{
    mgRasterManager raster(120.0f);
    const double msPerTick = kxTimeStampClock::s_GetMillisecondsPerTick();
    // A clock that reports no tick length would cause a division by zero; 1000 ticks a millisecond
    // is used then.
    const double ticksPerMs = msPerTick > 0 ? 1.0 / msPerTick : 1000.0;
    raster.SetTickScale(float(8.0 / ticksPerMs)); // 8 units a millisecond
    const mgRasterManager::Layout auto250 = raster.ComputeLayout(uint64_t(250 * ticksPerMs));
    EXPECT_NEAR(auto250.totalLength, 2400.0f, 0.5f);
    EXPECT_EQ(auto250.graduations, 8.0f);
    EXPECT_FLOAT_EQ(auto250.barScale, raster.GetTickScale() / 8.0f);
    raster.SetAutoScale(false, 6.0f);
    // The scale is set again so that the fixed layout starts from 8 units a millisecond: 250 ms
    // times 8 is 2000, against the 2400 of the automatic layout.
    raster.SetTickScale(float(8.0 / ticksPerMs));
    const mgRasterManager::Layout fixed = raster.ComputeLayout(uint64_t(250 * ticksPerMs));
    EXPECT_NEAR(fixed.totalLength, 2000.0f, 0.5f);
    EXPECT_EQ(fixed.graduations, 6.0f);
}
} // namespace
