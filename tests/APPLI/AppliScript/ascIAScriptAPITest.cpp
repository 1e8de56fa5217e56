// The order natives run from real scripts in a created game with the mission "Harbour" loaded: the
// orders reach the game-command manager as a player's do, alone or through the command stream of a
// network game, where only the script host sends them.
#include "APPLI/AppliScript/ascIAScriptAPI.h"
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::vector<uint8_t>> s_sent;

void Capture(kxStreamIO* stream)
{
    auto* bin = static_cast<kxStreamBin*>(stream);
    s_sent.emplace_back(bin->GetBuffer(), bin->GetBuffer() + bin->GetPosition());
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

float F32At(const std::vector<uint8_t>& bytes, size_t at)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}
} // namespace

class ascIAScriptAPITest : public ascNativeFixture
{
protected:
    void SetUp() override
    {
        ascNativeFixture::SetUp();
        LoadHarbour();
        man = NewEntity("man_01", "Data\\Design\\Unit\\Fireman.class");
        thing = NewEntity("thing_01", "Data\\Design\\Thing.class");
        ASSERT_TRUE(man && thing);
        s_sent.clear();
    }
    void TearDown() override
    {
        Commands()->SetNetworkMode(false);
        Commands()->SetSendCallback(nullptr);
        ascNativeFixture::TearDown();
    }
    awdGameCommandsManager* Commands() const { return world->GetGameCommandsManager(); }
    iacCoCommandStack* Stack(const aenEntity* e) const
    {
        return dynamic_cast<iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK));
    }
    std::string CurrentCommand(const aenEntity* e)
    {
        CompileText("kxString Current()\n{\nreturn IA_GetCurrentCmd(" + std::to_string(Uid(e)) + ");\n}\n");
        cscScript* script = cscScript::s_Get();
        kxString result("unset");
        script->CallFunction(script->GetFunction(kxString("Current")), &result);
        return result.GetText();
    }
    // Network mode with this peer in the slot given and the script host in slot 0.
    void Network(int32_t localSlot)
    {
        Commands()->SetNetworkMode(true);
        Commands()->SetSendCallback(&Capture);
        Commands()->SetScriptHostSlot(0);
        sbSimuSettings::s_Get()->localPlayer = localSlot;
    }
    static std::string Id(const aenEntity* e) { return std::to_string(Uid(e)); }

    aenEntity* man = nullptr;
    aenEntity* thing = nullptr;
};

