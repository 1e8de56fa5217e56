// The effect, ladder and sprinkler tasks on entities of a small world: properties, fire points,
// damage states, capacities and units, created by name through the task factory.
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacTaskFactory.h"
#include "IA/IAPath/iapCoNavigator.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuEvents.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbEvent.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/IA/IACommand/iacTestSupport.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Runs tasks on entities put together by hand from the components a test needs, then checks the
// effect on the world: a property, an intensity, life points, a ladder, a carried entity. Tasks
// are created by name, started, and stepped with a fixed time until they end. They refer to their
// target by UID, so a test can take an entity out of the UID controller in mid-task and see how
// the task copes. Errors show at creation when the target lacks what the task needs, and at Start
// or later when the situation forbids the action. Hooks and singletons are global state and have
// to be put back after use.
class iacTaskEffectTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        // Created after the base world is up and destroyed before it goes down, in TearDown.
        ASSERT_TRUE(sbSimUtil::s_Create());
        context.tasks = &tasks;
        names.Register(&context);
    }
    void TearDown() override
    {
        // The hook is global; left set, it would still call a lambda of this test from later ones.
        sbGetHooks().unitFeedback = nullptr;
        sbSimUtil::s_Destroy();
        sbSpatialFixture::TearDown();
    }
    sbTaskOwner Make(const char* name, const sbArgList& args)
    {
        return sbTaskOwner(tasks.Create(name, args));
    }
    template <class C>
    C* Give(weEntity* e, uint16_t typeId)
    {
        // The entity receives a plain pointer and the fixture's list keeps the ownership, so the
        // component lives as long as the fixture does. The type id has to match C, since tests
        // cast what GetComponent returns for that id.
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), typeId);
        c->Link(e->GetUID());
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    sacCoUnit* Unit(uint16_t type, weEntity** out = nullptr)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(0.0f, 0.0f), &e);
        Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY);
        // The unit is prepared by Setup with a fourth argument instead of Init, so it can't go
        // through Give, but it is linked, added and owned in the same way.
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
        unit->Link(e->GetUID());
        e->AddComponent(unit.get());
        sacCoUnit* raw = unit.get();
        components.push_back(std::move(unit));
        if (out)
            *out = e;
        return raw;
    }
    sacCoDamageState* Damageable(float life, float max, weEntity** out)
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_ITEM, sbTestPose(0.0f, 0.0f), &e);
        sacCoDamageState* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        damage->SetMaxLifePoints(max);
        damage->SetLifePoints(life);
        // With coefficients of 1 the amounts given to the break task reach the life points
        // unscaled, which the step counts of the tests rely on.
        damage->SetCoefficients(1.0f, 1.0f, 1.0f);
        *out = e;
        return damage;
    }
    // The entity can no longer be found by its UID, as after it left the level.
    static void Remove(weEntity* e) { wbUIDController::s_Get()->ForgetObject(2, e->GetUID(), e); }
    static int StepsToEnd(sbTask& task, float dt, int limit = 100)
    {
        const cglSFrameInfo step = iacTestStep(dt);
        int calls = 0;
        // Returns 0 for a task already finished, and the limit for one that doesn't end in time.
        while (!task.IsFinished() && calls < limit)
        {
            task.Process(&step);
            ++calls;
        }
        return calls;
    }

    // The context points at the factory and is itself handed to the registration, hence this order
    // of declaration.
    sbTaskFactory tasks;
    iacTaskCreationContext context;
    iacTaskFactory names;
};

