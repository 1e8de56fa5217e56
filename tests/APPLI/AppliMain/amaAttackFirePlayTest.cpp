// The demo won as a player wins it, in process through the real window loop (640 x 480, llvmpipe):
// SDL mouse events taken, translated and dispatched as the game's message loop does, then the
// controller's frame. The station's truck arrives and lets its crew out; a box dragged over the
// firemen selects them; the pointer moved over the fire shows the attack image and a right click
// sends the crew onto it: they leave for firing places, water it, and the mission is won well
// inside its time limit. With the truck in the box (the crew gets out all around it) a right click on
// open ground walks the crew there.
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/script/mscEngineNatives.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "tests/APPLI/AppliMain/amaPlayFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t SEED = 20261215;

std::string DemoState()
{
    ascScriptScriptAPI* variables = ascScriptScriptAPI::s_Get();
    return variables ? variables->GetString(kxString("DemoState")).GetText() : "";
}

// Where the entity is drawn: the drawn node follows the simulated place a little behind.
mmPnt3<float> DrawnAt(const aenEntity* e)
{
    sbSPosition pose;
    if (e)
        if (const auto* position = static_cast<const sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION)))
            position->GetGraphicPosition(pose);
    return pose.position;
}

const sbCommand* CurrentCommand(const aenEntity* e)
{
    const auto* stack = e ? static_cast<const iacCoCommandStack*>(e->GetComponent(weCOMP_IAC_COMMAND_STACK)) : nullptr;
    return stack ? stack->GetCurrent() : nullptr;
}
} // namespace

class amaAttackFirePlay : public amaCrewPlayFixture
{
protected:
    // The game started as "brigade -load mission_demo.level", seeded.
    bool Start()
    {
        if (!amaCrewPlayFixture::Start(application))
            return false;
        Seed(SEED);
        return true;
    }

    // The station's truck, once it is on its way with its crew aboard (the crew noted).
    bool WaitForTruck()
    {
        amaCrewPlayFixture::WaitForTruck(60.0f);
        std::sort(crew.begin(), crew.end());
        EXPECT_NE(truck, nullptr) << "the demo station sends a truck with its crew";
        return truck != nullptr;
    }
    mmPnt3<float> FireAt() const { return PoseOf(Entities()->FindEntityByName(kxString("HotPoint01"))).position; }

