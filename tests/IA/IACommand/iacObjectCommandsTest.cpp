// The object work orders over a whole simulation with stand-in tasks: what breaking a door, a window
// or a wreck plays and how hard it hits, the intact item that needs no repair, the bulldozer's
// animation, and a door opened by "CmdUse" that is watched for backdrafts for three steps and
// forgotten whichever way the command or the door goes.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacCommandBreak.h"
#include "IA/IACommand/iacCommandDemolish.h"
#include "IA/IACommand/iacCommandExtricate.h"
#include "IA/IACommand/iacCommandRepair.h"
#include "IA/IACommand/iacCommandUse.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "iacOrderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
class iacObjectCommandsTest : public iacOrderFixture
{
protected:
    // Tells tasks of one name apart by the text in a given argument slot, which Made cannot do.
    // The slot is checked against the argument count before it is read, so shorter tasks are
    // skipped, and the first match in order of creation wins.
    static const iacStandInTask* MadeWithText(const std::string& name, uint32_t slot, const std::string& text)
    {
        for (const iacStandInTask* t : s_made)
            if (t->Name() == name && slot < t->Args().size() && Text(t->Args()[slot]) == text)
                return t;
        return nullptr;
    }
    // The third word is 0 here, the ordinary walk to the target; the teleport tests at the end
    // pass 1 in its place.
    sbCommand* Use(weEntity* unit, weEntity* target)
    {
        return Order(unit, "CmdUse", sbArgList::Make(unit->GetUID(), target->GetUID(), 0, 1, int32_t(-1)));
    }
};
} // namespace

TEST_F(iacObjectCommandsTest, BreakingPlaysWhatSuitsTheTargetAndHitsAtThePowerOfTheWork)
{
    struct Case
    {
        const char* what;
        const char* order;
        uint32_t itemType;
        const char* intro;  // "" for none
        const char* action;
        const char* sound;  // "" for none
        double rate;
        // Only the window row expects the hit to be uninterruptible; for the doors and the wreck
        // it can be broken off.
        bool uninterruptible;
    } cases[] = {
        {"door", "CmdBreak", sacCoItem::TYPE_DOOR, "", "BREAKDOOR", "BREAK", 5.0, false},
        {"door ordered by the player", "CmdBreak0", sacCoItem::TYPE_DOOR, "", "BREAKDOOR", "BREAK", 5.0, false},
        {"window", "CmdBreak", sacCoItem::TYPE_WINDOW, "", "BREAKWINDOW", "", 5.0, true},
        {"wreck", "CmdExtricate", sacCoItem::TYPE_DOOR, "EXTRICATE_START", "EXTRICATE", "EXTRICATE", 2.0, false},
    };
    float y = 250.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_made.clear();
        weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, y);
        // The two powers differ on purpose: a rate of 5 shows that breaking used its own power,
        // and 2 that extricating did.
        Set(fireman)->breakPower = 5.0f;
        Set(fireman)->extricatePower = 2.0f;
        weEntity* target = MakeOpening(c.itemType, 650.0f, y);
        const bool extricate = std::string(c.order) == "CmdExtricate";
        // "CmdBreak0" is a label of this table and not a command. It is turned back into
        // "CmdBreak" below and only selects the form of the arguments.
        const bool ordered = std::string(c.order) == "CmdBreak0"; // the words 0 for no tags, as orders send
        // Three forms of the argument list: extricating takes no tags at all, the player's break
        // sends 0 for both tags, and the plain break sends null pointers. The second and third
        // must lead to the same tasks.
        const sbArgList args =
            extricate ? sbArgList::Make(fireman->GetUID(), target->GetUID(), 1, int32_t(-1))
            : ordered ? sbArgList::Make(fireman->GetUID(), target->GetUID(), 0, 0, 0, 1, int32_t(-1))
                      : sbArgList::Make(fireman->GetUID(), target->GetUID(), nullptr, nullptr, 0, 1, int32_t(-1));
        auto* order = static_cast<iacCommand*>(Order(fireman, ordered ? "CmdBreak" : c.order, args));
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(Text(Made("TskMoveToDummy")->Args()[2]), "use");
        EXPECT_TRUE(Made("TskMoveToDummy")->IsPlayerFeedback());
        if (*c.intro)
        {
            const iacStandInTask* intro = MadeWithText("TskPlayAnim", 2, c.intro);
            ASSERT_NE(intro, nullptr);
            // The opening animation blocks, so the main one cannot begin until it is over.
            EXPECT_TRUE(intro->IsBlocking());
        }
        const iacStandInTask* action = MadeWithText("TskPlayAnim", 2, c.action);
        ASSERT_NE(action, nullptr);
        // The work animation must not block: the hit queued beside it has to run while it plays.
        EXPECT_FALSE(action->IsBlocking());
        const iacStandInTask* sound = Made("TskSound");
        // No sound task may exist for the window. The empty string then stands for its absence and
        // matches the empty entry in the table.
        EXPECT_EQ(sound ? Text(sound->Args()[2]) : std::string(), c.sound);
        const iacStandInTask* hit = Made("TskBreak");
        ASSERT_NE(hit, nullptr);
        EXPECT_DOUBLE_EQ(std::get<double>(hit->Args()[1]), c.rate);
        EXPECT_EQ((hit->GetFlags() & sbTASK_UNINTERRUPTIBLE) != 0, c.uninterruptible);
        if (extricate)
        {
            // One task named after the order itself while the nested break runs, then the end.
            EXPECT_EQ(order->GetTaskCount(), 2u);
            // Asserted, not just expected, because the next line reads the first element.
            ASSERT_EQ(order->GetTaskNames().size(), 2u);
            EXPECT_STREQ(order->GetTaskNames()[0].GetText(), "CmdExtricate");
            EXPECT_EQ(Text(Made("TskPlayAnimFile")->Args()[1]), "SingleChar\\sc_extricate_end");
        }
        y += 400.0f;
    }
}

