/*
 * Drives a frame scheduler with a clock set by hand and compares what its tasks receive. A frame
 * adds game time to an accumulator, runs the fixed-step tasks at most once when a full step has
 * gathered, and then runs the per-frame tasks. The recording task stores its name and a copy of
 * the frame info, so tests can check order, counts and times afterwards. Other tests cover the
 * gate that can hold steps back, the profiler bars kept for the tasks, changes to the task list
 * during a frame and a change of clock.
 */
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/proBase.h"
#include "cglTestClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// What the tasks saw, in call order.
struct Call
{
    std::string task;
    cglSFrameInfo frame;
};

struct Recorder
{
    std::vector<Call> calls;
    int CountOf(const std::string& task) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.task == task;
        return n;
    }
};

// Handed to the scheduler as the task's context pointer, which lets one callback serve tasks of
// different names. It must stay alive as long as the task can run.
struct TaskContext
{
    Recorder* recorder;
    const char* name;
};

void RecordCall(const cglSFrameInfo* frame, void* context)
{
    TaskContext* t = static_cast<TaskContext*>(context);
    // Stores a copy of the frame info, so later frames do not change earlier records.
    t->recorder->calls.push_back({t->name, *frame});
}

// A scheduler on a test clock, with one fixed-step task "Simu" and one per-frame task "Display",
// its times reset and its game clock running.
class cglSchedulerTest : public ::testing::Test
{
protected:
    // Sets no step length, so the default of 100 seconds applies and a test that wants steps has
    // to call SetStep first.
    void SetUp() override
    {
        scheduler.RegisterTask("Simu", RecordCall, &simu, true);
        scheduler.RegisterTask("Display", RecordCall, &display, false);
        scheduler.ResetTimes();
        scheduler.GetGameClock()->Resume();
    }

    // Advances the clock by ms and runs one frame with an open gate; true when a step ran.
    bool Frame(int64_t ms)
    {
        clock.now += ms;
        // A step is noticed by the number of "Simu" records, so the result is meaningful only
        // while a task of that name uses RecordCall.
        int before = recorder.CountOf("Simu");
        // 0 is an open gate. A fresh one for each frame keeps an earlier step from holding back
        // this one.
        uint8_t gate = 0;
        scheduler.Run(false, &gate);
        return recorder.CountOf("Simu") > before;
    }

    // The reference points into the list of calls, which may move when it grows, so use it before
    // the next frame runs.
    const cglSFrameInfo& LastOf(const std::string& task)
    {
        // The test comes before the decrement, so index 0 is still visited and an empty list ends
        // the loop at once, although the index is unsigned.
        for (size_t i = recorder.calls.size(); i-- > 0;)
            if (recorder.calls[i].task == task)
                return recorder.calls[i].frame;
        ADD_FAILURE() << task << " never ran";
        // Static because a reference to it is returned.
        static cglSFrameInfo none{};
        return none;
    }

    // The clock and the recorder come before the members that take their addresses.
    cglTestClock clock;
    cglScheduler scheduler{&clock};
    Recorder recorder;
    TaskContext simu{&recorder, "Simu"};
    TaskContext display{&recorder, "Display"};
};
} // namespace