    // A box dragged from open ground over the crew's feet, with or without the truck inside it.
    void BoxSelect(bool withTruck)
    {
        int32_t left = 1 << 30, right = -(1 << 30), top = 1 << 30, bottom = -(1 << 30);
        std::vector<mmPnt3<float>> points;
        if (truck->GetPassengers().empty()) // a crew aboard is inside the truck
            for (uint32_t uid : crew)
                points.push_back(DrawnAt(Entities()->FindEntityByUID(uid)));
        const mmPnt3<float> truckDrawn = DrawnAt(Entities()->FindEntityByUID(truck->GetOwnerUID()));
        if (withTruck)
            points.push_back(truckDrawn);
        for (const mmPnt3<float>& p : points)
        {
            const auto [x, y] = Pixel(p);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        const std::pair<int32_t, int32_t> truckPixel = Pixel(truckDrawn);
        const DragBox box = FindBox(left, right, top, bottom, 300, [&](int32_t x, int32_t y, int32_t ox, int32_t oy) {
            return InBox(truckPixel.first, truckPixel.second, x, y, ox, oy) == withTruck;
        });
        ASSERT_TRUE(box.Found()) << "open ground beside the crew to start the box";
        Drag(box);
    }
    // Each of the crew's current order is `order`.
    void ExpectCrewOrder(const char* order, const char* what) const
    {
        for (uint32_t uid : crew)
        {
            const sbCommand* current = CurrentCommand(Entities()->FindEntityByUID(uid));
            EXPECT_TRUE(current && current->GetName().EqualsNoCase(order))
                << uid << " takes the " << what << ": " << (current ? current->GetName().GetText() : "none");
        }
    }
    // The world run on (60 s at the most) until one of `ids` stands within `radius` of `goal`: how
    // near the nearest came.
    float WalkUntilNear(const std::vector<uint32_t>& ids, const mmPnt3<float>& goal, float radius)
    {
        controller->GetWorldManager()->SetPause(false);
        float nearest = 1e9f;
        RunUntil(*controller, Now() + 60.0f, [&] {
            nearest = 1e9f;
            for (uint32_t uid : ids)
            {
                const sbSPosition pose = PoseOf(Entities()->FindEntityByUID(uid));
                nearest = std::min(nearest, std::hypot(pose.x - goal.x, pose.y - goal.y));
            }
            return nearest < radius;
        }, 200000);
        return nearest;
    }

    amaMainApplication application;
};

TEST_F(amaAttackFirePlay, TheCrewBoxSelectedAndRightClickedOnTheFirePutsItOutAndWins)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForTruck());
    Settle();
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    ASSERT_EQ(DemoState(), "reported") << "the mission still runs";
    // Standing still for 10 s more, none of them is sent on a move he does not walk (one let out
    // beside the truck was sent to where he stood, over and over).
    std::vector<const sbCommand*> last(crew.size(), nullptr);
    std::vector<int> moves(crew.size(), 0);
    RunUntil(*controller, Now() + 10.0f, [&] {
        for (size_t i = 0; i < crew.size(); ++i)
        {
            const sbCommand* current = CurrentCommand(Entities()->FindEntityByUID(crew[i]));
            if (current && current != last[i] && current->GetName().EqualsNoCase("CmdMoveTo"))
                ++moves[i];
            last[i] = current;
        }
        return false;
    }, 200000);
    for (size_t i = 0; i < crew.size(); ++i)
    {
        const sbSPosition at = PoseOf(Entities()->FindEntityByUID(crew[i]));
        EXPECT_EQ(moves[i], 0) << crew[i] << " standing at " << at.x << ", " << at.y << " was sent on moves";
    }
    ASSERT_EQ(DemoState(), "reported") << "the mission still runs";
    Hold();
    LookAt(CrewCentre(), TruckAt());
    // The crew got out all around the truck: the box that takes them takes the truck too.
    BoxSelect(true);
    const std::vector<uint32_t> selected = Selection();
    ASSERT_TRUE(std::includes(selected.begin(), selected.end(), crew.begin(), crew.end())) << "the box selects the crew";

    // The pointer over the fire's flames shows the attack image; a right click gives the order.
    LookAt((CrewCentre() + FireAt()) * 0.5f, FireAt() + (FireAt() - TruckAt()));
    v3CursorPlay* play = PlayCursor();
    int32_t fx = -1, fy = -1;
    for (float z = 50.0f; z <= 300.0f && fx < 0; z += 50.0f)
    {
        const auto [x, y] = Pixel(FireAt() + mmPnt3<float>(0.0f, 0.0f, z));
        if (!OnScreen(x, y))
            continue;
        PointTo(x, y);
        if (play->GetMouseCursorKind() == v3CursorPlay::KIND_ATTACK_FIRE)
            fx = x, fy = y;
    }
    ASSERT_GE(fx, 0) << "the pointer over the fire shows the attack image";
    Click(SDL_BUTTON_RIGHT, fx, fy);
    EXPECT_TRUE(play->GetLastOrderName().EqualsNoCase("CmdAttackFire"));
    ExpectCrewOrder("CmdAttackFire", "order");

    // The crew walks to firing places and waters the fire: the jet on, the fire out, the mission won.
    const float ordered = Now();
    bool watering = false;
    RunUntil(*controller, 150.0f, [&] {
        for (uint32_t uid : crew)
            if (const auto* unit = static_cast<const sacCoUnit*>(Entities()->FindEntityByUID(uid)->GetComponent(weCOMP_SAC_UNIT)))
                watering = watering || unit->GetProps().sprinklerActive;
        return DemoState() == "won" || DemoState() == "lost";
    }, 400000);
    std::printf("attack ordered at %.1f s, mission %s at %.1f s\n", double(ordered), DemoState().c_str(), double(Now()));
    EXPECT_TRUE(watering) << "a fireman's jet was on";
    EXPECT_EQ(DemoState(), "won");
    EXPECT_LT(Now(), 150.0f) << "well inside the time limit; ordered at " << ordered;
}

// With the truck in the box beside its crew, a right click on open ground still gives the move: the
// crew walks to the clicked point.
TEST_F(amaAttackFirePlay, WithTheTruckInTheBoxARightClickOnOpenGroundWalksTheCrewThere)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForTruck());
    Settle();
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    Hold();
    LookAt(CrewCentre(), TruckAt());
    BoxSelect(true);
    const std::vector<uint32_t> selected = Selection();
    ASSERT_TRUE(std::includes(selected.begin(), selected.end(), crew.begin(), crew.end()));
    ASSERT_TRUE(std::find(selected.begin(), selected.end(), truck->GetOwnerUID()) != selected.end());

    // Open ground 6 m from the crew, away from the truck first.
    const mmPnt3<float> centre = CrewCentre(), truckAt = TruckAt();
    const GroundSpot goal = FindOpenGround([&](int32_t turn) { return AwayFrom(centre, truckAt, 600.0f, turn); });
    ASSERT_TRUE(goal.Found()) << "open ground near the crew";
    v3CursorPlay* play = PlayCursor();
    EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE) << "the move image over open ground";
    Click(SDL_BUTTON_RIGHT, goal.x, goal.y);
    EXPECT_TRUE(play->GetLastOrderName().EqualsNoCase("CmdMoveTo")) << play->GetLastOrderName().GetText();
    ExpectCrewOrder("CmdMoveTo", "move");
    EXPECT_LT(WalkUntilNear(crew, goal.point, 100.0f), 100.0f) << "a fireman stands on the clicked point";
}

