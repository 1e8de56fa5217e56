// The AI manager over a whole simulation: which entities get AI components and behaviours, which
// actors run and in which order, actors leaving or deleted during a step, the owner reference, the
// level release, and its save and level blocks (the former inner block included).
#include "IA/IAPath/iapNavigatorManager.h"
#include "IA/IADecision/iadBehavior.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbTask.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "tests/IA/IACommand/iacTestSupport.h"
#include "tests/IA/IAWorld/iawTestWorld.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// A task that runs a hook at its first step and never ends.
class HookTask : public sbTask
{
public:
    // The hook is taken by value and moved in, so the task owns its own copy of the callable. What
    // the callable captured by reference must outlive the step that runs it.
    explicit HookTask(std::function<void()> hook) : m_hook(std::move(hook)) {}
    void Process(const cglSFrameInfo*) override
    {
        // The exchange empties m_hook before the call, so later steps find nothing to run. The
        // callable then lives in a temporary until the call returns, which lets a hook bring about
        // the end of this very task without destroying the function being executed.
        if (m_hook)
            std::exchange(m_hook, nullptr)();
    }

private:
    std::function<void()> m_hook;
};

} // namespace

class iawIAManagerTest : public iawWorldFixture
{
protected:
    // Passed by address to the test commands, which append "name:event" entries such as "c:start".
    // Since all commands of a test share it, the order of entries is the order in which the actors
    // ran.
    std::vector<std::string> log;
};

TEST_F(iawIAManagerTest, IsNamedForTheHubAndOwnsItsNavigationLayer)
{
    EXPECT_STREQ(ia->GetName(), "IAManager");
    ASSERT_NE(ia->GetNavigatorManager(), nullptr);
    EXPECT_EQ(ia->GetNavigatorManager()->GetContext(), &ia->GetContext());
    EXPECT_EQ(ia->GetContext().commands, simu->GetCommandFactory());
}

// The idle animations' sequence starts each level from the shared simulation seed, as every peer of a
// network game has it, without drawing from it: two games with different seeds choose differently,
// two with the same seed alike.
TEST_F(iawIAManagerTest, ALevelStartSeedsTheIdleSequenceFromTheSharedSeedWithoutADraw)
{
    kxRandom& idle = iadBehavior::s_GetRunTimeRandom();
    // Seed 7 comes back after a different one, so the same state must return whatever happened in
    // between.
    for (const uint32_t seed : {7u, 123456789u, 7u})
    {
        SCOPED_TRACE(seed);
        sbSimUtil::s_SetSeed(seed);
        // Puts the idle generator in a state unrelated to the seed under test; otherwise a level
        // start that forgot to seed it could pass on what the previous round left.
        idle.Seed(1);
        idle.Next(); // what an earlier game drew
        ia->LevelStart(0);
        // The state must be the seed itself, not a value drawn from it. A draw would also move the
        // simulation's sequence, which the next check would catch.
        EXPECT_EQ(idle.GetState(), seed);
        EXPECT_EQ(sbSimUtil::s_GetSeed(), seed) << "the simulation's sequence is left alone";
    }
}

// The simulation's factories outlive the AI's factory objects: once the AI is released no name of
// its creators may stay callable, or creating one would hand the creator its freed object (ASan).
TEST_F(iawIAManagerTest, ReleasingTakesTheAIsNamesOffTheSimulationsFactories)
{
    // The counts before the release prove that there was something to remove; without them the
    // zeros below would also hold for factories that were never filled. Adding a command or a task
    // changes these numbers.
    EXPECT_EQ(simu->GetCommandFactory()->GetCount(), 28u) << "27 commands and the walk";
    EXPECT_EQ(simu->GetTaskFactory()->GetCount(), 34u) << "33 tasks and the walk";
    ia->Release();
    EXPECT_EQ(simu->GetCommandFactory()->GetCount(), 0u);
    EXPECT_EQ(simu->GetTaskFactory()->GetCount(), 0u);
    for (const char* name : {"CmdMoveTo", "CmdAttackFire", "CmdWalk"})
    {
        SCOPED_TRACE(name);
        // The result goes straight into an owner, so an object created against expectation is
        // freed rather than leaked while the check fails.
        EXPECT_EQ(sbCommandOwner(simu->GetCommandFactory()->Create(name, sbArgList::Make(1u))), nullptr);
    }
    for (const char* name : {"TskWaiting", "TskWalk"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(sbTaskOwner(simu->GetTaskFactory()->Create(name, sbArgList::Make(1u))), nullptr);
    }
}

// Commands and tasks made by name are AI objects: each lives on the AI's heap until its owner drops it.
TEST_F(iawIAManagerTest, CommandsAndTasksMadeByNameLiveOnTheAIHeap)
{
    weEntity* e = Make(sbENTITY_FIREMAN);
    const uint32_t uid = e->GetUID();
    // Counted after the entity is made, so the blocks of its own components belong to the baseline
    // and only the command and the task can change the number.
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_IA);
    {
        sbCommandOwner command(simu->GetCommandFactory()->Create(
            "CmdMoveTo", sbArgList::Make(uid, 300.0, 300.0, 0.0, 0, int32_t(-1))));
        ASSERT_NE(command, nullptr);
        sbTaskOwner task(simu->GetTaskFactory()->Create("TskWaiting", sbArgList::Make(uid, 1.0f)));
        ASSERT_NE(task, nullptr);
        // At least two more, one for each object; either may allocate further blocks of its own,
        // so the exact number is not fixed.
        EXPECT_GE(kxGetMem()->GetHeapBlocks(kxHEAP_IA), before + 2);
    }
    // Here equality is exact: both owners have gone out of scope, and any inner block left behind
    // would show as well.
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_IA), before) << "given back by their owner";
}

