/*
 * Drives a command, which is a list of tasks run group by group, through starting, stepping,
 * failing, interruption, reset and saving, and then tests the factories that make commands and
 * tasks by name. Scripted tasks decide when they end or fail and write to a shared log what is
 * done to them, so a test can compare the exact order of starts and stops. A blocking task closes
 * its group: the tasks up to it start together, and the next group waits for it. The factory tests
 * use small creator functions that record or act on the arguments handed to them.
 */
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbTaskFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A task that finishes after a set number of processed steps, optionally fails at a step, and can
// take extra steps to end after an interrupt. Logs what the command does to it.
class ScriptedTask : public sbTask
{
public:
    // The log belongs to the caller and must outlive the task, because the destructor still writes
    // to it.
    ScriptedTask(std::vector<std::string>* log, const char* name, uint8_t flags = 0) : log(log), name(name)
    {
        SetFlags(flags);
    }
    ~ScriptedTask() override
    {
        // A null log is tolerated here, but Start and Stop write without asking, so a task that is
        // run needs one.
        if (log)
            log->push_back("~" + name);
    }
    void Start() override
    {
        sbTask::Start();
        log->push_back("start " + name);
    }
    // One outcome per step, with failure before interruption and interruption before a normal end.
    // The endings call sbTask::Stop directly and so skip the logging override: a "stop" line in
    // the log means that someone else stopped the task, not that it ended by itself.
    void Process(const cglSFrameInfo*) override
    {
        ++steps;
        // The test is for equality, so the failure comes at one step and does not repeat, while
        // finishAfter also holds for later steps.
        if (failAt && steps == failAt)
            SetError(failCode, "failed");
        else if (interrupting && --interruptSteps <= 0)
            sbTask::Stop();
        else if (finishAfter && steps >= finishAfter)
            sbTask::Stop();
    }
    void Stop() override
    {
        log->push_back("stop " + name);
        sbTask::Stop();
    }
    void Interrupt() override
    {
        // With interruptSteps at 1 the next Process counts it down to 0 and ends the task, so the
        // value is the number of extra steps needed.
        if (interruptSteps > 0)
            interrupting = true; // ends later, in Process
        else
            sbTask::Interrupt();
    }

    std::vector<std::string>* log;
    std::string name;
    // Counts calls of Process and is not cleared by Reset, so a test that runs a task again sets
    // it back by hand.
    int steps = 0;
    int finishAfter = 0; // 0: never by itself
    int failAt = 0;
    int32_t failCode = 7;
    int interruptSteps = 0;
    bool interrupting = false;
};
} // namespace

class sbCommandTest : public ::testing::Test
{
protected:
    // The command takes ownership. The returned pointer is for scripting the task and holds as
    // long as the command keeps it.
    ScriptedTask* Add(const char* name, uint8_t flags = 0)
    {
        auto* task = new ScriptedTask(&log, name, flags);
        command.AddTask(sbTaskOwner(task));
        return task;
    }
    void Step() { command.Process(&frame); }
    // Hands over the entries and leaves the log empty, so the next comparison sees just what
    // happened since.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }

    // Declared before the command so that it is destroyed after it: the tasks die with the command
    // and write their last entries here.
    std::vector<std::string> log;
    cglSFrameInfo frame{0.04f, 0.04f, 0, 0.0f, 0.0f, 1.0f, 0};
    sbCommand command;
};

