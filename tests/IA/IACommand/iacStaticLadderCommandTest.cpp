// "CmdStaticLadder": the climb's plan up and down a ladder item, its refusals, and the navigator's
// static-ladder flag that a finished climb clears and a cut one leaves for a forced resumption.
#include "IA/IACommand/iacCommandStaticLadder.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "iacFireTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Commands are created and stepped by hand here, without the unit's stack. The fixture owns what
// it adds to the ladder items: the components in extras and the models their dummies were built
// from.
class iacStaticLadderCommandTest : public iacFireFixture
{
protected:
    // The order matters: added components leave their entities before they are deleted, the base
    // fixture then tears down the simulation, and the models go last so that they outlive whatever
    // was built from them.
    void TearDown() override
    {
        for (auto& [entity, component] : extras)
        {
            entity->RemoveComponent(component.get());
            component->Release();
        }
        extras.clear();
        iacFireFixture::TearDown();
        models.clear();
    }
    // A ladder item at (400, 150) whose model holds the named dummies at (x, y, z) each.
    weEntity* MakeLadder(const std::vector<std::pair<const char*, mmPnt3<float>>>& dummies)
    {
        weEntity* item = Make(sbENTITY_ITEM, 400.0f, 150.0f);
        // Uses the item's own component if it has one. Otherwise one is made, initialised,
        // attached and remembered in extras for removal at the end.
        auto* commun = dynamic_cast<sbCoCommunEntity*>(item->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        if (!commun)
        {
            auto made = std::make_unique<sbCoCommunEntity>();
            made->Init(item, item->GetPropertySet(), weCOMP_SB_COMMUN_ENTITY);
            item->AddComponent(made.get());
            commun = made.get();
            // Moving the owner does not move the component, so commun stays valid.
            extras.emplace_back(item, std::move(made));
        }
        auto model = std::make_unique<sgGraphic>();
        for (const auto& [name, at] : dummies)
        {
            auto* node = new sgGraphic; // owned by the model
            node->SetName(name);
            node->SetLocalPosition(at);
            node->SetParent(model.get());
        }
        commun->BuildDummies(model.get(), item);
        // Keeps the model, and with it the dummy nodes, alive until TearDown.
        models.push_back(std::move(model));
        return item;
    }
    // Offsets are relative to the item at (400, 150): the foot is at x = 400 - 50 = 350 on the
    // ground, the top at the same x and 400 high, and the way out at x = 450 on the far side.
    weEntity* StandardLadder()
    {
        return MakeLadder({{"Dum_ClimbUp", mmPnt3<float>(-50.0f, 0.0f, 0.0f)},
                           {"Dum_ClimbDown", mmPnt3<float>(-50.0f, 0.0f, 400.0f)},
                           {"Dum_ClimbOut", mmPnt3<float>(50.0f, 0.0f, 400.0f)}});
    }
    // The caller owns the command. The force argument is 0 to let the navigator choose, 1 for up
    // and 2 for down.
    sbCommandOwner Create(weEntity* unit, uint32_t ladder, int32_t snap, int32_t force)
    {
        return sbCommandOwner(simu->GetCommandFactory()->Create(
            "CmdStaticLadder", sbArgList::Make(unit->GetUID(), ladder, snap, force, 1, int32_t(-1))));
    }
    static iapCoNavigator* Navigator(const weEntity* e)
    {
        return dynamic_cast<iapCoNavigator*>(e->GetComponent(weCOMP_IAP_NAVIGATOR));
    }

    std::vector<std::pair<weEntity*, std::unique_ptr<weComponent>>> extras;
    std::vector<std::unique_ptr<sgGraphic>> models;
};
} // namespace

// Compares whole task lists, because the direction and the force decide which parts of the plan
// exist.
TEST_F(iacStaticLadderCommandTest, UpAndDownBuildTheirApproachClimbAndGettingOff)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    ASSERT_NE(Navigator(unit), nullptr);
    weEntity* ladder = StandardLadder();
    // Forced up without being on the ladder: refused.
    {
        // The capture lives only in this block, around the one creation that is expected to report
        // an error.
        kxErrorCapture capture({kxERR_FAILED});
        sbCommandOwner forced = Create(unit, ladder->GetUID(), 0, 1);
        // A refused climb is finished at once with error 0; only the captured message tells why.
        EXPECT_TRUE(forced->IsFinished());
        EXPECT_EQ(forced->GetError(), 0);
        EXPECT_TRUE(capture.Has(kxERR_FAILED,
                                "iacCommandStaticLadder : trying to force a command, but i am not on a ladder..."));
    }
    // Chosen by the navigator (no path: the foot is reached): up, on foot.
    sbCommandOwner up = Create(unit, ladder->GetUID(), 0, 0);
    ASSERT_EQ(up->GetError(), 0);
    auto* upCommand = static_cast<iacCommandStaticLadder*>(up.get());
    EXPECT_TRUE(upCommand->IsUp());
    std::vector<std::string> names;
    for (const kxString& n : upCommand->GetTaskNames())
        names.push_back(n.GetText());
    // The full plan in order: walk to the foot and turn, get on, climb, then get off at the top.
    EXPECT_EQ(names, (std::vector<std::string>{"TskMoveToPosition", "TskRotate", "TskPlayAnimFile", "TskClimb",
                                               "TskPlayAnimFile", "TskWaiting", "TskResetSkin"}));
    const iacStandInTask* walk = Made("TskMoveToPosition");
    ASSERT_NE(walk, nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(walk->Args()[1]), 350.0) << "to the climbup dummy";

    // Forced down while on the ladder: no approach, no getting off at the top.
    Navigator(unit)->SetOnStaticLadder(true);
    sbCommandOwner down = Create(unit, ladder->GetUID(), 1, 2);
    ASSERT_EQ(down->GetError(), 0);
    names.clear();
    for (const kxString& n : static_cast<iacCommandStaticLadder*>(down.get())->GetTaskNames())
        names.push_back(n.GetText());
    // Only getting on and climbing remain of the plan, against seven tasks for the free climb up.
    EXPECT_EQ(names, (std::vector<std::string>{"TskPlayAnimFile", "TskClimb"}));
    EXPECT_FALSE(static_cast<iacCommandStaticLadder*>(down.get())->IsUp());
}

