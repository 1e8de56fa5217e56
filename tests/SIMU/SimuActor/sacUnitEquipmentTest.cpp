// A unit's equipment: turret steps, ladder timing and motion in the fixed step, the sprinkler's aim
// and switch, attack postures and the attack power of its fire agent.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbBasicProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr float kPi = 3.14159265358979f;

// Unit and Vehicle return raw pointers. The components vector owns the units and roots owns the
// scene trees, so those pointers stay good for the length of a test.
class sacUnitEquipmentTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last; TearDown undoes the two steps in
        // reverse. A failed assertion here keeps the test body from running.
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimUtil::s_Create());
    }
    void TearDown() override
    {
        // Frees the scene trees while the simulation utilities still exist. Left to the fixture's
        // destructor, they would outlive both s_Destroy and the base teardown.
        for (auto& root : roots)
            root.reset();
        sbSimUtil::s_Destroy();
        sbSpatialFixture::TearDown();
    }
    // Builds an entity that stands at (x, y, 0) and carries a capacity component and a unit
    // component, in that order. The entity gets raw pointers while ownership goes to components,
    // so the returned unit must not be deleted by the caller.
    sacCoUnit* Unit(uint16_t type, float x = 0.0f, float y = 0.0f)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(x, y, 0.0f), &e);
        auto capacity = std::make_unique<sacCoCapacity>();
        capacity->Init(e, e->GetPropertySet(), weCOMP_SAC_CAPACITY);
        e->AddComponent(capacity.get());
        components.push_back(std::move(capacity));
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, nullptr);
        unit->Link(e->GetUID());
        e->AddComponent(unit.get());
        sacCoUnit* raw = unit.get();
        components.push_back(std::move(unit));
        return raw;
    }
    // The capacity set of the unit's entity, writable, so that a test can set agents and powers
    // directly. The cast is unchecked: the entity must carry a sacCoCapacity, as those made by
    // Unit do.
    static sacUnitCapacitiesSet* Set(sacCoUnit* unit)
    {
        return static_cast<sacCoCapacity*>(unit->GetEntity()->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    }
    // The position is relative to the parent, so heights add up along a chain: a node at 50 under
    // one at 200 stands at 250.
    sgGraphic* Node(const char* name, sgINode* parent, const mmPnt3<float>& at)
    {
        auto* node = new sgGraphic; // owned by its parent
        node->SetName(name);
        node->SetLocalPosition(at);
        node->SetParent(parent);
        return node;
    }
    // A vehicle with a turret: Z rotation 200 cm up, X rotation 50 cm above it, and optionally the
    // sprinkler dummy or a ladder (base and two segments); bound to it unless told otherwise.
    sacCoUnit* Vehicle(bool sprinkler, bool ladder, bool bind = true)
    {
        sacCoUnit* unit = Unit(sbENTITY_FIREVEHICLE);
        auto root = std::make_unique<sgGraphic>();
        root->SetName("truck");
        sgGraphic* z = Node("turret_ROTZ", root.get(), {0.0f, 0.0f, 200.0f});
        // The ladder wins over the sprinkler: with a ladder there is no X rotation node, and the
        // sprinkler flag is ignored. LADDER1 takes that node's place at the same height, so the
        // pivot is 200 + 50 = 250 cm up in both layouts.
        if (ladder)
        {
            sgGraphic* base = Node("LADDER1", z, {0.0f, 0.0f, 50.0f});
            sgGraphic* second = Node("LADDER2", base, {0.0f, 0.0f, 0.0f});
            Node("LADDER3", second, {0.0f, 0.0f, 0.0f});
        }
        else
        {
            sgGraphic* x = Node("turret_ROTX", z, {0.0f, 0.0f, 50.0f});
            if (sprinkler)
                Node("dum_Sprinkler1", x, {0.0f, -100.0f, 0.0f});
        }
        if (bind)
            unit->BindSceneNodes(root.get());
        // Moving the pointer leaves the graphic where it is, so nodes bound above stay valid. An
        // unbound vehicle's root is stored too, and the caller finds it as roots.back().
        roots.push_back(std::move(root));
        return unit;
    }
    // Owns the root of each scene tree and, through it, the nodes below. The last entry belongs to
    // the vehicle built last, which two tests rely on.
    std::vector<std::unique_ptr<sgGraphic>> roots;
};

struct RotateCase
{
    const char* name;
    // Angles are in radians and speed in radians per second, so the largest step is dt * speed:
    // 0.5 * 1 = 0.5 in the second case.
    float target, current, dt, speed, expected;
};

TEST_F(sacUnitEquipmentTest, RotateTowardsTurnsTheShortWayByAtMostOneStep)
{
    // First row: the plain difference is -6, but the short way is 2 pi - 6, about 0.283, which is
    // under the limit of 10, so the result is about 3.283. In the row within a thousandth dt and
    // speed are zero, so only a snap to the target can give 1.0. The last row goes from 6.2 over a
    // full turn to about 6.383.
    const RotateCase cases[] = {
        {"across pi: the short way, past pi", -3.0f, 3.0f, 1.0f, 10.0f, 3.0f + (2.0f * kPi - 6.0f)},
        {"a limited step", 1.0f, 0.0f, 0.5f, 1.0f, 0.5f},
        {"backwards", -1.0f, 0.0f, 0.5f, 1.0f, -0.5f},
        {"within a thousandth: the target", 1.0f, 0.9995f, 0.0f, 0.0f, 1.0f},
        {"across zero the other way", 0.1f, 6.2f, 1.0f, 10.0f, 6.2f + (0.1f + 2.0f * kPi - 6.2f)},
    };
    for (const RotateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(sacCoUnit::RotateTowards(c.target, c.current, c.dt, c.speed), c.expected, 1e-5f);
    }
    // A wrapped result would be -3 here. Callers that need an angle within one turn have to wrap
    // it themselves.
    EXPECT_GT(sacCoUnit::RotateTowards(-3.0f, 3.0f, 1.0f, 10.0f), kPi) << "not wrapped";
}

