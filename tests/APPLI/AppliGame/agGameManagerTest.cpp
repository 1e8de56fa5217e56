// The unit arrival, over entities of the level group with end-location waypoints and a command
// factory that records what it was asked to create; and the localised-text lookups.
#include "APPLI/AppliGame/agGameManager.h"
#include "APPLI/AppliGame/agUnitArrival.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "IA/IADecision/iadBehavior.h"
#include "IA/IADecision/iadCoActor.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One request to the command factory. The position and heading stay 0 for commands other than
// "CmdMoveTo".
struct Order
{
    std::string name;
    uint32_t unit;
    double x, y, heading;
};
// Global because the factory calls a plain function; SetUp empties it for each test.
std::vector<Order> g_orders;
bool g_failDebark = false; // "CmdDebark" fails at creation

// Stands in for the creation of both commands. The arguments are read in sequence, the unit's UID
// first and then, for a move, x, y and heading, so the order of the reads has to match the order
// in which the sender packs them.
sbCommandOwner Record(const char* name, void*, const sbArgList& args)
{
    Order o{name, 0, 0, 0, 0};
    sbArgList::Reader r(args);
    r.ReadUID(o.unit);
    if (o.name == "CmdMoveTo")
    {
        float x = 0, y = 0, h = 0;
        r.ReadReal(x);
        r.ReadReal(y);
        r.ReadReal(h);
        o.x = x;
        o.y = y;
        o.heading = h;
    }
    // Recorded before the failure is set, so a command that fails still shows up in g_orders.
    g_orders.push_back(o);
    auto* command = new sbCommand();
    if (g_failDebark && o.name == "CmdDebark")
        command->SetError(1, nullptr);
    return sbCommandOwner(command);
}
} // namespace

// Gives the tests a fire station with units, a set of end locations and a factory that records.
// Units are built with what the arrival needs in order to queue commands on them.
class agUnitArrivalTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        g_orders.clear();
        factory.Register({"CmdMoveTo", &Record, nullptr});
        factory.Register({"CmdDebark", &Record, nullptr});
        // The 2 is the spawn point number and becomes part of the end locations looked up:
        // "locend2_1", "locend2_2" and so on.
        station.Init("none", 2, 0.0f, nullptr, nullptr, 0, nullptr);
    }
    void TearDown() override
    {
        // These raw pointers refer to components that the base fixture owns, so they are dropped
        // before it tears down.
        stacks.clear();
        sbSpatialFixture::TearDown();
    }
    // Makes a unit that can take orders: a command stack to queue on, a capacity that allows
    // moving, and an actor tied to the recording factory. The order of the calls matters, since
    // units are numbered in the order they join the station.
    weEntity* Unit(uint16_t type, bool embarked = false)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(0, 0), &e);
        auto stack = std::make_unique<iacCoCommandStack>();
        stack->Init(e, e->GetPropertySet(), weCOMP_IAC_COMMAND_STACK);
        e->AddComponent(stack.get());
        stacks.push_back(stack.get());
        components.push_back(std::move(stack));
        auto capacity = std::make_unique<sacCoCapacity>();
        capacity->Init(e, e->GetPropertySet(), weCOMP_SAC_CAPACITY);
        capacity->GetUnitSet()->actions.canMove = true;
        capacity->SetEmbarked(embarked);
        e->AddComponent(capacity.get());
        components.push_back(std::move(capacity));
        auto actor = std::make_unique<iadCoActor>();
        // The context carries the factory, and through it the actor's commands end up in Record.
        actor->InitActor(e, e->GetPropertySet(), weCOMP_IAD_ACTOR, &context);
        e->AddComponent(actor.get());
        components.push_back(std::move(actor));
        station.AddUnit(e);
        return e;
    }
    // The name alone links a location to a unit, so a test can leave out a number to make a
    // location missing.
    void End(const char* name, float x, float y, float heading)
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_WAYPOINT, sbTestPose(x, y, 0.0f, heading), &e);
        e->SetName(name);
        stations.AddEndLocation(e);
    }

    sbCommandFactory factory;
    iacTaskCreationContext context{nullptr, nullptr, &factory, nullptr, nullptr};
    std::vector<iacCoCommandStack*> stacks; // owned by components
    swFireStation station;
    swFireStationManager stations;
};