TEST_F(iacObjectCommandsTest, ATargetBeingHitShowsItsGaugeWhileTheBreakRuns)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    Set(fireman)->breakPower = 5.0f;
    weEntity* door = MakeOpening(sacCoItem::TYPE_DOOR, 650.0f, 250.0f);
    // The list belongs to the simulation, so the reference stays good while the steps below add
    // entries to it.
    sacActiveEntityList& active = simu->GetActorManager()->GetActiveEntityList();
    ASSERT_NE(Order(fireman, "CmdBreak",
                    sbArgList::Make(fireman->GetUID(), door->GetUID(), nullptr, nullptr, 0, 1, int32_t(-1))),
              nullptr);
    Step(2);
    EXPECT_EQ(active.Find(door, sacACTIVE_COUNTDOWN), nullptr) << "not yet: the fireman is on his way";
    // Six steps in all since the order, by which time the fireman has arrived and the hit is
    // running.
    Step(4);
    const sacActiveEntity* entry = active.Find(door, sacACTIVE_COUNTDOWN);
    ASSERT_NE(entry, nullptr);
    // The entry's data is the number of steps the gauge is divided into, and it must be the
    // constant of the break command.
    EXPECT_EQ(entry->data, iacCommandBreak::GAUGE_STEPS);
}