// The flags give three groups: A alone, B with C, and D. The current index names the task being
// waited for, so it goes 0, 2, 3 and passes over B.
TEST_F(sbCommandTest, BlockingTasksSplitTheListIntoGroups)
{
    ScriptedTask* a = Add("A", sbTASK_BLOCKING);
    ScriptedTask* b = Add("B");
    ScriptedTask* c = Add("C", sbTASK_BLOCKING);
    ScriptedTask* d = Add("D");
    EXPECT_EQ(command.GetCurrentIndex(), 0);

    command.Start();
    EXPECT_TRUE(command.IsRunning());
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"start A"}));
    EXPECT_EQ(command.GetCurrentIndex(), 0);

    a->finishAfter = 1;
    Step(); // A finishes; B and C start
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"start B", "start C"}));
    EXPECT_EQ(command.GetCurrentIndex(), 2);

    // Counting from the steps already taken ends C at the next Process, whether or not it was
    // processed in the step that started it.
    c->finishAfter = c->steps + 1;
    Step(); // C finishes: B, still running, is stopped and D starts
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"stop B", "start D"}));
    EXPECT_EQ(command.GetCurrentIndex(), 3);
    EXPECT_TRUE(b->IsFinished());

    // D has no end set yet, so this step shows that the command stays running while its last task
    // does.
    Step();
    EXPECT_TRUE(command.IsRunning());
    d->finishAfter = d->steps + 1;
    Step(); // D, the last task, finishes: the command stops
    EXPECT_TRUE(command.IsFinished());
    EXPECT_FALSE(command.IsRunning());
    EXPECT_FALSE(command.HasError());
}

// With no blocking task in the list, all three start at once and the last one, index 2, is the one
// waited for.
TEST_F(sbCommandTest, LastGroupWithoutBlockingTaskEndsWithItsLastTask)
{
    ScriptedTask* a = Add("A");
    ScriptedTask* b = Add("B");
    ScriptedTask* c = Add("C");
    command.Start();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"start A", "start B", "start C"}));
    EXPECT_EQ(command.GetCurrentIndex(), 2);
    a->finishAfter = 1;
    Step();
    EXPECT_TRUE(command.IsRunning()); // A's end does not matter: C is awaited
    c->finishAfter = c->steps + 1;
    TakeLog();
    Step();
    EXPECT_TRUE(command.IsFinished());
    EXPECT_TRUE(b->IsFinished());
    // B is the one task stopped from outside: A ended in the first step and C ended itself in this
    // one.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"stop B"}));
}

// The command learns of a task's error when it is next processed, not when the error is set, so it
// still counts as running in between. A's earlier end without error must not be taken for the
// failure.
TEST_F(sbCommandTest, TaskErrorBecomesTheCommandErrorAtTheNextProcess)
{
    ScriptedTask* a = Add("A");
    ScriptedTask* b = Add("B");
    Add("C", sbTASK_BLOCKING);
    command.Start();
    a->finishAfter = 1; // ends without error
    Step();
    EXPECT_TRUE(a->IsFinished());
    b->SetError(7, "blocked"); // outside the step, as a callback would
    EXPECT_TRUE(command.IsRunning());
    TakeLog();
    Step();
    EXPECT_TRUE(command.IsFinished());
    EXPECT_EQ(command.GetError(), 7);
    // A and B had already ended, so C alone is left to be stopped.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"stop C"}));
}

// Both tasks fail in the same step, A with 3 and B with 9. The command takes 3 because A comes
// first in the list. B's script is set up first, so the order of these lines plays no part.
TEST_F(sbCommandTest, FirstTaskErrorInListOrderWins)
{
    ScriptedTask* a = Add("A");
    ScriptedTask* b = Add("B");
    command.Start();
    b->failAt = 1;
    b->failCode = 9;
    a->failAt = 1;
    a->failCode = 3;
    Step(); // both fail during the step
    EXPECT_TRUE(command.IsFinished());
    EXPECT_EQ(command.GetError(), 3);
}

// The command already carries error 1 when it is stopped, and the task's 5 must not replace it.
TEST_F(sbCommandTest, CreationErrorOfTheCommandIsKeptOverTaskErrors)
{
    ScriptedTask* a = Add("A");
    a->SetError(5, nullptr);
    command.SetError(1, "create failed");
    command.Stop();
    EXPECT_EQ(command.GetError(), 1);
}