TEST_F(iacTaskEffectTest, APropertyEffectStopsAtItsLimitAndRefusesWhatIsNotAFloat)
{
    weEntity* e = MakeEntity(sbENTITY_ITEM);
    float water = 3.0f;
    uint32_t count = 0;
    e->GetPropertySet()->DeclareF32("TANK", "Water", &water, 0x10, "Water left");
    e->GetPropertySet()->DeclareU32("TANK", "Count", &count, 0x10, "Not a float");
    const uint32_t uid = e->GetUID();

    // Rate -5 a second, stop flag 1, limit 0. One step of 1 s would take 3 to -2; the value is
    // held at 0 and reaching the limit ends the task.
    auto task = Make("TskPropertyEffect", sbArgList::Make(uid, "TANK", "Water", -5.0, 1, 0.0, 0.0, 1));
    ASSERT_TRUE(task);
    ASSERT_FALSE(task->HasError());
    EXPECT_TRUE(task->IsBlocking());
    task->Start();
    EXPECT_EQ(StepsToEnd(*task, 1.0f), 1);
    EXPECT_EQ(water, 0.0f) << "held at the limit";

    // Stop flag 2 ends it after its duration, the limit only bounding the value.
    water = 0.0f;
    task = Make("TskPropertyEffect", sbArgList::Make(uid, "TANK", "Water", 2.0, 2, 5.0, 2.5, 0));
    task->Start();
    // At 2 a second the value goes 2, 4, then 6 held at 5, while the time goes 1, 2, 3. The third
    // step is the first to pass 2.5 s.
    EXPECT_EQ(StepsToEnd(*task, 1.0f), 3);
    EXPECT_EQ(water, 5.0f);

    // One property doesn't exist and the other exists as an unsigned integer; both are refused at
    // creation.
    for (const char* name : {"Missing", "Count"})
    {
        SCOPED_TRACE(name);
        task = Make("TskPropertyEffect", sbArgList::Make(uid, "TANK", name, -5.0, 1, 0.0, 0.0, 1));
        EXPECT_EQ(task->GetError(), 1);
    }
    EXPECT_EQ(Make("TskPropertyEffect", sbArgList::Make(999u, "TANK", "Water", -5.0, 1, 0.0, 0.0, 1))->GetError(), 1);

    // An entity that leaves the level ends the task at its next step.
    water = 3.0f;
    task = Make("TskPropertyEffect", sbArgList::Make(uid, "TANK", "Water", -1.0, 1, 0.0, 0.0, 1));
    task->Start();
    // Removed after Start, so the task has to notice the loss while running. It ends without
    // applying its rate and without an error.
    Remove(e);
    EXPECT_EQ(StepsToEnd(*task, 1.0f), 1);
    EXPECT_EQ(water, 3.0f);
    EXPECT_FALSE(task->HasError());
}

TEST_F(iacTaskEffectTest, AFireIntensityEffectLowersThePointToItsLimitAndLeavesADisabledOneAlone)
{
    weEntity* e = nullptr;
    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(500.0f, 500.0f), true, 0.0f, 0.0f, &e);
    hot->Link(e->GetUID());
    // Adding the difference sets the intensity to 50 whatever the point began with.
    hot->AddIntensity(50.0f - hot->GetIntensity());
    ASSERT_FLOAT_EQ(hot->GetIntensity(), 50.0f);
    auto task = Make("TskFireIntensityEffect", sbArgList::Make(e->GetUID(), -20.0, 1, 0.0, 0.0, 1));
    ASSERT_FALSE(task->HasError());
    task->Start();
    // 50 falls to 30, then 10, and the third step is held at 0 instead of -10.
    EXPECT_EQ(StepsToEnd(*task, 1.0f), 3);
    EXPECT_FLOAT_EQ(hot->GetIntensity(), 0.0f);

    hot->AddIntensity(30.0f);
    const float before = hot->GetIntensity();
    // Disabled before the task is made: creation still succeeds, and the first step ends the task
    // with the intensity untouched.
    hot->SetEnabled(false);
    task = Make("TskFireIntensityEffect", sbArgList::Make(e->GetUID(), -20.0, 1, 0.0, 0.0, 1));
    task->Start();
    EXPECT_EQ(StepsToEnd(*task, 1.0f), 1);
    EXPECT_EQ(hot->GetIntensity(), before);

    weEntity* plain = MakeEntity(sbENTITY_ITEM);
    EXPECT_EQ(Make("TskFireIntensityEffect", sbArgList::Make(plain->GetUID(), -20.0, 1, 0.0, 0.0, 1))->GetError(), 1)
        << "neither a hot nor a smoke point";
}