TEST_F(cglSchedulerTest, HalfSecondStepsOver350msFramesRunOnFramesTwoThreeFiveSixEight)
{
    scheduler.SetStep(0.5f, 5);
    const bool expectedStep[] = {false, true, true, false, true, true, false, true};
    // Each frame adds 0.35 and a step takes away 0.5: 0.35, then 0.70 - 0.5 = 0.2, then 0.55 - 0.5
    // = 0.05, then 0.4 with no step, and so on.
    const float expectedAccumulator[] = {0.35f, 0.2f, 0.05f, 0.4f, 0.25f, 0.1f, 0.45f, 0.3f};
    int steps = 0;
    for (int frame = 0; frame < 8; ++frame)
    {
        SCOPED_TRACE(frame + 1);
        bool stepped = Frame(350);
        EXPECT_EQ(stepped, expectedStep[frame]);
        EXPECT_NEAR(scheduler.GetAccumulator(), expectedAccumulator[frame], 1e-5);
        steps += stepped;
        const cglSFrameInfo& perFrame = LastOf("Display");
        // A per-frame task gets the real length of the frame as dt, and a step length only in
        // frames that ran a step.
        EXPECT_FLOAT_EQ(perFrame.dt, 0.35f);
        EXPECT_EQ(perFrame.step, stepped ? 0.5f : 0.0f);
        EXPECT_EQ(perFrame.stepCounter, steps);
        EXPECT_NEAR(perFrame.realTime, 0.35 * (frame + 1), 1e-5);
        EXPECT_FLOAT_EQ(perFrame.simulatedTime, 0.5f * steps);
        EXPECT_EQ(perFrame.clockScale, 1.0f);
        EXPECT_EQ(perFrame.clockPaused, 0);
        if (stepped)
        {
            const cglSFrameInfo& fixed = LastOf("Simu");
            EXPECT_EQ(fixed.dt, 0.5f);
            EXPECT_EQ(fixed.step, 0.5f);
            EXPECT_EQ(fixed.stepCounter, steps);
            // For a fixed-step task even the real time advances in whole steps, while the
            // per-frame task above sees 0.35 more each frame.
            EXPECT_FLOAT_EQ(fixed.realTime, 0.5f * steps);
            EXPECT_FLOAT_EQ(fixed.simulatedTime, 0.5f * steps);
        }
    }
    EXPECT_EQ(scheduler.GetStepCount(), 5);
}

TEST_F(cglSchedulerTest, AOneSecondFrameRunsOneStepAndDropsTheOthers)
{
    scheduler.SetStep(0.05f, 5);
    EXPECT_TRUE(Frame(1000));
    EXPECT_EQ(recorder.CountOf("Simu"), 1);
    EXPECT_EQ(scheduler.GetStepCount(), 1);
    // One second holds twenty steps of 0.05, but only one runs. The rest is cut from the
    // accumulator, so later frames have no backlog to work off.
    EXPECT_LT(scheduler.GetAccumulator(), 0.05f);
    EXPECT_GE(scheduler.GetAccumulator(), 0.0f);
    EXPECT_FLOAT_EQ(scheduler.GetSimulatedTime(), 0.05f); // the simulation falls behind real time
    EXPECT_FLOAT_EQ(scheduler.GetRealTime(), 1.0f);
}

TEST_F(cglSchedulerTest, NoStepRunsUntilTheStepIsSet)
{
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(Frame(1000));
    // Ten frames of one second gather only 10 of the 100 seconds that the default step needs.
    EXPECT_EQ(scheduler.GetStep(), 100.0f);
    EXPECT_EQ(recorder.CountOf("Display"), 10);
}

TEST_F(cglSchedulerTest, APausedClockRunsNoStepButFramesGoOn)
{
    scheduler.SetStep(0.1f, 5);
    scheduler.GetGameClock()->Pause();
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FALSE(Frame(300));
        const cglSFrameInfo& perFrame = LastOf("Display");
        EXPECT_EQ(perFrame.step, 0.0f);
        EXPECT_FLOAT_EQ(perFrame.dt, 0.3f);
        EXPECT_EQ(perFrame.clockPaused, 1);
    }
    // The accumulator is fed with game time, so 1.5 seconds of paused frames leave nothing to
    // catch up on after Resume.
    EXPECT_EQ(scheduler.GetAccumulator(), 0.0f);
    scheduler.GetGameClock()->Resume();
    EXPECT_TRUE(Frame(100));
}

