// The rescue and care orders over a whole simulation with stand-in tasks: a fainted victim is lifted
// and a conscious one led, both towards the nearest ambulance; the ambulance run waits for the
// followers and walks back; medics heal firemen and civilians to their proper states; a drop with
// nothing carried never holds the stack.
#include "IA/IACommand/iacCommandHeal.h"
#include "IA/IACommand/iacCommandMoveToAmbulance.h"
#include "IA/IACommand/iacCommandRescue.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "iacOrderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Adds the civilians to be saved and the rescue order itself to the shared order fixture. The
// tests give the fireman an order, step the actors, then read the task plan, the stack and the
// links between unit and victim.
class iacRescueCommandsTest : public iacOrderFixture
{
protected:
    // A civilian with 60 of 100 life points, so alive but wounded. Stamina agrees with the state
    // asked for: 0 for a fainted victim, 40 for any other. The state is also set explicitly, after
    // the health.
    weEntity* MakeVictim(float x, float y, int32_t state)
    {
        weEntity* v = Make(sbENTITY_CIVIL, x, y);
        SetHealth(v, 60.0f, state == sacVITAL_FAINTED ? 0.0f : 40.0f);
        Civil(v)->SetVitalState(state);
        return v;
    }
    // Gives the order through the fireman's own stack. The result is null when the order is
    // refused, so callers check it before use.
    sbCommand* Rescue(weEntity* fireman, weEntity* victim)
    {
        return Order(fireman, "CmdRescue", sbArgList::Make(fireman->GetUID(), victim->GetUID(), 1, int32_t(-1)));
    }
    // Counts over the whole stack, the running command included, which is how a test can tell
    // "queued once" from "queued at each step".
    static int CountQueued(const weEntity* unit, const std::string& name)
    {
        const auto names = QueuedNames(unit);
        return int(std::count(names.begin(), names.end(), name));
    }
};
} // namespace

// Follows the lifting branch: the plan starts with two tasks and grows to five only once the
// rescuer has reached the victim, at which point the ambulance run is queued behind the rescue.
TEST_F(iacRescueCommandsTest, AFaintedVictimIsLiftedAndTheAmbulanceRunQueued)
{
    weEntity* ambulance = MakeAmbulance(3050.0f, 250.0f);
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* victim = MakeVictim(650.0f, 250.0f, sacVITAL_FAINTED);
    auto* rescue = static_cast<iacCommandRescue*>(Rescue(fireman, victim));
    ASSERT_NE(rescue, nullptr);
    // The dummy name depends on the victim's condition: someone lying down is approached at
    // "lift_body".
    EXPECT_EQ(Text(Made("TskMoveToDummy")->Args()[2]), "lift_body");
    ASSERT_EQ(rescue->GetTaskCount(), 2u);
    for (int i = 0; i < 10 && !rescue->HasReached(); ++i)
        Step();
    ASSERT_TRUE(rescue->HasReached());
    EXPECT_EQ(rescue->GetTaskCount(), 5u) << "two lift animations and the carry";
    EXPECT_EQ(Unit(fireman)->GetCarriedEntity(), victim->GetUID());
    // The two animation tasks share a name and are told apart by the order they were made: first
    // the rescuer's, then the victim's, whose first argument is the victim's UID.
    const iacStandInTask* lift = Made("TskPlayAnimFile", 0);
    const iacStandInTask* lifted = Made("TskPlayAnimFile", 1);
    ASSERT_NE(lifted, nullptr);
    EXPECT_EQ(Text(lift->Args()[1]), "CharChar\\cc_lift_body");
    EXPECT_EQ(std::get<uint32_t>(lifted->Args()[0]), victim->GetUID());
    // Both halves carry the flag because they play as a pair on two entities, and cutting only one
    // would leave the other without its partner.
    EXPECT_TRUE(lift->GetFlags() & sbTASK_UNINTERRUPTIBLE);
    EXPECT_TRUE(lifted->GetFlags() & sbTASK_UNINTERRUPTIBLE);
    // The rescue is still in front here: the run is queued while the lift has yet to play out.
    EXPECT_EQ(QueuedNames(fireman), (std::vector<std::string>{"CmdRescue", "CmdMoveToAmbulance"}));
    // More steps after the arrival would show a second run if the rescue queued one each time it
    // was processed.
    Step(3);
    EXPECT_EQ(CountQueued(fireman, "CmdMoveToAmbulance"), 1) << "queued once";
    const auto* run = static_cast<const iacCommandMoveToAmbulance*>(Stack(fireman)->GetCommands().back().get());
    EXPECT_EQ(run->GetAmbulanceUID(), ambulance->GetUID());
}

