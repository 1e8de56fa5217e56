// Two peers of a network game must take the same orders the same way: a mission script that refuses
// a command is asked on every peer, the one that runs the mission scripts and the one that does not,
// and both simulations end in the same state (their desynchronisation dumps are equal).
#include "CORE/CoreScript/cscScript.h"
#include "IA/IACommand/iacCommand.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "tests/IA/IAWorld/iawTestWorld.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
const iacTaskCreationContext* g_context = nullptr;

// "TskShove" (unit UID, blocking word): moves the unit 100 cm along x at each of three steps.
class ShoveTask : public sbTask
{
public:
    explicit ShoveTask(weEntity* unit) : m_unit(unit) {}
    void Process(const cglSFrameInfo*) override
    {
        auto* position = static_cast<sbCoSimplePosition*>(m_unit->GetComponent(weCOMP_SB_ENTITY_POSITION));
        sbSPosition pose;
        position->GetPosition(pose);
        pose.x += 100.0f;
        pose.position.x += 100.0f;
        position->Place(pose);
        if (++m_steps == 3)
            Stop();
    }

private:
    weEntity* m_unit;
    int m_steps = 0;
};
sbTaskOwner MakeShove(const char*, void*, const sbArgList& args)
{
    sbArgList::Reader r(args);
    uint32_t uid = 0;
    r.ReadUID(uid);
    auto* task = new ShoveTask(iacTask::s_FindEntity(uid));
    task->SetFlags(sbTASK_BLOCKING);
    return sbTaskOwner(task);
}
sbCommandOwner MakeShoveCommand(const char* name, void*, const sbArgList& args)
{
    auto* command = new iacCommand;
    sbArgList::Reader reader(args);
    command->Create(name, g_context, reader);
    command->AddTask("TskShove", sbArgList::Make(command->GetActorUID(), int32_t(1)));
    return sbCommandOwner(command);
}
} // namespace

class iadLockstepTest : public iawWorldFixture
{
protected:
    void RegisterTestCommands() override
    {
        for (const char* n : {"CmdUse", "CmdMoveTo"})
            simu->GetCommandFactory()->Register({kxString(n), &MakeShoveCommand, nullptr});
        simu->GetTaskFactory()->Register({kxString("TskShove"), &MakeShove, nullptr});
    }

    // One peer: the mission refuses "CmdUse"; the unit is ordered "CmdUse" then "CmdMoveTo". The
    // actor manager's dump after the steps, and the refused command's error.
    std::vector<uint8_t> Peer(uint8_t runMode, uint8_t runFlags, int32_t* refusedError, bool dumpEachStep = false)
    {
        g_context = &ia->GetContext();
        mscInit();
        cscScript* script = cscScript::s_Get() ? cscScript::s_Get() : cscScript::s_Create("Data\\Script");
        script->Reset();
        std::ofstream("lockstep.scp", std::ios::binary)
            << "kxBool Refuse(s32 a, s32 t)\n{\n  kxBool b;\n  b = a == t;\n  return b;\n}\n";
        EXPECT_TRUE(script->Compile(kxString("lockstep.scp")));
        std::ofstream("lockstep.mis", std::ios::binary) << "[PRE_COMMAND_CALLBACKS]\nCmdUse=Refuse\n";
        (void)sbMissionSettings::s_GetInstance()->Load("lockstep.mis");
        sbSimuSettings* settings = sbSimuSettings::s_Get();
        settings->runMode = runMode;
        settings->runFlags = runFlags;
        sbSimUtil::s_GetRandom()->Seed(42); // the host hands its seed to every peer

        weEntity* unit = Make(sbENTITY_FIREMAN, 150.0f, 150.0f);
        Actor(unit)->SetBehavior("BehaviorAttack");
        sbCommand* use = Actor(unit)->PushCommand("CmdUse", sbArgList::Make(unit->GetUID(), int32_t(1), int32_t(-1)));
        EXPECT_NE(use, nullptr);
        EXPECT_NE(Actor(unit)->PushCommand("CmdMoveTo", sbArgList::Make(unit->GetUID(), int32_t(1), int32_t(-1))),
                  nullptr);
        for (int i = 0; i < 10; ++i)
        {
            Step(1);
            if (dumpEachStep) // "NetworkCheckSynchro": this peer dumps its state after every step
            {
                kxStreamBin check;
                check.SetDirection(kxSTREAM_WRITE);
                simu->GetActorManager()->WriteSyncDump(check);
            }
        }
        m_seed = sbSimUtil::s_GetSeed();
        *refusedError = use ? use->GetError() : -1;
        kxStreamBin dump;
        dump.SetDirection(kxSTREAM_WRITE);
        simu->GetActorManager()->WriteSyncDump(dump);
        cscScript::s_Destroy();
        return std::vector<uint8_t>(dump.GetBuffer(), dump.GetBuffer() + dump.GetPosition());
    }

    uint32_t m_seed = 0; // the shared seed after the peer's steps
};

TEST_F(iadLockstepTest, EveryPeerAsksThePreCommandScriptAndEndsInTheSameState)
{
    int32_t hostError = 0, peerError = 0;
    const std::vector<uint8_t> host = Peer(1, 0x04 | 0x01, &hostError); // runs the mission scripts
    TearDown();
    SetUp();
    const std::vector<uint8_t> peer = Peer(1, 0x01, &peerError); // does not
    EXPECT_EQ(hostError, 1) << "refused by the script";
    EXPECT_EQ(peerError, 1) << "refused on the other peer too";
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(host, peer);
}

// A peer that checks its synchronisation dumps its state every step; one that does not, never. Both
// end in the same state, the shared seed included.
TEST_F(iadLockstepTest, APeerThatDumpsItsStateStaysInStepWithOneThatDoesNot)
{
    int32_t error = 0;
    const std::vector<uint8_t> quiet = Peer(1, 0x01, &error);
    const uint32_t quietSeed = m_seed;
    TearDown();
    SetUp();
    const std::vector<uint8_t> checking = Peer(1, 0x01, &error, true);
    EXPECT_EQ(m_seed, quietSeed);
    ASSERT_FALSE(quiet.empty());
    EXPECT_EQ(quiet, checking);
}