TEST(cglScheduler, ClockScaleSpeedsStepsUpToOneAFrame)
{
    const struct
    {
        float scale;
        // Eight frames of 250 ms make 2 seconds. Scale 1 gives 2 / 0.5 = 4 steps and scale 0.5
        // gives 2. Scale 2 fills one step in each frame, 8 in all. Scale 4 would fill 16, but one
        // step a frame is the limit.
        int steps;
    } cases[] = {{1.0f, 4}, {2.0f, 8}, {4.0f, 8}, {0.5f, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        cglTestClock clock;
        cglScheduler scheduler(&clock);
        Recorder recorder;
        TaskContext simu{&recorder, "Simu"};
        scheduler.RegisterTask("Simu", RecordCall, &simu, true);
        scheduler.SetStep(0.5f, 5);
        scheduler.ResetTimes();
        scheduler.GetGameClock()->Resume();
        scheduler.GetGameClock()->SetScale(c.scale);
        for (int i = 0; i < 8; ++i)
        {
            clock.now += 250;
            uint8_t gate = 0;
            scheduler.Run(false, &gate);
        }
        EXPECT_EQ(recorder.CountOf("Simu"), c.steps);
        EXPECT_EQ(scheduler.GetFrameInfo().clockScale, c.scale);
    }
}

TEST_F(cglSchedulerTest, AClosedGateHoldsTheStepsAndTheAccumulator)
{
    scheduler.SetStep(0.1f, 5);
    uint8_t gate = 0;
    clock.now += 150;
    // With true as the first argument, a step that runs sets the gate to 1, and the scheduler
    // leaves it closed until the caller sets it back to 0.
    scheduler.Run(true, &gate);
    EXPECT_EQ(gate, 1); // a step ran and closed the gate
    EXPECT_EQ(recorder.CountOf("Simu"), 1);
    // About 0.05 is left here, 0.15 less one step of 0.1.
    float held = scheduler.GetAccumulator();
    for (int i = 0; i < 4; ++i)
    {
        clock.now += 150;
        scheduler.Run(true, &gate);
        EXPECT_EQ(LastOf("Display").step, 0.0f);
    }
    EXPECT_EQ(recorder.CountOf("Simu"), 1);
    // One open and four closed frames: the gate holds back steps, not per-frame tasks.
    EXPECT_EQ(recorder.CountOf("Display"), 5);
    EXPECT_EQ(scheduler.GetAccumulator(), held);
    gate = 0; // the multiplayer layer authorises the next frame
    clock.now += 150;
    scheduler.Run(true, &gate);
    EXPECT_EQ(recorder.CountOf("Simu"), 2);
    EXPECT_EQ(gate, 1);
}

TEST_F(cglSchedulerTest, FixedStepTasksRunFirstThenPerFrameTasksEachInRegistrationOrder)
{
    TaskContext view{&recorder, "ViewUpdate"};
    TaskContext world{&recorder, "World"};
    TaskContext render{&recorder, "ViewRender"};
    // Removes the fixture's own tasks, so that the order depends only on the four registered here.
    // "ViewUpdate" comes first in the list but still runs after both fixed-step tasks.
    scheduler.ClearTasks();
    scheduler.RegisterTask("ViewUpdate", RecordCall, &view, false);
    scheduler.RegisterTask("World", RecordCall, &world, true);
    scheduler.RegisterTask("Simu", RecordCall, &simu, true);
    scheduler.RegisterTask("ViewRender", RecordCall, &render, false);
    scheduler.SetStep(0.05f, 5);
    ASSERT_TRUE(Frame(60));
    std::vector<std::string> order;
    for (const Call& c : recorder.calls)
        order.push_back(c.task);
    EXPECT_EQ(order, (std::vector<std::string>{"World", "Simu", "ViewUpdate", "ViewRender"}));
    recorder.calls.clear();
    // 10 ms were left over from the first frame, and 10 more make 20, short of the 50 ms step.
    ASSERT_FALSE(Frame(10));
    order.clear();
    for (const Call& c : recorder.calls)
        order.push_back(c.task);
    EXPECT_EQ(order, (std::vector<std::string>{"ViewUpdate", "ViewRender"}));
}

namespace
{
void Spin(const cglSFrameInfo*, void* context)
{
    // Volatile keeps the loop from being optimised away, so the task takes time that the profiler
    // can measure.
    volatile int* n = static_cast<volatile int*>(context);
    for (int i = 0; i < 1000; ++i)
        *n = *n + 1;
}
} // namespace

TEST_F(cglSchedulerTest, ADisabledTaskIsNeitherRunNorProfiled)
{
    scheduler.ClearTasks();
    volatile int busy = 0;
    ASSERT_TRUE(scheduler.RegisterTask("Simu", Spin, const_cast<int*>(&busy), true));
    ASSERT_TRUE(scheduler.RegisterTask("Display", RecordCall, &display, false));
    scheduler.GetTask(1)->enabled = 0;
    scheduler.SetStep(0.05f, 5);
    // Spin adds no record, so Frame returns false even when the step ran; the counter is what
    // shows that it did.
    ASSERT_TRUE(Frame(60) || busy > 0);
    // Exactly one run of Spin.
    EXPECT_EQ(busy, 1000);
    EXPECT_EQ(recorder.CountOf("Display"), 0);
    mgRasterManager* profiler = scheduler.GetProfiler();
    // Bar 0 is the total, so task 0 has bar and timer 1, and the disabled task 1 has number 2.
    EXPECT_GT(profiler->GetBar(1)->value, 0u);         // this frame's ticks of "Simu"
    EXPECT_EQ(profiler->GetChrono(1)->totalTicks, 0u); // and its timer starts again
    EXPECT_EQ(profiler->GetChrono(1)->runCount, 0u);
    EXPECT_EQ(profiler->GetBar(2)->value, 0u);
    EXPECT_EQ(profiler->GetChrono(2)->runCount, 0u);
}

namespace
{
// The name of the profiler's current section when the task runs.
void RecordSection(const cglSFrameInfo*, void* context)
{
    // Stores an empty string when there is no current section or it has no name.
    const proBase* current = proBase::s_GetCurrent();
    static_cast<std::vector<std::string>*>(context)->push_back(current && current->GetName() ? current->GetName() : "");
}
} // namespace

TEST_F(cglSchedulerTest, TheFixedStepRunsInTheProfilersStepSectionAndTheFrameTasksOutsideIt)
{
    scheduler.ClearTasks();
    std::vector<std::string> fixed, perFrame;
    ASSERT_TRUE(scheduler.RegisterTask("Simu", RecordSection, &fixed, true));
    ASSERT_TRUE(scheduler.RegisterTask("Display", RecordSection, &perFrame, false));
    scheduler.SetStep(0.05f, 5);
    // The profile is static and shared, so sections left by earlier tests are dropped first.
    // Otherwise the root's first child and its call count might not come from these two frames.
    proBase::s_Shutdown();
    proBase::s_Enable();
    Frame(60); // runs a step
    Frame(10); // runs none
    proBase::s_Disable();
    EXPECT_EQ(fixed, (std::vector<std::string>{"Step"}));
    EXPECT_EQ(perFrame, (std::vector<std::string>{"Root", "Root"}));
    const proBase* step = proBase::s_GetRoot()->GetFirstChild();
    ASSERT_NE(step, nullptr);
    EXPECT_STREQ(step->GetName(), "Step");
    EXPECT_EQ(step->GetCalls(), 1u) << "once, in the frame that ran a step";
    // Back at the root, so the step section was closed again after the step.
    EXPECT_EQ(proBase::s_GetCurrent(), proBase::s_GetRoot());
    proBase::s_Shutdown();
}

TEST_F(cglSchedulerTest, TasksGetTimingBarsColouredAfterTheirNames)
{
    scheduler.ClearTasks();
    const struct
    {
        const char* name;
        uint8_t red, green, blue;
    } cases[] = {
        {"ViewUpdate", 162, 205, 219}, {"World", 250, 188, 126},   {"IA", 162, 186, 249},
        {"Simu", 253, 164, 159},       {"ScriptSim", 200, 200, 200}, {"ScriptVM", 200, 200, 200},
        {"Anims", 255, 0, 0},          {"Display", 251, 253, 157}, {"Sound", 206, 181, 249},
        {"ViewRender", 162, 205, 219}, {"Network", 255, 255, 255}, {"NetworkP", 255, 255, 255},
        {"display", 255, 255, 255}, // names compare exactly
        {"Simu", 253, 164, 159},    // a name twice makes two tasks
    };
    // No frame runs in this test: registering a task is enough to create its bar and timer and set
    // the colour.
    for (const auto& c : cases)
        ASSERT_TRUE(scheduler.RegisterTask(c.name, RecordCall, &display, false));
    mgRasterManager* profiler = scheduler.GetProfiler();
    ASSERT_EQ(scheduler.GetTaskCount(), 14);
    // One more than the tasks, because bar 0 shows the total time. Task i therefore has bar and
    // timer i + 1.
    ASSERT_EQ(profiler->GetBarCount(), 15);
    for (int i = 0; i < 14; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(profiler->GetChrono(i + 1)->name, cases[i].name);
        EXPECT_STREQ(scheduler.GetTask(i)->name.GetBuffer(), cases[i].name);
        EXPECT_EQ(profiler->GetBar(i + 1)->red, cases[i].red);
        EXPECT_EQ(profiler->GetBar(i + 1)->green, cases[i].green);
        EXPECT_EQ(profiler->GetBar(i + 1)->blue, cases[i].blue);
    }
    scheduler.ClearTasks();
    EXPECT_EQ(scheduler.GetTaskCount(), 0);
    // Clearing the tasks removes their bars but keeps the one for the total.
    EXPECT_EQ(profiler->GetBarCount(), 1);
    EXPECT_STREQ(profiler->GetChrono(0)->name, "Total Time");
}

TEST(cglScheduler, ProfilerIsSetUpForTheTaskBars)
{
    cglTestClock clock;
    cglScheduler scheduler(&clock);
    mgRasterManager* profiler = scheduler.GetProfiler();
    // No task has been registered and no frame has run, so these values come from construction
    // alone.
    EXPECT_EQ(profiler->GetOriginX(), 120.0f);
    EXPECT_FALSE(profiler->IsAutoScale());
    EXPECT_EQ(profiler->GetGraduationCount(), 6.0f);
    EXPECT_EQ(profiler->GetBarLength(), 660.0f);
    EXPECT_EQ(profiler->GetBar(0)->red, 200);
    EXPECT_EQ(profiler->GetBar(0)->green, 200);
    EXPECT_EQ(profiler->GetBar(0)->blue, 200);
    EXPECT_TRUE(scheduler.GetGameClock()->IsPaused());
    EXPECT_EQ(scheduler.GetTickSource(), &clock);
}

TEST_F(cglSchedulerTest, ResetTimesClearsTheTotalsButKeepsTheAccumulatorAndTheCount)
{
    scheduler.SetStep(0.5f, 5);
    // The two frames leave something to keep: 0.7 - 0.5 = 0.2, then 0.9 - 0.5 = 0.4 in the
    // accumulator, with two steps counted.
    Frame(700);
    Frame(700);
    float accumulator = scheduler.GetAccumulator();
    int32_t steps = scheduler.GetStepCount();
    ASSERT_GT(steps, 0);
    scheduler.ResetTimes();
    EXPECT_EQ(scheduler.GetRealTime(), 0.0f);
    EXPECT_EQ(scheduler.GetSimulatedTime(), 0.0f);
    EXPECT_EQ(scheduler.GetFrameInfo().dt, 0.0f);
    // The scale in the frame info is cleared along with the times, so it reads 0 here and not 1.
    EXPECT_EQ(scheduler.GetFrameInfo().clockScale, 0.0f);
    EXPECT_EQ(scheduler.GetAccumulator(), accumulator);
    EXPECT_EQ(scheduler.GetStepCount(), steps);
    EXPECT_EQ(scheduler.GetGameTime(), 0);
    Frame(100); // dt counts from the reset
    EXPECT_FLOAT_EQ(LastOf("Display").dt, 0.1f);
    scheduler.SetStepCount(0);
    EXPECT_EQ(scheduler.GetStepCount(), 0);
}

TEST_F(cglSchedulerTest, GameTimeIsTheGameClockAtTheStartOfTheFrame)
{
    scheduler.GetGameClock()->SetScale(2.0f);
    Frame(100);
    // 100 ms at scale 2. The paused frame below leaves the value where it was.
    EXPECT_EQ(scheduler.GetGameTime(), 200);
    scheduler.GetGameClock()->Pause();
    Frame(100);
    EXPECT_EQ(scheduler.GetGameTime(), 200);
}

namespace
{
void ClearAll(const cglSFrameInfo*, void* context)
{
    static_cast<cglScheduler*>(context)->ClearTasks();
}
} // namespace

// ClearAll is registered first, so the list is already empty when the turn of "Display" would
// come. The loop over the tasks has to look at the list again after each call, as a count or
// pointer taken before it would be out of date.
TEST_F(cglSchedulerTest, ATaskMayClearTheTaskListWhileTheFrameRuns)
{
    scheduler.ClearTasks();
    scheduler.RegisterTask("ViewUpdate", ClearAll, &scheduler, false);
    scheduler.RegisterTask("Display", RecordCall, &display, false);
    Frame(16);
    EXPECT_EQ(scheduler.GetTaskCount(), 0);
    EXPECT_EQ(recorder.CountOf("Display"), 0);
}

TEST_F(cglSchedulerTest, ANullGateCountsAsOpen)
{
    scheduler.SetStep(0.1f, 5);
    clock.now += 100;
    // With no gate there is nothing to read or to close, and the 100 ms are enough for one step of
    // 0.1.
    scheduler.Run(false, nullptr);
    EXPECT_EQ(recorder.CountOf("Simu"), 1);
}

// A headless run swaps in a clock of its own: from then on frames are measured by it alone, the jump
// between the two clocks' origins makes no frame long, and the game time goes on from where it was.
TEST_F(cglSchedulerTest, ANewTickSourceMeasuresTheFramesFromItsOwnNow)
{
    scheduler.SetStep(0.1f, 5);
    // Uses up the 100 ms in one step, so the accumulator starts again from about zero for the new
    // clock.
    EXPECT_TRUE(Frame(100));
    const int64_t gameBefore = scheduler.GetGameClock()->GetTime();
    cglTestClock other;
    other.now = 1000000; // far from the first clock's time
    // The scheduler has to take the new clock's present time as its last frame time. Measured from
    // the old 100 ms, the next frame would last almost 1000 seconds.
    scheduler.SetTickSource(&other);
    EXPECT_EQ(scheduler.GetTickSource(), &other);
    EXPECT_EQ(scheduler.GetGameClock()->GetTime(), gameBefore);

    clock.now += 5000; // the former clock no longer counts
    other.now += 40;
    uint8_t gate = 0;
    scheduler.Run(false, &gate);
    EXPECT_FLOAT_EQ(LastOf("Display").dt, 0.04f);
    EXPECT_EQ(scheduler.GetGameTime(), gameBefore + 40);
    other.now += 70;
    // Moves the former clock by 0 ms, so the 70 ms come from the new clock alone; with the 40 from
    // before they make 110, more than one step of 100.
    EXPECT_TRUE(Frame(0)) << "40 + 70 ms of the new clock make the second step";
    // The new clock is local to this test and is destroyed before the fixture's scheduler, so the
    // scheduler must not keep pointing to it.
    scheduler.SetTickSource(nullptr);
    EXPECT_NE(scheduler.GetTickSource(), &other) << "null goes back to the scheduler's own clock";
}