// The other branch: a shocked victim can walk, so the plan stays at its two tasks and the victim
// changes leader instead of being carried.
TEST_F(iacRescueCommandsTest, AConsciousCivilianFollowsTheRescuerOnce)
{
    MakeAmbulance(3050.0f, 250.0f);
    weEntity* former = MakeUnit(sbENTITY_FIREMAN, 1050.0f, 1050.0f);
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* victim = MakeVictim(650.0f, 250.0f, sacVITAL_SHOCKED);
    // The link has two sides, the civilian's attached unit and the unit's set of civilians. Both
    // are set by hand, so the rescue has a complete former link to undo.
    Civil(victim)->SetAttachedUnit(former->GetUID());
    Unit(former)->GetAttachedCivilians().insert(victim->GetUID());
    auto* rescue = static_cast<iacCommandRescue*>(Rescue(fireman, victim));
    ASSERT_NE(rescue, nullptr);
    for (int i = 0; i < 10 && !rescue->HasReached(); ++i)
        Step();
    EXPECT_EQ(rescue->GetTaskCount(), 2u) << "nobody is lifted";
    EXPECT_EQ(Unit(fireman)->GetCarriedEntity(), 0u);
    // All three ends are checked: the civilian's new leader, the new leader's set, and the former
    // leader's set, which would otherwise still count a civilian who has left.
    EXPECT_EQ(Civil(victim)->GetAttachedUnit(), fireman->GetUID());
    EXPECT_EQ(Unit(fireman)->GetAttachedCivilians().count(victim->GetUID()), 1u);
    EXPECT_TRUE(Unit(former)->GetAttachedCivilians().empty()) << "he left his former leader";
    Step(3);
    EXPECT_EQ(CountQueued(fireman, "CmdMoveToAmbulance"), 1);
}

// The victim disappears during the approach, so the arrival must cope with a UID that no longer
// finds an entity.
TEST_F(iacRescueCommandsTest, AVictimGoneBeforeTheRescuerArrivesIsLeftAlone)
{
    MakeAmbulance(3050.0f, 250.0f);
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* victim = MakeVictim(650.0f, 250.0f, sacVITAL_FAINTED);
    auto* rescue = static_cast<iacCommandRescue*>(Rescue(fireman, victim));
    ASSERT_NE(rescue, nullptr);
    // One step of the three the walk takes, so the victim goes while the rescuer is on his way.
    Step();
    // The pointer is dead from here on, so the checks below look only at the fireman and the
    // command.
    Destroy(victim); // burnt, or saved by somebody else
    for (int i = 0; i < 10 && !rescue->HasReached(); ++i)
        Step();
    EXPECT_EQ(Unit(fireman)->GetCarriedEntity(), 0u);
    // Still the two tasks of the approach: neither lift animations nor a carry were added for the
    // missing victim.
    EXPECT_EQ(rescue->GetTaskCount(), 2u);
    EXPECT_EQ(CountQueued(fireman, "CmdMoveToAmbulance"), 0);
}

// Covers the run's whole course: choosing the vehicle, healing the rescuer on arrival, waiting
// while his set of followers is not empty, and leaving a walk back on the stack.
TEST_F(iacRescueCommandsTest, TheAmbulanceRunWaitsForItsFollowersThenWalksBack)
{
    weEntity* ambulance = MakeAmbulance(1050.0f, 250.0f);
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 350.0f);
    // Replaces the full health that MakeUnit gives, so that the healing at the ambulance has
    // something to change.
    SetHealth(fireman, 70.0f, 50.0f);
    weEntity* follower = MakeVictim(350.0f, 350.0f, sacVITAL_SHOCKED);
    Civil(follower)->SetAttachedUnit(fireman->GetUID());
    Unit(fireman)->GetAttachedCivilians().insert(follower->GetUID());
    s_steps["TskMoveToPosition"] = 0;
    // An ambulance UID of 0 leaves the choice to the command. The task arguments checked below
    // show which vehicle it found.
    sbCommand* run = Order(fireman, "CmdMoveToAmbulance",
                           sbArgList::Make(fireman->GetUID(), uint32_t(0), 1, int32_t(-1)));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(std::get<uint32_t>(Made("TskMoveToDummy")->Args()[1]), ambulance->GetUID());
    EXPECT_EQ(Text(Made("TskMoveToDummy")->Args()[2]), "use");
    // Ten steps are well past the three of the walk, so only the follower can still be holding the
    // run.
    Step(10);
    EXPECT_FALSE(run->IsFinished()) << "a civilian still follows him";
    EXPECT_FLOAT_EQ(Damage(fireman)->GetLifePoints(), 100.0f) << "healed at the ambulance";
    EXPECT_FLOAT_EQ(Set(fireman)->staminaPoints, 100.0f);
    // The walk back is already queued while the run waits, so it can begin as soon as the run
    // ends.
    EXPECT_EQ(QueuedNames(fireman), (std::vector<std::string>{"CmdMoveToAmbulance", "CmdMoveTo"}));
    // Emptying the unit's set releases the run. The civilian's side is cleared as well, to keep
    // the link consistent.
    Unit(fireman)->GetAttachedCivilians().clear(); // taken in by the ambulance
    Civil(follower)->SetAttachedUnit(0);
    Step(3);
    EXPECT_EQ(QueuedNames(fireman), std::vector<std::string>{"CmdMoveTo"});
    const iacStandInTask* back = Made("TskMoveToPosition");
    ASSERT_NE(back, nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(back->Args()[1]), 250.0) << "back where the run began";
    EXPECT_DOUBLE_EQ(std::get<double>(back->Args()[2]), 350.0);
}

