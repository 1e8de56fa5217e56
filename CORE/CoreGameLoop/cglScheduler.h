#pragma once
// The heart of the game loop. Once per rendered frame Run measures the real time since the previous
// frame, lets the game clock scale it into an accumulator, and when one fixed simulation step is due
// runs every enabled fixed-step task once; then it runs every enabled per-frame task. At most one
// step runs per frame: further whole steps that are due are dropped, so the simulation falls behind
// real time on slow frames instead of catching up. In a network game a step runs only while the
// multiplayer layer keeps the lockstep gate open (0); running a step closes it (1).
//
// Every task call is timed with the time-stamp counter into the task's timing bar of the profiler.
// Main thread only. Run allocates nothing.
#include "CORE/CoreGameLoop/cglGameClock.h"
#include "CORE/CoreGameLoop/cglSClientSlot.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxPerformanceClock.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgRasterManager.h"

#include <cstdint>

class cglScheduler
{
public:
    // tickSource: the real-time clock to measure frames with; null makes the scheduler use its own
    // performance-counter clock. A given clock is not owned and must outlive the scheduler.
    explicit cglScheduler(kxClock* tickSource = nullptr);
    ~cglScheduler();
    cglScheduler(const cglScheduler&) = delete;
    cglScheduler& operator=(const cglScheduler&) = delete;

    // The game's one scheduler (null when none), published by the main controller so that the
    // displays below the application read its game clock; not owned.
    static cglScheduler* s_GetGame() { return s_game; }
    static void s_SetGame(cglScheduler* scheduler) { s_game = scheduler; }

    // Appends an enabled task and its timing bar (bar index = task index + 1), coloured after the
    // task's name. The same name twice makes two tasks. False (nothing added) when no bar could be had.
    bool RegisterTask(const char* name, cglTaskCallback callback, void* context, bool fixedStep);
    void ClearTasks(); // every task and every timing bar but "Total Time"

    // Game clock Reset; game time = the clock's time; last real time = now; dt, this frame's step,
    // total real and simulated time and the clock-scale copy = 0. Accumulator and step counter stay.
    void ResetTimes();
    void SetStep(float seconds, int32_t maxUpdates); // maxUpdates is accepted and unused: one step a frame at most
    void SetStepCount(int32_t count);
    // The running totals of real and simulated time (seconds), as a save game restores them.
    void SetTotalTimes(float realSeconds, float simulatedSeconds);

    // One frame. networkGame is not used here; gate points to the lockstep gate in a network game and
    // to a zero byte of the caller otherwise (null counts as an open gate).
    void Run(bool networkGame, uint8_t* gate);

    float GetStep() const { return m_step; }              // seconds (100 until SetStep)
    int32_t GetStepCount() const { return m_stepCounter; }
    float GetAccumulator() const { return m_accumulator; } // seconds of scaled time not yet simulated
    int64_t GetGameTime() const { return m_gameTime; }     // game ms read at the start of the last Run
    float GetRealTime() const { return m_frame.realTime; }           // seconds since ResetTimes
    float GetSimulatedTime() const { return m_frame.simulatedTime; } // seconds since ResetTimes
    const cglSFrameInfo& GetFrameInfo() const { return m_frame; }    // the current frame's figures
    cglGameClock* GetGameClock() { return &m_gameClock; }
    mgRasterManager* GetProfiler() { return &m_profiler; }
    kxClock* GetTickSource() { return m_tickSource; }
    // Measures frames with another real-time clock from now on (not owned; null: the scheduler's own),
    // as a headless run that sets its own frame rate does. The next frame's dt starts from the new
    // clock's now, and the game clock goes on from the game time it had.
    void SetTickSource(kxClock* tickSource);

    int32_t GetTaskCount() const { return static_cast<int32_t>(m_tasks.size()); }
    cglSClientSlot* GetTask(int32_t index); // null outside [0, count); its enabled flag may be changed

private:
    static inline cglScheduler* s_game = nullptr;
    void RunTask(int32_t index, const cglSFrameInfo* frame);

    kxPerformanceClock m_ownClock;
    kxClock* m_tickSource;
    int64_t m_gameTime = 0;
    int64_t m_lastRealTime = 0;
    mgRasterManager m_profiler;
    cglSFrameInfo m_frame{};
    float m_step = 100.0f;
    float m_accumulator = 0.0f;
    int32_t m_stepCounter = 0;
    kxVector<cglSClientSlot> m_tasks;
    cglGameClock m_gameClock;
};