// The two tasks answer the same interrupt differently: Walk asks for one more step, while Later
// has interruptSteps at 0 and ends at once. The command cannot finish while Walk is still going.
TEST_F(sbCommandTest, InterruptWaitsForATaskThatNeedsAnotherStep)
{
    ScriptedTask* walk = Add("Walk", sbTASK_BLOCKING);
    ScriptedTask* later = Add("Later");
    command.Start();
    walk->interruptSteps = 1;
    command.Interrupt();
    EXPECT_TRUE(command.IsRunning());
    EXPECT_FALSE(command.IsFinished());
    EXPECT_TRUE(later->IsFinished()); // never started, stopped at once
    Step();                           // the walk ends
    EXPECT_TRUE(walk->IsFinished());
    // Asked again once both tasks have ended, the command has nothing to wait for and finishes.
    command.Interrupt();
    EXPECT_TRUE(command.IsFinished());
    EXPECT_FALSE(command.IsRunning());
}

// An empty list has no task to wait for, hence the index of -1. No task's end can finish such a
// command, so stepping leaves it running until Stop is called.
TEST_F(sbCommandTest, EmptyCommandIsFinishedByStopOnly)
{
    EXPECT_EQ(command.GetCurrentIndex(), -1);
    command.Start();
    for (int i = 0; i < 3; ++i)
        Step();
    EXPECT_TRUE(command.IsRunning());
    EXPECT_FALSE(command.IsFinished());
    command.Stop();
    EXPECT_TRUE(command.IsFinished());
    EXPECT_FALSE(command.HasError());
    command.Interrupt(); // nothing left to end
    EXPECT_TRUE(command.IsFinished());
}

// The first step ends A and starts B, and B's error 4 then finishes the command. That leaves a
// finished task, a failed task and a failed command for Reset to clear.
TEST_F(sbCommandTest, ResetClearsTaskStatesButKeepsTheirOptions)
{
    ScriptedTask* a = Add("A", sbTASK_BLOCKING | sbTASK_PLAYER_FEEDBACK);
    ScriptedTask* b = Add("B");
    command.Start();
    a->finishAfter = 1;
    Step();
    b->SetError(4, nullptr);
    Step();
    ASSERT_TRUE(command.IsFinished());
    command.Reset();
    EXPECT_EQ(command.GetCurrentIndex(), 0);
    for (ScriptedTask* t : {a, b})
    {
        EXPECT_FALSE(t->IsRunning());
        EXPECT_FALSE(t->IsFinished());
        EXPECT_FALSE(t->HasError());
    }
    EXPECT_TRUE(a->IsBlocking());
    EXPECT_TRUE(a->IsPlayerFeedback());
    EXPECT_FALSE(command.IsFinished());
    EXPECT_FALSE(command.HasError());
    // It runs again from the first group.
    a->steps = 0;
    TakeLog();
    command.Start();
    // A blocks again, so B has to wait as it did the first time. This also shows that the blocking
    // flag still works after the reset.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"start A"}));
}

// A has no end of its own and would count on if it were still processed, so an unchanged step
// count shows that the finished command leaves it alone.
TEST_F(sbCommandTest, FinishedCommandIgnoresFurtherSteps)
{
    ScriptedTask* a = Add("A");
    command.Start();
    command.Stop();
    const int steps = a->steps;
    Step();
    EXPECT_EQ(a->steps, steps);
}

// The answer depends on running as well as on the flag: no before the start, yes while A runs, no
// once B has taken over. The command's own flag then gives yes until Stop, although that flag is
// not taken away.
TEST_F(sbCommandTest, UninterruptibleWhileATaskOrTheCommandItselfSaysSo)
{
    ScriptedTask* a = Add("A", sbTASK_UNINTERRUPTIBLE | sbTASK_BLOCKING);
    Add("B");
    EXPECT_FALSE(command.IsUninterruptible()); // not running yet
    command.Start();
    EXPECT_TRUE(command.IsUninterruptible());
    a->finishAfter = 1;
    Step();
    EXPECT_FALSE(command.IsUninterruptible());
    command.SetFlags(sbTASK_UNINTERRUPTIBLE);
    EXPECT_TRUE(command.IsUninterruptible());
    command.Stop();
    EXPECT_FALSE(command.IsUninterruptible());
}