// Gives the same order three times while vehicles are added, so each answer depends only on what
// the level holds at that moment.
TEST_F(iacRescueCommandsTest, TheAmbulanceRunNeedsALivingHealingVehicle)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    auto order = [&] {
        return Order(fireman, "CmdMoveToAmbulance", sbArgList::Make(fireman->GetUID(), uint32_t(0), 1, int32_t(-1)));
    };
    EXPECT_EQ(order(), nullptr) << "no vehicle at all";
    // This truck is the closest of all, 400 units away against 800 and 1800 for the ambulances. It
    // stays in the level for the last order too, so distance alone would choose wrongly.
    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 650.0f, 250.0f);
    SetHealth(truck, 100.0f, 100.0f);
    EXPECT_EQ(order(), nullptr) << "a vehicle that cannot heal";
    // The farther ambulance is made first, so taking the first one found would fail the check
    // below.
    weEntity* far = MakeAmbulance(2050.0f, 250.0f);
    weEntity* near = MakeAmbulance(1050.0f, 250.0f);
    auto* run = static_cast<iacCommandMoveToAmbulance*>(order());
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetAmbulanceUID(), near->GetUID());
    EXPECT_NE(run->GetAmbulanceUID(), far->GetUID());
}

// One table row per kind of patient. The state before healing decides the dummy and the animation,
// and the kind of person decides the state afterwards: a fireman returns to normal, while a
// civilian ends shocked and follows the medic.
TEST_F(iacRescueCommandsTest, HealingBringsEachKindOfPatientToItsProperState)
{
    struct Case
    {
        const char* what;
        uint16_t type;
        float life, stamina;
        int32_t state, healedState;
        const char* dummy;
        const char* animation;
    } cases[] = {
        {"unconscious fireman", sbENTITY_FIREMAN, 40.0f, 0.0f, sacVITAL_FAINTED, sacVITAL_NORMAL, "lift_body",
         "SingleChar\\sc_heal_unconscious"},
        {"unconscious civilian", sbENTITY_CIVIL, 40.0f, 0.0f, sacVITAL_FAINTED, sacVITAL_SHOCKED, "lift_body",
         "SingleChar\\sc_heal_unconscious"},
        {"wounded fireman", sbENTITY_FIREMAN, 40.0f, 30.0f, sacVITAL_NORMAL, sacVITAL_NORMAL, "action",
         "SingleChar\\sc_heal_standing"},
    };
    float y = 250.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the tasks recorded for the previous row, otherwise the lookups below could match
        // an animation from an earlier case.
        s_made.clear();
        weEntity* medic = MakeUnit(sbENTITY_FIREMAN, 250.0f, y);
        Set(medic)->actions.canHeal = true;
        weEntity* patient = c.type == sbENTITY_CIVIL ? Make(sbENTITY_CIVIL, 450.0f, y) : MakeUnit(c.type, 450.0f, y);
        SetHealth(patient, c.life, c.stamina);
        // Civilians and units keep their actor in different components. Both are first cast to the
        // common weComponent, because the conditional needs one type, then down to the actor base
        // that holds the vital state.
        static_cast<sacCoSimuActor*>(c.type == sbENTITY_CIVIL ? static_cast<weComponent*>(Civil(patient))
                                                              : static_cast<weComponent*>(Unit(patient)))
            ->SetVitalState(c.state);
        auto* heal = static_cast<iacCommandHeal*>(
            Order(medic, "CmdHeal", sbArgList::Make(medic->GetUID(), patient->GetUID(), 1, int32_t(-1))));
        ASSERT_NE(heal, nullptr);
        EXPECT_EQ(Text(Made("TskMoveToDummy")->Args()[2]), c.dummy);
        // Searched by animation file over everything made so far, since the plan may hold several
        // animation tasks and their order does not matter here. Nothing has been run by this test
        // yet, so the animation is part of the initial plan.
        EXPECT_NE(std::find_if(s_made.begin(), s_made.end(),
                               [&](const iacStandInTask* t) {
                                   return t->Name() == "TskPlayAnimFile" && Text(t->Args()[1]) == c.animation;
                               }),
                  s_made.end());
        RunUntilIdle(medic, 100);
        EXPECT_TRUE(heal->IsHealed());
        EXPECT_FLOAT_EQ(Damage(patient)->GetLifePoints(), 100.0f);
        EXPECT_FLOAT_EQ(Set(patient)->staminaPoints, 100.0f);
        const auto* actor = c.type == sbENTITY_CIVIL ? static_cast<const sacCoSimuActor*>(Civil(patient))
                                                     : static_cast<const sacCoSimuActor*>(Unit(patient));
        EXPECT_EQ(actor->GetVitalState(), c.healedState);
        if (c.type == sbENTITY_CIVIL)
        {
            EXPECT_EQ(Civil(patient)->GetAttachedUnit(), medic->GetUID()) << "he follows the medic's unit";
        }
        // Moves the next pair 400 units away, farther than the 200 between a medic and his
        // patient.
        y += 400.0f;
    }
}