TEST_F(iacTaskEffectTest, BreakRepairAndConditionFollowTheTargetByItsIdentity)
{
    weEntity* door = nullptr;
    sacCoDamageState* damage = Damageable(10.0f, 10.0f, &door);
    const uint32_t uid = door->GetUID();

    auto repair = Make("TskRepair", sbArgList::Make(uid, 5.0, 1));
    repair->Start();
    EXPECT_EQ(StepsToEnd(*repair, 1.0f), 1) << "already whole";

    // The first argument picks the comparison, 2 being at or below. The second picks the kind of
    // value, 3 being the life of an entity, named by its UID and not by a pointer.
    auto broken = Make("TskCondition", sbArgList::Make(2, 3, uid, 0.0f, 1));
    ASSERT_FALSE(broken->HasError());
    broken->Start();
    EXPECT_FALSE(broken->IsFinished());
    auto hit = Make("TskBreak", sbArgList::Make(uid, 4.0, 1));
    hit->Start();
    // 4 points a second take 10 to 6, then 2, then 0.
    EXPECT_EQ(StepsToEnd(*hit, 1.0f), 3);
    EXPECT_EQ(damage->GetLifePoints(), 0.0f);
    // A condition measures no time, so it can be stepped without frame information.
    broken->Process(nullptr);
    EXPECT_TRUE(broken->IsFinished());

    // A target that goes counts as broken; a repair of it fails.
    damage->SetLifePoints(5.0f);
    hit = Make("TskBreak", sbArgList::Make(uid, 1.0, 1));
    broken = Make("TskCondition", sbArgList::Make(2, 3, uid, 0.0f, 1));
    repair = Make("TskRepair", sbArgList::Make(uid, 1.0, 1));
    hit->Start();
    broken->Start();
    repair->Start();
    // The three tasks are already running when the door goes, and they react differently: the
    // break is done, the condition is met, the repair has an error.
    Remove(door);
    EXPECT_EQ(StepsToEnd(*hit, 1.0f), 1);
    EXPECT_FALSE(hit->HasError());
    broken->Process(nullptr);
    EXPECT_TRUE(broken->IsFinished());
    // The number of steps doesn't matter here, just the error the repair ends with.
    StepsToEnd(*repair, 1.0f);
    EXPECT_EQ(repair->GetError(), 1);
}

TEST_F(iacTaskEffectTest, AConditionOnAFieldOfTheCommandTestsAtStartAndEveryStep)
{
    float watched = -1.0f;
    // Kind 1 reads a float through a pointer, so the variable has to outlive the task. Start
    // already makes the test, and -1 is at or below 0.
    auto task = Make("TskCondition", sbArgList::Make(2, 1, &watched, 0.0f, 1));
    ASSERT_FALSE(task->HasError());
    task->Start();
    EXPECT_TRUE(task->IsFinished()) << "already at or below 0";

    int32_t count = 0;
    // Kind 2 reads a 32-bit integer. Under comparison 1 a value of 2 against 3 doesn't end the
    // task, and 3 does.
    task = Make("TskCondition", sbArgList::Make(1, 2, &count, 3, 1));
    task->Start();
    count = 2;
    task->Process(nullptr);
    EXPECT_FALSE(task->IsFinished());
    count = 3;
    task->Process(nullptr);
    EXPECT_TRUE(task->IsFinished());

    uint8_t flag = 0;
    // Kind 0 reads a single byte, which is why the flag is a uint8_t and not an int.
    task = Make("TskCondition", sbArgList::Make(0, 0, &flag, 1, 1));
    task->Start();
    EXPECT_FALSE(task->IsFinished());
    flag = 1;
    task->Process(nullptr);
    EXPECT_TRUE(task->IsFinished());

    // Kind 7 is unknown and comes with neither a pointer nor a limit. Creation accepts it, and the
    // test is simply never met.
    task = Make("TskCondition", sbArgList::Make(0, 7, 1));
    ASSERT_FALSE(task->HasError());
    task->Start();
    task->Process(nullptr);
    EXPECT_FALSE(task->IsFinished()) << "an unknown value type never ends";
}