// A fire on the house's roof, the crew box-selected with the truck and the flames right-clicked, at
// the fire's pace: over a fire under the ridge, higher than any hose of the crew or the truck reaches,
// the pointer shows the refusal image, and the right click gives no order and lets the player hear
// "out of range"; a fire over the roof's slope is offered, fought from the ground with the hoses
// raised and goes out.
TEST_F(amaAttackFirePlay, ARoofFireIsFoughtWhereTheHosesReachAndRefusedOutOfRangeAboveThem)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForTruck());
    Settle();
    ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
    // The units' feedback as the game's messages receive it (their panel is hidden while the test
    // points, which silences it: it is handed on all the same).
    static sbHookUnitFeedbackFn s_game = nullptr;
    static std::vector<int32_t> s_heard;
    s_game = sbGetHooks().unitFeedback;
    ASSERT_NE(s_game, nullptr) << "the game's messages say the units' feedback";
    s_heard.clear();
    sbGetHooks().unitFeedback = [](int32_t code, void* context) {
        s_heard.push_back(code);
        s_game(code, context);
    };
    struct Restore
    {
        ~Restore() { sbGetHooks().unitFeedback = s_game; }
    } restore;
    const struct
    {
        const char* point;
        bool reached;
    } cases[] = {{"HotPoint08", false}, {"HotPoint05", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.point);
        aenEntity* fire = Entities()->FindEntityByName(kxString(c.point));
        ASSERT_NE(fire, nullptr);
        auto* hot = static_cast<sfiCoHotPoint*>(fire->GetComponent(weCOMP_SFI_HOT_POINT));
        wpProperty* intensity = fire->GetPropertySet()->GetProperty("HOTPOINT_PROPS", "CurrentIntensity");
        const kxString lit("50");
        ASSERT_TRUE(hot && intensity && intensity->FromString(&lit));
        Hold();
        LookAt(CrewCentre(), TruckAt());
        BoxSelect(true);
        const std::vector<uint32_t> selected = Selection();
        ASSERT_TRUE(std::includes(selected.begin(), selected.end(), crew.begin(), crew.end())) << "the box selects the crew";
        // The view from the crew's side, its middle on the fire: the play camera keeps its height over
        // the ground (18 m) and looks down at the ground 14 m ahead, so the ground it looks at lies
        // beyond the fire by the part of those 14 m that the fire's height takes.
        const mmPnt3<float> at = PoseOf(fire).position;
        mmPnt3<float> ahead(at.x - CrewCentre().x, at.y - CrewCentre().y, 0.0f);
        ahead = mmNormalize(ahead);
        const mmPnt3<float> ground = mmPnt3<float>(at.x, at.y, 0.0f) + ahead * (1400.0f * at.z / 1800.0f);
        LookAt(ground, ground + ahead * 1000.0f);
        Turn(10); // the flames grow in
        // The pointer over the roof's flames: the attack image where a unit finds a place to attack
        // from, the refusal image where none does; a right click gives the order, or says why not.
        v3CursorPlay* play = PlayCursor();
        const int32_t shown = c.reached ? v3CursorPlay::KIND_ATTACK_FIRE : v3CursorPlay::KIND_REFUSED;
        int32_t fx = -1, fy = -1;
        for (float z = 0.0f; z <= 200.0f && fx < 0; z += 25.0f)
        {
            const auto [x, y] = Pixel(at + mmPnt3<float>(0.0f, 0.0f, z));
            if (!OnScreen(x, y))
                continue;
            PointTo(x, y);
            if (play->GetTarget() == fire)
            {
                EXPECT_EQ(play->GetMouseCursorKind(), shown) << "over the roof's flames at " << x << ", " << y;
                fx = x, fy = y;
            }
        }
        ASSERT_GE(fx, 0) << "the pointer found the roof's flames";
        s_heard.clear();
        Click(SDL_BUTTON_RIGHT, fx, fy);
        if (!c.reached)
        {
            // "VOCAL_FIRE_OUT_OF_RANGE", once.
            EXPECT_EQ(s_heard, std::vector<int32_t>(1, 1)) << "the player hears it";
            for (uint32_t uid : selected)
            {
                const sbCommand* current = CurrentCommand(Entities()->FindEntityByUID(uid));
                EXPECT_FALSE(current && current->GetName().EqualsNoCase("CmdAttackFire")) << uid << " took the order";
            }
            const kxString out("0");
            intensity->FromString(&out); // out again, before the next case
            // A few seconds on: the same order given again at once would be taken for a repeat.
            RunUntil(*controller, Now() + 3.0f, [] { return false; }, 100000);
            continue;
        }
        EXPECT_TRUE(play->GetLastOrderName().EqualsNoCase("CmdAttackFire"));
        ExpectCrewOrder("CmdAttackFire", "order");
        bool watering = false;
        RunUntil(*controller, Now() + 90.0f, [&] {
            for (uint32_t uid : crew)
                if (const auto* unit = static_cast<const sacCoUnit*>(Entities()->FindEntityByUID(uid)->GetComponent(weCOMP_SAC_UNIT)))
                    watering = watering || unit->GetProps().sprinklerActive;
            return hot->GetIntensity() <= 0.0f;
        }, 400000);
        EXPECT_TRUE(watering) << "a fireman's jet was on";
        EXPECT_LE(hot->GetIntensity(), 0.0f) << "the fire on the roof goes out";
    }
}

