// The command base and the two factories: names made creatable in their order, case-blind creation,
// commands run by groups of tasks, task creation failures, the mission scripts' pre-command and
// command callbacks (run by the real script machine), and the task states shown for debugging.
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacCommand.h"
#include "IA/IACommand/iacCommandFactory.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacTaskFactory.h"
#include "IA/IACommand/iacTaskWaiting.h"
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weConfig.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/IA/IACommand/iacTestSupport.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Shared by every Process call here; the tasks count steps, so only the number of calls matters to
// the results.
const cglSFrameInfo STEP = iacTestStep(0.1f);

// The creation functions are plain functions without access to the fixture, so they reach its log
// through this pointer. SetUp points it at the log and TearDown clears it.
std::vector<std::string>* g_log = nullptr;

// "TskTest" (label string, steps int, blocking word): an iacTestTask; a label "bad" fails at creation.
class LoggedTask : public iacTestTask
{
public:
    using iacTestTask::iacTestTask;
};
// Called by the task factory with the arguments in the order label, steps, blocking; the reader
// takes them one after the other, so this order must match the one in TestCommand::Create.
sbTaskOwner CreateTestTask(const char*, void*, const sbArgList& args)
{
    sbArgList::Reader r(args);
    const char* label = nullptr;
    int32_t steps = 0, blocking = 0;
    r.ReadString(label);
    r.ReadInt(steps);
    r.ReadInt(blocking);
    auto* task = new LoggedTask(g_log, label ? label : "", steps, blocking == 1 ? sbTASK_BLOCKING : 0);
    // The task is returned with its error set instead of being replaced by null. It is up to
    // AddTask to notice the error and refuse the task.
    if (std::string(label ? label : "") == "bad")
        task->Fail();
    return sbTaskOwner(task);
}

struct TaskPlan
{
    const char* task; // registered name
    const char* label;
    int32_t steps;
    int32_t blocking;
};
// Read each time a CmdTest is created, including when a saved one is made again. Set it before the
// creation; later changes do not touch commands that already have their tasks.
std::vector<TaskPlan> g_plan;

// "CmdTest": the base creation, then the tasks of the plan.
class TestCommand : public iacCommand
{
public:
    // The base looks up the actor and sets the error if that fails, so it has to run before any
    // task is added.
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override
    {
        iacCommand::Create(name, context, args);
        if (GetError() != 0)
            return;
        // Stops at the first task that cannot be added. Those added before it stay in the command,
        // the later ones are never tried.
        for (const TaskPlan& p : g_plan)
            if (!AddTask(p.task, sbArgList::Make(p.label, p.steps, p.blocking)))
                return;
    }
};
// The user pointer is whatever was registered with the name, so CmdTest must be registered with an
// iacTaskCreationContext for the cast to hold. A command that fails in Create is still returned,
// and the caller has to look at its error.
sbCommandOwner CreateTestCommand(const char* name, void* user, const sbArgList& args)
{
    auto* command = new TestCommand;
    sbArgList::Reader r(args);
    command->Create(name, static_cast<const iacTaskCreationContext*>(user), r);
    return sbCommandOwner(command);
}
} // namespace