TEST_F(iacTaskEffectTest, ChangingTheFireAgentAnnouncesOnlyAChange)
{
    // Static because the hook is a plain function pointer and its lambda can't capture. The list
    // then outlives the test, so it is cleared first.
    static std::vector<int32_t> heard;
    heard.clear();
    sbGetHooks().unitFeedback = [](int32_t code, void*) { heard.push_back(code); };
    weEntity* e = nullptr;
    Unit(sbENTITY_FIREMAN, &e);
    // The second round asks for the agent set by the first. The task finishes just the same, but
    // no feedback is sent, so one code is heard and not two.
    for (int round = 0; round < 2; ++round)
    {
        auto task = Make("TskChangeFireAgent", sbArgList::Make(e->GetUID(), 3, 1));
        ASSERT_FALSE(task->HasError());
        task->Start();
        EXPECT_TRUE(task->IsFinished());
    }
    EXPECT_EQ(heard, std::vector<int32_t>{10}) << "\"VOCAL_FIRE_AGENT_POWDER\", once";
    auto* set = static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    EXPECT_EQ(set->reserve.fireAgent, 3);
    weEntity* item = MakeEntity(sbENTITY_ITEM);
    EXPECT_EQ(Make("TskChangeFireAgent", sbArgList::Make(item->GetUID(), 3, 1))->GetError(), 1);
}

TEST_F(iacTaskEffectTest, DestroyAndSaveLeaveTheirTargetToTheEventsAfterTheirDelay)
{
    // The fixture doesn't create the event stack, so this test creates it before the tasks start
    // and destroys it at the end.
    ASSERT_TRUE(sbSimuEvents::s_Create());
    weEntity* wreck = MakeEntity(sbENTITY_ITEM);
    auto destroy = Make("TskDestroy", sbArgList::Make(wreck->GetUID(), 0.0, 1));
    destroy->Start();
    EXPECT_EQ(StepsToEnd(*destroy, 0.1f), 1);
    weEntity* victim = MakeEntity(sbENTITY_CIVIL);
    static std::vector<uint32_t> saved;
    saved.clear();
    sbGetHooks().civilianSaved = [](uint32_t uid, void*) { saved.push_back(uid); };
    auto save = Make("TskSave", sbArgList::Make(victim->GetUID(), 0.25, 1));
    EXPECT_TRUE(save->GetFlags() & sbTASK_UNINTERRUPTIBLE);
    save->Start();
    // The delay of 0.25 s is passed by the third step of 0.1 s. The destroy task above, with no
    // delay, ends on its first.
    EXPECT_EQ(StepsToEnd(*save, 0.1f), 3);
    // TearDown clears just the feedback hook, so this one has to be cleared here.
    sbGetHooks().civilianSaved = nullptr;
    EXPECT_EQ(saved, std::vector<uint32_t>{victim->GetUID()});
    std::vector<int32_t> destroyed;
    const uint32_t bit = sbSimuEvents::s_Get()->AllocConsumer();
    // The consumer is allocated after both events were pushed and still reads them. The UIDs are
    // copied out before the stack is destroyed.
    for (wbEvent* ev = sbSimuEvents::s_Get()->GetStack().GetNext(bit, nullptr); ev;
         ev = sbSimuEvents::s_Get()->GetStack().GetNext(bit, ev))
        if (ev->type == 1)
            destroyed.push_back(ev->argument1);
    sbSimuEvents::s_Destroy();
    // A saved civilian is taken away by the same event type as the destroyed wreck, so both
    // appear, in the order in which their tasks ended.
    EXPECT_EQ(destroyed, (std::vector<int32_t>{static_cast<int32_t>(wreck->GetUID()),
                                               static_cast<int32_t>(victim->GetUID())}));
}

