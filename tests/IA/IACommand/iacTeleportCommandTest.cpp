// "CmdTeleport": a unit walks to a teleport's entry end, calls the enter script, waits out of the
// level for the transit time, comes out at the other end and calls the leave script; meanwhile it
// takes no ladder or teleport order. The refusals of a target that is no active teleport.
#include "IA/IACommand/iacCommandTeleport.h"
#include "CORE/CoreScript/cscScript.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "iacFireTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
// Runs "CmdTeleport" and its script task on units and teleports placed in a simulated level.
// MakeTeleport builds an item with its ends attached and keeps the component in teleports, which
// TearDown empties before the base fixture goes down. Commands come either through Order, which
// puts them on the unit's stack to be advanced by Step, or through Create, which leaves starting
// and processing to the test. Results are read back from the unit's position, its navigator and
// its action flags.
class iacTeleportCommandTest : public iacFireFixture
{
protected:
    void TearDown() override
    {
        for (auto& [entity, component] : teleports)
        {
            // The entity holds only a raw pointer to the component, so it is detached before the
            // component is released and before clear() deletes it.
            entity->RemoveComponent(component.get());
            component->Release();
        }
        teleports.clear();
        iacFireFixture::TearDown();
    }
    // A teleport item at (x, y) with its ends at the heights given (one end only when oneEnd).
    weEntity* MakeTeleport(float lowZ, float highZ, float duration, bool active = true, bool oneEnd = false)
    {
        weEntity* item = Make(sbENTITY_ITEM, 500.0f, 150.0f);
        weEntity* a = Make(sbENTITY_ITEM, 450.0f, 150.0f);
        weEntity* b = Make(sbENTITY_ITEM, 550.0f, 150.0f);
        // Make takes only x and y, so each end is placed again here to give it a height; the flat
        // x and y and the 3D point are filled with the same values.
        auto pose = [](weEntity* e, float x, float z) {
            sbSPosition p;
            p.x = x;
            p.y = 150.0f;
            p.position = mmPnt3<float>(x, 150.0f, z);
            static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(p);
        };
        pose(a, 450.0f, lowZ);
        pose(b, 550.0f, highZ);
        auto* position = static_cast<sbCoEntityPosition*>(item->GetComponent(weCOMP_SB_ENTITY_POSITION));
        position->AttachEntity(a->GetUID());
        // With oneEnd, b still exists and is listed in ends, but the teleport does not know it.
        if (!oneEnd)
            position->AttachEntity(b->GetUID());
        // Replaced on each call, so ends describes only the newest teleport: first the end at x
        // 450, then the one at x 550.
        ends = {a, b};
        auto teleport = std::make_unique<sacCoTeleport>();
        teleport->Setup(item, nullptr, nullptr, weCOMP_SAC_TELEPORT);
        teleport->Link(item->GetUID());
        teleport->SetDuration(duration);
        teleport->SetActive(active);
        item->AddComponent(teleport.get());
        // Appended last, so teleports.back() is the newest teleport; tests use it to reach the
        // component, since only the item is returned.
        teleports.emplace_back(item, std::move(teleport));
        return item;
    }
    // Makes the command straight from the factory, without the unit's stack, so an error code or
    // an early finish can be read before anything is started. An atEntry of 1 stands for a unit
    // that needs no walk to the entry.
    sbCommandOwner Create(weEntity* unit, uint32_t target, int32_t atEntry = 0)
    {
        return sbCommandOwner(simu->GetCommandFactory()->Create(
            "CmdTeleport", sbArgList::Make(unit->GetUID(), target, atEntry, 1, int32_t(-1))));
    }
    static sbSPosition Pose(const weEntity* e)
    {
        sbSPosition p;
        static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(p);
        return p;
    }
    static iapCoNavigator* Navigator(const weEntity* e)
    {
        // The dynamic_cast gives null when the component is missing or of another type, which a
        // test can assert on.
        return dynamic_cast<iapCoNavigator*>(e->GetComponent(weCOMP_IAP_NAVIGATOR));
    }

    std::vector<std::pair<weEntity*, std::unique_ptr<sacCoTeleport>>> teleports;
    std::vector<weEntity*> ends;
};
} // namespace