// Sets up both factories, the script machine, the mission settings and one actor, so that a
// command can be created by name and run without a game around it.
class iacCommandTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        mscInit();
        script = cscScript::s_Create("Data\\Script");
        script->Reset();
        mission = sbMissionSettings::s_Create();
        // The context ties the two factories together: it is handed to each CmdTest, which adds
        // its tasks by name. Both pointers are set before anything is registered with it.
        context.commands = &commands;
        context.tasks = &tasks;
        commandNames.Register(&context);
        taskNames.Register(&context);
        // The test's own command and task are added after the game's names, which makes each
        // factory one entry larger than its list of names.
        commands.Register({kxString("CmdTest"), &CreateTestCommand, &context});
        tasks.Register({kxString("TskTest"), &CreateTestTask, nullptr});
        g_log = &log;
        g_plan.clear();
        actor = std::make_unique<weEntity>();
        actor->SetType(sbENTITY_FIREMAN);
        actor->SetGroup(2);
        // Commands are given the actor as a UID, not as a pointer, so without this one every
        // creation would fail with error 1.
        ASSERT_TRUE(actor->AssignUID("unit"));
        // Drops whatever the setup reported, so that a test sees only its own messages.
        capture.Clear();
    }
    void TearDown() override
    {
        // The entity goes first, while the settings, the script machine and the world of the base
        // fixture still exist.
        actor.reset();
        g_log = nullptr;
        sbMissionSettings::s_Destroy();
        cscScript::s_Destroy();
        weWorldFixture::TearDown();
    }
    // Creates a CmdTest through the factory, as the game would, with the actor's UID first. The
    // factory returns the base type; the cast down holds because CreateTestCommand makes nothing
    // but TestCommand. The result can carry an error, so tests check GetError.
    std::unique_ptr<iacCommand> Make(uint32_t uid)
    {
        return std::unique_ptr<iacCommand>(
            static_cast<iacCommand*>(commands.Create("CmdTest", sbArgList::Make(uid, int32_t(1), int32_t(-1))).release()));
    }
    // Does what the stack does with its head: starting takes a step of its own and the tasks
    // advance from the next one. The limit keeps a command that never ends from looping forever.
    void Run(sbCommand& command, int steps)
    {
        for (int i = 0; i < steps && !command.IsFinished(); ++i)
        {
            if (command.IsRunning())
                command.Process(&STEP);
            else
                command.Start();
        }
    }
    // Compiles the scripts and loads a mission settings file with the text.
    void Mission(const std::string& scriptText, const std::string& settings)
    {
        // The stream is a temporary that closes at the end of the statement, so the text is
        // completely on disk before Compile opens the file. Binary mode keeps the line ends as
        // written.
        std::ofstream("cmd.scp", std::ios::binary) << scriptText;
        ASSERT_TRUE(script->Compile(kxString("cmd.scp")));
        std::ofstream("cmd.mis", std::ios::binary) << settings;
        for (const char* n : iacCommandFactory::s_names)
            mission->RegisterCommandCallbacks(n);
        // CmdTest is not among the factory's names and needs its own entry; it is registered, like
        // the others, before the settings that mention it are loaded.
        mission->RegisterCommandCallbacks("CmdTest");
        (void)mission->Load("cmd.mis");
    }
    int32_t ScriptValue(const char* function)
    {
        // Starts at -1, so a call that returns nothing is not taken for a count of 0.
        int32_t value = -1;
        const int32_t index = script->GetFunction(function);
        EXPECT_GE(index, 0);
        script->CallFunction(index, &value);
        return value;
    }

    std::vector<std::string> log;
    cscScript* script = nullptr;
    sbMissionSettings* mission = nullptr;
    sbCommandFactory commands;
    sbTaskFactory tasks;
    // Registered by address with both name lists and with CmdTest, so it has to stay in place for
    // as long as commands are created.
    iacTaskCreationContext context;
    iacCommandFactory commandNames;
    iacTaskFactory taskNames;
    std::unique_ptr<weEntity> actor;
};

TEST_F(iacCommandTest, EveryNameIsRegisteredInOrderWithItsCallbackEntries)
{
    // 27 names from the command list plus CmdTest; below, 33 from the task list plus TskTest. A
    // name added to either list changes these counts and, if inserted in the middle, the indices
    // checked here.
    ASSERT_EQ(commands.GetCount(), 28u);
    ASSERT_EQ(tasks.GetCount(), 34u);
    EXPECT_STREQ(iacCommandFactory::s_names[0], "CmdAttackFire");
    EXPECT_STREQ(iacCommandFactory::s_names[26], "CmdSenseVictim");
    EXPECT_STREQ(iacTaskFactory::s_names[5], "TskWaiting");
    EXPECT_STREQ(iacTaskFactory::s_names[32], "TskEscapeVehicle");
}