// Being healthy is an answer and not a failure: the command finishes with error 0, reports its
// feedback and builds no tasks.
TEST_F(iacRescueCommandsTest, AHealthyPatientIsToldNotNeededEvenWithoutTheFeedbackWord)
{
    weEntity* medic = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    Set(medic)->actions.canHeal = true;
    weEntity* patient = MakeUnit(sbENTITY_FIREMAN, 450.0f, 250.0f);
    SetHealth(patient, 100.0f, 100.0f);
    // The third argument is 0 here, where the other orders pass 1; the feedback is expected all
    // the same.
    sbCommand* heal = Order(medic, "CmdHeal", sbArgList::Make(medic->GetUID(), patient->GetUID(), 0, int32_t(-1)));
    ASSERT_NE(heal, nullptr);
    EXPECT_TRUE(heal->IsFinished());
    EXPECT_EQ(heal->GetError(), 0);
    EXPECT_EQ(s_feedback, std::vector<int32_t>{iacCommandHeal::FEEDBACK_HEAL_NOT_NEEDED});
    EXPECT_TRUE(s_made.empty());
}

// Two halves: a drop with nothing to do must end by itself, and a real drop must survive a clear
// until the load is down.
TEST_F(iacRescueCommandsTest, DroppingEndsWithNothingCarriedAndNeverHoldsTheStack)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    // A drop for empty arms: the order gate refuses it, a script may still make it.
    iacCommandOwner idle(simu->GetCommandFactory()->Create("CmdDrop", sbArgList::Make(fireman->GetUID(), 1, int32_t(-1))));
    ASSERT_NE(idle, nullptr);
    ASSERT_EQ(idle->GetError(), 0);
    // With no tasks to finish, nothing but the command's own processing can end it, which is why
    // it is put on the stack and stepped.
    EXPECT_EQ(idle->GetTaskCount(), 0u);
    ASSERT_TRUE(Stack(fireman)->PushBack(std::move(idle)));
    Step(2);
    EXPECT_TRUE(Stack(fireman)->IsEmpty()) << "ended at once";

    weEntity* victim = MakeVictim(250.0f, 350.0f, sacVITAL_FAINTED);
    // Sets the carry directly instead of playing a rescue first, which is enough for the order to
    // be accepted.
    Unit(fireman)->SetCarriedEntity(victim->GetUID());
    sbCommand* drop = Order(fireman, "CmdDrop", sbArgList::Make(fireman->GetUID(), 1, int32_t(-1)));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->GetTaskCount(), 2u);
    EXPECT_EQ(Text(Made("TskPlayAnimFile", 1)->Args()[1]), "CharChar\\cc_drop_body_droped");
    // One step gets the drop under way before the clear. Comparing the pointer afterwards proves
    // that the very same command is still current, not a new one.
    Step();
    Actor(fireman)->ClearCommands();
    EXPECT_EQ(Stack(fireman)->GetCurrent(), drop) << "cannot be cleared";
    RunUntilIdle(fireman, 50);
    EXPECT_EQ(Unit(fireman)->GetCarriedEntity(), 0u);
}