TEST_F(iacTaskEffectTest, ALockedLadderRefusesToMoveAndLocksCountDownToZero)
{
    weEntity* truckEntity = nullptr;
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE, &truckEntity);
    truck->SetLadder(true, true);
    truck->SetLadderTargetEntity(55);
    weEntity* climber = MakeEntity(sbENTITY_FIREMAN);
    auto* navigator = Give<iapCoNavigator>(climber, weCOMP_IAP_NAVIGATOR);
    const uint32_t vehicle = truckEntity->GetUID();
    // The climber is on the aerial ladder, linked to the vehicle, from a lock to an unlock.
    struct Step
    {
        int32_t lock;
        bool onLadder;
    };
    // The climber's own state follows the last call, while the vehicle counts: 1, 2, then back to
    // 1. He is off the ladder after one unlock, yet the ladder still has a user.
    for (const Step& s : {Step{1, true}, Step{1, true}, Step{0, false}})
    {
        auto task = Make("TskLockAerial", sbArgList::Make(vehicle, climber->GetUID(), s.lock, 1));
        ASSERT_FALSE(task->HasError());
        task->Start();
        EXPECT_TRUE(task->IsFinished());
        EXPECT_EQ(navigator->IsOnAerialLadder(), s.onLadder);
        EXPECT_EQ(navigator->GetLinkEntity(), s.onLadder ? vehicle : 0u);
    }
    EXPECT_EQ(truck->GetLadderUsers(), 1u);

    // With 0 as the target the ladder folds. The lock is tested in Start and not at creation, so
    // the task is made without an error and fails when started.
    auto fold = Make("TskDeployLadder", sbArgList::Make(vehicle, 0u, -1, 5, 1));
    ASSERT_FALSE(fold->HasError());
    {
        // The capture is kept to this block, so that only the report made by this Start is looked
        // at.
        kxErrorCapture capture;
        fold->Start();
        EXPECT_EQ(fold->GetError(), 1);
        ASSERT_FALSE(capture.Reports().empty());
        EXPECT_EQ(capture.Reports()[0].text, "Aerial ladder is locked");
    }
    EXPECT_TRUE(truck->IsLadderDeployed()) << "left where it stands";

    auto unlock = Make("TskLockAerial", sbArgList::Make(vehicle, climber->GetUID(), 0, 1));
    unlock->Start();
    // One lock is left, so the first unlock brings the count to 0. The second has nothing to
    // release and must not take it below 0, where an unsigned count would wrap.
    unlock = Make("TskLockAerial", sbArgList::Make(vehicle, climber->GetUID(), 0, 1));
    unlock->Start();
    EXPECT_EQ(truck->GetLadderUsers(), 0u);

    fold = Make("TskDeployLadder", sbArgList::Make(vehicle, 0u, -1, 5, 1));
    fold->Start();
    EXPECT_FALSE(fold->HasError());
    EXPECT_TRUE(truck->IsLadderMoving());
    cglSFrameInfo step = iacTestStep(0.1f);
    // The task starts the movement but the unit carries it out in its own Update, called by hand
    // here. The task's next step then finds the ladder at rest and ends.
    while (truck->IsLadderMoving())
        truck->Update(&step);
    EXPECT_EQ(StepsToEnd(*fold, 0.1f), 1);
    EXPECT_TRUE(truck->IsLadderFolded());

    weEntity* manEntity = nullptr;
    Unit(sbENTITY_FIREMAN, &manEntity);
    // A unit that was never given a ladder is refused at creation, unlike the locked one, which
    // failed in Start.
    EXPECT_EQ(Make("TskDeployLadder", sbArgList::Make(manEntity->GetUID(), 0u, -1, 5, 1))->GetError(), 1)
        << "no ladder";
}

TEST_F(iacTaskEffectTest, ASprinklerThatCannotReachFailsAtStart)
{
    weEntity* man = nullptr;
    Unit(sbENTITY_FIREMAN, &man);
    auto task = Make("TskRotateSprinkler", sbArgList::Make(man->GetUID(), 500.0, 0.0, 0.0, 0, 1));
    // Creation accepts the fireman, who is a unit; whether he can aim is found out in Start.
    ASSERT_FALSE(task->HasError());
    task->Start();
    EXPECT_EQ(task->GetError(), 1) << "firemen have no turret";

    weEntity* truckEntity = nullptr;
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE, &truckEntity);
    // The fifth argument is now 1, which stops the sprinkler. The same far point is then not aimed
    // at, so the missing reach is no error and the elevation stays 0.
    task = Make("TskRotateSprinkler", sbArgList::Make(truckEntity->GetUID(), 500.0, 0.0, 0.0, 1, 1));
    task->Start();
    EXPECT_FALSE(task->HasError()) << "stopping needs no aim";
    EXPECT_EQ(truck->GetAimElevation(), 0.0f);
}