TEST_F(iawIAManagerTest, FiremenVehiclesAndCiviliansGetAMindOthersNone)
{
    struct Case
    {
        uint16_t type;
        const char* behaviour; // null: no AI components
        // Size of the actor's behaviour list, of which the one named above must be current. A
        // fireman has two and starts in BehaviorWaiting.
        uint32_t behaviours;
    } cases[] = {{sbENTITY_FIREMAN, "BehaviorWaiting", 2},
                 {sbENTITY_FIREVEHICLE, "BehaviorWaiting", 2},
                 {sbENTITY_CIVIL, "BehaviorCivil", 1},
                 {sbENTITY_CHARACTER, nullptr, 0},
                 {sbENTITY_ITEM, nullptr, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        weEntity* e = Make(c.type);
        iadCoActor* actor = Actor(e);
        EXPECT_EQ(Stack(e) != nullptr, c.behaviour != nullptr);
        // Fatal, unlike the stack check, because the actor is dereferenced below. A null actor
        // that was expected ends the case at the continue.
        ASSERT_EQ(actor != nullptr, c.behaviour != nullptr);
        if (!actor)
            continue;
        EXPECT_EQ(actor->GetBehaviors().size(), c.behaviours);
        ASSERT_NE(actor->GetBehavior(), nullptr);
        EXPECT_STREQ(actor->GetBehavior()->GetName().GetText(), c.behaviour);
        EXPECT_STREQ(actor->GetCurrentBehaviorName().GetText(), c.behaviour);
        EXPECT_EQ(actor->GetCommandStack(), Stack(e));
    }
    // The entities of all five cases still exist here, and three of them have a mind: the fireman,
    // the vehicle and the civilian.
    EXPECT_EQ(ia->GetActorCount(), 3u);
    EXPECT_EQ(ia->GetCommandStacks().size(), 3u);
}

TEST_F(iawIAManagerTest, OnlyActorsOfLayerZeroRunAndInUniqueIdOrder)
{
    weEntity* first = Make(sbENTITY_FIREMAN);
    weEntity* mission = Make(sbENTITY_FIREMAN, 150, 150, 1);
    weEntity* last = Make(sbENTITY_FIREVEHICLE);
    // Enter again in another order: the order stays by unique id.
    ia->OnEntityLeaveLevel(0, first);
    // Entry order is now last before first, so a list kept in order of arrival would run them the
    // wrong way round.
    ia->OnEntityEnterLevel(0, first);
    // The entity in layer 1 gets a command too; its absence from the log is what shows that it did
    // not run.
    for (weEntity* e : {first, mission, last})
        ASSERT_TRUE(Stack(e)->PushBack(iacTestCommand(&log, std::to_string(e->GetUID()), 0)));
    Step(2);
    const std::string a = std::to_string(first->GetUID()), b = std::to_string(last->GetUID());
    // With ids 1, 2 and 3, the first step logs "1:start" and "3:start", the second "1:step" and
    // "3:step". Nothing appears for 2, the entity of layer 1.
    EXPECT_EQ(log, (std::vector<std::string>{a + ":start", b + ":start", a + ":step", b + ":step"}));
}

TEST_F(iawIAManagerTest, AnActorLeavingDuringAnotherActorsStepStillRunsThisStepOnly)
{
    // Made before the second, so it has the lower unique id and its hook runs ahead of the
    // second's turn in the same step.
    weEntity* first = Make(sbENTITY_FIREMAN);
    weEntity* second = Make(sbENTITY_FIREMAN, 550.0f, 150.0f); // a cell of his own: no crowd to flee
    iacCommandOwner leave(new sbCommand);
    leave->AddTask(sbTaskOwner(new HookTask([&] { ia->OnEntityLeaveLevel(0, second); })));
    ASSERT_TRUE(Stack(first)->PushBack(std::move(leave)));
    ASSERT_TRUE(Stack(second)->PushBack(iacTestCommand(&log, "second", 0)));
    Step(1); // both start
    EXPECT_STREQ(Actor(second)->GetCurrentCommand().GetText(), "second");
    Step(1); // first's hook takes second out of the level (its stack cleared); second still runs
    // The name is refreshed by the actor's own step. Had the second been skipped, "second" would
    // still stand here although its stack was already cleared.
    EXPECT_STREQ(Actor(second)->GetCurrentCommand().GetText(), "") << "its step published the empty stack";
    EXPECT_EQ(ia->GetActorCount(), 1u);
    // Leaving the level keeps the components, so the stack still accepts commands. Were the actor
    // still listed, the next step would log "later:start".
    ASSERT_TRUE(Stack(second)->PushBack(iacTestCommand(&log, "later", 0)));
    Step(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "later:start"), 0) << "not run at the next step";
}

