// The movement, transport and supply orders over a whole simulation with stand-in tasks: fleeing
// ends on the first free cell, passengers board and leave fire vehicles, firemen refill (changing
// their agent when the source holds another) and vehicles are refused a source of another agent.
#include "IA/IACommand/iacCommandResupply.h"
#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacCommandResupplyVehicle.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "iacOrderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class iacMovementCommandsTest : public iacOrderFixture
{
};
} // namespace

TEST_F(iacMovementCommandsTest, EscapeEndsOnTheFirstFreeCellWhereverTheDestinationIs)
{
    struct Case
    {
        uint16_t type;
        const char* task;
    } cases[] = {{sbENTITY_FIREMAN, "TskMoveToPosition"}, {sbENTITY_FIREVEHICLE, "TskEscapeVehicle"}};
    sbGridManager* grid = simu->GetCellManager();
    ASSERT_NE(grid, nullptr);
    float x = 250.0f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.task);
        s_made.clear();
        // With the walk unable to finish, an empty stack at the end can only come from the
        // command's own check of the cell.
        s_steps["TskMoveToPosition"] = 0; // the walk itself never arrives here
        weEntity* unit = MakeUnit(c.type, x, 250.0f);
        // Cells are 100 units wide: x = 250 gives column 2 and the second case's 1250 gives column
        // 12. The row is 2 in both, since y stays at 250.
        const int32_t cx = int32_t(x / 100.0f);
        grid->AddStaticCellFlag(cx, 2, sbCELL_BLOCKED); // the unit stands where it may not stay
        sbCommand* escape =
            Order(unit, "CmdEscape", sbArgList::Make(unit->GetUID(), 5000.0, 5000.0, 0.0, 1, int32_t(-1)));
        ASSERT_NE(escape, nullptr);
        ASSERT_NE(Made(c.task), nullptr);
        // The order still passes its far destination to the task. Ending early is decided later by
        // the cell under the unit, not by a shortened path.
        EXPECT_DOUBLE_EQ(std::get<double>(Made(c.task)->Args()[1]), 5000.0);
        Step(5);
        EXPECT_FALSE(escape->IsFinished()) << "still on a blocked cell";
        // Freeing the cell under the standing unit takes the place of it walking to a free one.
        // The two steps that follow leave time for the command to finish and for the stack to drop
        // it.
        grid->RemoveStaticCellFlag(cx, 2, sbCELL_BLOCKED);
        Step(2);
        EXPECT_TRUE(Stack(unit)->IsEmpty()) << "a free cell ends the flight, far from its destination";
        // Puts the next unit ten cells away, clear of the one already tested.
        x += 1000.0f;
    }
}

TEST_F(iacMovementCommandsTest, FleeingUnitsTakeTheMoveModeOfTheirSituation)
{
    weEntity* plain = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* heroic = MakeUnit(sbENTITY_FIREMAN, 450.0f, 250.0f);
    Unit(heroic)->SetHeroic(true);
    weEntity* proof = MakeUnit(sbENTITY_FIREMAN, 650.0f, 250.0f);
    // Gives this unit fire resistance without the heroic flag, so the last two rows reach the
    // forced mode by separate causes.
    Set(proof)->fireResistance = 10.0f;
    struct Case
    {
        weEntity* unit;
        int32_t mode;
        uint8_t flag;
    } cases[] = {{plain, spMOVE_MOVE, 0}, {heroic, spMOVE_FORCE, 1}, {proof, spMOVE_FORCE, 1}};
    s_steps["TskMoveToPosition"] = 0;
    for (const Case& c : cases)
    {
        auto* escape = static_cast<iacCommand*>(
            Order(c.unit, "CmdEscape", sbArgList::Make(c.unit->GetUID(), 5000.0, 5000.0, 0.0, 1, int32_t(-1))));
        ASSERT_NE(escape, nullptr);
        // The move mode is read from the path component after the start, so the command has to be
        // processed once before the checks.
        Stack(c.unit)->Process(nullptr); // starts it
        spCoPath* path = static_cast<spCoPath*>(c.unit->GetComponent(weCOMP_SP_PATH));
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->GetMoveMode(), c.mode);
        // The order flag follows the same split as the mode: 0 for the plain fireman, 1 for the
        // heroic and the resistant one.
        EXPECT_EQ(escape->GetOrderFlag(), c.flag);
    }
}