// The embarked fireman stands between the vehicle and the walker but uses up no number, so the
// walker goes to location 2 and not 3. The three orders are the vehicle's move, its debark and the
// walker's move. The mixed case of "LocEnd2_1" shows that names match without regard to case.
TEST_F(agUnitArrivalTest, VehicleAndWalkerGoToTheirEndLocationsAndTheEmbarkedFiremanGetsNoNumber)
{
    End("LocEnd2_1", 100.0f, 200.0f, 1.0f);
    End("locend2_2", 300.0f, 400.0f, 0.0f);
    weEntity* vehicle = Unit(sbENTITY_FIREVEHICLE);
    auto siren = std::make_unique<snwCoVehicle>();
    siren->Init(vehicle, vehicle->GetPropertySet(), weCOMP_SNW_VEHICLE);
    vehicle->AddComponent(siren.get());
    snwCoVehicle* sirenRaw = siren.get();
    components.push_back(std::move(siren));
    Unit(sbENTITY_FIREMAN, true);
    weEntity* walker = Unit(sbENTITY_FIREMAN);
    agUnitArrival::SendUnits(station, stations);
    ASSERT_EQ(g_orders.size(), 3u);
    EXPECT_EQ(g_orders[0].name, "CmdMoveTo");
    EXPECT_EQ(g_orders[0].unit, vehicle->GetUID());
    EXPECT_DOUBLE_EQ(g_orders[0].x, 100.0);
    EXPECT_DOUBLE_EQ(g_orders[0].y, 200.0);
    // The unit is sent with the waypoint's heading turned by half a circle: 1.0 becomes about
    // 4.14159. The value passes through float, hence the tolerance.
    EXPECT_NEAR(g_orders[0].heading, 1.0 + 3.1415927, 1e-5);
    EXPECT_EQ(g_orders[1].name, "CmdDebark");
    EXPECT_EQ(g_orders[2].unit, walker->GetUID());
    EXPECT_DOUBLE_EQ(g_orders[2].x, 300.0);
    // The vehicle was made first, so stacks[0] is its stack, holding the move and the debark.
    EXPECT_EQ(stacks[0]->GetCommands().size(), 2u);
    EXPECT_EQ(sirenRaw->GetSirenCount(), 1u);
}

TEST_F(agUnitArrivalTest, ArrivingVehiclesPlayTheirSirenTagWhenTheirClassHasOne)
{
    End("locend2_1", 100.0f, 200.0f, 0.0f);
    End("locend2_2", 300.0f, 400.0f, 0.0f);
    End("locend2_3", 500.0f, 600.0f, 0.0f);
    struct Case
    {
        uint16_t type;
        const char* tag; // the player's one tag
        bool played;
    };
    // The first case plays. The second is a vehicle without the tag, the third a walker that has
    // the tag but isn't a vehicle, so both conditions are needed.
    const Case cases[] = {{sbENTITY_FIREVEHICLE, "SIREN", true},
                          {sbENTITY_FIREVEHICLE, "WAIT1", false},
                          {sbENTITY_FIREMAN, "siren", false}};
    std::vector<sanCoAnimPlayer*> players;
    for (const Case& c : cases)
    {
        weEntity* unit = Unit(c.type);
        auto player = std::make_unique<sanCoAnimPlayer>();
        player->Init(unit, nullptr, weCOMP_SAN_ANIM_PLAYER);
        kxVector<sanSAnimDscr> tags(1);
        tags[0].tag = kxString(c.tag);
        player->SetAnimTags(tags);
        unit->AddComponent(player.get());
        players.push_back(player.get());
        components.push_back(std::move(player));
    }
    agUnitArrival::SendUnits(station, stations);
    for (size_t i = 0; i < players.size(); ++i)
    {
        SCOPED_TRACE(cases[i].tag);
        // A request other than 0 means that the player was asked to play something.
        EXPECT_EQ(players[i]->GetCurrentRequest() != 0, cases[i].played);
        if (cases[i].played)
        {
            EXPECT_FLOAT_EQ(players[i]->GetRequestedValue(), 250.0f);
        }
    }
    EXPECT_TRUE(Reports(kxERR_FAILED).empty()) << "a vehicle without the tag is not reported";
}

