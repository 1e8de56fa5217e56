#pragma once
// The loading page (19972, "PAGE_LOADING", background "BACKGROUND_LOADING"), shown while a mission,
// a save game or a level loads: the mission's loading hint and a progress bar that moves smoothly
// while the main thread is busy in the loader. The one menu page that survives the menu's release.
//
// Protocol: a page asks for this page (event 6) together with the load (event 22). Showing the page
// installs its step callback as the loaders' progress hook and starts the loading thread, idle. The
// main controller calls s_StartLoadingThread when its loader begins (the bar starts moving) and
// s_TerminateLoadingThread when it has finished (the thread ends, the bar shows 100, the former hook
// is back).
//
// Threads: the graphics and the network belong to the main thread. The loading thread only advances
// the bar's value (2 points every 50 ms, never past the target, never past 100); the step callback,
// which the loaders call on the main thread after each item, counts the steps, puts the value on the
// bar, renders the whole interface and pumps the network, at most once every 50 ms and for no more than
// half of the time (a slow frame spaces them out). The values the two threads share are atomic.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <atomic>
#include <cstdint>

class moWidgetListBox;
class moWidgetProgressBar;

class vmPageLoading : public vbaPage
{
public:
    static constexpr uint16_t ID = 19972;
    static constexpr const char* BACKGROUND = "BACKGROUND_LOADING";
    static constexpr float TURN_SECONDS = 0.05f;   // the thread's period
    static constexpr float POINTS_PER_SECOND = 40.0f; // the bar's speed: 2 points a turn
    static constexpr uint32_t TURN_MS = 50;        // the thread's sleep, and the least time between two renders
    // A render between steps waits at least this many times what the last one took: the load keeps
    // half of the time on a machine where a frame is slow.
    static constexpr int RENDER_SPACING = 2;

    vmPageLoading(); // the page the static operations act on
    ~vmPageLoading() override; // a thread still running is stopped

    using ProgressHook = void (*)();
    // The loaders' step callback: a process-wide function that the loaders call after each item they
    // finish (the entity manager after each entity record and block); null when no one listens. The
    // page installs its callback there and as the level display's (dlLevelManager::s_loadingProgress:
    // after each ground root and each building root), so that the level display's items count too.
    static inline ProgressHook s_ProgressHook = nullptr;

    // Finds the page widget (hidden), the bar and the two hint widgets. True.
    bool Build() override;
    // Builds the page when it never was. Off: the page widget hidden (a running thread goes on). On:
    // the music stopped, no fade, the page widget shown, the next mission's hint (title, wrapped text,
    // picture; "BACKGROUND_LOADING" without a mission), the step callback installed, counts and bar at
    // 0, the thread started idle.
    void Activate(bool on) override;
    // While active: the 3D sounds silent.
    void Update(const cglSFrameInfo* frame) override;

    // The loader begins: traced "Start LoadingThread", the running flag set (the thread is started
    // when the page did not start it). False when no thread could be started.
    static bool s_StartLoadingThread();
    // The loader has finished: traced "Destroy LoadingThread"; a thread is told to stop and waited
    // for, and the saved step callbacks come back; the running flag cleared; on the active page the
    // target and the bar at 100.
    static void s_TerminateLoadingThread();
    // The step callback: one more step; the target = steps x 100 / expected steps (at most 100), 0
    // when no steps are expected. While running, at most every 50 ms (and every RENDER_SPACING times
    // the last render's time): the bar shows the thread's value, the interface renders and the network
    // is pumped.
    static void s_OnLoadingStep();
    // The world is read, the last of the steps: while running on the active page, the target and the
    // bar at 100 and one frame rendered at once. What the loader does next (the game interface, the
    // mission's start) renders nothing, and the page leaves in the frame after the load: this is the
    // frame where the player sees the bar full.
    static void s_ShowLoaded();
    // The steps the file being loaded announced (0: unknown), set by the main controller.
    static void s_SetExpectedSteps(uint32_t steps) { s_expectedSteps.store(steps); }
    static uint32_t s_GetExpectedSteps() { return s_expectedSteps.load(); }
    // One turn of the bar: value + 2, at most the target, at most 100.
    static float s_NextBarValue(float value, float target);

    static bool s_IsLoadingThreadRunning(); // a thread exists
    static uint32_t s_GetStartCount();      // threads started since the program began
    static bool s_IsRunning();              // the loader runs (the bar moves)
    static uint32_t s_GetStepCount();
    static float s_GetTarget();
    static float s_GetBarValue();           // the thread's value
    static uint32_t s_GetRenderCount();     // renders made by the step callback
    static vmPageLoading* s_GetPage() { return s_page; }

    moWidgetProgressBar* GetProgressBar() const { return m_bar; }
    moWidget* GetPageWidget() const { return m_page; }
    moWidget* GetHintTitle() const { return m_hintTitle; }
    moWidgetListBox* GetHintText() const { return m_hintText; }

private:
    static void s_LoadingThreadProc();
    static void s_ShowBar(float value); // on the main thread: the bar's range 0 to 100 and value
    static void Render();               // the whole interface once and the network pumped (counted)

    moWidget* m_page = nullptr;
    moWidgetProgressBar* m_bar = nullptr;
    moWidget* m_hintTitle = nullptr;
    moWidgetListBox* m_hintText = nullptr;
    bool m_built = false;

    static inline vmPageLoading* s_page = nullptr;
    static inline std::atomic<uint32_t> s_expectedSteps{0};
};
