// "CmdLadder": the refusals before any plan (a folded ladder, a vehicle without a ladder, a forced
// climb off the ladder) and the climb up an aerial ladder to its window cell.
#include "IA/IACommand/iacCommandLadder.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "iacFireTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class iacLadderCommandTest : public iacFireFixture
{
protected:
    // Wraps the factory's raw result in an owner, so the command dies at the end of the caller's
    // scope and is never put on a unit's stack. Only the vehicle and the force word vary; the
    // remaining arguments are the same for each order here.
    sbCommandOwner Create(weEntity* unit, uint32_t vehicle, int32_t force)
    {
        return sbCommandOwner(simu->GetCommandFactory()->Create(
            "CmdLadder", sbArgList::Make(unit->GetUID(), vehicle, 0, force, 1, int32_t(-1))));
    }
    // Yields null when the component is absent or of another class, which lets the test assert on
    // the navigator before it relies on it.
    static iapCoNavigator* Navigator(const weEntity* e)
    {
        return dynamic_cast<iapCoNavigator*>(e->GetComponent(weCOMP_IAP_NAVIGATOR));
    }
};
} // namespace

TEST_F(iacLadderCommandTest, RefusalsBuildNothing)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    ASSERT_NE(Navigator(fireman), nullptr);
    weEntity* folded = MakeUnit(sbENTITY_FIREVEHICLE, 350.0f, 150.0f);
    // The first flag gives the vehicle a ladder, the second says whether it is deployed. Folded is
    // therefore true and false, while the plain truck has neither.
    Unit(folded)->SetLadder(true, false);
    weEntity* plain = MakeUnit(sbENTITY_FIREVEHICLE, 550.0f, 150.0f);
    Unit(plain)->SetLadder(false, false);
    struct Case
    {
        weEntity* vehicle;
        int32_t force;
        int32_t channel;
        const char* message;
    };
    const Case cases[] = {
        {folded, 0, kxERR_TRACE, "iacCommandLadder : Ladder not deployed - Aborting command..."},
        {plain, 0, kxERR_FAILED, "iacCommandLadder : Target has no ladder..."},
        {folded, 1, kxERR_FAILED, "iacCommandLadder : trying to force a command, but i am not on a ladder..."},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case keeps a message from an earlier refusal from satisfying a
        // later check. Both channels are listened to because the folded ladder reports on the
        // trace channel and the other two on the failure channel.
        kxErrorCapture capture({kxERR_FAILED, kxERR_TRACE});
        sbCommandOwner command = Create(fireman, c.vehicle->GetUID(), c.force);
        EXPECT_TRUE(command->IsFinished()) << c.message;
        // These refusals end the command but leave its error at 0, unlike the missing dummies
        // below, which give error 1. Callers can tell the two outcomes apart only by that value.
        EXPECT_EQ(command->GetError(), 0) << c.message;
        EXPECT_TRUE(static_cast<iacCommand*>(command.get())->GetTaskNames().empty()) << c.message;
        EXPECT_TRUE(capture.Has(c.channel, c.message)) << c.message;
        EXPECT_TRUE(MadeNames().empty()) << c.message;
    }
    // A deployed ladder whose vehicle lacks the climbing dummies fails.
    Unit(folded)->SetLadder(true, true);
    sbCommandOwner noDummies = Create(fireman, folded->GetUID(), 0);
    EXPECT_EQ(noDummies->GetError(), 1);
    EXPECT_TRUE(static_cast<iacCommand*>(noDummies.get())->GetTaskNames().empty());
}

