// The player's unit orders through the game-command manager reach the game's own commands: each
// rescue, care, transport, supply, object work and water canon order clears the unit's stack and queues the
// command of its code, built without error, over a whole simulation (the commands' tasks are
// stand-ins).
#include "APPLI/AppliWorld/awdGameCommandsManager.h"
#include "IA/IACommand/iacCommandBreak.h"
#include "IA/IACommand/iacCommandDebark.h"
#include "IA/IACommand/iacCommandDeployCanon.h"
#include "IA/IACommand/iacCommandDeployWaterWall.h"
#include "IA/IACommand/iacCommandDemolish.h"
#include "IA/IACommand/iacCommandDetoxify.h"
#include "IA/IACommand/iacCommandDrop.h"
#include "IA/IACommand/iacCommandEmbark.h"
#include "IA/IACommand/iacCommandExtricate.h"
#include "IA/IACommand/iacCommandGrapplin.h"
#include "IA/IACommand/iacCommandHeal.h"
#include "IA/IACommand/iacCommandLadder.h"
#include "IA/IACommand/iacCommandMoveToAmbulance.h"
#include "IA/IACommand/iacCommandRepair.h"
#include "IA/IACommand/iacCommandRescue.h"
#include "IA/IACommand/iacCommandResupply.h"
#include "IA/IACommand/iacCommandResupplyVehicle.h"
#include "IA/IACommand/iacCommandSenseVictim.h"
#include "IA/IACommand/iacCommandUse.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "tests/IA/IACommand/iacOrderTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// The fixture adds only a type check to the shared order fixture; both tests build their units,
// targets and crews afresh inside the test body.
class awdUnitOrdersTest : public iacOrderFixture
{
protected:
    // Each instantiation is a static function with the same signature, so the case table can hold
    // it as a plain function pointer whatever command class it checks.
    template <class C>
    static bool Is(const sbCommand* c)
    {
        // The cast also accepts a class derived from C, and a null command gives false.
        return dynamic_cast<const C*>(c) != nullptr;
    }
};
} // namespace

