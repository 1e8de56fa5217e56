// The AI manager: which actors it runs, in which order, when it runs none, how an actor works its
// command stack step by step, and its block of the save game.
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IADecision/iadCoActor.h"
#include "IA/IAWorld/iawIAManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbTask.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const cglSFrameInfo STEP{0.2f, 0.2f, 1, 0.2f, 0.2f, 1.0f, 0};

// A task that writes "<label>" into the log at each step and finishes after `steps` steps; a hook
// may run at its first step.
class LoggingTask : public sbTask
{
public:
    LoggingTask(std::vector<std::string>* log, std::string label, int32_t steps)
        : m_log(log), m_label(std::move(label)), m_steps(steps)
    {
    }
    void Process(const cglSFrameInfo* frame) override
    {
        ASSERT_NE(frame, nullptr);
        m_log->push_back(m_label);
        if (hook && m_done == 0)
            hook();
        if (++m_done >= m_steps)
            Stop();
    }
    std::function<void()> hook;

private:
    std::vector<std::string>* m_log;
    std::string m_label;
    int32_t m_steps;
    int32_t m_done = 0;
};

sbCommand* NewCommand(std::vector<std::string>* log, const std::string& label, int32_t steps)
{
    auto* command = new sbCommand;
    command->SetName(label.c_str());
    command->AddTask(new LoggingTask(log, label, steps));
    return command;
}

// An entity of a unique id with an AI actor bound to its command stack.
struct Unit
{
    explicit Unit(uint32_t uid)
    {
        entity.SetUID(uid);
        stack.Init(&entity, entity.GetPropertySet(), weCOMP_IAC_COMMAND_STACK);
        actor.Init(&entity, entity.GetPropertySet(), weCOMP_IAD_ACTOR);
        actor.Bind(&stack, nullptr);
        entity.AddComponent(&stack);
        entity.AddComponent(&actor);
    }
    ~Unit()
    {
        entity.RemoveComponent(&actor);
        entity.RemoveComponent(&stack);
    }
    weEntity entity;
    iacCoCommandStack stack;
    iadCoActor actor;
};
} // namespace

class iawIAManagerTest : public weWorldFixture
{
protected:
    iawIAManager manager;
    std::vector<std::string> log;
};

TEST_F(iawIAManagerTest, IsNamedForTheHub)
{
    EXPECT_STREQ(manager.GetName(), "IAManager");
}

TEST_F(iawIAManagerTest, ActorsRunInUniqueIdOrderWhateverTheOrderTheyEntered)
{
    Unit late(5000007), early(5000002), middle(5000004);
    late.stack.Push(NewCommand(&log, "late", 5));
    early.stack.Push(NewCommand(&log, "early", 5));
    middle.stack.Push(NewCommand(&log, "middle", 5));
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &late.entity);
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &early.entity);
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &middle.entity);
    manager.UpdateActors(&STEP);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "middle", "late"}));
}

TEST_F(iawIAManagerTest, TheFrontCommandRunsToItsEndThenLeavesAndTheNextStarts)
{
    Unit unit(5000001);
    unit.stack.Push(NewCommand(&log, "walk", 2));
    unit.stack.Push(NewCommand(&log, "spray", 1));
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &unit.entity);
    const std::vector<std::vector<std::string>> expected = {
        {"walk"}, {"walk", "walk"}, {"walk", "walk", "spray"}, {"walk", "walk", "spray"}};
    const size_t left[] = {2, 1, 0, 0};
    for (size_t step = 0; step < expected.size(); ++step)
    {
        SCOPED_TRACE(step);
        manager.UpdateActors(&STEP);
        EXPECT_EQ(log, expected[step]);
        EXPECT_EQ(unit.stack.GetCommands().size(), left[step]);
    }
}

TEST_F(iawIAManagerTest, APausedManagerOrAMissingStepRunsNoActor)
{
    Unit unit(5000001);
    unit.stack.Push(NewCommand(&log, "walk", 3));
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &unit.entity);
    manager.SetPause(true);
    manager.UpdateActors(&STEP);
    manager.SetPause(false);
    manager.UpdateActors(nullptr);
    EXPECT_TRUE(log.empty());
    manager.UpdateActors(&STEP);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(iawIAManagerTest, EntitiesBringTheirActorInAndTakeItOut)
{
    Unit a(5000001), b(5000002);
    weEntity plain; // no actor
    plain.SetUID(5000003);
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &a.entity);
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &a.entity); // a listed actor is not listed twice
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &b.entity);
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &plain);
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, nullptr);
    ASSERT_EQ(manager.GetActorCount(), 2u);
    EXPECT_EQ(manager.GetActor(0), &a.actor);
    EXPECT_EQ(manager.GetActor(1), &b.actor);

    manager.OnEntityLeaveLevel(sbLEVEL_LEVEL, &a.entity);
    ASSERT_EQ(manager.GetActorCount(), 1u);
    EXPECT_EQ(manager.GetActor(0), &b.actor);
    manager.DestroyComponents(&b.entity);
    EXPECT_EQ(manager.GetActorCount(), 0u);
    EXPECT_FALSE(manager.RemoveActor(&b.actor));

    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &a.entity);
    manager.LevelRelease(sbLEVEL_LEVEL);
    EXPECT_EQ(manager.GetActorCount(), 0u) << "a released level leaves no actor behind";
}

TEST_F(iawIAManagerTest, AnActorThatLeavesDuringTheRoundIsNotRunAfterwards)
{
    Unit first(5000001), second(5000002);
    sbCommand* command = NewCommand(&log, "first", 5);
    first.stack.Push(command);
    second.stack.Push(NewCommand(&log, "second", 5));
    static_cast<LoggingTask*>(command->GetTask(0))->hook = [&] {
        manager.OnEntityLeaveLevel(sbLEVEL_LEVEL, &second.entity);
    };
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &first.entity);
    manager.OnEntityEnterLevel(sbLEVEL_LEVEL, &second.entity);
    manager.UpdateActors(&STEP);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
}

TEST_F(iawIAManagerTest, TheSaveBlockReadsBackAndATruncatedOneFails)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(manager.Serialize(out, 18));
    // BEGIN, version 1, END.
    const std::vector<uint8_t> expected = {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB};
    EXPECT_EQ(Bytes(out), expected);

    kxStreamBin in;
    ForReading(in, expected);
    EXPECT_TRUE(manager.Serialize(in, 18));
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());

    kxStreamBin cut;
    ForReading(cut, std::vector<uint8_t>(expected.begin(), expected.begin() + 5));
    EXPECT_FALSE(manager.Serialize(cut, 18));

    // A newer block is reported and read on.
    capture.Clear();
    std::vector<uint8_t> newer = expected;
    newer[4] = 2;
    kxStreamBin future;
    ForReading(future, newer);
    EXPECT_TRUE(manager.Serialize(future, 18));
    EXPECT_EQ(Reports(kxERR_FAILED), (std::vector<std::string>{"Incompatible file version. Unable to load file"}));
}
