// The loading page's progress bar as a player sees it: the demo mission started by clicks from the
// campaign page, and every frame presented while the loading page is up read back. The bar's filled
// length (its orange pixels along its middle row) grows with the loader's steps, never passes what
// the steps reached, and the bar is full on a frame before the page leaves (drawn once the world is read).
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "VIEW/ViewWorld/vwStateManager.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"
#include "tests/PLATFORM/Window/plKeyBatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// One presented frame of the loading page.
struct BarFrame
{
    int32_t filled = 0;      // orange pixels along the bar's middle row
    uint32_t steps = 0;      // the loader's steps when it was drawn
    float target = 0.0f;     // the steps' percentage then
    bool loading = false;    // drawn while the loader ran (between the loader's steps)
};

// The engine's capture routine wrapped, so that every presented frame is looked at, whoever draws it
// (a frame of the loop, or the loading page between the loader's steps).
struct BarFrames
{
    static inline mgEngineDx::CaptureRoutine capture = nullptr;
    static inline const moWidget* bar = nullptr;
    static inline bool watching = false;
    static inline std::vector<BarFrame> frames;

    // The bar's fill is orange (red high, green half, blue low); the empty bar shows the dark inside
    // of its frame.
    static int32_t Filled(const mgImageClass& image)
    {
        const int32_t y = int32_t(bar->GetY() + bar->GetHeight() / 2);
        const int32_t x0 = std::max(0, int32_t(bar->GetX()));
        const int32_t x1 = std::min(image.GetWidth(), int32_t(bar->GetX() + bar->GetWidth()));
        if (y < 0 || y >= image.GetHeight())
            return 0;
        int32_t filled = 0;
        for (int32_t x = x0; x < x1; ++x)
        {
            const uint8_t* p = image.GetPixels() + size_t(y) * size_t(image.GetPitch()) + size_t(x) * 3;
            filled += p[2] > 150 && p[1] > 50 && p[1] < 150 && p[0] < 70;
        }
        return filled;
    }
    static pl3DResult Routine(mgEngineDx* engine)
    {
        const vmPageLoading* page = vmPageLoading::s_GetPage();
        pl3DResult result{};
        if (watching && page && page->IsActive())
        {
            engine->GetCapturedFrames().clear();
            result = capture(engine);
            if (!engine->GetCapturedFrames().empty())
                frames.push_back({Filled(engine->GetCapturedFrames()[0]), vmPageLoading::s_GetStepCount(),
                                  vmPageLoading::s_GetTarget(), vmPageLoading::s_IsRunning()});
            engine->GetCapturedFrames().clear();
        }
        engine->SetCaptureMode(mgEngineDx::CAPTURE_LIST); // every frame
        return result;
    }
    static void Watch(mgEngineDx& engine)
    {
        if (!capture)
            capture = mgEngineDx::s_GetCaptureRoutine();
        mgEngineDx::s_SetCaptureRoutine(&Routine);
        bar = moWidgetManager::s_Get()->FindWidget("PRO_LOAD_PROGRESS");
        frames.clear();
        watching = true;
        engine.SetCaptureRect(pl3DRect{0, 0, engine.GetBackBufferWidth(), engine.GetBackBufferHeight()});
        engine.SetCaptureMode(mgEngineDx::CAPTURE_LIST);
    }
    static void Stop(mgEngineDx& engine)
    {
        watching = false;
        engine.SetCaptureMode(mgEngineDx::CAPTURE_NONE);
        if (capture)
            mgEngineDx::s_SetCaptureRoutine(capture);
    }
};

class amaLoadingBarPlay : public tsGameFixture
{
};