TEST_F(iacObjectCommandsTest, RepairIsRefusedForAnIntactItemAndOtherwiseRunsAtTheRepairPower)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    Set(fireman)->repairPower = 4.0f;
    weEntity* item = MakeOpening(sacCoItem::TYPE_DOOR, 650.0f, 250.0f);
    // The same order is given three times with only the item's life or the unit's power changed,
    // so each result can be traced to that change.
    auto repair = [&] {
        return Order(fireman, "CmdRepair", sbArgList::Make(fireman->GetUID(), item->GetUID(), 0, int32_t(-1)));
    };
    EXPECT_EQ(repair(), nullptr) << "intact: never queued";
    EXPECT_EQ(s_feedback, std::vector<int32_t>{iacCommandRepair::FEEDBACK_REPAIR_NOT_NEEDED});
    EXPECT_TRUE(Stack(fireman)->IsEmpty());

    s_made.clear();
    // An opening starts intact; bringing its life down to 30 is what makes the repair acceptable.
    Damage(item)->SetLifePoints(30.0f);
    ASSERT_NE(repair(), nullptr);
    EXPECT_NE(MadeWithText("TskPlayAnim", 2, "REPAIR"), nullptr);
    ASSERT_NE(Made("TskRepair"), nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(Made("TskRepair")->Args()[1]), 4.0);

    // The item is still damaged at this point, so a refusal can only come from the missing repair
    // power. The stack is cleared first to remove the accepted order.
    Set(fireman)->repairPower = 0.0f;
    Stack(fireman)->Clear();
    EXPECT_EQ(repair(), nullptr) << "a unit that cannot repair";
}

TEST_F(iacObjectCommandsTest, ABulldozerWithoutADemolishTagPlaysTheStandardAnimation)
{
    weEntity* dozer = MakeUnit(sbENTITY_FIREVEHICLE, 250.0f, 250.0f);
    Set(dozer)->breakPower = 10.0f;
    // The shed is an ordinary opening with no demolish tag, which leads the order to its standard
    // animation.
    weEntity* shed = MakeOpening(sacCoItem::TYPE_DOOR, 1250.0f, 250.0f);
    auto* demolish = static_cast<iacCommandDemolish*>(
        Order(dozer, "CmdDemolish", sbArgList::Make(dozer->GetUID(), shed->GetUID(), 1, int32_t(-1))));
    ASSERT_NE(demolish, nullptr);
    EXPECT_STREQ(demolish->GetAnimation().GetText(), "SingleItem\\si_Veh_P_bulldozer_action");
    const iacStandInTask* anim = Made("TskPlayAnimFile");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(std::get<int32_t>(anim->Args()[2]), 1) << "looped";
    // The order leaves an offset on the path component, so that the bulldozer halts short of the
    // shed. The target of the walk itself stays at the shed's own x of 1250.
    EXPECT_FLOAT_EQ(static_cast<spCoPath*>(dozer->GetComponent(weCOMP_SP_PATH))->GetGoalOffset(),
                    iacCommandDemolish::GOAL_OFFSET_CM);
    EXPECT_DOUBLE_EQ(std::get<double>(Made("TskMoveToPosition")->Args()[1]), 1250.0);
    // Long enough for the walk to end and the demolition to start, which is when the gauge entry
    // appears.
    Step(5);
    const sacActiveEntity* entry = simu->GetActorManager()->GetActiveEntityList().Find(shed, sacACTIVE_COUNTDOWN);
    ASSERT_NE(entry, nullptr) << "the shed's gauge shows while it is knocked down";
    EXPECT_EQ(entry->data, iacCommandDemolish::GAUGE_STEPS);
}