TEST_F(ascIAScriptAPITest, InvalidActorsAndTargetsAreReportedAndNothingIsOrdered)
{
    Network(0);
    const struct
    {
        std::string call;
        std::string report;
    } cases[] = {
        {"IA_CmdUse(0, " + Id(thing) + ", 1);", "IA_CmdUse : Invalid actor 0"},
        {"IA_CmdUse(" + Id(man) + ", 0, 1);", "IA_CmdUse : Invalid target 0 (actor is man_01)"},
        {"IA_CmdAttackFire(" + Id(man) + ", 424242, 0);", "IA_CmdAttackFire : Invalid target 424242 (actor is man_01)"},
        {"IA_CmdMoveTo(0, 1.0, 2.0, 0);", "IA_CmdMoveTo : Invalid actor 0"},
        {"IA_CmdStop(0);", "IA_CmdStop : Invalid actor 0"},
        {"IA_CmdDrop(77777, 0);", "IA_CmdDrop : Invalid actor 77777"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        capture.Clear();
        Run(c.call);
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
    }
    EXPECT_TRUE(s_sent.empty());
    // Targets the order road checks for itself pass unchecked.
    Run("IA_CmdDebark(" + Id(man) + ", 424242, 0);");
    EXPECT_EQ(s_sent.size(), 1u);
}

TEST_F(ascIAScriptAPITest, TheScriptHostSendsTheOrderThroughTheCommandStream)
{
    Network(0);
    Run("IA_CmdUse(" + Id(man) + ", " + Id(thing) + ", 1);");
    ASSERT_EQ(s_sent.size(), 1u);
    EXPECT_EQ(U32At(s_sent[0], 0), 3u) << "the use order's code";
    EXPECT_EQ(U32At(s_sent[0], 4), 1u);
    EXPECT_EQ(U32At(s_sent[0], 8), man->GetUID());
    EXPECT_EQ(U32At(s_sent[0], 12), thing->GetUID());
    ASSERT_NE(ascIAScriptAPI::s_GetInstance(), nullptr);
    ASSERT_EQ(ascIAScriptAPI::s_GetInstance()->GetUnits().size(), 1u);
    if (iacCoCommandStack* stack = Stack(man))
    {
        EXPECT_EQ(stack->GetCurrent(), nullptr) << "carried out when the stream comes back, not at once";
    }

    // A move goes to the ground, and any force other than 0 is a force.
    s_sent.clear();
    Run("IA_CmdMoveTo(" + Id(man) + ", 150.0, 250.0, 5);");
    ASSERT_EQ(s_sent.size(), 1u);
    const std::vector<uint8_t>& move = s_sent[0];
    ASSERT_GE(move.size(), 25u);
    EXPECT_FLOAT_EQ(F32At(move, 12), 150.0f);
    EXPECT_FLOAT_EQ(F32At(move, 16), 250.0f);
    EXPECT_FLOAT_EQ(F32At(move, 20), 0.0f);
    EXPECT_EQ(move[24], 1);
}

// Every peer runs the scripts in the same step: the others' copies of an order stay at home.
TEST_F(ascIAScriptAPITest, AnotherPeersScriptSendsNothing)
{
    Network(1);
    capture.Clear();
    Run("IA_CmdUse(" + Id(man) + ", " + Id(thing) + ", 1);\nIA_CmdMoveTo(" + Id(man) + ", 1.0, 2.0, 0);\nIA_CmdStop(" +
        Id(man) + ");");
    EXPECT_TRUE(s_sent.empty());
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u);
    // The checks still run everywhere.
    Run("IA_CmdUse(0, 0, 1);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "IA_CmdUse : Invalid actor 0"));
}

TEST_F(ascIAScriptAPITest, TheCurrentCommandIsReadFromTheCommandStack)
{
    capture.Clear();
    EXPECT_EQ(CurrentCommand(thing), "");
    EXPECT_TRUE(Reported(kxERR_FAILED, "IA_GetCurrentCmd : Invalid actor thing_01 : no command stack"));
    if (!Stack(man))
        GTEST_SKIP() << "no command stack in this world";
    capture.Clear();
    EXPECT_EQ(CurrentCommand(man), "");
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u);
    static_cast<sacCoCapacity*>(man->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet()->actions.canMove = true;
    Run("IA_CmdMoveTo(" + Id(man) + ", 150.0, 250.0, 0);");
    EXPECT_EQ(CurrentCommand(man), "CmdMoveTo");
}

// Watering keeps its height; the ladder order takes the actor alone and passes its ladder unit on.
TEST_F(ascIAScriptAPITest, WateringKeepsItsHeightAndTheLadderUnitPassesUnchecked)
{
    Network(0);
    Run("IA_CmdForceWatering(" + Id(man) + ", 10.0, 20.0, 30.0, 0);");
    ASSERT_EQ(s_sent.size(), 1u);
    ASSERT_GE(s_sent[0].size(), 25u);
    EXPECT_FLOAT_EQ(F32At(s_sent[0], 20), 30.0f);
    EXPECT_EQ(s_sent[0][24], 0);
    s_sent.clear();
    capture.Clear();
    Run("IA_CmdDeployLadder(" + Id(man) + ", 424242, 3, 4, 1);\nIA_CmdMoveToAmbulance(" + Id(man) + ", 424242, 1);");
    EXPECT_EQ(s_sent.size(), 2u);
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u);
}
