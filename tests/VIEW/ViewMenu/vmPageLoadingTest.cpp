// The loading page and its thread: the thread started once however often it is asked for and stopped
// by waiting for it; the target the steps give; the bar moving 2 points a turn and never past the
// target or 100; the step callback rendering at most every 50 ms; the end of a load.
#include "VIEW/ViewMenu/vmPageLoading.h"

#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "tests/VIEW/ViewMenu/vmMenuInterfaceFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
TEST(vmPageLoading, TheLoadingThreadRunsFromItsStartToItsStop)
{
    vmPageLoading::s_TerminateLoadingThread(); // none runs: nothing
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
    const uint32_t starts = vmPageLoading::s_GetStartCount();
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
    EXPECT_TRUE(vmPageLoading::s_IsLoadingThreadRunning());
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
    EXPECT_EQ(vmPageLoading::s_GetStartCount(), starts + 1) << "one thread at a time";
    vmPageLoading::s_TerminateLoadingThread();
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread()); // and again for the next load
    EXPECT_EQ(vmPageLoading::s_GetStartCount(), starts + 2);
    vmPageLoading::s_TerminateLoadingThread();
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
}

TEST(vmPageLoading, EachTurnMovesTheBarTwoPointsNeverPastTheTargetOr100)
{
    const struct
    {
        float value, target, next;
    } cases[] = {
        {0.0f, 20.0f, 2.0f}, {18.0f, 20.0f, 20.0f}, {19.0f, 20.0f, 20.0f}, {20.0f, 20.0f, 20.0f},
        {99.0f, 100.0f, 100.0f}, {99.0f, 150.0f, 100.0f}, {0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " toward " << c.target);
        EXPECT_FLOAT_EQ(vmPageLoading::s_NextBarValue(c.value, c.target), c.next);
    }
    // 50 expected steps, 10 done: the target 20, reached in 5 turns.
    float bar = 0.0f;
    int turns = 0;
    while (bar < 20.0f && turns < 100)
        bar = vmPageLoading::s_NextBarValue(bar, 10.0f * 100.0f / 50.0f), ++turns;
    EXPECT_EQ(turns, 10) << "2 points a turn from 0";
}

class vmLoadingPage : public vmMenuFixture
{
protected:
    void TearDown() override
    {
        vmPageLoading::s_TerminateLoadingThread();
        vmPageLoading::s_SetExpectedSteps(0);
        vmMenuFixture::TearDown();
    }
    static void Steps(int n)
    {
        for (int i = 0; i < n; ++i)
            vmPageLoading::s_ProgressHook();
    }
};

TEST_F(vmLoadingPage, TheStepsSetTheTargetAndTheThreadMovesTheBarToIt)
{
    const struct
    {
        uint32_t expected;
        int steps;
        float target;
    } cases[] = {{50, 10, 20.0f}, {50, 50, 100.0f}, {50, 80, 100.0f}, {0, 30, 0.0f}, {3, 1, 100.0f / 3.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.steps << " of " << c.expected);
        vmPageLoading* page = Menu()->GetLoadingPage();
        vmPageLoading::s_SetExpectedSteps(c.expected);
        page->Activate(true);
        ASSERT_EQ(vmPageLoading::s_ProgressHook, &vmPageLoading::s_OnLoadingStep);
        EXPECT_TRUE(vmPageLoading::s_IsLoadingThreadRunning()) << "the page starts its thread, idle";
        EXPECT_FALSE(vmPageLoading::s_IsRunning());
        ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
        Steps(c.steps);
        EXPECT_EQ(vmPageLoading::s_GetStepCount(), uint32_t(c.steps));
        EXPECT_FLOAT_EQ(vmPageLoading::s_GetTarget(), c.target);
        // The thread moves the bar to the target (5 turns of 50 ms for 20 points), never past it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (vmPageLoading::s_GetBarValue() < c.target && std::chrono::steady_clock::now() < until)
        {
            EXPECT_LE(vmPageLoading::s_GetBarValue(), c.target);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(120)); // two more turns
        EXPECT_FLOAT_EQ(vmPageLoading::s_GetBarValue(), c.target);
        vmPageLoading::s_TerminateLoadingThread();
        EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
        EXPECT_EQ(vmPageLoading::s_ProgressHook, nullptr) << "the former callback is back";
        EXPECT_FLOAT_EQ(page->GetProgressBar()->GetCurrent(), 100.0f) << "the end shows 100";
        page->Activate(false);
    }
}

TEST_F(vmLoadingPage, TheStepCallbackRendersAndPumpsOnTheMainThreadAtMostEvery50Ms)
{
    static std::thread::id renderThread, pumpThread;
    static int renders = 0, pumps = 0;
    renders = pumps = 0;
    vmGetMenuHooks().renderInterface = [] { renderThread = std::this_thread::get_id(), ++renders; };
    vmGetMenuHooks().pumpNetwork = [] { pumpThread = std::this_thread::get_id(), ++pumps; };
    vmPageLoading::s_SetExpectedSteps(1000);
    vmPageLoading* page = Menu()->GetLoadingPage();
    page->Activate(true);
    Steps(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(renders, 0) << "idle until the loader starts";
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
    // Steps for at least 300 ms, and on until a render has shown the thread's first move (the thread
    // may start late on a loaded machine): the wait ends on what it waits for, within a limit.
    const auto start = std::chrono::steady_clock::now();
    const auto limit = start + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit &&
           (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300) || renders < 1 ||
            !(page->GetProgressBar()->GetCurrent() > 0.0f)))
        Steps(1);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(renders, 1);
    EXPECT_LE(renders, int(elapsed.count() / 50) + 1) << "at most one render per 50 ms";
    EXPECT_EQ(pumps, renders);
    EXPECT_EQ(renderThread, std::this_thread::get_id()) << "the graphics stay on the main thread";
    EXPECT_EQ(pumpThread, std::this_thread::get_id());
    EXPECT_GT(page->GetProgressBar()->GetCurrent(), 0.0f) << "the callback shows the thread's value";
    vmPageLoading::s_TerminateLoadingThread();
    page->Activate(false);
}