TEST_F(iacCommandTest, TasksAreMadeByNameWithoutRegardToCaseAndUnknownNamesGiveNothing)
{
    struct Case
    {
        const char* name;
        bool made;
    } cases[] = {{"tskwaiting", true}, {"TSKWAITING", true}, {"TskNoSuch", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sbTaskOwner task(tasks.Create(c.name, sbArgList::Make(int32_t(0), 0.5, int32_t(1))));
        EXPECT_EQ(task != nullptr, c.made);
        if (task)
        {
            // The type is checked too, since a wrong class registered under the right name would
            // also give a non-null task.
            EXPECT_NE(dynamic_cast<iacTaskWaiting*>(task.get()), nullptr);
        }
    }
    // Every registered name makes its class; the canon's task and command refuse an actor without a canon.
    sbTaskOwner canonTask(tasks.Create("tskdeploycanon", sbArgList::Make(actor->GetUID(), 1, 1)));
    // A known name whose creation fails gives an object with error 1, while an unknown name gives
    // null. Callers have to tell the two apart.
    ASSERT_NE(canonTask, nullptr);
    EXPECT_EQ(canonTask->GetError(), 1);
    EXPECT_EQ(commands.Create("CmdNoSuch", sbArgList::Make(actor->GetUID(), int32_t(-1))), nullptr);
    sbCommandOwner canon(commands.Create("cmddeploycanon", sbArgList::Make(actor->GetUID(), 0, 1, int32_t(-1))));
    ASSERT_NE(canon, nullptr);
    EXPECT_EQ(canon->GetError(), 1);
    // Made without regard to case; its missing arguments fail it at creation.
    sbCommandOwner attack(commands.Create("cmdattackfire", sbArgList::Make(actor->GetUID(), int32_t(-1))));
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->GetError(), 1);
}

TEST_F(iacCommandTest, OnlyABlockingWordOfOneMakesATaskBlocking)
{
    // 2 and -1 are there to show that the word is compared with 1 and not merely tested for being
    // non-zero.
    for (int32_t word : {1, 2, 0, -1})
    {
        SCOPED_TRACE(word);
        sbTaskOwner task(tasks.Create("TskWaiting", sbArgList::Make(int32_t(0), 0.5, word)));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->IsBlocking(), word == 1);
    }
}

TEST_F(iacCommandTest, ACommandOfAnUnknownActorFailsAndBuildsNoTask)
{
    g_plan = {{"TskTest", "a", 1, 1}};
    // 0 and a number that no entity here was given: both fail the lookup in the base creation.
    for (uint32_t uid : {0u, 5999999u})
    {
        SCOPED_TRACE(uid);
        std::unique_ptr<iacCommand> command = Make(uid);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->GetError(), 1);
        // TestCommand::Create returns on the base error before it reads the plan, so not even "a"
        // is made.
        EXPECT_EQ(command->GetTaskCount(), 0u);
    }
}

TEST_F(iacCommandTest, ATaskThatCannotBeMadeFailsTheCommand)
{
    // Two ways to fail: the first name is unknown, so no task exists at all; the second makes a
    // task, but its label "bad" gives it an error at creation.
    for (const char* name : {"TskNoSuch", "TskTest"})
    {
        SCOPED_TRACE(name);
        log.clear();
        g_plan = {{"TskTest", "a", 1, 1}, {name, "bad", 1, 1}, {"TskTest", "c", 1, 1}};
        std::unique_ptr<iacCommand> command = Make(actor->GetUID());
        EXPECT_EQ(command->GetError(), 1);
        EXPECT_EQ(command->GetTaskCount(), 1u) << "neither the failed task nor any after it";
        EXPECT_EQ(command->GetTaskNames().size(), 1u);
    }
    // The log is cleared on each pass, so this looks at the second one, the only pass in which a
    // task labelled "bad" was really made.
    EXPECT_NE(std::find(log.begin(), log.end(), "bad:gone"), log.end()) << "the failed task is deleted";
}