TEST_F(iacTeleportCommandTest, ATransitParksTheUnitAndRefusesLadderOrdersMeanwhile)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    ASSERT_NE(Navigator(unit), nullptr);
    weEntity* teleport = MakeTeleport(0.0f, 300.0f, 5.0f);
    sbCommand* command =
        Order(unit, "CmdTeleport", sbArgList::Make(unit->GetUID(), teleport->GetUID(), 0, 1, int32_t(-1)));
    ASSERT_NE(command, nullptr);
    auto* teleportCommand = static_cast<iacCommandTeleport*>(command);
    const kxVString& names = teleportCommand->GetTaskNames();
    // The six tasks in order are the walk, the enter script, the move out of the level, the wait,
    // the move to the exit and the leave script. TskTeleport and TskCallTeleportScript therefore
    // each appear twice.
    ASSERT_EQ(names.size(), 6u);
    const char* expected[] = {"TskMoveToPosition", "TskCallTeleportScript", "TskTeleport",
                              "TskWaiting",        "TskTeleport",           "TskCallTeleportScript"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(names[i].GetText(), expected[i]) << i;
    const iacStandInTask* walk = Made("TskMoveToPosition");
    ASSERT_NE(walk, nullptr);
    // The ends are at heights 0 (x 450) and 300 (x 550), so the walk must aim at x 450.
    EXPECT_DOUBLE_EQ(std::get<double>(walk->Args()[1]), 450.0) << "the lower end is the entry";
    EXPECT_TRUE(walk->IsPlayerFeedback());

    // The walk (two steps), then the park.
    Step(3);
    EXPECT_TRUE(Navigator(unit)->IsInTeleport());
    // The teleport is his link, which a game saved now needs to put him out at its exit on loading.
    EXPECT_EQ(Navigator(unit)->GetLinkEntity(), teleport->GetUID());
    // The ladder flag is off only for the transit; the end of this test checks that it comes back
    // on.
    EXPECT_FALSE(Set(unit)->actions.canLadder);
    EXPECT_EQ(Pose(unit).position.z, iacCommandTeleport::PARK_Z);
    EXPECT_EQ(Pose(unit).position.x, iacCommandTeleport::PARK_X);
    EXPECT_EQ(Actor(unit)->PushCommand("CmdTeleport", sbArgList::Make(unit->GetUID(), teleport->GetUID(), 0, 1,
                                                                       int32_t(-1))),
              nullptr)
        << "no teleport order during the transit";

    // The limit of 40 steps keeps a command that never ends from hanging the test; the check after
    // the loop then fails instead.
    for (int i = 0; i < 40 && !Stack(unit)->IsEmpty(); ++i)
        Step(1);
    EXPECT_TRUE(Stack(unit)->IsEmpty());
    EXPECT_EQ(Pose(unit).position.x, 550.0f) << "out at the higher end";
    EXPECT_EQ(Pose(unit).position.z, 300.0f);
    EXPECT_FALSE(Navigator(unit)->IsInTeleport());
    EXPECT_EQ(Navigator(unit)->GetLinkEntity(), 0u);
    EXPECT_TRUE(Set(unit)->actions.canLadder);
}

TEST_F(iacTeleportCommandTest, WithoutTransitTimeOrWalkTheUnitIsThroughAtOnce)
{
    // The unit already stands at the entry end, x 450, which matches the atEntry value of 1 passed
    // below.
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, 450.0f, 150.0f);
    MakeTeleport(0.0f, 300.0f, 0.0f);
    // Named through one of its ends: the teleport the end is attached to.
    sbCommandOwner command = Create(unit, ends[0]->GetUID(), 1);
    ASSERT_EQ(command->GetError(), 0);
    auto* teleportCommand = static_cast<iacCommandTeleport*>(command.get());
    EXPECT_EQ(teleportCommand->GetTargetUID(), teleports.back().first->GetUID());
    // Starting at the entry and having no transit time bring the list from six tasks down to
    // three.
    ASSERT_EQ(teleportCommand->GetTaskNames().size(), 3u);
    command->Start();
    EXPECT_EQ(Pose(unit).position.x, 550.0f) << "every task ends within its start";
    const cglSFrameInfo step = iawTestStep(0.04f);
    // The unit is already out after Start; this step lets the command report its end and must not
    // move the unit again.
    command->Process(&step);
    EXPECT_TRUE(command->IsFinished());
    EXPECT_EQ(Pose(unit).position.x, 550.0f);
    EXPECT_FALSE(Navigator(unit)->IsInTeleport());
    EXPECT_TRUE(Set(unit)->actions.canLadder);
}