// Runs one climb that is cut and one that finishes, and follows the navigator's flag and link
// entity through both. The flag left by the first is what lets the second be forced.
TEST_F(iacStaticLadderCommandTest, AFinishedClimbLeavesTheLadderAndACutOneStaysOnIt)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, 350.0f, 150.0f);
    weEntity* ladder = StandardLadder();
    sbSPosition top;
    top.x = 350.0f;
    top.y = 150.0f;
    // The same point as the climbdown dummy of the standard ladder, 400 above the ground.
    top.position = mmPnt3<float>(350.0f, 150.0f, 400.0f);
    static_cast<sbCoSimplePosition*>(unit->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(top);
    Navigator(unit)->SetOnStaticLadder(true);
    // Forced down from the top: the climb runs at once.
    sbCommandOwner cut = Create(unit, ladder->GetUID(), 0, 2);
    ASSERT_EQ(cut->GetError(), 0);
    // The flag was needed to create the forced command. Clearing it now shows that the climb sets
    // it again by itself.
    Navigator(unit)->SetOnStaticLadder(false);
    cut->Start();
    const cglSFrameInfo step = iawTestStep(0.04f);
    cut->Process(&step);
    EXPECT_TRUE(Navigator(unit)->IsOnStaticLadder());
    EXPECT_EQ(Navigator(unit)->GetLinkEntity(), ladder->GetUID());
    cut->Stop(); // cleared on the way
    EXPECT_TRUE(Navigator(unit)->IsOnStaticLadder()) << "a cut climb stays on the ladder";

    // Accepted only because the cut climb left the unit on the ladder: a forced climb is refused
    // otherwise.
    sbCommandOwner resumed = Create(unit, ladder->GetUID(), 0, 2);
    ASSERT_EQ(resumed->GetError(), 0);
    resumed->Start();
    // At 0.04 seconds a step, 2000 steps bound the climb to 80 simulated seconds.
    for (int i = 0; i < 2000 && !resumed->IsFinished(); ++i)
        resumed->Process(&step);
    ASSERT_TRUE(resumed->IsFinished());
    EXPECT_EQ(resumed->GetError(), 0);
    EXPECT_FALSE(Navigator(unit)->IsOnStaticLadder());
    // Finishing also clears the link to the ladder, which the running climb had set to its UID.
    EXPECT_EQ(Navigator(unit)->GetLinkEntity(), 0u);
}

// Three creations that cannot work, each with its own message, so a single capture can serve them
// all.
TEST_F(iacStaticLadderCommandTest, LaddersWithoutTheirDummiesAndGoneClimbersAreRefused)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, 150.0f, 150.0f);
    // Has a foot but neither of the two upper dummies, so no complete climb can be planned.
    weEntity* partial = MakeLadder({{"Dum_ClimbUp", mmPnt3<float>(0.0f, 0.0f, 0.0f)}});
    kxErrorCapture capture({kxERR_FAILED});
    sbCommandOwner command = Create(unit, partial->GetUID(), 0, 0);
    EXPECT_TRUE(command->IsFinished());
    EXPECT_EQ(command->GetError(), 0);
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "iacCommandStaticLadder: Create Failed => Missing dummy"));
    sbCommandOwner none = Create(unit, 987654u, 0, 0);
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "iacCommandStaticLadder: Create Failed =>  => Ladder = NULL"));
    // A climber that is gone: said too, and the command fails as every command without its actor.
    sbCommandOwner nobody(simu->GetCommandFactory()->Create(
        "CmdStaticLadder", sbArgList::Make(987655u, partial->GetUID(), 0, 0, 1, int32_t(-1))));
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "iacCommandStaticLadder: Create Failed => Actor = NULL"));
    EXPECT_TRUE(nobody->IsFinished());
    // Unlike the missing dummy, which ends with error 0, a missing climber counts as an error.
    EXPECT_EQ(nobody->GetError(), 1);
}