TEST_F(iacCommandTest, TasksRunInGroupsClosedByTheirBlockingTask)
{
    // A (never ends), B (blocking, 2 steps), C (never ends), D (blocking, 1 step).
    g_plan = {{"TskTest", "A", 0, 0}, {"TskTest", "B", 2, 1}, {"TskTest", "C", 0, 0}, {"TskTest", "D", 1, 1}};
    std::unique_ptr<iacCommand> command = Make(actor->GetUID());
    ASSERT_EQ(command->GetError(), 0);
    // Start goes through the tasks up to and including the first blocking one, so A and B start
    // together while C and D wait.
    command->Start();
    EXPECT_EQ(log, (std::vector<std::string>{"A:start", "B:start"}));
    log.clear();
    command->Process(&STEP);
    command->Process(&STEP); // B ends: A stopped, C and D start
    EXPECT_EQ(log, (std::vector<std::string>{"A:step", "B:step", "A:step", "B:step", "B:stop", "A:stop", "C:start",
                                             "D:start"}));
    log.clear();
    command->Process(&STEP); // D ends the command: C stopped
    EXPECT_EQ(log, (std::vector<std::string>{"C:step", "D:step", "D:stop", "C:stop"}));
    // A and C have no end of their own. They stop only because the blocking task of their group
    // ended, and the command is over when the last group is, without an error.
    EXPECT_TRUE(command->IsFinished());
    EXPECT_EQ(command->GetError(), 0);
}

TEST_F(iacCommandTest, TaskStatesNameEachTaskWithItsState)
{
    g_plan = {{"TskTest", "first", 1, 1}, {"TskTest", "second", 0, 1}, {"TskTest", "third", 1, 1}};
    std::unique_ptr<iacCommand> command = Make(actor->GetUID());
    kxVString states;
    // The caller chooses the size and GetTaskStates keeps to it: with two slots for three tasks,
    // the third is left out.
    states.resize(2);
    states[1] = "old";
    command->GetTaskStates(states);
    // A task that has not started shows its bare name, without a state letter.
    EXPECT_STREQ(states[0].GetText(), "TskTest");
    command->Start();
    command->GetTaskStates(states);
    EXPECT_STREQ(states[0].GetText(), "TskTest-A");
    command->Process(&STEP); // first ends, second starts
    // The second task has 0 steps and would run on, so the error is set by hand. The states are
    // then read before another step can react to it: first is done (C), second has an error (E),
    // third has not started.
    static_cast<iacTestTask*>(command->GetTask(1))->Fail();
    kxVString four;
    four.resize(4);
    four[3] = "kept";
    command->GetTaskStates(four);
    EXPECT_STREQ(four[0].GetText(), "TskTest-C");
    EXPECT_STREQ(four[1].GetText(), "TskTest-E");
    EXPECT_STREQ(four[2].GetText(), "TskTest");
    EXPECT_STREQ(four[3].GetText(), "kept") << "beyond the tasks nothing changes";
}

TEST_F(iacCommandTest, ARefusingPreCommandScriptFailsTheCommandAtItsFirstStepWithoutItsCallback)
{
    // Refuse returns true only when its two arguments are equal, which they are not for this
    // command, so it answers false and the command is refused. DoneCount lets the test read the
    // script's counter.
    Mission("s32 g_done;\n"
            "kxBool Refuse(s32 a, s32 t)\n{\n  kxBool b;\n  b = a == t;\n  return b;\n}\n"
            "void Done(s32 a, s32 t)\n{\n  g_done = g_done + 1;\n}\n"
            "s32 DoneCount()\n{\n  return g_done;\n}\n",
            "[PRE_COMMAND_CALLBACKS]\nCmdTest=Refuse\n[COMMAND_CALLBACKS]\nCmdTest=Done\n");
    g_plan = {{"TskTest", "a", 1, 1}};
    std::unique_ptr<iacCommand> command = Make(actor->GetUID());
    // Start alone is enough: the pre-command script is asked before any task starts, so the
    // command is finished with error 1 and no Process call.
    command->Start();
    EXPECT_TRUE(command->IsFinished()) << testing::PrintToString(capture.Texts(kxERR_FAILED));
    EXPECT_EQ(command->GetError(), 1);
    EXPECT_EQ(std::find(log.begin(), log.end(), "a:start"), log.end()) << "no task started";
    EXPECT_EQ(ScriptValue("DoneCount"), 0);
}