TEST_F(iacTaskEffectTest, SetCarryPutsTheCarriedEntityOnTheUnit)
{
    weEntity* man = nullptr;
    sacCoUnit* fireman = Unit(sbENTITY_FIREMAN, &man);
    weEntity* victim = nullptr;
    MakePositioned(sbENTITY_CIVIL, sbTestPose(10.0f, 0.0f), &victim);
    // The carried UID travels as a signed integer, hence the cast. A value of 0 in the second task
    // puts the carried entity down.
    auto task = Make("TskSetCarry", sbArgList::Make(man->GetUID(), static_cast<int32_t>(victim->GetUID()), 1));
    task->Start();
    EXPECT_TRUE(task->IsFinished());
    EXPECT_EQ(fireman->GetCarriedEntity(), victim->GetUID());
    task = Make("TskSetCarry", sbArgList::Make(man->GetUID(), 0, 1));
    task->Start();
    EXPECT_EQ(fireman->GetCarriedEntity(), 0u);
}
} // namespace

// A save game keeps an effect's own progress: read back into the task made again (whose rate a
// command computes anew from the present situation), it goes on at the saved rate with the saved
// elapsed time and ends when the uninterrupted task would.
TEST_F(iacTaskEffectTest, AnEffectReadBackFromASaveGoesOnAtItsSavedRate)
{
    weEntity* item = MakeEntity(sbENTITY_ITEM);
    float water = 0.0f;
    item->GetPropertySet()->DeclareF32("TANK", "Water", &water, 0x10, "Water left");
    weEntity* e = nullptr;
    sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(500.0f, 500.0f), true, 0.0f, 0.0f, &e);
    hot->Link(e->GetUID());
    hot->AddIntensity(50.0f - hot->GetIntensity());

    struct Case
    {
        const char* what;
        sbArgList saved;   // made with these, run one step, saved
        sbArgList again;   // made again with these, the saved state read back
        // The cases catch different losses. In the first, 1 s of 2.5 has passed, so 2 steps
        // remain; without the saved time it would take 3. In the second, the intensity stands at
        // 30 and -20 a second needs 2 steps, while the new rate of -5 would need 6.
        int32_t stepsLeft; // as the saved task would have taken
        // Captures by reference, so the value is read when called, after the steps have run.
        std::function<float()> value;
        float end;
    } cases[] = {
        {"a property changed for a time", sbArgList::Make(item->GetUID(), "TANK", "Water", 2.0, 2, 5.0, 2.5, 0),
         sbArgList::Make(item->GetUID(), "TANK", "Water", 4.0, 2, 5.0, 2.5, 0), 2, [&] { return water; }, 5.0f},
        {"a fire point lowered to 0", sbArgList::Make(e->GetUID(), -20.0, 1, 0.0, 0.0, 1),
         sbArgList::Make(e->GetUID(), -5.0, 1, 0.0, 0.0, 1), 2, [&] { return hot->GetIntensity(); }, 0.0f},
    };
    // Runs parallel to the cases: the index picks both the name and the arguments that fit it.
    const char* names[] = {"TskPropertyEffect", "TskFireIntensityEffect"};
    for (uint32_t i = 0; i < 2; ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        sbTaskOwner task = Make(names[i], c.saved);
        ASSERT_FALSE(task->HasError());
        task->Start();
        const cglSFrameInfo second = iacTestStep(1.0f);
        // The world keeps the change made by this step; the stream holds just the task's own
        // progress. The first task is not stepped again, so the two don't add up.
        task->Process(&second);
        kxStreamBin stream;
        stream.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(task->SerializeState(stream) && task->SerializeOwnState(stream));
        EXPECT_TRUE(task->SavesOwnState());

        sbTaskOwner again = Make(names[i], c.again);
        stream.SetDirection(kxSTREAM_READ);
        // The same stream is turned round and rewound. The two parts have to be read in the order
        // they were written.
        stream.Seek(0, 0);
        ASSERT_TRUE(again->SerializeState(stream) && again->SerializeOwnState(stream));
        // Nothing left over means that reading took exactly as many bytes as writing produced.
        EXPECT_EQ(stream.GetRemaining(), 0u);
        // Start is never called on this task; its running state comes from the stream.
        EXPECT_TRUE(again->IsRunning());
        EXPECT_EQ(StepsToEnd(*again, 1.0f), c.stepsLeft);
        EXPECT_EQ(c.value(), c.end);
    }
}