TEST_F(iacObjectCommandsTest, OpeningADoorWatchesItForThreeStepsAndABackdraftThrowsTheFiremanBack)
{
    struct Case
    {
        const char* what;
        // With a watch of three steps, a burst after 1 step is seen and one after 4 comes too
        // late. The -1 never equals the loop counter, so no burst is sent.
        int burstAfter; // steps after the switch; -1 for none
        bool burstPlays;
    } cases[] = {{"no backdraft", -1, false}, {"backdraft while watched", 1, true}, {"backdraft too late", 4, false}};
    float y = 250.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_made.clear();
        weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, y);
        weEntity* door = MakeOpening(sacCoItem::TYPE_DOOR, 650.0f, y);
        weEntity* fire = MakeFire(1050.0f, y);
        auto* use = static_cast<iacCommandUse*>(Use(fireman, door));
        ASSERT_NE(use, nullptr);
        // Runs until the command reports that it is done, with a cap of ten steps. Done does not
        // mean finished: the door is still watched afterwards, as the next checks show.
        for (int i = 0; i < 10 && !use->IsDone(); ++i)
            Step();
        ASSERT_TRUE(use->IsDone());
        EXPECT_TRUE(use->IsWatchingDoor());
        EXPECT_EQ(Item(door)->GetBackdraftObserverCount(), 1u);
        EXPECT_TRUE(use->IsUninterruptible()) << "the door is being opened";
        ASSERT_NE(Made("TskSwitchState"), nullptr);
        for (int i = 0; i < 6; ++i)
        {
            // The burst is raised before step i is run, so i is also the number of steps already
            // taken since the switch. For the value 1 that is after one step, inside the watch.
            if (i == c.burstAfter)
                Item(door)->OnBackdraft(fire->GetUID());
            Step();
        }
        const iacStandInTask* thrown = MadeWithText("TskPlayAnimFile", 1, "SingleChar\\sc_open_door_backdraft");
        EXPECT_EQ(thrown != nullptr, c.burstPlays);
        if (thrown)
        {
            EXPECT_TRUE(thrown->IsRunning());
            // The throw is the second to last task, leaving just the one where he gets up. With 7
            // tasks, for instance, the index would be 5.
            EXPECT_EQ(use->GetCurrentIndex(), int32_t(use->GetTaskCount()) - 2);
            EXPECT_NE(MadeWithText("TskPlayAnimFile", 1, "SingleChar\\sc_wakeup_civil"), nullptr)
                << "he survived: he gets up";
        }
        // Holds for all three cases: the watch is gone after six steps whether it ran out or a
        // backdraft ended it.
        EXPECT_EQ(Item(door)->GetBackdraftObserverCount(), 0u) << "watched for three steps only";
        EXPECT_FALSE(use->IsWatchingDoor());
        y += 400.0f;
    }
}

TEST_F(iacObjectCommandsTest, TheDoorsWatchEndsWithTheCommandAndNeverCallsAGoneDoor)
{
    // One step description shared by all the Process calls, since the command is driven by hand
    // here.
    const cglSFrameInfo step = iawTestStep();
    struct Case
    {
        const char* what;
        bool deleteCommand; // else the door goes first and the command is stopped afterwards
    } cases[] = {{"command deleted while watching", true}, {"door destroyed while watched", false}};
    float y = 250.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, y);
        weEntity* door = MakeOpening(sacCoItem::TYPE_DOOR, 650.0f, y);
        weEntity* fire = MakeFire(1050.0f, y);
        // Created through the factory and not queued on the unit, so the test owns the command and
        // decides when it is deleted.
        sbCommandOwner made = simu->GetCommandFactory()->Create(
            "CmdUse", sbArgList::Make(fireman->GetUID(), door->GetUID(), 0, 1, int32_t(-1)));
        auto* use = static_cast<iacCommandUse*>(made.get());
        ASSERT_NE(use, nullptr);
        use->Start();
        // Stops at the first step where the watch is on, so that the deletion or the loss of the
        // door falls inside it.
        for (int i = 0; i < 10 && !use->IsWatchingDoor(); ++i)
            use->Process(&step);
        ASSERT_TRUE(use->IsWatchingDoor());
        if (c.deleteCommand)
        {
            // Deleting the command must take it off the door's list. Otherwise the burst raised
            // next would call an object that no longer exists.
            made.reset();
            EXPECT_EQ(Item(door)->GetBackdraftObserverCount(), 0u);
            Item(door)->OnBackdraft(fire->GetUID()); // nobody left to call
        }
        else
        {
            // Reverse order: the door goes first and the command stays alive. Its link to the door
            // has to be cut at this moment, because Stop would otherwise try to unregister from a
            // destroyed item.
            Destroy(door);
            use->Stop(); // must not reach the gone door
            EXPECT_FALSE(use->IsWatchingDoor());
            made.reset();
        }
        y += 400.0f;
    }
}