TEST_F(iawIAManagerTest, AnActorWhoseEntityIsDeletedDuringTheStepIsSkipped)
{
    weEntity* first = Make(sbENTITY_FIREMAN);
    weEntity* doomed = Make(sbENTITY_FIREMAN);
    iacCommandOwner kill(new sbCommand);
    // Both managers let go of the entity before its components are destroyed, and the entity
    // itself goes last because every call before takes its pointer. Erasing its owner from the
    // list deletes it, and the loop must stop there since the iterator is no longer valid.
    kill->AddTask(sbTaskOwner(new HookTask([&] {
        ia->OnEntityLeaveLevel(0, doomed);
        simu->OnEntityLeaveLevel(0, doomed);
        ia->DestroyComponents(doomed);
        simu->DestroyComponents(doomed);
        for (auto it = entities.begin(); it != entities.end(); ++it)
            if (it->get() == doomed)
            {
                entities.erase(it);
                break;
            }
    })));
    ASSERT_TRUE(Stack(first)->PushBack(std::move(kill)));
    ASSERT_TRUE(Stack(doomed)->PushBack(iacTestCommand(&log, "doomed", 0)));
    // The first step only starts the commands. In the second the hook runs before the doomed
    // actor's turn, so the manager meets a deleted actor in the middle of its pass.
    Step(2); // a deleted actor would be used after its deletion here
    EXPECT_EQ(ia->GetActorCount(), 1u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "doomed:gone"), 1);
}

TEST_F(iawIAManagerTest, WhileOwnedOnlyTheNavigationLayerSteps)
{
    weEntity* e = Make(sbENTITY_FIREMAN);
    ASSERT_TRUE(Stack(e)->PushBack(iacTestCommand(&log, "c", 0)));
    int owner = 0;
    // Any non-null address serves as an owner here; the integer's value plays no part.
    ia->SetOwner(&owner);
    const uint32_t before = ia->GetNavigatorManager()->GetUpdateCount();
    Step(3);
    EXPECT_TRUE(log.empty());
    // Three steps, three updates, compared with a count taken just before, so updates made earlier
    // do not matter.
    EXPECT_EQ(ia->GetNavigatorManager()->GetUpdateCount(), before + 3);
    ia->SetOwner(nullptr);
    Step(1);
    // The command was neither lost nor started while the manager was owned: its start is the first
    // and only entry after the owner is removed.
    EXPECT_EQ(log, std::vector<std::string>{"c:start"});
}

TEST_F(iawIAManagerTest, LeavingTheLevelClearsTheStackAndReleasingEmptiesTheLists)
{
    weEntity* e = Make(sbENTITY_FIREMAN);
    ASSERT_TRUE(Stack(e)->PushBack(iacTestCommand(&log, "c", 0)));
    Step(1);
    ia->OnEntityLeaveLevel(0, e);
    EXPECT_TRUE(Stack(e)->IsEmpty());
    // It was the only command, so it is the entry at index 0. It had been started by the step
    // above and is recorded as cleared, not as finished.
    EXPECT_EQ(Stack(e)->GetHistory()[0]->GetError(), iacERROR_CLEARED);
    // Entered again, and joined by a civilian, so that the lists are not empty when the level is
    // released.
    ia->OnEntityEnterLevel(0, e);
    Make(sbENTITY_CIVIL);
    ia->LevelRelease(0);
    EXPECT_EQ(ia->GetActorCount(), 0u);
    EXPECT_TRUE(ia->GetCommandStacks().empty());
    EXPECT_NE(Actor(e), nullptr) << "the entity keeps its components";
}