TEST_F(iacMovementCommandsTest, EmbarkingBoardsTheVehicleOnceTheFiremanReachesIt)
{
    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 650.0f, 250.0f);
    // Room for passengers is set by hand so that boarding cannot fail for lack of seats.
    Set(truck)->embarkCapacity = 4;
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    sbCommand* embark = Order(fireman, "CmdEmbark", sbArgList::Make(fireman->GetUID(), truck->GetUID(), 1, int32_t(-1)));
    ASSERT_NE(embark, nullptr);
    const iacStandInTask* move = Made("TskMoveToDummy");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(Text(move->Args()[2]), "transport");
    EXPECT_TRUE(move->IsPlayerFeedback());
    // The list is compared in full and in order: the walk to the vehicle's "transport" dummy, then
    // a sound, then a condition. An extra or reordered task fails the test.
    EXPECT_EQ(MadeNames(), (std::vector<std::string>{"TskMoveToDummy", "TskSound", "TskCondition"}));
    RunUntilIdle(fireman, 20);
    EXPECT_TRUE(Stack(fireman)->IsEmpty());
    EXPECT_TRUE(Unit(truck)->IsPassenger(fireman->GetUID()));

    // An item is no vehicle, so the order is turned down before it is queued and Order returns
    // null.
    weEntity* hydrant = Make(sbENTITY_ITEM, 950.0f, 250.0f, 0, false);
    EXPECT_EQ(Order(fireman, "CmdEmbark", sbArgList::Make(fireman->GetUID(), hydrant->GetUID(), 1, int32_t(-1))),
              nullptr)
        << "only a fire vehicle takes passengers";
}

TEST_F(iacMovementCommandsTest, DebarkingEveryPassengerTakesOneStepAndCannotBeCleared)
{
    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 650.0f, 650.0f);
    Set(truck)->embarkCapacity = 4;
    weEntity* a = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* b = MakeUnit(sbENTITY_FIREMAN, 450.0f, 250.0f);
    // Both firemen board directly, without an embark order, so the test begins with a loaded truck
    // and depends on nothing but the debarking.
    ASSERT_TRUE(Unit(truck)->Embark(a));
    ASSERT_TRUE(Unit(truck)->Embark(b));
    // Places beside the truck, wherever the level's search would put them.
    sbHookTable saved = sbGetHooks();
    // Replaces the search for a free place with one that always succeeds, 200 units along x from
    // the point asked for. The hook table is shared, so the saved copy is put back at the end of
    // the test.
    sbGetHooks().findFreePosition = [](mmPnt3<float>* out, const mmPnt3<float>& point, float, weEntity*, void*) {
        *out = point + mmPnt3<float>(200.0f, 0.0f, 0.0f);
        return true;
    };
    // A passenger id of 0 stands for all of them: both firemen are expected to be out after a
    // single step.
    sbCommand* debark = Order(truck, "CmdDebark", sbArgList::Make(truck->GetUID(), uint32_t(0), 1, int32_t(-1)));
    ASSERT_NE(debark, nullptr);
    Stack(truck)->Process(nullptr); // starts it
    EXPECT_TRUE(debark->IsUninterruptible());
    // Clearing is tried only after the start, since the test is about a debark already running.
    // The same command must still be current afterwards.
    Actor(truck)->ClearCommands();
    ASSERT_EQ(Stack(truck)->GetCurrent(), debark) << "a running debark cannot be cleared";
    Step();
    EXPECT_TRUE(debark->IsFinished());
    EXPECT_TRUE(Unit(truck)->GetPassengers().empty());
    EXPECT_FALSE(Set(a)->IsEmbarked());
    EXPECT_FALSE(Set(b)->IsEmbarked());
    sbGetHooks() = saved;
}