TEST_F(iacTeleportCommandTest, TargetsThatAreNoActiveTeleportAreRefused)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    // Must exist before the commands are created, because the refusal is traced during creation.
    kxErrorCapture capture({kxERR_TRACE});
    struct Case
    {
        const char* name;
        bool active, oneEnd, plainTarget;
        int32_t error;
    };
    // An inactive teleport gives error 0, so only the finished flag and the trace tell it from an
    // accepted order; the other two cases give error 1.
    const Case cases[] = {
        {"inactive: stopped without error", false, false, false, 0},
        {"one end only", true, true, false, 1},
        {"not a teleport", true, false, true, 1},
    };
    for (const Case& c : cases)
    {
        weEntity* teleport = MakeTeleport(0.0f, 0.0f, 1.0f, c.active, c.oneEnd);
        // The unit itself serves as the target that has no teleport component.
        const uint32_t target = c.plainTarget ? unit->GetUID() : teleport->GetUID();
        sbCommandOwner command = Create(unit, target);
        ASSERT_NE(command, nullptr) << c.name;
        EXPECT_EQ(command->GetError(), c.error) << c.name;
        // Start was never called, so a refused command has to be finished from creation on.
        EXPECT_TRUE(command->IsFinished()) << c.name;
    }
    EXPECT_TRUE(capture.Has(kxERR_TRACE, "Teleport is inactive."));
    sbCommandOwner unknown = Create(unit, 987654u);
    EXPECT_EQ(unknown->GetError(), 1);
}

TEST_F(iacTeleportCommandTest, TheScriptTaskCallsTheEnterOrLeaveFunctionWhereScriptsRun)
{
    mscInit();
    cscScript* script = cscScript::s_Create("Data\\Script");
    script->Reset();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before Compile reads it. The script counts calls in globals, and the small
    // getters let the test read them through CallFunction.
    std::ofstream("teleport_task.scp", std::ios::binary)
        << "s32 g_in;\ns32 g_out;\ns32 g_who;\n"
           "void In(s32 e, s32 t)\n{\n  g_in = g_in + 1;\n  g_who = e;\n}\n"
           "void Out(s32 e, s32 t)\n{\n  g_out = g_out + 1;\n}\n"
           "s32 Ins()\n{\n  return g_in;\n}\ns32 Outs()\n{\n  return g_out;\n}\ns32 Who()\n{\n  return g_who;\n}\n";
    ASSERT_TRUE(script->Compile(kxString("teleport_task.scp")));
    auto value = [&](const char* name) {
        // Starts at -1, so a call that stores no result cannot pass for a count of 0.
        int32_t v = -1;
        script->CallFunction(script->GetFunction(name), &v);
        return v;
    };
    // Creates the settings only if none exist; made remembers this, so the test later destroys
    // only what it created.
    const bool made = sbSimuSettings::s_Get() == nullptr && sbSimuSettings::s_Create();
    const int32_t previousMode = sbSimuSettings::s_Get()->runMode;
    sbSimuSettings::s_Get()->runMode = 0; // the mission runs
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    weEntity* teleport = MakeTeleport(0.0f, 0.0f, 0.0f);
    teleports.back().second->onEnter = "In";
    teleports.back().second->onLeave = "Out";
    // The flag picks the function: 1 calls onEnter, 0 calls onLeave. The ASSERT macros return from
    // this lambda only, so the test goes on after a failed one.
    auto run = [&](int32_t enter) {
        sbTaskOwner task(simu->GetTaskFactory()->Create(
            "TskCallTeleportScript", sbArgList::Make(unit->GetUID(), teleport->GetUID(), enter, 1)));
        ASSERT_NE(task, nullptr);
        ASSERT_EQ(task->GetError(), 0);
        task->Start();
        EXPECT_TRUE(task->IsFinished());
    };
    run(1);
    run(0);
    // One run each way leaves g_in and g_out at 1, which shows that neither run called the other
    // function; g_who holds the unit's UID as the first script argument.
    EXPECT_EQ(value("Ins"), 1);
    EXPECT_EQ(value("Outs"), 1);
    EXPECT_EQ(value("Who"), static_cast<int32_t>(unit->GetUID()));
    // Where mission scripts run on another peer, nothing is called.
    sbSimuSettings::s_Get()->runMode = 2;
    run(1);
    // The count stays at 1 although the task was created without error and finished in Start.
    EXPECT_EQ(value("Ins"), 1);
    sbSimuSettings::s_Get()->runMode = previousMode;
    if (made)
        sbSimuSettings::s_Destroy();
    // A target without a teleport component fails at creation.
    sbTaskOwner wrong(simu->GetTaskFactory()->Create(
        "TskCallTeleportScript", sbArgList::Make(unit->GetUID(), unit->GetUID(), 1, 1)));
    ASSERT_NE(wrong, nullptr);
    EXPECT_EQ(wrong->GetError(), 1);
    cscScript::s_Destroy();
}