namespace
{
// A ladder truck at (150, 150) whose ladder leans on cell (3, 1), the edge of a 400 high roof from
// x = 4 on, with the six climbing dummies on its model.
class iacLadderPlanTest : public iacLadderCommandTest
{
protected:
    // Components added by hand are detached from their entities and released before their owners
    // free them, while those entities still exist. The models go last, after the base tear-down,
    // because the dummies were built from their nodes. The network flag sits in shared settings
    // and would otherwise leak into later tests.
    void TearDown() override
    {
        for (auto& [entity, component] : extras)
        {
            entity->RemoveComponent(component.get());
            component->Release();
        }
        extras.clear();
        if (sbSimuSettings* settings = sbSimuSettings::s_Get())
            settings->networkGame = false;
        iacLadderCommandTest::TearDown();
        models.clear();
    }
    weEntity* MakeLadderTruck()
    {
        // Cells are 100 units wide, so the ladder's target at (350, 150) falls in cell (3, 1) and
        // the raised block starts in the next column, at x = 400.
        for (int32_t x = 4; x < 8; ++x)
            for (int32_t y = 0; y < 4; ++y)
                simu->GetCellManager()->GetCell(x, y)->height = 400.0f;
        weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 150.0f, 150.0f);
        auto* commun = dynamic_cast<sbCoCommunEntity*>(truck->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        // A component is made only when the unit has none. The entity gets a plain pointer and
        // extras keeps the ownership, hence the matching removal in TearDown.
        if (!commun)
        {
            auto made = std::make_unique<sbCoCommunEntity>();
            made->Init(truck, truck->GetPropertySet(), weCOMP_SB_COMMUN_ENTITY);
            truck->AddComponent(made.get());
            commun = made.get();
            extras.emplace_back(truck, std::move(made));
        }
        auto model = std::make_unique<sgGraphic>();
        for (const auto& [name, at] : std::vector<std::pair<const char*, mmPnt3<float>>>{
                 {"Dum_Ladder_ClimbUp", mmPnt3<float>(50.0f, 0.0f, 0.0f)},
                 {"Dum_Ladder_ClimbDown", mmPnt3<float>(50.0f, 0.0f, 100.0f)},
                 {"Dum_ClimbUp", mmPnt3<float>(100.0f, 0.0f, 100.0f)},
                 {"Dum_ClimbDown", mmPnt3<float>(170.0f, 0.0f, 380.0f)},
                 {"Dum_ClimbOut", mmPnt3<float>(190.0f, 0.0f, 400.0f)},
                 {"Dum_ClimbStart", mmPnt3<float>(50.0f, 0.0f, 0.0f)}})
        {
            auto* node = new sgGraphic; // owned by the model
            node->SetName(name);
            node->SetLocalPosition(at);
            node->SetParent(model.get());
        }
        // The dummies are read from the model's nodes, so the nodes must be named, placed and
        // parented before this call.
        commun->BuildDummies(model.get(), truck);
        models.push_back(std::move(model));
        Unit(truck)->SetLadder(true, false);
        Unit(truck)->DeployLadderTo(mmPnt3<float>(350.0f, 150.0f, 0.0f), 0); // on its way: climbable
        return truck;
    }
    std::vector<std::pair<weEntity*, std::unique_ptr<weComponent>>> extras;
    std::vector<std::unique_ptr<sgGraphic>> models;
};
} // namespace

TEST_F(iacLadderPlanTest, ClimbingUpHidesACarriedVictimAndUsesTeleportsInANetworkGame)
{
    weEntity* truck = MakeLadderTruck();
    weEntity* victim = Make(sbENTITY_CIVIL, 150.0f, 250.0f);
    ASSERT_TRUE(Unit(truck)->IsLadderMoving());
    struct Case
    {
        bool network;
        bool carrying;
        std::vector<std::string> names;
    };
    // Common start of both plans. The first case adds 11 names for 16 in all, the second 12 for
    // 17.
    const std::vector<std::string> approach = {"TskMoveToPosition", "TskRotate", "TskLockAerial", "TskPlayAnimFile",
                                               "TskClimb"};
    // Both flags change together between the rows. In the second, four TskHide steps appear, and
    // the teleport follows the climb directly, without the TskTransfoAtFrame, animation and skin
    // reset of the first.
    const Case cases[] = {
        {false, false,
         {"TskPlayAnimFile", "TskResetSkin", "TskTeleport", "TskRotate", "TskPlayAnimFile", "TskClimb",
          "TskTransfoAtFrame", "TskPlayAnimFile", "TskResetSkin", "TskTeleport", "TskLockAerial"}},
        {true, true,
         {"TskHide", "TskPlayAnimFile", "TskResetSkin", "TskHide", "TskTeleport", "TskRotate", "TskPlayAnimFile",
          "TskClimb", "TskHide", "TskTeleport", "TskHide", "TskLockAerial"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.network ? "network" : "local");
        sbSimuSettings* settings = sbSimuSettings::s_Get();
        ASSERT_NE(settings, nullptr);
        settings->networkGame = c.network;
        weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 150.0f, 350.0f);
        Unit(fireman)->SetCarriedEntity(c.carrying ? victim->GetUID() : 0u);
        sbCommandOwner command = Create(fireman, truck->GetUID(), 0);
        ASSERT_EQ(command->GetError(), 0);
        ASSERT_FALSE(command->IsFinished());
        auto* ladder = static_cast<iacCommandLadder*>(command.get());
        EXPECT_TRUE(ladder->IsUp());
        std::vector<std::string> names;
        for (const kxString& n : ladder->GetTaskNames())
            names.push_back(n.GetText());
        std::vector<std::string> expected = approach;
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(names, expected);
        const iacStandInTask* walk = Made("TskMoveToPosition");
        ASSERT_NE(walk, nullptr);
        // The truck stands at x = 150 and the dummies at the foot have a local x of 50, giving 150
        // + 50 = 200.
        EXPECT_DOUBLE_EQ(std::get<double>(walk->Args()[1]), 200.0) << "to the ladder's foot";
        // Without this, Made would find the first round's walk again in the second round.
        s_made.clear();
        Unit(fireman)->SetCarriedEntity(0u);
    }
}
