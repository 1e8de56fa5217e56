/*
 * Runs the registered tasks frame by frame and times each call. The task list and the profiler's
 * bars grow and are cleared together, with one bar ahead of them, so task i is timed under index i
 * + 1. RegisterTask fills both lists, RunTask adds ticks to a task's timer, and Run moves those
 * totals to the bars at the end of the frame. Steps are decided by the float accumulator alone;
 * the game clock gives it the scale and the paused state, while its own millisecond time is only
 * kept for GetGameTime.
 */
#include "CORE/CoreGameLoop/cglScheduler.h"

#include "KXLIB/Core/proScope.h"
#include "PLATFORM/System/plClock.h"

#include <cstring>

namespace
{
struct BarColor
{
    const char* task;
    int32_t red, green, blue;
};

constexpr BarColor kBarColors[] = {
    {"ViewUpdate", 162, 205, 219}, {"World", 250, 188, 126},   {"IA", 162, 186, 249},
    {"Simu", 253, 164, 159},       {"ScriptSim", 200, 200, 200}, {"ScriptVM", 200, 200, 200},
    {"Anims", 255, 0, 0},          {"Display", 251, 253, 157}, {"Sound", 206, 181, 249},
    {"ViewRender", 162, 205, 219},
};

// Names compare exactly; any other task ("Network", "NetworkP") is white.
BarColor ColorOf(const char* name)
{
    for (const BarColor& c : kBarColors)
        if (name && std::strcmp(name, c.task) == 0)
            return c;
    return {nullptr, 255, 255, 255};
}
} // namespace

// The game clock reads its source in its constructor, so m_ownClock and m_tickSource must stay
// declared before m_gameClock.
cglScheduler::cglScheduler(kxClock* tickSource)
    : m_tickSource(tickSource ? tickSource : &m_ownClock), m_profiler(120.0f), m_gameClock(m_tickSource)
{
    m_profiler.SetAutoScale(false, 6.0f);
    m_profiler.SetBarLength(660.0f);
    m_profiler.SetBarColor(0, 200, 200, 200);
}

cglScheduler::~cglScheduler() = default;

bool cglScheduler::RegisterTask(const char* name, cglTaskCallback callback, void* context, bool fixedStep)
{
    // The bar comes first: when it fails, the task list is still untouched and the indices keep
    // matching.
    int32_t bar = m_profiler.AddChrono(name);
    if (bar < 0)
        return false;
    BarColor color = ColorOf(name);
    m_profiler.SetBarColor(bar, color.red, color.green, color.blue);
    cglSClientSlot slot;
    slot.name = name;
    slot.enabled = 1;
    slot.fixedStep = fixedStep ? 1 : 0;
    slot.context = context;
    slot.callback = callback;
    m_tasks.push_back(slot);
    return true;
}

void cglScheduler::ClearTasks()
{
    m_tasks.clear();
    m_profiler.RemoveChronos();
}

void cglScheduler::ResetTimes()
{
    m_gameClock.Reset();
    m_gameTime = m_gameClock.GetTime();
    // Without this the next dt would include the time before the reset.
    m_lastRealTime = m_tickSource->GetTime();
    m_frame.dt = 0.0f;
    m_frame.step = 0.0f;
    m_frame.realTime = 0.0f;
    m_frame.simulatedTime = 0.0f;
    m_frame.clockScale = 0.0f;
}

void cglScheduler::SetTickSource(kxClock* tickSource)
{
    m_tickSource = tickSource ? tickSource : &m_ownClock;
    // While the game clock runs, this reads the old source one last time, so that clock must still
    // exist during the call.
    m_gameClock.SetSource(m_tickSource);
    m_lastRealTime = m_tickSource->GetTime();
}

void cglScheduler::SetStep(float seconds, int32_t)
{
    m_step = seconds;
}

void cglScheduler::SetStepCount(int32_t count)
{
    m_stepCounter = count;
}

void cglScheduler::SetTotalTimes(float realSeconds, float simulatedSeconds)
{
    m_frame.realTime = realSeconds;
    m_frame.simulatedTime = simulatedSeconds;
}