// A command that fails at creation is neither queued nor leaked (the leak checker would tell).
TEST_F(agUnitArrivalTest, ACommandThatFailsAtCreationIsNotQueued)
{
    g_failDebark = true;
    End("locend2_1", 100.0f, 200.0f, 0.0f);
    Unit(sbENTITY_FIREVEHICLE);
    agUnitArrival::SendUnits(station, stations);
    // Put back before the first ASSERT, which would leave the function on failure and let the flag
    // spoil later tests; SetUp doesn't reset it.
    g_failDebark = false;
    ASSERT_EQ(g_orders.size(), 2u);
    EXPECT_EQ(g_orders[1].name, "CmdDebark");
    // Two orders were recorded but one command is queued: the debark was created, found to be in
    // error and dropped.
    EXPECT_EQ(stacks[0]->GetCommands().size(), 1u) << "only the move";
}

// Location 2 is left out on purpose. The second unit gets no order, yet it keeps its number, so
// the third still goes to locend2_3 at x = 500 and doesn't move up.
TEST_F(agUnitArrivalTest, AMissingEndLocationLeavesThatUnitAndNotTheOthers)
{
    End("locend2_1", 100.0f, 200.0f, 0.0f);
    End("locend2_3", 500.0f, 600.0f, 0.0f);
    Unit(sbENTITY_FIREMAN);
    weEntity* second = Unit(sbENTITY_FIREMAN);
    weEntity* third = Unit(sbENTITY_FIREMAN);
    kxErrorCapture capture{kxERR_FAILED};
    agUnitArrival::SendUnits(station, stations);
    ASSERT_EQ(g_orders.size(), 2u);
    EXPECT_EQ(g_orders[1].unit, third->GetUID());
    EXPECT_DOUBLE_EQ(g_orders[1].x, 500.0);
    // Said, with the station, the missing location and the unit.
    const std::vector<std::string> reports = capture.Texts(kxERR_FAILED);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Fire station none, spawn point 2: the level has no end location locend2_2"),
              std::string::npos)
        << reports[0];
    // The report gives the unit's UID in parentheses, which ties it to the second fireman.
    EXPECT_NE(reports[0].find("(" + std::to_string(second->GetUID()) + ")"), std::string::npos) << reports[0];
}

TEST(agLocalizedTextTest, CarriageReturnsGoAndEmptyTextsFallBackToNoName)
{
    moWidgetManager widgets;
    // The lookups go through this global pointer, which refers to a local object here, so it has
    // to be cleared before the test ends.
    moWidgetManager::s_Set(&widgets);
    widgets.SetText("&NoName", kxToWideString(kxString("???")));
    widgets.SetText("&Two", kxToWideString(kxString("a\r\nb\r\n")));
    widgets.SetText("&Empty", kxWString());
    struct Case
    {
        const char* key;
        // "a\\r\\nb\\r\\n" loses its carriage returns and keeps its line feeds. An empty text, an
        // unknown key and a null key all lead to the fallback.
        const char* expected;
    } cases[] = {{"&Two", "a\nb\n"}, {"&Empty", "???"}, {"&Absent", "???"}, {nullptr, "???"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key ? c.key : "null");
        kxWString out;
        agGetLocalizedText(c.key, out);
        EXPECT_STREQ(kxToNarrowString(out).GetText(), c.expected);
    }
    const kxWString* ref = agGetLocalizedTextRef("&Two");
    ASSERT_NE(ref, nullptr);
    EXPECT_STREQ(kxToNarrowString(*ref).GetText(), "a\nb\n");
    EXPECT_STREQ(kxToNarrowString(*widgets.GetText("&Two")).GetText(), "a\nb\n") << "removed in place";
    // Unlike agGetLocalizedText, the reference form has no fallback: an unknown key gives null,
    // which callers must check.
    EXPECT_EQ(agGetLocalizedTextRef("&Absent"), nullptr);
    moWidgetManager::s_Set(nullptr);
}