TEST_F(iacObjectCommandsTest, AWindowReachedByALadderIsOnlyBrokenWhenItStillStandsAtTheTop)
{
    // Only the window's life differs. At 0 there is nothing left to break at the top and the order
    // ends; at 100 it goes on to the hit.
    struct Case
    {
        const char* what;
        float life;
        bool breaks;
    } cases[] = {{"already broken", 0.0f, false}, {"standing", 100.0f, true}};
    float y = 1050.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_made.clear();
        weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, y);
        Set(fireman)->breakPower = 5.0f;
        weEntity* window = MakeOpening(sacCoItem::TYPE_WINDOW, 1050.0f, y);
        weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 1050.0f, y + 600.0f);
        Unit(truck)->SetLadder(true, true);
        // Ties the truck's ladder to this window, which is how the break order finds a way up. The
        // assertion on ClimbsLadder confirms that the link was found.
        Unit(truck)->SetLadderTargetEntity(window->GetUID());
        Damage(window)->SetLifePoints(c.life);
        auto* order = static_cast<iacCommandBreak*>(Order(
            fireman, "CmdBreak", sbArgList::Make(fireman->GetUID(), window->GetUID(), nullptr, nullptr, 0, 1, int32_t(-1))));
        ASSERT_NE(order, nullptr);
        ASSERT_TRUE(order->ClimbsLadder());
        EXPECT_EQ(MadeNames().front(), "TskMoveToPosition") << "up the ladder first";
        // Player feedback belongs to the first walk alone. With the climb in front, the later walk
        // to the window's dummy must not report a second time.
        EXPECT_TRUE(Made("TskMoveToPosition")->IsPlayerFeedback());
        EXPECT_FALSE(Made("TskMoveToDummy")->IsPlayerFeedback());
        // Leaves the loop early for the broken window. For the standing one it runs all twelve
        // steps, and the command must still be busy afterwards.
        for (int i = 0; i < 12 && !order->IsFinished(); ++i)
            Step();
        EXPECT_EQ(order->IsFinished(), !c.breaks);
        EXPECT_EQ(order->GetCurrentIndex() >= 2, c.breaks) << "on to the window's dummy";
        // Takes the ladder off this window before the next round sets up its own truck.
        Unit(truck)->SetLadderTargetEntity(0);
        Actor(fireman)->ClearCommands();
        // A wider gap than in the other loops, since the truck already stands 600 beyond the
        // window.
        y += 1500.0f;
    }
}

TEST_F(iacObjectCommandsTest, InTeleportModeTheUnitIsPutAtTheItemAndTheItemOpens)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* hatch = MakeOpening(sacCoItem::TYPE_DOOR, 1650.0f, 850.0f); // no "use" dummy: its own place
    auto* use = static_cast<iacCommandUse*>(
        Order(fireman, "CmdUse", sbArgList::Make(fireman->GetUID(), hatch->GetUID(), 1, 1, int32_t(-1))));
    ASSERT_NE(use, nullptr);
    // The whole plan is two tasks: no walk, no animation and no sound. The door's state is
    // switched right after the jump.
    EXPECT_EQ(MadeNames(), (std::vector<std::string>{"TskTeleport", "TskSwitchState"}));
    const sbSPosition& to = std::get<sbSPosition>(Made("TskTeleport")->Args()[1]);
    EXPECT_FLOAT_EQ(to.x, 1650.0f);
    EXPECT_FLOAT_EQ(to.y, 850.0f);
    const iacStandInTask* open = Made("TskSwitchState");
    // The switch is addressed to the hatch, not to the fireman who gives it.
    EXPECT_EQ(std::get<uint32_t>(open->Args()[0]), hatch->GetUID());
    EXPECT_EQ(Text(open->Args()[3]), "OPEN");
    RunUntilIdle(fireman, 10);
    EXPECT_TRUE(Stack(fireman)->IsEmpty());
    EXPECT_FALSE(use->IsWatchingDoor()) << "no watch in teleport mode";
    EXPECT_EQ(Item(hatch)->GetBackdraftObserverCount(), 0u);
}

