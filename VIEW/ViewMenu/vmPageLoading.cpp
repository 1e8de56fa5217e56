/*
 * Shows loading progress while a loader keeps the main thread busy. Activate resets the shared
 * counters, hooks s_OnLoadingStep into the loaders and creates an idle thread;
 * s_StartLoadingThread sets the running flag, and from then on the thread moves the bar value
 * towards a target that the loader steps set. The thread touches no widget: the step callback
 * copies its value to the bar on the main thread and renders. This state sits in one process-wide
 * LoadingThread, so the static operations need no page object. s_TerminateLoadingThread must
 * follow, because it joins the thread and puts the saved hooks back.
 */
#include "VIEW/ViewMenu/vmPageLoading.h"

#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/ViewMenu/vmMenuHooks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace
{
// What the loading thread and the main thread share. The thread reads the flags, the target and its
// own bar value; the main thread writes the flags, the steps and the target.
struct LoadingThread
{
    std::mutex lock; // guards the sleep, so that a stop wakes the thread at once
    std::condition_variable wake;
    // Joinable from CreateThread until s_TerminateLoadingThread joins it, which is the test for "a
    // thread exists". Destroying a joinable std::thread ends the program, so the join must come
    // before the statics are destroyed.
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<bool> running{false};
    std::atomic<uint32_t> steps{0};
    std::atomic<float> target{0.0f};
    std::atomic<float> bar{0.0f};
    uint32_t starts = 0;         // main thread only
    uint32_t renders = 0;        // main thread only
    bool hookSaved = false;      // main thread only: the step callback is installed
    vmPageLoading::ProgressHook savedHook = nullptr;
    vmPageLoading::ProgressHook savedLevelHook = nullptr; // the level display's, for its ground and buildings
    std::chrono::steady_clock::time_point nextRender{}; // the step callback's next render, not before
};

LoadingThread& State()
{
    static LoadingThread state;
    return state;
}

// Returns true at once when a thread exists, so Activate and s_StartLoadingThread can both call it
// and still get one thread and one count. The test also protects the assignment below: assigning
// to a joinable std::thread ends the program.
bool CreateThread(void (*proc)())
{
    LoadingThread& state = State();
    if (state.thread.joinable())
        return true;
    kxERROR(kxERR_TRACE, "Create LoadingThread");
    // The last termination left the flag set; without this reset the new thread would leave its
    // loop at the first test.
    state.stop.store(false);
    try
    {
        state.thread = std::thread(proc);
    }
    catch (const std::system_error&)
    {
        return false; // no thread: the load goes on, the bar jumps at the end
    }
    ++state.starts;
    return true;
}

moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

kxWString Localized(const kxString& key)
{
    kxWString text;
    if (moWidgetManager* widgets = moWidgetManager::s_Get(); widgets && !key.IsEmpty())
        widgets->GetText(key.GetText(), text);
    return text;
}
} // namespace

vmPageLoading::vmPageLoading()
    : vbaPage(ID, "PAGE_LOADING", BACKGROUND)
{
    s_page = this;
}

vmPageLoading::~vmPageLoading()
{
    // A page constructed later has taken over s_page; the older one then leaves the thread and the
    // hooks alone.
    if (s_page == this)
    {
        s_TerminateLoadingThread();
        s_page = nullptr;
    }
}

bool vmPageLoading::Build()
{
    m_page = Find("WID_PAGE_LOADING");
    m_bar = dynamic_cast<moWidgetProgressBar*>(Find("PRO_LOAD_PROGRESS"));
    m_hintTitle = Find("WID_MISSION_HINT_TITLE");
    m_hintText = dynamic_cast<moWidgetListBox*>(Find("LIS_MISSION_HINT_TEXT"));
    if (m_page)
        m_page->SetVisibleEnabled(false);
    m_built = true;
    return true;
}

void vmPageLoading::Activate(bool on)
{
    if (!m_built)
        Build();
    vbaPage::Activate(on);
    if (!on)
    {
        if (m_page)
            m_page->SetVisibleEnabled(false);
        return;
    }
    if (snwSoundManager* sound = snwSoundManager::s_Get())
        if (snwSoundStreamManager* music = sound->GetStreamManager())
            music->Stop();
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeIn(0.0f);
    if (m_page)
        m_page->SetVisibleEnabled(true);

    kxString titleKey, textKey, image;
    const vmMenuHooks& hooks = vmGetMenuHooks();
    const bool mission = hooks.nextMissionHint && hooks.nextMissionHint(titleKey, textKey, image);
    if (m_hintTitle)
        m_hintTitle->SetVisible(mission);
    if (m_hintText)
        m_hintText->SetVisible(mission);
    if (mission)
    {
        if (m_hintTitle)
            m_hintTitle->SetText(Localized(titleKey).GetText());
        if (m_hintText)
        {
            m_hintText->Clear();
            m_hintText->AddText(Localized(textKey).GetText(), 0);
            m_hintText->UpdateLinePositions();
        }
        if (!image.IsEmpty())
            SetBackground(image.GetText());
    }
    else
        SetBackground(BACKGROUND);

    LoadingThread& state = State();
    // Saved once until the termination: a second Activate would otherwise save s_OnLoadingStep
    // itself as the former hook, and the termination would then leave it installed.
    if (!state.hookSaved)
    {
        state.savedHook = s_ProgressHook;
        state.savedLevelHook = dlLevelManager::s_loadingProgress;
        state.hookSaved = true;
    }
    s_ProgressHook = &s_OnLoadingStep;
    dlLevelManager::s_loadingProgress = &s_OnLoadingStep;
    state.steps.store(0);
    state.target.store(0.0f);
    state.bar.store(0.0f);
    s_ShowBar(0.0f);
    state.running.store(false);
    CreateThread(&s_LoadingThreadProc);
}

