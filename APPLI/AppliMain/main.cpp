// Program entry. The engine library has started before main (its static globals: crash handler,
// error channels, memory heaps, start banner). Until the application frame exists, the program runs
// the game loop's scheduler for two seconds at the fixed simulation rate over two counting tasks,
// traces what ran, and shuts down in order.
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "PLATFORM/System/plClock.h"

#include <cstdint>

namespace
{
constexpr uint32_t kSimFramesPerSecond = 5; // the world manager's rate at construction
constexpr float kRunSeconds = 2.0f;
constexpr uint32_t kFrameMilliseconds = 16; // pace of the frame loop without a display to wait for

struct Counts
{
    int32_t steps = 0;
    int32_t frames = 0;
};

void CountStep(const cglSFrameInfo* frame, void* context)
{
    Counts* counts = static_cast<Counts*>(context);
    ++counts->steps;
    kxERROR(kxERR_TRACE, "Step %d at %.2f s of simulated time", frame->stepCounter,
            static_cast<double>(frame->simulatedTime));
}

void CountFrame(const cglSFrameInfo*, void* context)
{
    ++static_cast<Counts*>(context)->frames;
}
} // namespace

int main(int, char**)
{
    kxGlobals* globals = kxGetGlobals();
    if (!globals)
        return 1; // the library did not start
    globals->CreateClocks();

    Counts counts;
    {
        cglScheduler scheduler;
        scheduler.SetStep(1.0f / static_cast<float>(kSimFramesPerSecond), 1);
        scheduler.RegisterTask("StepCount", CountStep, &counts, true);
        scheduler.RegisterTask("FrameCount", CountFrame, &counts, false);
        scheduler.ResetTimes();
        scheduler.GetGameClock()->Resume();
        while (scheduler.GetRealTime() < kRunSeconds)
        {
            uint8_t gate = 0; // a local game: the lockstep gate is always open
            scheduler.Run(false, &gate);
            plSleep(kFrameMilliseconds);
        }
        kxERROR(kxERR_TRACE, "Scheduler : %d steps in %d frames over %.2f s", counts.steps, counts.frames,
                static_cast<double>(scheduler.GetRealTime()));
    }
    return 0; // the library shuts down after main, in reverse order of its start-up
}