TEST_F(sbCommandTest, DeletesItsTasksAndKeepsItsName)
{
    // Declared outside the inner block so that it is still there when the command deletes its
    // task.
    std::vector<std::string> gone;
    {
        sbCommand owned;
        owned.AddTask(sbTaskOwner(new ScriptedTask(&gone, "X")));
        owned.AddTask(nullptr); // ignored
        EXPECT_EQ(owned.GetTaskCount(), 1u);
        owned.SetName("CmdMoveTo");
        EXPECT_TRUE(owned.GetName().EqualsNoCase("cmdmoveto"));
        owned.SetName(nullptr);
        EXPECT_EQ(owned.GetName().GetLength(), 0);
    }
    // The task was never started, so its deletion is the sole entry.
    EXPECT_EQ(gone, (std::vector<std::string>{"~X"}));
}

// SetFlags adds to the flags already there, as the second call keeps the first one's bit. SetError
// also ends a running task, and Reset clears the state and the error but leaves the flags, so the
// task can be started again.
TEST(sbTaskTest, StateMachine)
{
    sbTask task;
    EXPECT_FALSE(task.IsRunning());
    EXPECT_FALSE(task.IsFinished());
    task.SetFlags(sbTASK_BLOCKING);
    task.SetFlags(sbTASK_UNINTERRUPTIBLE);
    EXPECT_EQ(task.GetFlags(), sbTASK_BLOCKING | sbTASK_UNINTERRUPTIBLE);
    EXPECT_FALSE(task.IsUninterruptible());
    task.Start();
    EXPECT_TRUE(task.IsRunning());
    EXPECT_TRUE(task.IsUninterruptible());
    task.SetError(7, "ignored text");
    EXPECT_FALSE(task.IsRunning());
    EXPECT_TRUE(task.IsFinished());
    EXPECT_EQ(task.GetError(), 7);
    task.Reset();
    EXPECT_FALSE(task.IsFinished());
    EXPECT_FALSE(task.HasError());
    EXPECT_TRUE(task.IsBlocking());
    task.Start();
    task.Interrupt();
    EXPECT_TRUE(task.IsFinished());
    EXPECT_FALSE(task.IsRunning());
}

// --- factories ---