void vmPageLoading::Update(const cglSFrameInfo*)
{
    if (m_active)
        if (msSoundEngine* sound = msSoundEngine::s_Get())
            sound->Set3DVolume(0);
}

void vmPageLoading::s_ShowBar(float value)
{
    if (s_page && s_page->m_bar)
        s_page->m_bar->SetValues(value, 0.0f, 100.0f);
}

// The target caps the step: 10 towards 50 gives 12, and 49 towards 50 gives 50. A target below the
// value pulls the bar back, so 60 towards 40 gives 40.
float vmPageLoading::s_NextBarValue(float value, float target)
{
    const float next = value + POINTS_PER_SECOND * TURN_SECONDS;
    return std::min(std::min(next, target), 100.0f);
}

void vmPageLoading::s_LoadingThreadProc()
{
    LoadingThread& state = State();
    std::unique_lock<std::mutex> guard(state.lock);
    while (!state.stop.load())
    {
        if (state.running.load())
            state.bar.store(s_NextBarValue(state.bar.load(), state.target.load()));
        // The wait releases the lock while it sleeps, which lets s_TerminateLoadingThread take it
        // and set stop. A spurious wake finds stop still false and sleeps on, so it does not
        // shorten the turn.
        state.wake.wait_for(guard, std::chrono::milliseconds(TURN_MS), [&state] { return state.stop.load(); });
    }
    kxERROR(kxERR_TRACE, "LoadingThread Terminated");
}

bool vmPageLoading::s_StartLoadingThread()
{
    kxERROR(kxERR_TRACE, "Start LoadingThread");
    LoadingThread& state = State();
    // Puts the first render at least one turn after the start; a default time point would let the
    // very first step render.
    state.nextRender = std::chrono::steady_clock::now() + std::chrono::milliseconds(TURN_MS);
    state.running.store(true);
    return CreateThread(&s_LoadingThreadProc);
}

void vmPageLoading::s_TerminateLoadingThread()
{
    kxERROR(kxERR_TRACE, "Destroy LoadingThread");
    LoadingThread& state = State();
    if (state.thread.joinable())
    {
        {
            // Setting stop under the lock keeps it from falling between the thread's test and its
            // sleep, where the notification would be lost and the join would last a whole turn.
            // The lock is released before the join because the thread needs it to return from its
            // wait.
            std::lock_guard<std::mutex> guard(state.lock);
            state.stop.store(true);
        }
        state.wake.notify_all();
        state.thread.join();
    }
    if (state.hookSaved)
    {
        s_ProgressHook = state.savedHook;
        dlLevelManager::s_loadingProgress = state.savedLevelHook;
        state.savedHook = nullptr;
        state.savedLevelHook = nullptr;
        state.hookSaved = false;
    }
    state.running.store(false);
    if (s_page && s_page->IsActive())
    {
        state.target.store(100.0f);
        state.bar.store(100.0f);
        s_ShowBar(100.0f);
    }
}

void vmPageLoading::s_OnLoadingStep()
{
    LoadingThread& state = State();
    // A separate load and store are enough here, since the main thread is the one writer of the
    // step count.
    const uint32_t steps = state.steps.load() + 1;
    state.steps.store(steps);
    const uint32_t expected = s_expectedSteps.load();
    // With 120 steps expected, step 30 gives 25 and step 130 is held at 100. The test on expected
    // also avoids a division by zero.
    state.target.store(expected ? std::min(static_cast<float>(steps) * 100.0f / static_cast<float>(expected), 100.0f)
                                : 0.0f);
    // Steps that come before the start, or sooner than the next render is due, still count and
    // move the target; they just draw nothing.
    if (!state.running.load())
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < state.nextRender)
        return;
    s_ShowBar(state.bar.load());
    Render();
    // At most every 50 ms, and the load keeps at least half of the time where a frame is slow.
    const auto end = std::chrono::steady_clock::now();
    // Measured from the start of the render. A render of 20 ms gives max(50, 40), so the next is
    // due 50 ms after this one began; one of 80 ms gives 160, which leaves the loader 80 ms after
    // the frame ends.
    state.nextRender = now + std::max<std::chrono::steady_clock::duration>(std::chrono::milliseconds(TURN_MS),
                                                                           (end - now) * RENDER_SPACING);
}

void vmPageLoading::s_ShowLoaded()
{
    LoadingThread& state = State();
    if (!state.running.load() || !s_page || !s_page->IsActive())
        return;
    // The target goes up first: with the bar at 100 and the target still at 60, a turn of the
    // thread in between would bring the bar back to 60.
    state.target.store(100.0f);
    state.bar.store(100.0f);
    s_ShowBar(100.0f);
    Render();
}

void vmPageLoading::Render()
{
    const vmMenuHooks& hooks = vmGetMenuHooks();
    if (hooks.renderInterface)
        hooks.renderInterface();
    if (hooks.pumpNetwork)
        hooks.pumpNetwork();
    ++State().renders;
}

bool vmPageLoading::s_IsLoadingThreadRunning()
{
    return State().thread.joinable();
}

uint32_t vmPageLoading::s_GetStartCount()
{
    return State().starts;
}

bool vmPageLoading::s_IsRunning()
{
    return State().running.load();
}

uint32_t vmPageLoading::s_GetStepCount()
{
    return State().steps.load();
}

float vmPageLoading::s_GetTarget()
{
    return State().target.load();
}

float vmPageLoading::s_GetBarValue()
{
    return State().bar.load();
}

uint32_t vmPageLoading::s_GetRenderCount()
{
    return State().renders;
}