// The level display's ground and building roots are loading steps too: the page's callback is the
// display's hook while it shows, and the former hooks come back at the end of the load.
TEST_F(vmLoadingPage, TheLevelDisplaysRootsAreStepsOfTheLoad)
{
    static int former = 0;
    former = 0;
    dlLevelManager::s_loadingProgress = [] { ++former; };
    vmPageLoading::s_SetExpectedSteps(4);
    vmPageLoading* page = Menu()->GetLoadingPage();
    page->Activate(true);
    ASSERT_EQ(dlLevelManager::s_loadingProgress, &vmPageLoading::s_OnLoadingStep);
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
    dlLevelManager::s_loadingProgress(); // a ground root
    Steps(1);                            // an entity record
    EXPECT_EQ(vmPageLoading::s_GetStepCount(), 2u);
    EXPECT_FLOAT_EQ(vmPageLoading::s_GetTarget(), 50.0f);
    vmPageLoading::s_TerminateLoadingThread();
    ASSERT_NE(dlLevelManager::s_loadingProgress, nullptr);
    dlLevelManager::s_loadingProgress();
    EXPECT_EQ(former, 1) << "the display's former hook is back";
    dlLevelManager::s_loadingProgress = nullptr;
    page->Activate(false);
}

// Once the world is read, the bar shows 100 in a frame rendered at once (the loader renders nothing
// after it before the page leaves); outside a load, or with the page hidden, nothing happens.
TEST_F(vmLoadingPage, TheReadWorldShowsTheBarFullInAFrameOfItsOwn)
{
    static int renders = 0;
    static float shown = -1.0f;
    renders = 0;
    vmPageLoading* page = Menu()->GetLoadingPage();
    vmGetMenuHooks().renderInterface = [] {
        ++renders;
        shown = vmPageLoading::s_GetPage()->GetProgressBar()->GetCurrent();
    };
    vmPageLoading::s_SetExpectedSteps(100);
    page->Activate(true);
    vmPageLoading::s_ShowLoaded();
    EXPECT_EQ(renders, 0) << "no load runs";
    ASSERT_TRUE(vmPageLoading::s_StartLoadingThread());
    Steps(10);
    const int before = renders;
    vmPageLoading::s_ShowLoaded(); // within 50 ms of the steps' render
    EXPECT_EQ(renders, before + 1);
    EXPECT_FLOAT_EQ(shown, 100.0f);
    EXPECT_FLOAT_EQ(vmPageLoading::s_GetBarValue(), 100.0f) << "the thread goes on from there";
    EXPECT_FLOAT_EQ(vmPageLoading::s_GetTarget(), 100.0f);
    page->Activate(false);
    vmPageLoading::s_ShowLoaded();
    EXPECT_EQ(renders, before + 1) << "a hidden page draws nothing";
    vmPageLoading::s_TerminateLoadingThread();
}

TEST_F(vmLoadingPage, WithoutAThreadTheEndOnlyClearsTheRunningFlag)
{
    vmPageLoading* page = Menu()->GetLoadingPage();
    page->Activate(true);
    vmPageLoading::s_TerminateLoadingThread(); // the page's idle thread ends
    vmPageLoading::s_StartLoadingThread();
    vmPageLoading::s_TerminateLoadingThread();
    ASSERT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
    page->Activate(false);
    // No thread and the page not shown: the flag goes, the bar stays.
    page->GetProgressBar()->SetValues(30.0f, 0.0f, 100.0f);
    const uint32_t starts = vmPageLoading::s_GetStartCount();
    vmPageLoading::s_TerminateLoadingThread();
    EXPECT_FALSE(vmPageLoading::s_IsRunning());
    EXPECT_FLOAT_EQ(page->GetProgressBar()->GetCurrent(), 30.0f);
    EXPECT_EQ(vmPageLoading::s_GetStartCount(), starts);
}

TEST_F(vmLoadingPage, ThePageShowsTheNextMissionsHintOrTheLoadingBackground)
{
    vmPageLoading* page = Menu()->GetLoadingPage();
    page->Activate(true);
    EXPECT_FALSE(page->GetHintTitle()->IsVisible()) << "no mission: no hint";
    EXPECT_STREQ(page->GetBackground().GetText(), vmPageLoading::BACKGROUND);
    page->Activate(false);
    vmPageLoading::s_TerminateLoadingThread();

    vmGetMenuHooks().nextMissionHint = [](kxString& title, kxString& text, kxString& image) {
        title = "&Loading";
        text = "&SAVE_FILE_OVERWRITE";
        image = "BACKGROUND_LOADGAME_800";
        return true;
    };
    page->Activate(true);
    EXPECT_TRUE(page->GetHintTitle()->IsVisible());
    EXPECT_TRUE(page->GetHintText()->IsVisible());
    EXPECT_FALSE(page->GetHintTitle()->GetText().IsEmpty());
    EXPECT_GT(page->GetHintText()->GetLineCount(), 0u);
    EXPECT_STREQ(page->GetBackground().GetText(), "BACKGROUND_LOADGAME_800");
    page->Activate(false);
    EXPECT_FALSE(page->GetPageWidget()->IsVisible());
    EXPECT_TRUE(vmPageLoading::s_IsLoadingThreadRunning()) << "hiding the page leaves its thread";
    vmPageLoading::s_TerminateLoadingThread();
}
} // namespace