TEST_F(iacMovementCommandsTest, ResupplyFillsFromTheSourceAndChangesTheAgentFirstWhenItDiffers)
{
    // A tanker of 1000 points of foam, giving 50 points a second.
    weEntity* tanker = MakeUnit(sbENTITY_FIREVEHICLE, 650.0f, 250.0f);
    // A reference into the tanker's property set, so the last check sees what the refill took out
    // of it.
    sacCapacityReserve& source = Set(tanker)->reserve;
    source.fireAgent = sacAGENT_FOAM;
    source.reservePoints = 1000.0f;
    source.reserveMax = 1000.0f;
    source.resupplyPower = 50.0f;
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    sacCapacityReserve& own = Set(fireman)->reserve;
    // At 30 of 100 the fireman has something to pour out and room to take more, so each of the
    // three property effects has work to do.
    own.reservePoints = 30.0f; // of 100, water

    auto* resupply = static_cast<iacCommandResupply*>(
        Order(fireman, "CmdResupply", sbArgList::Make(fireman->GetUID(), tanker->GetUID(), 1, int32_t(-1))));
    ASSERT_NE(resupply, nullptr);
    EXPECT_TRUE(resupply->ChangesAgent());
    // Order matters in this list: pouring out comes before the change of agent, and draining the
    // tanker and filling the fireman come after it. Otherwise the old water would count as foam.
    EXPECT_EQ(MadeNames(), (std::vector<std::string>{"TskMoveToDummy", "TskPropertyEffect", "TskChangeFireAgent",
                                                     "TskPropertyEffect", "TskPropertyEffect"}));
    EXPECT_EQ(Text(Made("TskMoveToDummy")->Args()[2]), "resupply");
    const iacStandInTask* pourOut = Made("TskPropertyEffect", 0);
    // The three effects share one name, so they are told apart by the order in which they were
    // made: 0 empties the fireman, 1 drains the tanker, 2 fills the fireman.
    const iacStandInTask* drain = Made("TskPropertyEffect", 1);
    const iacStandInTask* fill = Made("TskPropertyEffect", 2);
    EXPECT_EQ(std::get<uint32_t>(pourOut->Args()[0]), fireman->GetUID());
    // The tanker's power of 50 sets the pace of both effects on the fireman, negative for pouring
    // out and positive for filling.
    EXPECT_DOUBLE_EQ(std::get<double>(pourOut->Args()[3]), -50.0);
    EXPECT_EQ(std::get<uint32_t>(drain->Args()[0]), tanker->GetUID());
    // The drain must not block, so that the fill queued behind it runs at the same time and the
    // two reserves change together.
    EXPECT_FALSE(drain->IsBlocking());
    EXPECT_DOUBLE_EQ(std::get<double>(fill->Args()[3]), 50.0);
    // The upper limit passed to the fill is the fireman's own maximum of 100, not the 1000 the
    // tanker holds.
    EXPECT_DOUBLE_EQ(std::get<double>(fill->Args()[5]), 100.0);

    // Starts at -1 so that an agent that never changes fails the comparison with 0 below.
    float pointsWhenChanged = -1.0f; // the reserve in the step the agent changed
    for (int i = 0; i < 200 && !Stack(fireman)->IsEmpty(); ++i)
    {
        // The agent is sampled before and after each step, which catches the one step where water
        // turns to foam and reads the reserve at that moment. The limit of 200 steps keeps a stuck
        // order from looping forever.
        const bool water = own.fireAgent == sacAGENT_WATER;
        Step();
        if (water && own.fireAgent == sacAGENT_FOAM)
            pointsWhenChanged = own.reservePoints;
    }
    EXPECT_FLOAT_EQ(pointsWhenChanged, 0.0f) << "the water is poured out before foam is taken";
    EXPECT_TRUE(Stack(fireman)->IsEmpty());
    EXPECT_EQ(own.fireAgent, sacAGENT_FOAM);
    EXPECT_FLOAT_EQ(own.reservePoints, 100.0f) << "filled to the maximum, not past it";
    EXPECT_LT(source.reservePoints, 1000.0f);
}