// A command's progress read back into the same command made again: equal task lists take every
// state; a list made again without finished tasks at its front (the unit already stands where the
// first task took it) passes their states over and moves the current index, and writes them back when
// saved again; any other difference is refused before anything changes. A running command then starts
// again its running tasks that keep no state of their own.
TEST_F(sbCommandTest, ProgressLoadsIntoTheCommandMadeAgain)
{
    ScriptedTask* walk = Add("walk", sbTASK_BLOCKING);
    Add("turn", sbTASK_BLOCKING);
    Add("pour");
    Add("aim", sbTASK_BLOCKING);
    walk->finishAfter = 1;
    command.Start();
    Step(); // walk ends, turn starts
    ASSERT_EQ(command.GetCurrentIndex(), 1);
    kxStreamBin saved;
    saved.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(command.SerializeProgress(saved));

    // The saved command has four tasks and waits for index 1. A list of three lacks just the
    // finished walk and loads, with the index moved from 1 to 0. A list of two would also lack the
    // running turn, and a list of five has a task with no saved state, so both are refused. Their
    // current of -1 is not compared.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> flags; // of the tasks of the command made again
        bool loads;
        int32_t current;
        std::vector<std::string> resumed; // started by ResumeAfterLoad
    } cases[] = {
        {"the same tasks", {sbTASK_BLOCKING, sbTASK_BLOCKING, 0, sbTASK_BLOCKING}, true, 1, {"start turn"}},
        {"the walk left out", {sbTASK_BLOCKING, 0, sbTASK_BLOCKING}, true, 0, {"start turn"}},
        {"a task more", {sbTASK_BLOCKING, sbTASK_BLOCKING, 0, sbTASK_BLOCKING, 0}, false, -1, {}},
        {"the current task left out", {0, sbTASK_BLOCKING}, false, -1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> made;
        sbCommand again;
        const char* names[] = {"walk", "turn", "pour", "aim", "more"};
        // A list of three starts at "turn", so the names fit the tasks that are left. The names
        // reach just the log: loading sees flags and states, not these strings.
        const uint32_t from = c.flags.size() == 3 ? 1 : 0;
        for (uint32_t i = 0; i < c.flags.size(); ++i)
            again.AddTask(sbTaskOwner(new ScriptedTask(&made, names[i + from], c.flags[i])));
        kxStreamBin in;
        // Each case reads its own copy from the start, so a refused load cannot disturb the next
        // one.
        ASSERT_TRUE(in.CopyFrom(saved.GetBuffer(), saved.GetSize(), 0));
        EXPECT_EQ(again.SerializeProgress(in), c.loads);
        if (!c.loads)
        {
            // A refused command must look as it did when made: not running, with the index at its
            // first task.
            EXPECT_FALSE(again.IsRunning()) << "nothing changed";
            EXPECT_EQ(again.GetCurrentIndex(), 0);
            continue;
        }
        EXPECT_TRUE(again.IsRunning());
        EXPECT_EQ(again.GetCurrentIndex(), c.current);
        // Saved again at once, it writes what it was loaded from, the passed-over walk included.
        kxStreamBin resaved;
        resaved.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(again.SerializeProgress(resaved));
        // The shorter list must give the same bytes as well, so it has to keep the state of the
        // walk it has no task for.
        EXPECT_EQ(std::vector<uint8_t>(resaved.GetBuffer(), resaved.GetBuffer() + resaved.GetSize()),
                  std::vector<uint8_t>(saved.GetBuffer(), saved.GetBuffer() + saved.GetSize()));
        again.ResumeAfterLoad();
        // The whole log is compared, so this also shows that loading by itself started and stopped
        // nothing.
        EXPECT_EQ(made, c.resumed);
        EXPECT_TRUE(again.GetTask(uint32_t(c.current))->IsRunning());
        // Tasks before the current one count as finished and those behind it as not yet started.
        // In the shorter list the index is 0 and this loop has nothing to check.
        for (uint32_t i = 0; i < uint32_t(c.current); ++i)
            EXPECT_TRUE(again.GetTask(i)->IsFinished());
        for (uint32_t i = uint32_t(c.current) + 1; i < again.GetTaskCount(); ++i)
            EXPECT_FALSE(again.GetTask(i)->IsRunning() || again.GetTask(i)->IsFinished());
    }

    // A walk that had not finished cannot be passed over.
    std::vector<std::string> own;
    sbCommand unfinished;
    unfinished.AddTask(sbTaskOwner(new ScriptedTask(&own, "walk", sbTASK_BLOCKING)));
    unfinished.AddTask(sbTaskOwner(new ScriptedTask(&own, "turn")));
    // The walk is running and has no end set, so its state is saved as unfinished.
    unfinished.Start();
    kxStreamBin early;
    early.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(unfinished.SerializeProgress(early));
    sbCommand shorter;
    shorter.AddTask(sbTaskOwner(new ScriptedTask(&own, "turn")));
    // The same stream is turned round for reading and must go back to its start, as writing left
    // it at the end.
    early.SetDirection(kxSTREAM_READ);
    early.Seek(0, 0);
    EXPECT_FALSE(shorter.SerializeProgress(early));
    EXPECT_FALSE(shorter.IsRunning());
}