TEST_F(iacCommandTest, ANormalEndRunsTheCommandCallbackOnceAndFailuresRunNone)
{
    Mission("s32 g_done;\ns32 g_any;\n"
            "void Done(s32 a, s32 t)\n{\n  g_done = g_done + 1;\n}\n"
            "void Any(kxString n, s32 a, s32 t)\n{\n  g_any = g_any + 1;\n}\n"
            "s32 DoneCount()\n{\n  return g_done;\n}\n"
            "s32 AnyCount()\n{\n  return g_any;\n}\n",
            "[COMMAND_CALLBACKS]\nCmdTest=Done\nGeneric=Any\n");
    g_plan = {{"TskTest", "a", 1, 1}};
    std::unique_ptr<iacCommand> command = Make(actor->GetUID());
    // Uses two of the five steps: the first starts the command, the second runs the one-step task
    // and ends it.
    Run(*command, 5);
    ASSERT_TRUE(command->IsFinished());
    command->Stop(); // stopping again runs nothing more
    EXPECT_EQ(ScriptValue("DoneCount"), 1);
    EXPECT_EQ(ScriptValue("AnyCount"), 0) << "the named callback wins over Generic";

    // Made from a new plan: a task that never ends, so that only the error set below can end the
    // command.
    g_plan = {{"TskTest", "bad2", 0, 1}};
    std::unique_ptr<iacCommand> failing = Make(actor->GetUID());
    failing->Start();
    static_cast<iacTestTask*>(failing->GetTask(0))->Fail();
    failing->Process(&STEP);
    EXPECT_EQ(failing->GetError(), 1);
    // Still 1 from the command before: the failed one added nothing.
    EXPECT_EQ(ScriptValue("DoneCount"), 1);
}

TEST_F(iacCommandTest, WithoutANamedCallbackTheGenericOneRuns)
{
    // The counter rises only if the first argument equals "cmdtest", so this also checks that the
    // generic callback is told which command ended.
    Mission("s32 g_any;\n"
            "void Any(kxString n, s32 a, s32 t)\n{\n  if (n == \"cmdtest\")\n    g_any = g_any + 1;\n}\n"
            "s32 AnyCount()\n{\n  return g_any;\n}\n",
            "[COMMAND_CALLBACKS]\nGeneric=Any\n");
    g_plan = {{"TskTest", "a", 1, 1}};
    std::unique_ptr<iacCommand> command = Make(actor->GetUID());
    Run(*command, 5);
    EXPECT_EQ(ScriptValue("AnyCount"), 1);
}