TEST_F(iawIAManagerTest, TheSaveBlockReadsBackAndTheFormerBlockIsConsumed)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(ia->Serialize(out, 18));
    // Eighteen bytes: the opening tag and version 3 (5), the navigation block's tag and version 1
    // (5), then one closing tag of 4 bytes for each of the two blocks.
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 3, 0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB,
                                               0xBB, 0xCC, 0xCC, 0xBB, 0xBB}));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        // Number of kxERR_FAILED reports expected. It is separate from the result: a newer version
        // is reported once yet still reads successfully.
        uint32_t reports;
    } cases[] = {
        {"written", Bytes(out), true, 0},
        {"version 1 with the former block",
         {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA, 0xFF, 0xFF, 1, 7, 0, 0, 0, 0xCC, 0xCC, 0xBB,
          0xBB, 0xCC, 0xCC, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB},
         true, 0},
        {"version 2", {0xAA, 0xAA, 0xFF, 0xFF, 2, 0xCC, 0xCC, 0xBB, 0xBB}, true, 0},
        {"version 1 without the former block, as earlier builds wrote it",
         {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB}, true, 0},
        {"newer", {0xAA, 0xAA, 0xFF, 0xFF, 4, 0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB},
         true, 1},
        {"a newer navigation block",
         {0xAA, 0xAA, 0xFF, 0xFF, 3, 0xAA, 0xAA, 0xFF, 0xFF, 2, 0xCC, 0xCC, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB}, true, 1},
        {"cut", {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA}, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The capture gathers reports across cases, so it is emptied to count those of this one
        // alone.
        capture.Clear();
        kxStreamBin in;
        in.CopyFrom(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0);
        EXPECT_EQ(ia->Serialize(in, 18), c.ok);
        // A cut block stops partway, so its position is checked only when the read succeeds. For
        // the 31 bytes of version 1 with the former block, success means ending at 31, past the
        // three nested blocks.
        if (c.ok)
        {
            EXPECT_EQ(in.GetPosition(), c.bytes.size()) << "the whole block is consumed";
        }
        EXPECT_EQ(Reports(kxERR_FAILED).size(), c.reports);
    }
}

TEST_F(iawIAManagerTest, TheLevelBlockHoldsTheNavigationLayersBlockFromVersionTwo)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(ia->LevelSerialize(0, out, 18));
    const std::vector<uint8_t> written = Bytes(out);
    // The smallest sum is 18: 5 for the tag and version, 9 for an empty inner block (5 to open, 4
    // to close) and 4 for the closing tag. Being fatal, it also guards the index below.
    ASSERT_GE(written.size(), 5u + 9u + 4u);
    EXPECT_EQ(written[4], 2);
    kxStreamBin in;
    in.CopyFrom(written.data(), static_cast<uint32_t>(written.size()), 0);
    EXPECT_TRUE(ia->LevelSerialize(0, in, 18));
    EXPECT_EQ(in.GetPosition(), written.size());
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());

    EXPECT_EQ(written, (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 2, 0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB,
                                             0xCC, 0xCC, 0xBB, 0xBB}))
        << "the manager's properties write nothing; the navigation layers' block (version 1) inside";
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t reports;
    } cases[] = {
        {"version 1 has no navigation block", {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB}, 0},
        {"version 3 is newer and read as 2", {0xAA, 0xAA, 0xFF, 0xFF, 3, 0xAA, 0xAA, 0xFF, 0xFF, 1, 0xCC, 0xCC, 0xBB, 0xBB,
                                              0xCC, 0xCC, 0xBB, 0xBB}, 1},
        {"a newer navigation block", {0xAA, 0xAA, 0xFF, 0xFF, 2, 0xAA, 0xAA, 0xFF, 0xFF, 2, 0xCC, 0xCC, 0xBB, 0xBB,
                                      0xCC, 0xCC, 0xBB, 0xBB}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        capture.Clear();
        kxStreamBin older;
        older.CopyFrom(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), 0);
        // True in every case, since a newer version is only reported. Version 1 must end at 9
        // bytes, the other two at 18.
        EXPECT_TRUE(ia->LevelSerialize(0, older, 18));
        EXPECT_EQ(older.GetPosition(), c.bytes.size()) << "the whole block is read";
        // Kept in a variable so that a wrong count prints the report texts themselves.
        const std::vector<std::string> failed = Reports(kxERR_FAILED);
        EXPECT_EQ(failed.size(), c.reports) << testing::PrintToString(failed);
    }

    // Earlier builds wrote none: the hub's END tag, which stands in its place, is left to the hub.
    capture.Clear();
    const std::vector<uint8_t> hubEnd = {0xCC, 0xCC, 0xBB, 0xBB};
    kxStreamBin none;
    none.CopyFrom(hubEnd.data(), static_cast<uint32_t>(hubEnd.size()), 0);
    EXPECT_TRUE(ia->LevelSerialize(0, none, 18));
    // Looking at the tag must not move the position, and a missing block counts as success without
    // a report.
    EXPECT_EQ(none.GetPosition(), 0u);
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}