TEST_F(sacUnitEquipmentTest, LadderMovesTakeTheirTimeAndTheTimerSettlesThem)
{
    // No model is bound in this test, so there are no ladder nodes to move: the state settles when
    // ladderMovingTimeLeft runs out.
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
    truck->SetLadder(true, false);
    sacUnitProps& p = truck->GetProps();

    truck->FoldLadder();
    // Even a fold that has nothing to do leaves a tiny time instead of zero, so the ladder counts
    // as moving until the next Update. One step of 0.1 s more than uses up the 0.001 s.
    EXPECT_FLOAT_EQ(p.ladderMovingTimeLeft, 0.001f) << "folded to folded";
    EXPECT_TRUE(truck->IsLadderMoving());
    cglSFrameInfo step{};
    step.dt = 0.1f;
    truck->Update(&step);
    EXPECT_TRUE(truck->IsLadderFolded());

    const mmPnt3<float> window(0.0f, -1000.0f, 800.0f);
    truck->DeployLadderTo(window, 42);
    EXPECT_TRUE(truck->IsLadderMoving());
    EXPECT_EQ(truck->GetLadderTargetEntity(), 42u);
    const float deployTime = p.ladderMovingTimeLeft;
    EXPECT_GT(deployTime, 0.2f);
    int steps = 0;
    // The bound ends the loop if the ladder never settles; the step count below then fails instead
    // of the test hanging.
    while (!truck->IsLadderDeployed() && steps < 1000)
    {
        truck->Update(&step);
        ++steps;
    }
    // The ladder settles in the step that uses up the remaining time, so a part of a step counts
    // as a whole one: 1.23 s would take 13 steps of 0.1 s. The small subtraction keeps rounding in
    // the division from adding a step when the time is a near multiple of dt.
    EXPECT_EQ(steps, static_cast<int>(std::ceil(deployTime / step.dt - 1e-4f)));

    // The same target again changes nothing; asked anyway, a move without turn or stretch lasts 0.2 s.
    truck->DeployLadderTo(window, 42);
    EXPECT_TRUE(truck->IsLadderDeployed());
    // Called directly, because DeployLadderTo leaves a ladder alone that already stands at this
    // target.
    truck->ComputeLadderMoveTime(window);
    EXPECT_FLOAT_EQ(p.ladderMovingTimeLeft, 0.2f);

    // Without a turning speed only the stretch counts, unclamped.
    p.turretXRotSpeed = 0.0f;
    truck->ComputeLadderMoveTime(mmPnt3<float>(0.0f, -1000.0f, 900.0f));
    // The ladder lengths to the old and the new target, measured from the unit's position at the
    // origin: about 1280.6 and 1345.4 cm. The move is therefore a stretch of about 64.7 cm,
    // divided by the translation speed.
    const float a = std::sqrt(1000.0f * 1000.0f + 800.0f * 800.0f);
    const float b = std::sqrt(1000.0f * 1000.0f + 900.0f * 900.0f);
    EXPECT_NEAR(p.ladderMovingTimeLeft, (b - a) / p.ladderTranslationSpeed, 1e-4f);

    truck->FoldLadder();
    EXPECT_EQ(truck->GetLadderTargetEntity(), 0u);
    // steps carries on from the deployment, which used at most 1000, so at least 1000 steps remain
    // for folding.
    while (!truck->IsLadderFolded() && steps < 2000)
    {
        truck->Update(&step);
        ++steps;
    }
    EXPECT_TRUE(truck->IsLadderFolded());
}

TEST_F(sacUnitEquipmentTest, LadderUsersCountDownNoFurtherThanZero)
{
    sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
    truck->AddLadderUser(true);
    truck->AddLadderUser(true);
    truck->AddLadderUser(false);
    EXPECT_EQ(truck->GetLadderUsers(), 1u);
    truck->AddLadderUser(false);
    // The count is already zero here. Going one lower would make an unsigned count wrap to a huge
    // value, and the ladder would seem in use for good.
    truck->AddLadderUser(false);
    EXPECT_EQ(truck->GetLadderUsers(), 0u);
    EXPECT_FALSE(truck->IsLadderInUse());
}