cglSClientSlot* cglScheduler::GetTask(int32_t index)
{
    if (index < 0 || index >= GetTaskCount())
        return nullptr;
    return &m_tasks[static_cast<size_t>(index)];
}

void cglScheduler::RunTask(int32_t index, const cglSFrameInfo* frame)
{
    // Copies first: a task may change the task list (a switch between the game and the menu).
    cglTaskCallback callback = m_tasks[static_cast<size_t>(index)].callback;
    void* context = m_tasks[static_cast<size_t>(index)].context;
    if (!callback)
        return;
    uint64_t before = plReadTimeStampCounter();
    callback(frame, context);
    uint64_t after = plReadTimeStampCounter();
    // Looked up only after the call, since the callback may have cleared or rebuilt the bars.
    if (kxChrono* timer = m_profiler.GetChrono(index + 1))
    {
        timer->totalTicks += after - before;
        ++timer->runCount;
    }
}

void cglScheduler::Run(bool, uint8_t* gate)
{
    uint8_t openGate = 0;
    // A local open gate stands in for null, so the code below needs no further test.
    if (!gate)
        gate = &openGate;

    m_frame.step = m_step;
    int64_t now = m_tickSource->GetTime();
    float dt = static_cast<float>(static_cast<double>(now - m_lastRealTime) * 0.001);
    m_frame.dt = dt;
    m_gameTime = m_gameClock.GetTime();
    m_lastRealTime = m_tickSource->GetTime();
    m_frame.realTime += dt;
    const float scale = m_gameClock.GetScale();
    const uint8_t paused = m_gameClock.IsPaused() ? 1 : 0;
    m_frame.clockScale = scale;
    m_frame.clockPaused = paused;
    uint8_t stepped = 0;

    if (*gate == 0)
    {
        // While the gate is closed nothing is added here, so that time is not simulated later;
        // per-frame tasks still run.
        if (!paused)
            m_accumulator += scale * dt;
        // With a step of 0.1 and 0.35 accumulated, one step runs and leaves 0.25; the loop further
        // down drops two more steps and keeps 0.05. That loop tests for a positive step because
        // subtracting 0 would never end it.
        if (m_accumulator >= m_step)
        {
            *gate = 1;
            // The gate is already closed before the tasks run, so a task that opens it again is
            // not overruled.
            stepped = 1;
            ++m_stepCounter;
            m_accumulator -= m_step;
            m_frame.stepCounter = m_stepCounter;
            m_frame.simulatedTime += m_step;
            const cglSFrameInfo fixed{m_step, m_step, m_stepCounter, m_frame.simulatedTime, m_frame.simulatedTime,
                                      scale, paused};
            // The frame's simulation share: the profiler's "Step" section, directly under its root.
            proScope section("Step");
            // The count is read again on each pass, because a task may shorten or extend the list.
            for (int32_t i = 0; i < GetTaskCount(); ++i)
                if (m_tasks[static_cast<size_t>(i)].enabled && m_tasks[static_cast<size_t>(i)].fixedStep)
                    RunTask(i, &fixed);
        }
        // Whole steps still due are dropped: one step per frame at most, no catching up.
        while (m_step > 0.0f && m_accumulator >= m_step)
            m_accumulator -= m_step;
    }

    // Built after the step, so per-frame tasks see the counter and simulated time that include it.
    const cglSFrameInfo perFrame{dt,    m_step * stepped, m_stepCounter, m_frame.realTime, m_frame.simulatedTime,
                                 scale, paused};
    for (int32_t i = 0; i < GetTaskCount(); ++i)
        if (m_tasks[static_cast<size_t>(i)].enabled && !m_tasks[static_cast<size_t>(i)].fixedStep)
            RunTask(i, &perFrame);

    // The totals of this frame become the bars' displayed values; the timers start again from 0.
    for (int32_t i = 0; i < GetTaskCount(); ++i)
    {
        // A disabled task's bar keeps the last value it was given.
        if (!m_tasks[static_cast<size_t>(i)].enabled)
            continue;
        kxChrono* timer = m_profiler.GetChrono(i + 1);
        mgRasterBar* bar = m_profiler.GetBar(i + 1);
        if (!timer || !bar)
            continue;
        bar->value = timer->totalTicks;
        timer->Reset();
    }
}
