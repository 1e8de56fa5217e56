/*
 * Exercises a profiler that keeps a tree of named scopes with call counts and times. Its state is
 * static and shared by the tests, so the fixture clears it, installs a hand-moved counter and only
 * then enables profiling. Tests open and close scopes with s_Begin and s_End, move g_ticks in
 * between and read the nodes from the root down. The last test uses the real time-stamp clock
 * instead of the fake counter.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxTimeStampClock.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Scope names are matched by address: each is one string constant.
const char kDraw[] = "mgEngineDx::Draw";
const char kLoad[] = "mgTextureCtrl::Load";
const char kUpdate[] = "awdWorldManager::Update";

// Time stands still unless a test adds to this, so expected times are exact.
uint64_t g_ticks = 0;
uint64_t FakeCounter()
{
    return g_ticks;
}

// Profiling on, over a counter the test moves by hand at 0.5 ms per tick, with a fresh tree.
class proBaseTest : public ::testing::Test
{
protected:
    // s_Enable records the counter's value, so the time source and the starting tick have to be in
    // place before it. The shutdown first drops nodes left by an earlier user of the static tree.
    void SetUp() override
    {
        proBase::s_Shutdown();
        proBase::s_SetTimeSource(&FakeCounter, 0.5);
        g_ticks = 1000;
        proBase::s_Enable();
    }
    // The null source takes the fake counter out again, so a later test gets the time-stamp clock.
    void TearDown() override
    {
        proBase::s_Disable();
        proBase::s_Shutdown();
        proBase::s_SetTimeSource(nullptr, 0.0);
    }

    // Opens a scope at the current tick, lets ticks pass and closes it.
    static void Scope(const char* name, uint64_t ticks)
    {
        proBase::s_Begin(name);
        g_ticks += ticks;
        proBase::s_End();
    }

    // Follows the sibling links, so the names come in list order, newest child first. The result
    // compares by text; a test that cares about name addresses has to compare GetName() itself.
    static std::vector<std::string> ChildNames(const proBase* node)
    {
        std::vector<std::string> names;
        for (const proBase* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            names.push_back(child->GetName());
        return names;
    }
};
} // namespace

TEST_F(proBaseTest, ARecursiveScopeCountsTwoCallsAndAddsItsTimeOnceAtTheOuterClosing)
{
    proBase::s_Begin(kUpdate);
    g_ticks += 10;
    proBase::s_Begin(kUpdate); // the current node's own name: no child
    g_ticks += 20;
    EXPECT_FALSE(proBase::s_End()) << "the inner closing leaves the scope open";
    const proBase* node = proBase::s_GetCurrent();
    ASSERT_EQ(node->GetName(), kUpdate);
    // The 30 ticks so far do not show, because time is added only when the depth returns to 0.
    EXPECT_EQ(node->GetTotalTime(), 0.0f);
    EXPECT_EQ(node->GetDepth(), 1);
    g_ticks += 10;
    // Only the outermost closing returns true and moves the current node back to the parent.
    EXPECT_TRUE(proBase::s_End());

    EXPECT_EQ(proBase::s_GetCurrent(), proBase::s_GetRoot());
    EXPECT_EQ(node->GetCalls(), 2u);
    EXPECT_FLOAT_EQ(node->GetTotalTime(), 20.0f) << "40 ticks at 0.5 ms, counted once";
    EXPECT_FLOAT_EQ(node->GetFrameTime(), 20.0f);
    EXPECT_EQ(node->GetFirstChild(), nullptr);
    EXPECT_EQ(node->GetDepth(), 0);
}

TEST_F(proBaseTest, ScopesFormATreeWithTheNewestChildFirstAndNamesMatchedByAddress)
{
    proBase::s_Begin(kUpdate);
    Scope(kDraw, 4);
    Scope(kLoad, 6);
    Scope(kDraw, 2);
    static const char sameText[] = "mgEngineDx::Draw"; // the same text at another address
    Scope(sameText, 1);
    proBase::s_End();

    const proBase* root = proBase::s_GetRoot();
    EXPECT_STREQ(root->GetName(), "Root");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{kUpdate}));
    const proBase* update = root->GetFirstChild();
    EXPECT_EQ(update->GetParent(), root);
    // The second kDraw scope finds the existing node: it neither adds a child nor moves kDraw
    // forward, which stays last as the oldest.
    EXPECT_EQ(ChildNames(update), (std::vector<std::string>{sameText, kLoad, kDraw}));
    const proBase* draw = update->GetFirstChild()->GetNextSibling()->GetNextSibling();
    ASSERT_EQ(draw->GetName(), kDraw);
    EXPECT_EQ(draw->GetCalls(), 2u);
    // 4 + 2 ticks at 0.5 ms make 3 ms.
    EXPECT_FLOAT_EQ(draw->GetTotalTime(), 3.0f);
    // A parent's time includes its children's: 4 + 6 + 2 + 1 = 13 ticks, or 6.5 ms.
    EXPECT_FLOAT_EQ(update->GetTotalTime(), 6.5f);
}

TEST_F(proBaseTest, FrameTimesFoldIntoTheLargestAndSmallestWhenTheProfilerFrameChanges)
{
    Scope(kDraw, 20); // frame 0: 10 ms
    const proBase* draw = proBase::s_GetRoot()->GetFirstChild();
    EXPECT_FLOAT_EQ(draw->GetLargestFrameTime(), 0.0f);
    EXPECT_EQ(draw->GetSmallestFrameTime(), proBase::NO_SMALLEST_TIME) << "nothing to fold at first";
    EXPECT_EQ(draw->GetFrame(), 0);

    EXPECT_TRUE(proBase::s_NewFrame());
    Scope(kDraw, 8); // frame 1: 4 ms + 2 ms
    Scope(kDraw, 4);
    EXPECT_FLOAT_EQ(draw->GetFrameTime(), 6.0f);
    // The first scope in the new frame folded the finished 10 ms into both extremes. The 6 ms of
    // the running frame are not part of them yet.
    EXPECT_FLOAT_EQ(draw->GetLargestFrameTime(), 10.0f);
    EXPECT_FLOAT_EQ(draw->GetSmallestFrameTime(), 10.0f);

    proBase::s_NewFrame();
    proBase::s_NewFrame(); // a frame without the scope folds nothing
    Scope(kDraw, 16);      // frame 3: 8 ms
    EXPECT_EQ(proBase::s_GetFrame(), 3);
    EXPECT_EQ(draw->GetFrame(), 3);
    EXPECT_FLOAT_EQ(draw->GetFrameTime(), 8.0f);
    EXPECT_FLOAT_EQ(draw->GetLargestFrameTime(), 10.0f);
    // Frame 1's 6 ms were folded by the scope in frame 3. Had the skipped frame 2 been folded as 0
    // ms, the smallest time would be 0 here.
    EXPECT_FLOAT_EQ(draw->GetSmallestFrameTime(), 6.0f);
    // The total is not reset between frames: 10 + 6 + 8.
    EXPECT_FLOAT_EQ(draw->GetTotalTime(), 24.0f);
}

TEST_F(proBaseTest, SwitchingOnAgainResetsTheCountersButKeepsTheTree)
{
    proBase::s_Begin(kUpdate);
    Scope(kDraw, 10);
    proBase::s_NewFrame();
    Scope(kDraw, 10);
    proBase::s_NewFrame();
    g_ticks = 5000;
    proBase::s_Enable(); // with a scope still open

    // kUpdate was still open; enabling drops it as the current node, so the next scope hangs under
    // the root.
    EXPECT_EQ(proBase::s_GetCurrent(), proBase::s_GetRoot());
    EXPECT_EQ(proBase::s_GetFrame(), 0);
    EXPECT_EQ(proBase::s_GetEnableCounter(), 5000u);
    const proBase* update = proBase::s_GetRoot()->GetFirstChild();
    ASSERT_NE(update, nullptr);
    const proBase* draw = update->GetFirstChild();
    ASSERT_NE(draw, nullptr);
    for (const proBase* node : {update, draw})
    {
        SCOPED_TRACE(node->GetName());
        EXPECT_EQ(node->GetCalls(), 0u);
        EXPECT_EQ(node->GetTotalTime(), 0.0f);
        EXPECT_EQ(node->GetFrameTime(), 0.0f);
        EXPECT_EQ(node->GetLargestFrameTime(), 0.0f);
        // The smallest time starts high, so that the first folded frame time replaces it.
        EXPECT_EQ(node->GetSmallestFrameTime(), 888888.0f);
        EXPECT_EQ(node->GetFrame(), proBase::NO_FRAME);
        EXPECT_EQ(node->GetDepth(), 0);
        EXPECT_EQ(node->GetDisplayFramesSpanned(), 0);
    }
}

TEST_F(proBaseTest, NothingIsCountedWhileProfilingIsOff)
{
    proBase::s_Disable();
    EXPECT_FALSE(proBase::s_IsEnabled());
    proBase::s_Begin(kDraw);
    // s_Begin did nothing while profiling was off, so there is no scope to close and no node under
    // the root.
    EXPECT_FALSE(proBase::s_End());
    EXPECT_FALSE(proBase::s_NewFrame());
    EXPECT_EQ(proBase::s_GetRoot()->GetFirstChild(), nullptr);
    EXPECT_EQ(proBase::s_GetFrame(), 0);

    proBase::s_Enable();
    proBase::s_Begin(kDraw);
    proBase::s_Disable(); // switching off in the middle of a scope
    EXPECT_EQ(proBase::s_GetCurrent(), proBase::s_GetRoot());
}

TEST_F(proBaseTest, UnbalancedPairsShowAsACurrentNodeAwayFromTheRoot)
{
    // An End without a Begin only lowers the current node's depth.
    EXPECT_FALSE(proBase::s_End());
    EXPECT_EQ(proBase::s_GetCurrent(), proBase::s_GetRoot());
    // The root was current at depth 0, and the unmatched closing took it to -1 without leaving the
    // root.
    EXPECT_EQ(proBase::s_GetRoot()->GetDepth(), -1);

    proBase::s_Enable();
    proBase::s_Begin(kUpdate);
    proBase::s_Begin(kDraw);
    // Closes kDraw and steps up one level to kUpdate, not to the root.
    proBase::s_End(); // kUpdate never closed
    ASSERT_NE(proBase::s_GetCurrent(), proBase::s_GetRoot());
    EXPECT_EQ(proBase::s_GetCurrent()->GetName(), kUpdate);
}

TEST_F(proBaseTest, ClosingsAddTheDisplayFramesTheScopeSpanned)
{
    {
        // The engine owns the display frame counter that scopes read. It lives in an inner block
        // so that the last check runs without one.
        mgEngineDx engine;
        engine.BeginFrame();
        proBase::s_Begin(kDraw);
        engine.BeginFrame();
        engine.BeginFrame();
        proBase::s_Begin(kDraw);
        engine.BeginFrame(); // inner closing: not an outermost one
        proBase::s_End();
        proBase::s_End();
        Scope(kDraw, 1); // no frame begun: adds 0
        const proBase* draw = proBase::s_GetRoot()->GetFirstChild();
        // The outer scope opened at frame 1 and closed at frame 4. The inner pair's own frame is
        // not added a second time.
        EXPECT_EQ(draw->GetDisplayFramesSpanned(), 3);

        proBase::s_Begin(kDraw);
        {
            mgEngineDx restarted; // a new engine counts from 0: the counter went back
            proBase::s_End();
        }
        // The scope opened at frame 4 and closed at 0, which adds -4: 3 - 4 = -1. The difference
        // is signed and not clamped.
        EXPECT_EQ(draw->GetDisplayFramesSpanned(), -1);
    }
    // Without an engine the frame counter reads 0.
    proBase::s_Enable();
    Scope(kDraw, 1);
    EXPECT_EQ(proBase::s_GetRoot()->GetFirstChild()->GetDisplayFramesSpanned(), 0);
}

TEST_F(proBaseTest, ShutDownFreesEveryNode)
{
    const uint32_t liveBefore = kxGetMem()->GetLiveBlockCount();
    proBase::s_Begin(kUpdate);
    Scope(kDraw, 1);
    Scope(kLoad, 1);
    proBase::s_End();
    Scope(kLoad, 1);
    // Four nodes for three names: kLoad under kUpdate and kLoad under the root are separate, since
    // a name is looked up among the current node's children.
    EXPECT_EQ(kxGetMem()->GetLiveBlockCount(), liveBefore + 4);
    // These two find their old nodes, so shutdown has the same four blocks to free.
    proBase::s_Begin(kUpdate);
    proBase::s_Begin(kDraw);
    proBase::s_Shutdown(); // even with scopes open
    EXPECT_EQ(kxGetMem()->GetLiveBlockCount(), liveBefore);
    // The root outlives the shutdown and can still be asked for.
    EXPECT_EQ(proBase::s_GetRoot()->GetFirstChild(), nullptr);
    EXPECT_EQ(proBase::s_GetCurrent(), proBase::s_GetRoot());
}

TEST(proBaseClock, TimeStampTicksAreConvertedWithTheTimeStampClockCalibration)
{
    kxErrorCapture capture{kxERR_TRACE}; // the calibration's trace
    proBase::s_SetTimeSource(nullptr, 0.0);
    proBase::s_Enable(); // calibrates the time-stamp clock when nobody has yet
    EXPECT_TRUE(kxTimeStampClock::s_IsCalibrated());
    EXPECT_GT(proBase::s_GetMillisecondsPerTick(), 0.0);
    EXPECT_EQ(proBase::s_GetMillisecondsPerTick(), kxTimeStampClock::s_GetMillisecondsPerTick());
    static const char scope[] = "proBaseClock::Scope";
    proBase::s_Begin(scope);
    proBase::s_End();
    // A scope this short may measure as 0, so only a negative time is an error.
    EXPECT_GE(proBase::s_GetRoot()->GetFirstChild()->GetTotalTime(), 0.0f);
    proBase::s_Disable();
    proBase::s_Shutdown();
}