TEST_F(sacUnitEquipmentTest, AWideTurretTurnSwitchesTheSprinklerOffOnce)
{
    sacCoUnit* truck = Vehicle(true, false);
    // The range is 90 degrees: the narrow turn of 0.5 rad, about 29 degrees, lies inside it and
    // the wide turn of 100 degrees outside.
    truck->GetProps().keepSprinklerActiveRange = kPi / 2.0f;
    int calls = 0, lastValue = -1;
    // The callback captures nothing and reaches the counters through its context pointer. That
    // pointer leads to this test's stack, so the callback may only fire while the test runs.
    struct Seen
    {
        int* calls;
        int* last;
    } seen{&calls, &lastValue};
    truck->SetSprinklerSwitchCallback(
        [](int32_t on, void* context) {
            auto* s = static_cast<Seen*>(context);
            ++*s->calls;
            *s->last = on;
        },
        &seen);
    truck->SwitchSprinkler(true);
    EXPECT_EQ(calls, 1);
    // Heading 0 looks along -y; 100 degrees towards +x.
    const float turn = 100.0f * kPi / 180.0f;
    // A heading h is the point (1000 sin h, -1000 cos h): 100 degrees gives about (985, 174),
    // slightly behind the vehicle's side.
    const mmPnt3<float> wide(1000.0f * std::sin(turn), -1000.0f * std::cos(turn), 0.0f);
    const mmPnt3<float> narrow(1000.0f * std::sin(0.5f), -1000.0f * std::cos(0.5f), 0.0f);
    truck->SetSprinklerTarget(narrow, mmPnt3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(truck->GetProps().sprinklerActive) << "within the range it stays on";
    truck->SetSprinklerTarget(wide, mmPnt3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(truck->GetProps().sprinklerActive);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lastValue, 0);
    // The mirrored target, at -100 degrees, is just as far out of range, but the sprinkler is off
    // by now and the callback must hear of changes only.
    truck->SetSprinklerTarget(mmPnt3<float>(-wide.x, wide.y, 0.0f), mmPnt3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(calls, 2) << "already off: told once";
    EXPECT_GT(truck->GetProps().sprinklerMovingTimeLeft, 0.0f);

    // A small turn across north keeps it on: the turn is taken the short way round.
    truck->SetSprinklerSwitchCallback(nullptr, nullptr);
    truck->SwitchSprinkler(true);
    // From 2 pi - 0.1 to 0.1 the plain difference is about 6.08 rad, far beyond the range of pi /
    // 2, while the short way is 0.2 rad. A comparison of the raw angles would switch the sprinkler
    // off here.
    truck->GetProps().turretZAngle = 2.0f * kPi - 0.1f;
    truck->SetSprinklerTarget(mmPnt3<float>(1000.0f * std::sin(0.1f), -1000.0f * std::cos(0.1f), 0.0f),
                              mmPnt3<float>(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(truck->GetProps().sprinklerActive);
}

TEST_F(sacUnitEquipmentTest, TheTurretTurnsInTheFixedStepAndTheFrameOnlyShowsIt)
{
    sacCoUnit* truck = Vehicle(true, false);
    const mmPnt3<float> target(1000.0f, 0.0f, 0.0f); // heading pi/2
    truck->SetSprinklerTarget(target, mmPnt3<float>(0.0f, 1.0f, 0.0f));
    cglSFrameInfo step{};
    step.dt = 0.1f;
    // turretZRotSpeed is kept in degrees per second, the angles in radians, hence the conversion.
    const float zSpeed = truck->GetProps().turretZRotSpeed * 0.017453292f;
    truck->Update(&step);
    EXPECT_NEAR(truck->GetProps().turretZAngle, zSpeed * 0.1f, 1e-5f);
    EXPECT_TRUE(truck->GetProps().zTurretMoving);
    const float before = truck->GetProps().turretZAngle;
    cglSFrameInfo frame{};
    // A frame as long as seven fixed steps: if UpdateAnims advanced the turret at all, the exact
    // comparison below would show it.
    frame.dt = 0.7f;
    truck->UpdateAnims(&frame);
    truck->UpdateAnims(&frame);
    EXPECT_EQ(truck->GetProps().turretZAngle, before) << "frames never move the simulation";
    mmMatrix44 rotation;
    rotation.SetRotationZ(before);
    // One sine entry of the matrix is enough to tell both the size and the direction of this turn,
    // and so that the node took over the simulated angle.
    EXPECT_NEAR(truck->GetZRotationNode()->GetLocalMatrix().m[0][1], rotation.m[0][1], 1e-6f) << "the node shows it";
    // Ten more seconds of simulation, enough to arrive. The turret must then stop on the heading
    // and clear its moving flag rather than swing past.
    for (int i = 0; i < 100; ++i)
        truck->Update(&step);
    EXPECT_NEAR(truck->GetProps().turretZAngle, kPi / 2.0f, 1e-5f);
    EXPECT_FALSE(truck->GetProps().zTurretMoving);
}

TEST_F(sacUnitEquipmentTest, ALadderDeploysAxisByAxisInTheFixedStep)
{
    sacCoUnit* truck = Vehicle(false, true);
    ASSERT_TRUE(truck->HasLadder());
    ASSERT_TRUE(truck->GetLadderBase());
    const sbSPosition pose = truck->GetPose();
    // Seen from the pivot 250 cm up, the window is 800 cm away and 900 - 250 = 650 cm higher. That
    // gives a heading of pi / 2 towards +x, an X angle of about -0.68 rad and a length of about
    // 1031 cm.
    const mmPnt3<float> window(800.0f, 0.0f, 900.0f);
    float z = 0.0f, x = 0.0f, length = 0.0f;
    ASSERT_TRUE(truck->ComputeLadderPose(pose, window, z, x, length));
    EXPECT_NEAR(z, kPi / 2.0f, 1e-5f);
    EXPECT_NEAR(x, -std::atan2(650.0f, 800.0f), 1e-5f) << "negative upwards, from the pivot 250 cm up";
    EXPECT_NEAR(length, std::sqrt(800.0f * 800.0f + 650.0f * 650.0f), 1e-2f);
    EXPECT_FALSE(truck->CanLadderReach(pose, mmPnt3<float>(5000.0f, 0.0f, 0.0f))) << "beyond the longest ladder";

    truck->DeployLadderTo(window, 0);
    cglSFrameInfo step{};
    step.dt = 0.1f;
    truck->Update(&step);
    // A reference, so the checks below read the current state after each Update. ladderState is 0
    // when folded, 1 while moving and 2 when deployed.
    sacUnitProps& p = truck->GetProps();
    EXPECT_EQ(p.ladderState, 1u);
    // After a single step only the X angle has moved. The Z turn waits for it, so the ladder is
    // lifted before it swings round.
    EXPECT_NE(p.turretXAngle, 0.0f) << "the X angle moves first";
    EXPECT_EQ(p.turretZAngle, 0.0f);
    for (int i = 0; i < 400 && p.ladderState != 2; ++i)
        truck->Update(&step);
    EXPECT_EQ(p.ladderState, 2u);
    EXPECT_NEAR(p.turretZAngle, z, 1e-5f);
    EXPECT_NEAR(p.ladderCurrentLength, length, 1e-2f);
    EXPECT_FALSE(p.xTurretMoving);

    truck->AddLadderUser(true);
    // The request is kept, not dropped: as soon as the user is gone, the next Update begins to
    // retract without a second call to FoldLadder.
    truck->FoldLadder();
    truck->Update(&step);
    EXPECT_EQ(p.ladderState, 2u) << "nobody folds a ladder under a climber";
    truck->AddLadderUser(false);
    truck->Update(&step);
    // Folding shortens the ladder before it turns, so the heading is still that of the window.
    EXPECT_LT(p.ladderCurrentLength, length) << "the length goes first";
    EXPECT_NEAR(p.turretZAngle, z, 1e-5f);
}

TEST_F(sacUnitEquipmentTest, ADummyOnTheLadderIsReadAtTheSettledPoseWhateverIsDrawn)
{
    sacCoUnit* truck = Vehicle(false, true);
    // The dummy hangs on the last segment, so its position depends on the turn, the X angle and
    // the length together.
    sgINode* top = truck->GetLadderSegments().back();
    auto* strap = new sgGraphic; // owned by its parent
    strap->SetName("Dum_ladder_climbup");
    strap->SetLocalPosition(mmPnt3<float>(0.0f, -100.0f, 20.0f));
    strap->SetParent(top);
    const sbDummy dummy(strap, kxString("Dum_ladder_climbup"), kxString("ladder_climbup"), 1, nullptr);

    truck->DeployLadderTo(mmPnt3<float>(700.0f, 300.0f, 800.0f), 0);
    sacUnitProps& p = truck->GetProps();
    // Copies taken before the query. It has to work out a pose the ladder has not reached yet, and
    // must not leave that pose in the simulation.
    const float z = p.turretZAngle, x = p.turretXAngle, length = p.ladderCurrentLength;
    const mmPnt3<float> settled = truck->DummyPositionAtLadderTarget(dummy);
    EXPECT_EQ(p.turretZAngle, z) << "the simulation's pose is left as it was";
    EXPECT_EQ(p.turretXAngle, x);
    EXPECT_EQ(p.ladderCurrentLength, length);

    cglSFrameInfo step{};
    step.dt = 0.1f;
    for (int i = 0; i < 400 && p.ladderState != 2; ++i)
    {
        truck->Update(&step);
        truck->UpdateAnims(&step);
        // Simulation and drawn nodes both move between these calls, yet the answer must stay the
        // one given before the move began. Reading the nodes as drawn would make it drift along
        // with the ladder.
        ASSERT_NEAR(truck->DummyPositionAtLadderTarget(dummy).x, settled.x, 1e-2f) << "step " << i;
    }
    ASSERT_EQ(p.ladderState, 2u);
    mmPnt3<float> drawn;
    // The loop draws after each Update, so the nodes now show the deployed pose, and the dummy's
    // real world position must match the prediction made at the start.
    dummy.GetWorldPosition(drawn);
    EXPECT_NEAR(drawn.x, settled.x, 1e-2f);
    EXPECT_NEAR(drawn.y, settled.y, 1e-2f);
    EXPECT_NEAR(drawn.z, settled.z, 1e-2f);
}

// A vehicle standing tilted on a slope, turned away from the axes: its turret works in the frame its
// position gives the drawn model (turned about z, then x, then y). A point given in that frame is
// aimed at with that frame's heading, and the nozzle matrix stands on the pivots of that frame.
TEST_F(sacUnitEquipmentTest, ATiltedVehicleAimsInTheFrameItIsDrawnIn)
{
    struct Case
    {
        const char* name;
        // Radians about x, y and z. The 6.0 in the last case is nearly a full turn, so it amounts
        // to a roll of about -0.28.
        mmPnt3<float> rotation;
    };
    const Case cases[] = {
        {"level, turned", {0.0f, 0.0f, 1.0f}},
        {"pitched and rolled, turned", {0.3f, 0.2f, 1.0f}},
        {"rolled, turned back", {0.0f, 6.0f, 4.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool ladder : {true, false})
        {
            SCOPED_TRACE(ladder ? "ladder" : "turret");
            sacCoUnit* truck = Vehicle(false, ladder);
            sbSPosition pose = sbTestPose(400.0f, 700.0f, 50.0f);
            pose.rotation = c.rotation;
            static_cast<sbCoSimplePosition*>(truck->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(pose);
            mmMatrix44 drawn;
            sbCoSimplePosition::s_BuildNodeMatrix(drawn, pose.position, pose.rotation);
            const mmPnt3<float> local(300.0f, -1000.0f, 150.0f);
            mmPnt3<float> world;
            // The point is chosen in the vehicle's own frame and carried into the world by the
            // same matrix that places the model. The expected yaw can thus be read off the local
            // point: atan2(300, 1000), about 0.29 rad, whatever the tilt.
            mmTransformPoint(world, drawn, local);
            // Starts at a value far from the expected one, so a yaw that was never written fails
            // the check.
            float yaw = -1.0f;
            ASSERT_TRUE(truck->ComputeTurretYaw(truck->GetPose(), world, yaw));
            EXPECT_NEAR(yaw, std::atan2(300.0f, 1000.0f), 1e-4f);

            // Without a sprinkler dummy the nozzle frame stands at the X pivot: 250 cm up the drawn frame.
            mmMatrix44 nozzle;
            truck->GetAimedNozzleMatrix(nozzle, truck->GetPose(), 2, mmPnt3<float>(0.0f, 0.0f, 0.0f));
            mmPnt3<float> pivot;
            // The same height serves both layouts, since LADDER1 and turret_ROTX both sit 50 cm
            // above the Z node. On a tilted vehicle this point also shifts sideways, which is why
            // x and y are compared too.
            mmTransformPoint(pivot, drawn, mmPnt3<float>(0.0f, 0.0f, 250.0f));
            mmPnt3<float> placed;
            nozzle.GetTranslation(placed);
            EXPECT_NEAR(placed.x, pivot.x, 1e-2f);
            EXPECT_NEAR(placed.y, pivot.y, 1e-2f);
            EXPECT_NEAR(placed.z, pivot.z, 1e-2f);
        }
    }
}

// A water tower's turret raises its ladder towards the sprinkler target. The shown ladder pose reads
// the length alone: folded while the ladder is at its base length, even while the turret still turns.
TEST_F(sacUnitEquipmentTest, AWaterTowersShownLadderPoseFollowsTheLadderLength)
{
    sacCoUnit* tower = Unit(sbENTITY_FIREVEHICLE);
    tower->SetKind(sacUNIT_KIND_WATER_TOWER);
    auto root = std::make_unique<sgGraphic>();
    root->SetName("tower");
    sgGraphic* z = Node("turret_ROTZ", root.get(), {0.0f, 0.0f, 200.0f});
    // Built by hand because Vehicle gives either a ladder or a sprinkler. Here the sprinkler dummy
    // hangs from the nacelle at the ladder's top and moves with it.
    sgGraphic* base = Node("LADDER1", z, {0.0f, 0.0f, 50.0f});
    sgGraphic* top = Node("LADDER3", Node("LADDER2", base, {0.0f, 0.0f, 0.0f}), {0.0f, 0.0f, 0.0f});
    Node("dum_Sprinkler1", Node("nacelle", top, {0.0f, 0.0f, 0.0f}), {0.0f, -100.0f, 0.0f});
    tower->BindSceneNodes(root.get());
    roots.push_back(std::move(root));
    ASSERT_TRUE(tower->HasLadder());
    ASSERT_NE(tower->GetSprinklerNode(), nullptr);
    sacUnitProps& p = tower->GetProps();
    const float baseLength = tower->GetLadderBaseLength();
    cglSFrameInfo step{};
    step.dt = 0.1f;

    tower->SetSprinklerTarget(mmPnt3<float>(1500.0f, 0.0f, 300.0f), mmPnt3<float>(0.0f, 1.0f, 0.0f));
    tower->Update(&step);
    ASSERT_TRUE(p.zTurretMoving) << "the turret turns first";
    // An exact comparison: the length must not have changed at all while the turret is still
    // turning.
    ASSERT_EQ(p.ladderCurrentLength, baseLength);
    EXPECT_EQ(p.ladderState, 0u) << "turning with the ladder retracted";
    {
        // Saved now, it loads folded where it stood: the restore reads the shown pose.
        const float turned = p.turretZAngle;
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(tower->Serialize(out, 19));
        kxStreamBin in;
        in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
        // The stream is read back into the same unit, so p shows the restored values from here on.
        // The shown state and the simulated one must agree on folded, while the turret keeps the
        // angle it had reached.
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(tower->Serialize(in, 19));
        EXPECT_EQ(p.ladderState, 0u);
        EXPECT_EQ(p.simLadderState, 0u);
        EXPECT_EQ(p.turretZAngle, turned);
        EXPECT_EQ(p.ladderCurrentLength, baseLength);
    }
    int i = 0;
    // Stops at the first change of length, the moment the shown state has to leave 0. The next
    // loop goes on with the same counter, so raising the ladder has 400 steps in total.
    for (; i < 400 && p.ladderCurrentLength == baseLength; ++i)
        tower->Update(&step);
    ASSERT_GT(p.ladderCurrentLength, baseLength);
    EXPECT_EQ(p.ladderState, 1u) << "extending";
    for (; i < 400 && p.ladderState != 2; ++i)
        tower->Update(&step);
    ASSERT_EQ(p.ladderState, 2u);
    const float raised = p.ladderCurrentLength;

    tower->FoldLadder();
    tower->Update(&step);
    EXPECT_LT(p.ladderCurrentLength, raised) << "the length goes first";
    EXPECT_EQ(p.ladderState, 1u) << "retracting";
    // Ends only if the length comes back to exactly the base length. A ladder that stopped a
    // fraction away would use up the steps and fail the assertion below.
    for (i = 0; i < 400 && p.ladderCurrentLength != baseLength; ++i)
        tower->Update(&step);
    ASSERT_EQ(p.ladderCurrentLength, baseLength);
    // Guards the last check: with the turret already back at zero, a folded state would prove
    // nothing about the turn still to come.
    ASSERT_NE(p.turretZAngle, 0.0f) << "the turret has yet to turn back";
    EXPECT_EQ(p.ladderState, 0u) << "retracted while the turret turns back";
}

TEST_F(sacUnitEquipmentTest, AWaterTowerNacelleStaysWithinThreeQuartersOfTheLadderAboveThePivot)
{
    sacCoUnit* tower = Vehicle(false, true);
    tower->SetKind(sacUNIT_KIND_WATER_TOWER);
    const sbSPosition pose = tower->GetPose();
    const float pivotZ = 250.0f;
    // From below the pivot to far above the ladder's reach, so both limits are exercised. With a
    // longest ladder of 2000 cm, for example, the nacelle could stand no higher than 250 + 1500 =
    // 1750 cm.
    for (const float height : {0.0f, 1000.0f, 2500.0f, 6000.0f})
    {
        SCOPED_TRACE(height);
        mmPnt3<float> nacelle;
        tower->PlaceNacelle(pose, mmPnt3<float>(1500.0f, 200.0f, height), nacelle);
        EXPECT_LE(nacelle.z - pivotZ, 0.75f * tower->GetProps().ladderMaxLength + 1e-2f);
        EXPECT_GE(nacelle.z, pivotZ);
    }
}

struct AgentCase
{
    int32_t agent, type;
    bool suitable, best;
};

TEST_F(sacUnitEquipmentTest, FireAgentsSuitTheirFireTypes)
{
    sacCoUnit* unit = Unit(sbENTITY_FIREMAN);
    sfiCoHotPoint hot;
    hot.Link(77);
    // Suitable and best differ in one row: agent 3 may be used on type 0 but is the best choice
    // only for type 2.
    const AgentCase cases[] = {
        {0, 0, true, true},   {0, 1, false, false}, {1, 1, true, true},  {2, 0, false, false},
        {2, 2, false, false}, {3, 0, true, false},  {3, 2, true, true},  {3, 3, false, false},
        {4, 3, true, true},   {4, 0, false, false},
    };
    for (const AgentCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "agent " << c.agent << " type " << c.type);
        Set(unit)->reserve.fireAgent = c.agent;
        hot.SetFireType(c.type);
        EXPECT_EQ(unit->IsSuitableAgent(&hot), c.suitable);
        EXPECT_EQ(unit->IsBestAgent(&hot), c.best);
    }
}

TEST_F(sacUnitEquipmentTest, AttackPowerIsTheAgentsEfficiencyOnTheFireTimesTheDifficulty)
{
    sacCoUnit* unit = Unit(sbENTITY_FIREMAN);
    sacUnitCapacitiesSet* set = Set(unit);
    ASSERT_TRUE(set);
    set->fireAttack.fireAttackPower = 10.0f;
    // A flat table with four fire types per agent, read at agent * 4 + type. The 20 entries cover
    // agents 0 to 4, and the one set below is entry 7.
    set->reserve.efficiencies.assign(20, 0.0f);
    set->reserve.efficiencies[1 * 4 + 3] = 0.25f; // foam on type D
    sfiCoHotPoint hot;
    hot.Link(77);
    hot.SetFireType(3);
    EXPECT_FLOAT_EQ(unit->GetFireAttackPower(nullptr), 1.0f) << "no point";
    set->reserve.fireAgent = 1;
    // 10 * 0.25 = 2.5. No mission settings exist yet, so the difficulty leaves the power as it is;
    // with the factor of 2 below it becomes 5.
    EXPECT_FLOAT_EQ(unit->GetFireAttackPower(&hot), 2.5f);

    ASSERT_TRUE(sbMissionSettings::s_Create());
    sbMissionSettings::s_GetInstance()->SetDifficulty(0);
    sbMissionSettings::s_GetInstance()->GetDifficultyTable(0).fireAttackPower = 2.0f;
    EXPECT_FLOAT_EQ(unit->GetFireAttackPower(&hot), 5.0f);
    // The settings are global, so they are removed again before other tests can pick up the
    // factor.
    sbMissionSettings::s_Destroy();

    // One past the last agent and one below the first. With fire type 3 they would index entries
    // 23 and -1 of a table of 20, so the unit must report the agent and return no power instead of
    // reading there.
    for (const int32_t agent : {5, -1})
    {
        SCOPED_TRACE(agent);
        set->reserve.fireAgent = agent;
        // Made anew for each agent, so that exactly one report is expected both times. The 77 in
        // its text is the number the hot point was linked with.
        kxErrorCapture capture;
        EXPECT_EQ(unit->GetFireAttackPower(&hot), 0.0f);
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].text, "Bad Fire Agent on fire 77");
    }
}

// A script or the editor changes the property through its text or its value: the unit keeps the
// angle and turns posture 2's nozzle to (0, -cos a, sin a); the other postures stay. A released unit
// hears no more of its property set.
TEST_F(sacUnitEquipmentTest, ChangingXSprinklerAngleMaxTurnsTheNozzleOfPostureTwo)
{
    struct Case
    {
        const char* how;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing.
        void (*set)(wpProperty* property, float angle);
    };
    // The text has the six decimals of std::to_string, plenty for the angles used. The value route
    // needs the property to really be a float one, as the cast is unchecked.
    const Case cases[] = {
        {"from a text", [](wpProperty* p, float a) { const kxString text(std::to_string(a).c_str()); p->FromString(&text); }},
        {"from a value", [](wpProperty* p, float a) { static_cast<wbBasicProperty<float>*>(p)->SetValue(a); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.how);
        sacCoUnit* truck = Unit(sbENTITY_FIREVEHICLE);
        wpProperty* property = truck->GetEntity()->GetPropertySet()->GetProperty("UNIT", "XSprinklerAngleMax");
        ASSERT_NE(property, nullptr);
        // Copies taken before the change, compared exactly afterwards: postures 1 and 3 must not
        // move even by rounding.
        const mmPnt3<float> posture1 = truck->GetPostureNozzleDirection(1);
        const mmPnt3<float> posture3 = truck->GetPostureNozzleDirection(3);
        c.set(property, 0.5f);
        EXPECT_FLOAT_EQ(truck->GetProps().xSprinklerAngleMax, 0.5f);
        const mmPnt3<float> turned = truck->GetPostureNozzleDirection(2);
        EXPECT_FLOAT_EQ(turned.x, 0.0f);
        EXPECT_FLOAT_EQ(turned.y, -std::cos(0.5f));
        EXPECT_FLOAT_EQ(turned.z, std::sin(0.5f));
        for (const auto& [index, before] : {std::pair{1, posture1}, std::pair{3, posture3}})
        {
            const mmPnt3<float> now = truck->GetPostureNozzleDirection(index);
            EXPECT_TRUE(now.x == before.x && now.y == before.y && now.z == before.z) << "posture " << index;
        }

        // The property lives on in the entity's set after the release and still changes. A unit
        // that kept listening would turn its nozzle to sin 0.2, about 0.20, instead of staying at
        // sin 0.5, about 0.48.
        truck->Release();
        c.set(property, 0.2f);
        EXPECT_FLOAT_EQ(truck->GetPostureNozzleDirection(2).z, std::sin(0.5f)) << "released: no longer observed";
    }
}

TEST_F(sacUnitEquipmentTest, AFiremanBelowHisTargetKeepsToTheLowPostures)
{
    sacCoUnit* fireman = Unit(sbENTITY_FIREMAN);
    // The four postures get the same nozzle position, 120 cm up and 30 cm ahead, and keep their
    // own directions. The choice then rests on where each posture points, not on where its nozzle
    // sits.
    for (int32_t i = 0; i < 4; ++i)
        fireman->SetPostureNozzle(i, mmPnt3<float>(0.0f, -30.0f, 120.0f), fireman->GetPostureNozzleDirection(i));
    const mmPnt3<float> at(0.0f, 0.0f, 0.0f);
    const char* tag = nullptr;
    mmPnt3<float> nozzle, direction;
    bool fourth = false;
    // Starts at -2, which is not a result: -1 already means that no posture was found.
    int32_t index = -2;
    // The target is only 30 cm above the nozzle and about 6 m away, so the aim is almost level and
    // a low posture is enough.
    ASSERT_TRUE(fireman->ChooseAttackPosture(tag, at, mmPnt3<float>(600.0f, 0.0f, 150.0f), nullptr, nozzle, direction,
                                             fourth, index));
    EXPECT_LT(index, 2);
    EXPECT_STREQ(tag, index == 1 ? "attackfire" : "attackfire_down");
    // The nozzle was set with x = 0. A positive x shows that its position is returned turned
    // towards the target at +x, not as it was stored.
    EXPECT_GT(nozzle.x, 0.0f) << "the nozzle is turned towards the target";

    // Now the target is 480 cm above the nozzle at about 5 m, an aim of roughly 45 degrees
    // upwards.
    ASSERT_TRUE(fireman->ChooseAttackPosture(tag, at, mmPnt3<float>(500.0f, 0.0f, 600.0f), nullptr, nozzle, direction,
                                             fourth, index));
    EXPECT_GE(index, 2) << "a fire high above needs a raised posture";

    // A hot point whose attack zone forbids everything where the fireman stands.
    sfiCoHotPoint hot;
    // A refusal still fills the outputs: callers get the standing tag, index -1 and a cleared
    // flag, not leftovers from the previous call.
    EXPECT_FALSE(fireman->ChooseAttackPosture(tag, at, mmPnt3<float>(600.0f, 0.0f, 0.0f), &hot, nozzle, direction,
                                              fourth, index));
    EXPECT_STREQ(tag, "attackfire");
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(fourth);
}
} // namespace

// A game saved while a ladder moves loads with the ladder where its move ends: towards a target, at
// that target's pose and deployed; without one, folded. Its simulated and settled states follow.
TEST_F(sacUnitEquipmentTest, ALadderSavedWhileItMovesLoadsWhereItsMoveEnds)
{
    const mmPnt3<float> window(800.0f, 0.0f, 900.0f);
    struct Case
    {
        const char* name;
        bool foldAfterDeploying;
        uint32_t loadedState;
    };
    for (const Case& c : {Case{"raising", false, 2u}, Case{"folding", true, 0u}})
    {
        SCOPED_TRACE(c.name);
        sacCoUnit* truck = Vehicle(false, true);
        sacUnitProps& p = truck->GetProps();
        cglSFrameInfo step{};
        step.dt = 0.1f;
        truck->DeployLadderTo(window, 0);
        // The folding case first raises the ladder fully, so that there is something to retract.
        // The single Update after this block then puts either case in mid-move.
        if (c.foldAfterDeploying)
        {
            for (int i = 0; i < 400 && p.ladderState != 2; ++i)
                truck->Update(&step);
            ASSERT_EQ(p.ladderState, 2u);
            truck->FoldLadder();
        }
        truck->Update(&step);
        ASSERT_EQ(p.ladderState, 1u) << "saved while moving";

        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(truck->Serialize(out, 19));
        kxStreamBin in;
        in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
        in.SetDirection(kxSTREAM_READ);
        // Read back into the unit that wrote it. The move is not resumed: the unit jumps to its
        // end, with both turret flags cleared.
        ASSERT_TRUE(truck->Serialize(in, 19));

        EXPECT_EQ(p.ladderState, c.loadedState);
        EXPECT_EQ(p.simLadderState, c.loadedState);
        EXPECT_FALSE(p.xTurretMoving);
        EXPECT_FALSE(p.zTurretMoving);
        // These starting values are the folded pose, turned to zero at base length. Only the
        // raising case replaces them with the pose for the window.
        float z = 0.0f, x = 0.0f, length = truck->GetLadderBaseLength();
        if (c.loadedState == 2u)
        {
            ASSERT_TRUE(truck->ComputeLadderPose(truck->GetPose(), window, z, x, length));
        }
        EXPECT_NEAR(p.turretZAngle, z, 1e-5f);
        EXPECT_NEAR(p.turretXAngle, x, 1e-5f);
        EXPECT_NEAR(p.ladderCurrentLength, length, 1e-2f);
        EXPECT_EQ(truck->IsLadderDeployed(), c.loadedState == 2u);

        // A loaded unit is read before it enters the level and its model is bound: it settles then.
        sacCoUnit* loaded = Vehicle(false, true, false);
        // A second reader over the same saved bytes, since the first one has already been read to
        // its end.
        kxStreamBin again;
        again.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
        again.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(loaded->Serialize(again, 19));
        EXPECT_EQ(loaded->GetProps().ladderState, 1u) << "no ladder known before the binding";
        // roots.back() is the tree Vehicle has just made for this unit. Until it is bound, the
        // unit keeps the saved moving state; binding finds the ladder and settles the move as
        // above.
        loaded->BindSceneNodes(roots.back().get());
        EXPECT_EQ(loaded->GetProps().ladderState, c.loadedState);
        EXPECT_EQ(loaded->GetProps().simLadderState, c.loadedState);
        EXPECT_NEAR(loaded->GetProps().turretZAngle, z, 1e-5f);
        EXPECT_NEAR(loaded->GetProps().ladderCurrentLength, length, 1e-2f);
    }
}

// A truck turned a quarter round at (1000, 500): its box split at 37.5 % of its length (y from -350 to
// 450, the cut at -50), its ladder a base and a second segment, each with its own box. The quarter
// turn is built from exact axes so that points on the bounds stay on them.
TEST_F(sacUnitEquipmentTest, PickBoxesSplitTheVehicleAtTheSeparatorAndFollowTheLadder)
{
    sacCoUnit* truck = Vehicle(false, true);
    sgGraphic* root = roots.back().get();
    root->SetBoundingBox(mmAABB(-150.0f, -350.0f, 0.0f, 150.0f, 450.0f, 200.0f)); // the ladder above it
    mmMatrix44 place;
    place.SetIdentity();
    // The model's x axis becomes world +y and its y axis world -x, so a model point (x, y) lands
    // at (1000 - y, 500 + x). A rotation built from a sine and cosine of pi / 2 would leave tiny
    // errors and could push the corner point out of its box.
    place.SetXAxis(mmPnt3<float>(0.0f, 1.0f, 0.0f));
    place.SetYAxisNegated(mmPnt3<float>(1.0f, 0.0f, 0.0f));
    place.SetTranslation(mmPnt3<float>(1000.0f, 500.0f, 0.0f));
    root->SetLocalMatrix(place);
    auto* position = static_cast<sbCoSimplePosition*>(truck->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION));
    // The body boxes are taken through the position's node, not through the nodes bound to the
    // unit, so the root has to be attached here as well.
    position->AttachNode(root);
    // The cut lies at -350 + 0.375 * 800 = -50 in the model's y. The cabin is the part above it,
    // the back the part below.
    truck->GetProps().pickBoxSeparator = 0.375f; // 300 of 800 cm
    auto* base = static_cast<sgGraphic*>(truck->GetLadderBase());
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->GetChildCount(), 1);
    auto* second = static_cast<sgGraphic*>(base->GetChild(0));
    base->SetBoundingBox(mmAABB(-30.0f, -300.0f, 0.0f, 30.0f, 0.0f, 20.0f));
    second->SetBoundingBox(mmAABB(-20.0f, -600.0f, 0.0f, 20.0f, -300.0f, 20.0f));
    // Lifted by 30 cm, the second box lies at heights 30 to 50 above the base, clear of the base's
    // own box, which ends at 20.
    second->SetLocalPosition(mmPnt3<float>(0.0f, 0.0f, 30.0f)); // a segment above the base

    // A point given in the frame of a node, in world coordinates.
    auto at = [](sgINode* node, float x, float y, float z) {
        mmPnt3<float> out;
        mmTransformPoint(out, node->GetWorldMatrix(), mmPnt3<float>(x, y, z));
        return out;
    };
    // A point on the cut belongs to both halves, and bounds count as inside. The last point, at x
    // = 25, is outside the second segment's 20 cm half width but would lie in one box drawn around
    // both segments, so it shows that the segments are tested separately.
    const struct
    {
        const char* what;
        mmPnt3<float> point;
        bool cabin, back, whole, ladder;
    } cases[] = {
        {"front of the body", at(root, 0, 100, 100), true, false, true, false},
        {"rear of the body", at(root, 0, -200, 100), false, true, true, false},
        {"on the cut: both", at(root, 0, -50, 100), true, true, true, false},
        {"on the box's corner", at(root, 150, 450, 200), true, false, true, false},
        {"beyond the front", at(root, 0, 460, 100), false, false, false, false},
        {"beside the body", at(root, 160, 0, 100), false, false, false, false},
        {"on the ladder base", at(base, 0, -100, 10), false, false, false, true},
        {"on the second segment only", at(second, 0, -500, 10), false, false, false, true},
        {"between the segments' boxes", at(second, 25, -500, 10), false, false, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(truck->IsPointInPickBox(c.point, sacCoUnit::PICK_CABIN), c.cabin);
        EXPECT_EQ(truck->IsPointInPickBox(c.point, sacCoUnit::PICK_BACK), c.back);
        EXPECT_EQ(truck->IsPointInPickBox(c.point, 7), c.whole) << "any other part: the whole box";
        EXPECT_EQ(truck->IsPointInPickBox(c.point, sacCoUnit::PICK_LADDER), c.ladder);
    }

    // A unit without a ladder has no ladder box; the body boxes need the position's node.
    sacCoUnit* tower = Vehicle(true, false);
    EXPECT_FALSE(tower->IsPointInPickBox(mmPnt3<float>(0.0f, 0.0f, 250.0f), sacCoUnit::PICK_LADDER));
    // This point lies at the vehicle's own origin, yet the answer is no, since nothing was
    // attached to this unit's position.
    EXPECT_FALSE(tower->IsPointInPickBox(mmPnt3<float>(0.0f, 0.0f, 0.0f), sacCoUnit::PICK_CABIN));
    // TearDown frees the root before the base fixture is torn down, so the position component must
    // let go of it first.
    position->AttachNode(nullptr);
}