TEST_F(iacMovementCommandsTest, ResupplyWithNothingToTakeEndsAtOnce)
{
    weEntity* fireman = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    weEntity* tanker = MakeUnit(sbENTITY_FIREVEHICLE, 650.0f, 250.0f);
    // A working supply rate rules out a powerless source as the reason for ending early.
    Set(tanker)->reserve.resupplyPower = 50.0f;
    struct Case
    {
        const char* what;
        float own;
        float source;
        // A full reserve is seen while the order is built, so no tasks exist. An empty source
        // still gets its tasks and ends on the first step.
        bool madeTasks;
    } cases[] = {{"same agent, full reserve", 100.0f, 500.0f, false}, {"an empty source", 20.0f, 0.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_made.clear();
        Set(fireman)->reserve.reservePoints = c.own;
        Set(tanker)->reserve.reservePoints = c.source;
        sbCommand* resupply =
            Order(fireman, "CmdResupply", sbArgList::Make(fireman->GetUID(), tanker->GetUID(), 1, int32_t(-1)));
        ASSERT_NE(resupply, nullptr);
        EXPECT_EQ(resupply->GetError(), 0);
        EXPECT_EQ(!s_made.empty(), c.madeTasks);
        Step(2); // started, then its first step
        EXPECT_TRUE(resupply->IsFinished());
        // The first case makes no walk, so a missing one counts as stopped; in the second the walk
        // exists and has to be finished along with the order.
        EXPECT_EQ(Made("TskMoveToDummy") ? Made("TskMoveToDummy")->IsFinished() : true, true)
            << "the walk is stopped with it";
        // A finished command stays on the stack until it is processed again, hence one more step
        // before the stack is expected to be empty.
        Step();
        EXPECT_TRUE(Stack(fireman)->IsEmpty());
        EXPECT_FLOAT_EQ(Set(fireman)->reserve.reservePoints, c.own);
    }
}

TEST_F(iacMovementCommandsTest, AVehicleIsRefusedASourceOfAnotherAgentWithoutMoving)
{
    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 250.0f, 250.0f);
    weEntity* tanker = MakeUnit(sbENTITY_FIREVEHICLE, 1250.0f, 250.0f);
    Set(tanker)->reserve.fireAgent = sacAGENT_POWDER;
    // The tanker is 1000 units away, inside this radius of 1500, so distance is not what gets the
    // order refused.
    Set(tanker)->reserve.resupplyRadius = 1500.0f;
    sbCommand* order =
        Order(truck, "CmdResupplyVehicle", sbArgList::Make(truck->GetUID(), tanker->GetUID(), 1, int32_t(-1)));
    ASSERT_NE(order, nullptr) << "queued, already finished, so its callback runs";
    EXPECT_TRUE(order->IsFinished());
    EXPECT_EQ(order->GetError(), 0);
    EXPECT_EQ(s_feedback, std::vector<int32_t>{iacCommandResupplyVehicle::FEEDBACK_WRONG_FIRE_AGENT});
    EXPECT_EQ(Made("TskMoveToPosition"), nullptr);

    s_feedback.clear();
    // The finished order is still queued and the first feedback still recorded; both are cleared
    // so that the second order is judged alone.
    Stack(truck)->Clear();
    // Same order with the word before the last set to 0, marking it as not given by the player.
    Order(truck, "CmdResupplyVehicle", sbArgList::Make(truck->GetUID(), tanker->GetUID(), 0, int32_t(-1)));
    EXPECT_TRUE(s_feedback.empty()) << "told only when the player gave the order";
}

TEST_F(iacMovementCommandsTest, AVehicleSentAwayStopsWateringFirst)
{
    weEntity* truck = MakeUnit(sbENTITY_FIREVEHICLE, 250.0f, 250.0f);
    // Switched on through the game rules and confirmed by the assertion below, so that the final
    // check shows a real change from on to off.
    iacFireRules::SwitchSprinkler(Unit(truck), true);
    ASSERT_TRUE(Unit(truck)->GetProps().sprinklerActive);
    ASSERT_NE(Order(truck, "CmdMoveTo", sbArgList::Make(truck->GetUID(), 2050.0, 250.0, 0.0, 1, int32_t(-1))), nullptr);
    // The sprinkler is expected to stop when the move starts, not when the truck arrives; no world
    // step is run in between.
    Stack(truck)->Process(nullptr); // starts it
    EXPECT_FALSE(Unit(truck)->GetProps().sprinklerActive);
}

TEST_F(iacMovementCommandsTest, AWaterCanonUnitOnlyTakesTheSourcesAgent)
{
    weEntity* tanker = MakeUnit(sbENTITY_FIREVEHICLE, 1050.0f, 250.0f);
    Set(tanker)->reserve.reservePoints = 500.0f;
    Set(tanker)->reserve.resupplyPower = 50.0f;
    weEntity* canon = MakeUnit(sbENTITY_FIREMAN, 250.0f, 250.0f);
    // The kind is what sets this unit apart from the fireman of the earlier resupply test, who
    // walks, pours out and refills.
    Unit(canon)->SetKind(sacUNIT_KIND_WATER_CANON);
    Set(canon)->reserve.reservePoints = 10.0f;
    struct Case
    {
        // The unit starts with water, so the water source leaves nothing to do and the task list
        // is empty. Foam needs exactly one task, the change of agent.
        int32_t sourceAgent;
        std::vector<std::string> tasks;
    } cases[] = {{sacAGENT_WATER, {}}, {sacAGENT_FOAM, {"TskChangeFireAgent"}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sourceAgent);
        s_made.clear();
        Set(tanker)->reserve.fireAgent = c.sourceAgent;
        sbCommand* order =
            Order(canon, "CmdResupply", sbArgList::Make(canon->GetUID(), tanker->GetUID(), 1, int32_t(-1)));
        ASSERT_NE(order, nullptr);
        EXPECT_EQ(MadeNames(), c.tasks) << "no walk and no refill";
        RunUntilIdle(canon, 10);
        EXPECT_EQ(Set(canon)->reserve.fireAgent, c.sourceAgent);
        // The 10 points stay as they were in both rounds, although the tanker has 500 to give:
        // only the kind of agent is taken over.
        EXPECT_FLOAT_EQ(Set(canon)->reserve.reservePoints, 10.0f);
    }
}