// The same at the shipped screen size (UserConfig.ini's 1024 x 768), with the truck in the box both
// while it still drives in with its crew aboard and once it has parked and let them out: the right
// click on open ground gives a move, and someone walks or drives there.
class amaAttackFirePlayShippedSize : public amaAttackFirePlay
{
protected:
    void SetUp() override { tsGameFixture::SetUp(); }

    void RightClickOnOpenGroundMovesTheSelection(bool parked)
    {
        ASSERT_TRUE(Start());
        ASSERT_EQ(engine->GetBackBufferWidth(), 1024);
        ASSERT_TRUE(WaitForTruck());
        if (parked)
        {
            Settle();
            ASSERT_TRUE(truck->GetPassengers().empty()) << "the crew got out";
        }
        else
            ASSERT_FALSE(truck->GetPassengers().empty()) << "still driving in";
        Hold();
        LookAt(parked ? CrewCentre() : TruckAt(), parked ? TruckAt() : FireAt());
        // Paused, the drawn truck may still glide on toward its simulated place, in real time: the box
        // is drawn once it has come to rest (boxed while it glided, it had left the box by the release).
        const aenEntity* truckEntity = Entities()->FindEntityByUID(truck->GetOwnerUID());
        int still = 0;
        for (int i = 0; i < 200 && still < 3; ++i)
        {
            const mmPnt3<float> before = DrawnAt(truckEntity);
            Turn();
            const mmPnt3<float> after = DrawnAt(truckEntity);
            still = std::hypot(after.x - before.x, after.y - before.y) < 1.0f ? still + 1 : 0;
        }
        ASSERT_EQ(still, 3) << "the drawn truck comes to rest";
        ASSERT_NO_FATAL_FAILURE(BoxSelect(true));
        const std::vector<uint32_t> selected = Selection();
        ASSERT_TRUE(std::find(selected.begin(), selected.end(), truck->GetOwnerUID()) != selected.end());
        const mmPnt3<float> from = parked ? CrewCentre() : TruckAt();
        const GroundSpot goal = FindOpenGround([&](int32_t turn) {
            const float a = 0.785398f * float(turn);
            return mmPnt3<float>(from.x + std::cos(a) * 800.0f, from.y + std::sin(a) * 800.0f, from.z);
        });
        ASSERT_TRUE(goal.Found()) << "open ground near the selection";
        v3CursorPlay* play = PlayCursor();
        EXPECT_EQ(play->GetMouseCursorKind(), v3CursorPlay::KIND_MOVE) << "the move image over open ground";
        Click(SDL_BUTTON_RIGHT, goal.x, goal.y);
        EXPECT_TRUE(play->GetLastOrderName().EqualsNoCase("CmdMoveTo")) << play->GetLastOrderName().GetText();
        // A fireman walks onto the point; a truck parks beside it, about its own length away.
        const float reach = parked ? 200.0f : 500.0f;
        EXPECT_LT(WalkUntilNear(selected, goal.point, reach), reach) << "nobody of the selection reached the clicked point";
        if (!parked)
        {
            // Parked there, the truck still lets its crew out.
            RunUntil(*controller, Now() + 20.0f, [&] { return truck->GetPassengers().empty(); }, 100000);
            EXPECT_TRUE(truck->GetPassengers().empty()) << "the crew got out where the truck parked";
        }
    }
};

TEST_F(amaAttackFirePlayShippedSize, WithTheParkedTruckInTheBoxARightClickOnOpenGroundMovesTheCrew)
{
    RightClickOnOpenGroundMovesTheSelection(true);
}

// The truck boxed where it is drawn while it drives in: it brakes, then drives to the clicked point
// (the end of its braking once counted as the arrival of the new move).
TEST_F(amaAttackFirePlayShippedSize, WithTheDrivingTruckInTheBoxARightClickOnOpenGroundMovesIt)
{
    RightClickOnOpenGroundMovesTheSelection(false);
}