// One set of targets serves all the cases. Each case gets its own unit, prepares it if need be,
// gives one order through the manager and inspects the command left on that unit's stack.
TEST_F(awdUnitOrdersTest, EachOrderQueuesTheGamesOwnCommandOfItsCode)
{
    awdGameCommandsManager manager;
    weEntity* item = MakeOpening(sacCoItem::TYPE_DOOR, 2050.0f, 2050.0f);
    Damage(item)->SetLifePoints(40.0f); // something to repair
    weEntity* ambulance = MakeAmbulance(4050.0f, 4050.0f);
    weEntity* tanker = MakeUnit(sbENTITY_FIREVEHICLE, 3050.0f, 250.0f);
    Set(tanker)->reserve.reservePoints = 500.0f;
    Set(tanker)->reserve.resupplyPower = 50.0f;
    Set(tanker)->reserve.fireAgent = sacAGENT_FOAM; // a vehicle of water is refused it, still queued
    weEntity* wounded = MakeUnit(sbENTITY_FIREMAN, 2050.0f, 3050.0f);
    SetHealth(wounded, 30.0f, 30.0f);
    weEntity* victim = Make(sbENTITY_CIVIL, 3050.0f, 3050.0f);
    SetHealth(victim, 50.0f, 50.0f);

    weEntity* ladderTruck = MakeUnit(sbENTITY_FIREVEHICLE, 3550.0f, 650.0f);
    Unit(ladderTruck)->SetLadder(true, false); // folded: the climb is refused once queued
    // A grapnel edge at (30, 20) between the ground and a 400 high roof from x = 31 on.
    sbGridManager* grid = simu->GetCellManager();
    // The cell writes below go through this pointer, so the test stops here if the simulation has
    // no grid.
    ASSERT_NE(grid, nullptr);
    // Raises nine cells, x 31 to 33 and y 19 to 21. Cell (30, 20) keeps its own height, which
    // leaves the step in height right beside the flagged cell.
    for (int32_t gx = 31; gx < 34; ++gx)
        for (int32_t gy = 19; gy < 22; ++gy)
            grid->GetCell(gx, gy)->height = 400.0f;
    grid->GetCell(30, 20)->flags |= sbCELL_GRAPPLIN;

    // The lambdas of the table capture u and x by reference, so they read the values at the moment
    // the order is given, not those at the time the table is built.
    uint32_t u = 0; // a new unit per order
    float x = 250.0f;
    // Members are filled in order, so a case that needs a setup must also spell out its type. A
    // case that stops after the check gets a fireman and no setup.
    const struct
    {
        // Serves both as the trace label and as the name the queued command must carry.
        const char* command;
        std::function<void(awdGameCommandsManager&)> order;
        bool (*is)(const sbCommand*);
        uint16_t type = sbENTITY_FIREMAN;
        std::function<void(weEntity*)> setup = nullptr;
    } cases[] = {
        {"CmdUse", [&](auto& m) { m.CmdUse({u}, item->GetUID(), 1); }, &Is<iacCommandUse>},
        {"CmdBreak", [&](auto& m) { m.CmdBreak({u}, item->GetUID(), 1); }, &Is<iacCommandBreak>},
        {"CmdResupply", [&](auto& m) { m.CmdResupply({u}, tanker->GetUID(), 1); }, &Is<iacCommandResupply>},
        {"CmdResupplyVehicle", [&](auto& m) { m.CmdResupplyVehicle({u}, tanker->GetUID(), 1); },
         &Is<iacCommandResupplyVehicle>, sbENTITY_FIREVEHICLE},
        {"CmdHeal", [&](auto& m) { m.CmdHeal({u}, wounded->GetUID(), 1); }, &Is<iacCommandHeal>, sbENTITY_FIREMAN,
         [&](weEntity* e) { Set(e)->actions.canHeal = true; }},
        {"CmdRescue", [&](auto& m) { m.CmdRescue({u}, victim->GetUID(), 1); }, &Is<iacCommandRescue>},
        {"CmdMoveToAmbulance", [&](auto& m) { m.CmdMoveToAmbulance({u}, ambulance->GetUID(), 1); },
         &Is<iacCommandMoveToAmbulance>},
        {"CmdDrop", [&](auto& m) { m.CmdDrop({u}, 1); }, &Is<iacCommandDrop>, sbENTITY_FIREMAN,
         [&](weEntity* e) { Unit(e)->SetCarriedEntity(victim->GetUID()); }},
        {"CmdEmbark", [&](auto& m) { m.CmdEmbark({u}, ambulance->GetUID(), 1); }, &Is<iacCommandEmbark>},
        {"CmdDebark", [&](auto& m) { m.CmdDebark({u}, 0, 1); }, &Is<iacCommandDebark>, sbENTITY_FIREVEHICLE},
        {"CmdRepair", [&](auto& m) { m.CmdRepair({u}, item->GetUID(), 1); }, &Is<iacCommandRepair>, sbENTITY_FIREMAN,
         [&](weEntity* e) { Set(e)->repairPower = 3.0f; }},
        {"CmdExtricate", [&](auto& m) { m.CmdExtricate({u}, item->GetUID(), 1); }, &Is<iacCommandExtricate>},
        {"CmdDemolish", [&](auto& m) { m.CmdDemolish({u}, item->GetUID(), 1); }, &Is<iacCommandDemolish>,
         sbENTITY_FIREVEHICLE},
        {"CmdDetoxify", [&](auto& m) { m.CmdDetoxify({u}, item->GetUID(), 1); }, &Is<iacCommandDetoxify>},
        {"CmdLadder", [&](auto& m) { m.CmdLadder({u}, ladderTruck->GetUID(), 1); }, &Is<iacCommandLadder>},
        {"CmdGrapplin", [&](auto& m) { m.CmdGrapplin({u}, 30, 20, 1); }, &Is<iacCommandGrapplin>, sbENTITY_FIREMAN,
         [&](weEntity* e) { Set(e)->actions.canGrapplin = true; }},
        {"CmdSenseVictim", [&](auto& m) { m.CmdSenseVictim({u}); }, &Is<iacCommandSenseVictim>, sbENTITY_FIREMAN,
         [&](weEntity* e) { Set(e)->actions.canSenseVictim = true; }},
        // A canon unit with its canon set up: the order toggles it (here, folds it).
        {"CmdDeployCanon", [&](auto& m) { m.CmdDeployCanon({u}); }, &Is<iacCommandDeployCanon>, sbENTITY_FIREMAN,
         [&](weEntity* e) {
             Unit(e)->SetKind(sacUNIT_KIND_WATER_CANON);
             // The part has to be given before the next line, which reaches through GetCanonPart
             // to mark it deployed.
             Unit(e)->GiveCanonPart();
             Unit(e)->GetCanonPart()->SetDeployed(true);
         }},
        {"CmdDeployWaterWall", [&](auto& m) { m.CmdDeployWaterWall({u}, mmPnt3<float>(x, 1250.0f, 0.0f), 1); },
         &Is<iacCommandDeployWaterWall>, sbENTITY_FIREMAN,
         [&](weEntity* e) {
             // The wall order gets a canon that is already deployed. Its target uses x after the
             // loop has advanced it: this 19th unit stands at 250 + 18 * 300 = 5650, so the wall
             // point is (5950, 1250).
             Unit(e)->SetKind(sacUNIT_KIND_WATER_CANON);
             Unit(e)->GiveCanonPart();
             Unit(e)->GetCanonPart()->SetDeployed(true);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        // Units stand 300 apart along one row: 250, 550, 850 and so on.
        weEntity* unit = MakeUnit(c.type, x, 250.0f);
        x += 300.0f;
        // Must come before the order, which reads u; otherwise it would go to the previous case's
        // unit.
        u = unit->GetUID();
        if (c.setup)
            c.setup(unit);
        // No step is run between the order and the checks, so they see the command as it was
        // queued.
        c.order(manager);
        // A fatal check, since the lines below dereference the current command. A count of 1 also
        // rules out an order queued twice.
        ASSERT_EQ(Stack(unit)->GetCount(), 1u) << "queued";
        const sbCommand* queued = Stack(unit)->GetCurrent();
        EXPECT_STREQ(queued->GetName().GetText(), c.command);
        // The name alone would not prove the class, since a factory entry can register any command
        // under a name.
        EXPECT_TRUE(c.is(queued));
        EXPECT_EQ(queued->GetError(), 0);
        Actor(unit)->ClearCommands();
    }
}

// A vehicle sent to its place with "let the crew out" queued behind the drive, as a station's arrival
// sends it: a player's order given on the way takes the drive's place, and the crew still gets out
// once the vehicle has carried it out.
TEST_F(awdUnitOrdersTest, AnOrderGivenToAVehicleOnItsWayStillLetsItsCrewOut)
{
    // Copies the whole table, so that the last line can put back every hook at once.
    sbHookTable saved = sbGetHooks();
    // Answers each search with the point shifted by 200 along x and reports success, so finding a
    // place to get out never depends on the grid.
    sbGetHooks().findFreePosition = [](mmPnt3<float>* out, const mmPnt3<float>& point, float, weEntity*, void*) {
        *out = point + mmPnt3<float>(200.0f, 0.0f, 0.0f);
        return true;
    };
    s_steps["TskMoveToPosition"] = 3; // a drive arrives after a few steps
    awdGameCommandsManager manager;
    // Both ways of interrupting the drive: one replaces it with another destination, the other
    // gives none.
    const struct
    {
        const char* order;
        std::function<void(awdGameCommandsManager&, uint32_t, float)> give;
    } cases[] = {
        {"a move elsewhere", [](auto& m, uint32_t u, float y) { m.CmdMoveTo({u}, mmPnt3<float>(2650.0f, y, 0.0f), 0); }},
        {"a stop", [](auto& m, uint32_t u, float) { m.CmdStop({u}); }},
    };
    // Each case has its own row, 650 then 1650, so the second truck and crew start clear of the
    // first.
    float y = 650.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 650.0f, y);
        Set(truck)->embarkCapacity = 4;
        weEntity* a = MakeUnit(sbENTITY_FIREMAN, 250.0f, y + 200.0f);
        weEntity* b = MakeUnit(sbENTITY_FIREMAN, 450.0f, y + 200.0f);
        ASSERT_TRUE(Unit(truck)->Embark(a));
        ASSERT_TRUE(Unit(truck)->Embark(b));
        const uint32_t uid = truck->GetUID();
        // The drive is queued first, from x = 650 to x = 1650 on the same row; the debark below
        // then waits behind it.
        ASSERT_NE(Order(truck, "CmdMoveTo", sbArgList().Add(uid).Add(1650.0).Add(double(y)).Add(0.0).Add(0).Add(-1)),
                  nullptr);
        ASSERT_NE(Order(truck, "CmdDebark", sbArgList().Add(uid).Add(0).Add(0).Add(-1)), nullptr);
        // One step out of the drive's three, so the player's order arrives while the drive is
        // still running.
        Step(); // on its way
        // Proves the crew is still aboard when the order is given; without it, a crew let out too
        // early would also satisfy the final checks.
        ASSERT_EQ(Unit(truck)->GetPassengers().size(), 2u);
        c.give(manager, uid, y);
        RunUntilIdle(truck);
        EXPECT_TRUE(Stack(truck)->IsEmpty());
        // Getting out is checked from both sides: the truck's passenger list here, then each
        // fireman's own embarked state.
        EXPECT_TRUE(Unit(truck)->GetPassengers().empty()) << "the crew stayed aboard";
        EXPECT_FALSE(Set(a)->IsEmbarked());
        EXPECT_FALSE(Set(b)->IsEmbarked());
        y += 1000.0f;
    }
    // The table is reached through a global accessor and outlives the fixture, so the replaced
    // search must not stay in it for later tests.
    sbGetHooks() = saved;
}