namespace
{
// What a creator was called with. The test passes its address as the user pointer at registration,
// so an empty calledAs means that this creator was not called.
struct Made
{
    std::string calledAs;
    uint32_t actor = 0;
    int32_t feedback = 0;
    int32_t terminator = 0;
    bool failed = false;
};

// Reads an id and two integers in the order in which the caller packed them. The reader remembers
// a failed read, so one question after the last read covers all three. The command is returned
// even when a read failed.
sbCommandOwner MakeCommand(const char* name, void* user, const sbArgList& args)
{
    auto* made = static_cast<Made*>(user);
    made->calledAs = name;
    sbArgList::Reader r(args);
    r.ReadUID(made->actor);
    r.ReadInt(made->feedback);
    r.ReadInt(made->terminator);
    made->failed = r.HasFailed();
    auto* command = new sbCommand();
    command->SetName(name);
    return sbCommandOwner(command);
}

// An argument of 1 makes the task blocking and other values do not. The user pointer must be an
// int, which counts the tasks made.
sbTaskOwner MakeTask(const char*, void* user, const sbArgList& args)
{
    sbArgList::Reader r(args);
    int32_t blocking = 0;
    r.ReadInt(blocking);
    auto* task = new sbTask();
    if (blocking == 1)
        task->SetFlags(sbTASK_BLOCKING);
    *static_cast<int*>(user) += 1;
    return sbTaskOwner(task);
}
} // namespace

// The wanted entry is registered second, so the search has to pass the first. The creator is given
// the name as the caller spelled it, not as it was registered.
TEST(sbCommandFactoryTest, FindsTheCommandByNameWithoutRegardToCase)
{
    Made attack, move;
    sbCommandFactory factory;
    factory.Register({"CmdMoveTo", &MakeCommand, &move});
    factory.Register({"CmdAttackFire", &MakeCommand, &attack});
    const sbCommandOwner command = factory.Create("cmdattackfire", sbArgList::Make(5000123u, 1, -1));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(attack.calledAs, "cmdattackfire");
    EXPECT_EQ(attack.actor, 5000123u);
    EXPECT_EQ(attack.feedback, 1);
    EXPECT_EQ(attack.terminator, -1);
    EXPECT_FALSE(attack.failed);
    EXPECT_TRUE(move.calledAs.empty());
}

TEST(sbCommandFactoryTest, UnknownNameGivesNullAndTheFirstOfTwinNamesWins)
{
    Made first, second;
    sbCommandFactory factory;
    factory.Register({"CmdWalk", &MakeCommand, &first});
    factory.Register({"CMDWALK", &MakeCommand, &second});
    factory.Register({"CmdBroken", nullptr, nullptr});
    // The twin name and the entry without a creator are both counted: registering refuses neither,
    // and it is Create that sorts them out.
    EXPECT_EQ(factory.GetCount(), 3u);
    EXPECT_EQ(factory.Create("CmdFly", sbArgList()), nullptr);
    EXPECT_EQ(factory.Create(nullptr, sbArgList()), nullptr);
    EXPECT_EQ(factory.Create("cmdbroken", sbArgList()), nullptr);
    // Two values are packed: 1 becomes the actor and -1 the feedback, so nothing is left for the
    // third read.
    const sbCommandOwner command = factory.Create("cmdWalk", sbArgList::Make(1u, -1));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(first.calledAs, "cmdWalk");
    EXPECT_TRUE(second.calledAs.empty());
    EXPECT_TRUE(first.failed); // the creator read one slot more than it was given
}

// Both spellings reach the same creator and raise the same counter, while each task takes its
// blocking state from its own argument.
TEST(sbTaskFactoryTest, CreatesTasksFromTheirArguments)
{
    int created = 0;
    sbTaskFactory factory;
    factory.Register({"TskWalk", &MakeTask, &created});
    const sbTaskOwner blocking = factory.Create("tskwalk", sbArgList::Make(1));
    const sbTaskOwner free = factory.Create("TSKWALK", sbArgList::Make(2));
    ASSERT_NE(blocking, nullptr);
    ASSERT_NE(free, nullptr);
    EXPECT_TRUE(blocking->IsBlocking());
    EXPECT_FALSE(free->IsBlocking());
    EXPECT_EQ(created, 2);
    EXPECT_EQ(factory.Create("TskPlayAnim", sbArgList()), nullptr);
}