TEST_F(amaLoadingBarPlay, TheBarFillsWithTheLoadersStepsAndIsFullBeforeThePageLeaves)
{
    std::filesystem::remove_all("Save");
    SetScreenSize(800, 600);
    amaMainApplication application;
    const auto [controller, display, engine] = amaStartGame(application, {});
    ASSERT_NE(controller, nullptr);
    const plKeyBatch input(plKeyBatch::Borrowed{engine->GetDeviceWindow()});
    auto frame = [&](int count = 1) { amaLoopFrames(*controller, count); };
    vwMainInterface* main = vwMainInterface::s_GetInstance();
    vwStateManager* states = main->GetStateManager();
    const auto page = [&] { return std::string(states->GetPage().GetText()); };
    const auto find = [](const char* name) { return moWidgetManager::s_Get()->FindWidget(name); };
    const auto toPage = [&](const char* wanted) {
        for (int i = 0; i < 100 && page() != wanted; ++i)
            frame();
        ASSERT_EQ(page(), wanted);
        for (int i = 0; i < 300 && display->GetFadeRemaining() > 0.0f; ++i)
            frame();
        frame(3);
    };
    const auto click = [&](const moWidget* widget) {
        ASSERT_TRUE(widget && widget->IsVisible() && widget->IsEnabled());
        const int32_t x = int32_t(widget->GetX() + widget->GetWidth() / 2);
        const int32_t y = int32_t(widget->GetY() + widget->GetHeight() / 2);
        ASSERT_TRUE(input.QueueMouseMove(x, y));
        frame(3);
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, true, x, y));
        ASSERT_TRUE(input.QueueButton(SDL_BUTTON_LEFT, false, x, y));
    };

    ASSERT_TRUE(input.Queue({{SDL_SCANCODE_SPACE, true}, {SDL_SCANCODE_SPACE, false}}));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_HOME"));
    ASSERT_NO_FATAL_FAILURE(click(find("BUT_MH_NWCAMP")));
    ASSERT_NO_FATAL_FAILURE(toPage("PAGE_CAMPAIGN"));
    ASSERT_NO_FATAL_FAILURE(click(find("BUT_MISSION1")));
    frame(3);

    BarFrames::Watch(*engine);
    ASSERT_NO_FATAL_FAILURE(click(find("BUT_STRT_MISS")));
    for (int i = 0; i < 400 && main->GetMode() != vwMainInterface::MODE_GAME; ++i)
        frame();
    BarFrames::Stop(*engine);
    ASSERT_EQ(main->GetMode(), vwMainInterface::MODE_GAME) << "the mission did not load";

    const std::vector<BarFrame>& frames = BarFrames::frames;
    const uint32_t expected = vmPageLoading::s_GetExpectedSteps();
    const int32_t length = int32_t(BarFrames::bar->GetWidth());
    ASSERT_GT(expected, 0u) << "the level names its loading steps";
    std::string seen;
    for (const BarFrame& f : frames)
        seen += " " + std::to_string(f.filled) + (f.loading ? "@" + std::to_string(f.steps) : "");
    SCOPED_TRACE("filled length @ steps of each loading frame:" + seen);

    // Frames are drawn while the loader runs, through most of its steps.
    std::vector<BarFrame> loading;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(loading), [](const BarFrame& f) { return f.loading; });
    ASSERT_GE(loading.size(), 3u) << "frames drawn while the mission loaded";
    EXPECT_LT(loading.front().steps, expected / 4) << "the first frame of the load comes early in it";
    EXPECT_GT(loading.back().steps, expected / 3) << "frames come on through the load";

    // The fill follows the steps: it never shrinks, never passes what the steps reached (a pixel of
    // rounding aside), and grows over the load.
    int32_t previous = 0, rises = 0;
    for (const BarFrame& f : loading)
    {
        EXPECT_GE(f.filled, previous) << "the bar went back";
        EXPECT_LE(f.filled, int32_t(f.target * float(length) / 100.0f) + 2) << "the bar passed the steps at " << f.steps;
        rises += f.filled > previous;
        previous = f.filled;
    }
    EXPECT_GE(rises, 2) << "the bar moved during the load";
    EXPECT_GT(loading.back().filled, length / 4) << "the bar filled as the steps came";

    // Before the page leaves, a frame shows the bar full (its dark rim aside: one texel of the 64 of its
    // picture at each end).
    ASSERT_FALSE(frames.empty());
    EXPECT_GE(frames.back().filled, length - length / 16 - 2) << "the last frame of the loading page shows the bar full";
    EXPECT_TRUE(frames.back().loading) << "drawn once the world was read, before the load ended";
}
} // namespace