// Passing a door through its "use" spot: the unit comes out where the spot is and facing the way the
// spot faces (the door's turn and the spot's own), not the way the door itself faces.
TEST_F(iacObjectCommandsTest, InTeleportModeTheUnitTakesThePlaceAndHeadingOfTheUseSpot)
{
    // Two different angles that add up to 1.5, so neither the door's turn nor the spot's alone
    // could pass the heading checks.
    constexpr float doorHeading = 0.3f, spotTurn = 1.2f;
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* door = MakeOpening(sacCoItem::TYPE_DOOR, 1650.0f, 850.0f);
    auto* position = static_cast<sbCoSimplePosition*>(door->GetComponent(weCOMP_SB_ENTITY_POSITION));
    sbSPosition pose;
    pose.x = 1650.0f;
    pose.y = 850.0f;
    pose.heading = doorHeading;
    pose.position = mmPnt3<float>(1650.0f, 850.0f, 0.0f);
    pose.rotation = mmPnt3<float>(0.0f, 0.0f, doorHeading);
    // The door is turned before its dummies are built and read, so the spot's world place already
    // includes the turn of 0.3.
    position->Place(pose);
    auto model = std::make_unique<sgGraphic>();
    auto* node = new sgGraphic; // owned by the model
    node->SetName(kxString("Dum_use1"));
    mmMatrix44 local;
    // The spot lies 120 units from the door along the door's own y axis and carries its own turn
    // of 1.2. World values come from combining this matrix with the door's pose.
    sbCoSimplePosition::s_BuildNodeMatrix(local, mmPnt3<float>(0.0f, 120.0f, 0.0f), mmPnt3<float>(0.0f, 0.0f, spotTurn));
    node->SetLocalMatrix(local);
    node->SetParent(model.get());
    auto* commun = static_cast<sbCoCommunEntity*>(door->GetComponent(weCOMP_SB_COMMUN_ENTITY));
    commun->BuildDummies(model.get(), door);
    kxVector<sbDummy*> spots;
    // The search word is "use" while the node is called "Dum_use1". Exactly one match is required,
    // because the next lines read the first element.
    ASSERT_EQ(commun->FindDummies(kxString("use"), spots), 1);
    mmPnt3<float> spot;
    spots[0]->GetWorldPosition(spot);
    // Guards the test itself: with the spot this far from (1650, 850), a teleport to the door's
    // own place cannot be mistaken for one to the spot. At a distance of 120, the two offsets add
    // up to at least 120.
    ASSERT_GT(std::fabs(spot.y - 850.0f) + std::fabs(spot.x - 1650.0f), 100.0f);

    ASSERT_NE(Order(fireman, "CmdUse", sbArgList::Make(fireman->GetUID(), door->GetUID(), 1, 1, int32_t(-1))),
              nullptr);
    const sbSPosition& to = std::get<sbSPosition>(Made("TskTeleport")->Args()[1]);
    EXPECT_FLOAT_EQ(to.x, spot.x);
    EXPECT_FLOAT_EQ(to.y, spot.y);
    // The heading and the z rotation are stored separately, so both are compared with 0.3 + 1.2 =
    // 1.5.
    EXPECT_NEAR(to.heading, doorHeading + spotTurn, 1e-4f);
    EXPECT_NEAR(to.rotation.z, doorHeading + spotTurn, 1e-4f);
    // The name of the spot is passed on to the switch, so the door learns from which side it is
    // used.
    EXPECT_EQ(Text(Made("TskSwitchState")->Args()[2]), "Dum_use1");
    RunUntilIdle(fireman, 10);
    // The model is freed at the end of this test, while the door lives on until the fixture is
    // torn down. Building from null drops the dummies before their nodes disappear.
    commun->BuildDummies(nullptr, door); // the spot goes before its model
}