// A saved stack keeps its unit's orders: each queued command is made again from its name and
// arguments, with its progress. The running head goes on from its current task (its finished tasks
// stay finished; a running task that keeps no state of its own starts again); the others wait their
// turn.
// Commands that cannot be saved (a pointer argument) are left out, records that cannot be made again
// are dropped, and the empty block of earlier saves loads an empty queue.
TEST_F(iacCommandTest, ASavedStackLoadsItsOrdersWithTheirProgress)
{
    // Three one-task groups. "b" takes three steps so that it can be caught halfway when the stack
    // is saved.
    g_plan = {{"TskTest", "a", 1, 1}, {"TskTest", "b", 3, 1}, {"TskTest", "c", 1, 1}};
    iacCoCommandStack saved;
    ASSERT_TRUE(saved.PushBack(sbCommandOwner(Make(actor->GetUID()).release())));
    ASSERT_TRUE(saved.PushBack(sbCommandOwner(Make(actor->GetUID()).release())));
    int data = 0; // a pointer argument: this one is not saved
    ASSERT_TRUE(saved.PushBack(commands.Create("CmdTest", sbArgList::Make(actor->GetUID(), 1, -1, &data))));
    for (int i = 0; i < 3; ++i) // start; a ends; b starts and takes one step
        saved.Process(&STEP);
    ASSERT_EQ(saved.GetCurrent()->GetCurrentIndex(), 1);
    ASSERT_TRUE(saved.GetCurrent()->GetTask(0)->IsFinished());
    ASSERT_TRUE(saved.GetCurrent()->GetTask(1)->IsRunning());

    kxStreamBin stream;
    stream.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(saved.Serialize(stream, 2));
    const uint32_t size = stream.GetSize();

    // Removes what the saved stack logged; the lines checked after the rebuild then come from the
    // loaded commands alone.
    log.clear();
    iacCoCommandStack loaded;
    // The same stream is turned round and rewound, so the loader reads exactly the bytes just
    // written.
    stream.SetDirection(kxSTREAM_READ);
    stream.Seek(0, 0);
    ASSERT_TRUE(loaded.Serialize(stream, 2));
    EXPECT_EQ(stream.GetPosition(), size);
    EXPECT_TRUE(loaded.IsEmpty()) << "made again only once the game has loaded";
    // Two of the three queued commands come back, as the one with the pointer argument was not
    // saved. The factory creates them anew and reads g_plan again, so the plan must still be the
    // one used for saving.
    EXPECT_EQ(loaded.RebuildSavedCommands(&commands), 2u);
    ASSERT_EQ(loaded.GetCount(), 2u);
    EXPECT_STREQ(loaded.GetNames()[1].GetText(), "CmdTest");
    sbCommand* head = loaded.GetCurrent();
    EXPECT_TRUE(head->IsRunning());
    EXPECT_EQ(head->GetCurrentIndex(), 1);
    EXPECT_TRUE(head->GetTask(0)->IsFinished());
    EXPECT_TRUE(head->GetTask(1)->IsRunning());
    EXPECT_FALSE(head->GetTask(2)->IsRunning() || head->GetTask(2)->IsFinished());
    // "a" was restored as finished without being run again, so it must not appear here.
    EXPECT_EQ(log, (std::vector<std::string>{"b:start"})) << "only the running task starts again";
    sbCommand* next = loaded.GetCommands()[1].get();
    // The second command had not started when it was saved, so it comes back queued and untouched.
    EXPECT_FALSE(next->IsRunning() || next->IsFinished());

    // The loaded head runs on: b ends, then c, then the second command starts from its first task.
    log.clear();
    // Steps 1 to 3 are all of "b", whose step before the save is not kept; "c" starts within the
    // third. Step 4 ends "c", step 5 only takes the head out of the queue, and step 6 starts the
    // second command at "a".
    for (int i = 0; i < 6; ++i)
        loaded.Process(&STEP);
    const std::vector<std::string> expected = {"b:step", "b:step", "b:step", "b:stop", "c:start", "c:step",
                                               "c:stop", "a:start"};
    EXPECT_EQ(log, expected);

    // What does not come back.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> block; // after BEGIN and the version byte, before END
        // The version byte inside the block, not to be confused with the 2 passed to Serialize,
        // which is the same in both cases.
        uint8_t version;
        uint32_t queued;
    } cases[] = {
        {"the empty block of earlier saves", {}, 1, 0},
        {"a name no factory knows", {1, 0, 0, 0, 6, 0, 0, 0, 'C', 'm', 'd', 'N', 'o', 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0}, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxStreamBin old;
        old.SetDirection(kxSTREAM_WRITE);
        // The block is put together by hand between the two tags, because the stack itself writes
        // neither of these cases.
        ASSERT_TRUE(wbSerializeTag(old, wbTAG_BEGIN));
        uint8_t version = c.version;
        ASSERT_TRUE(old.Move(version));
        for (uint8_t byte : c.block)
            ASSERT_TRUE(old.Move(byte));
        ASSERT_TRUE(wbSerializeTag(old, wbTAG_END));
        const uint32_t end = old.GetSize();
        old.SetDirection(kxSTREAM_READ);
        old.Seek(0, 0);
        iacCoCommandStack stack;
        ASSERT_TRUE(stack.Serialize(old, 2));
        // The reader must reach the end of the block in both cases; a record that cannot be made
        // again is dropped later, by the rebuild, and not by giving up in the middle of the
        // stream.
        EXPECT_EQ(old.GetPosition(), end);
        EXPECT_EQ(stack.RebuildSavedCommands(&commands), c.queued);
        EXPECT_TRUE(stack.IsEmpty());
    }
}
