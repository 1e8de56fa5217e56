// The fire attack orders over a whole simulation, with stand-ins for the tasks they build: where the
// unit stands decides whether it walks, the target falls at the unit's efficiency until its limit
// while the reserve drains, refusals give their feedback, electrical fires electrocute a fireman with
// water, and watering goes on until the reserve is empty.
#include "IA/IACommand/iacCommandAttackFire.h"
#include "IA/IACommand/iacCommandForceWatering.h"
#include "IA/IACommand/iacFireRules.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSector.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "iacFireTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class iacFireCommandsTest : public iacFireFixture
{
protected:
    sbCommand* Attack(weEntity* unit, weEntity* fire, float standX, float standY, int32_t feedback = 1)
    {
        return Order(unit, "CmdAttackFire",
                     sbArgList::Make(unit->GetUID(), fire->GetUID(), double(standX), double(standY), feedback,
                                     int32_t(-1)));
    }
    // Runs the actors until the unit's stack is empty or the time is up (seconds).
    float RunUntilIdle(weEntity* unit, float seconds, float dt = 0.1f)
    {
        float t = 0.0f;
        for (; t < seconds && !Stack(unit)->IsEmpty(); t += dt)
            Step(1, dt);
        return t;
    }
    static constexpr float HERE_X = 150.0f, HERE_Y = 150.0f;
};
} // namespace

TEST_F(iacFireCommandsTest, AUnitWithinRangeAttacksWithoutMovingUntilTheFireIsOut)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    weEntity* fire = MakeFire(550.0f, 150.0f);
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    ASSERT_NE(mission, nullptr);
    sbMissionSettingsDifficulty& difficulty = mission->GetDifficultyTable(mission->GetDifficulty());
    difficulty.fireAttackPower = 0.5f; // 2 x 1 x 0.5: one point a second
    difficulty.fireAttackCost = 2.0f;  // two points a second
    Set(unit)->reserve.efficiencies[sacAGENT_WATER * 4 + 0] = 1.0f;
    auto* command = static_cast<iacCommandAttackFire*>(Attack(unit, fire, 550.0f, 150.0f));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetPositionCode(), 5);
    EXPECT_EQ(command->GetMoveTask(), nullptr);
    EXPECT_EQ(Made("TskMoveToHotPoint"), nullptr);
    const iacStandInTask* effect = Made("TskFireIntensityEffect");
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(effect->Args()[1]), -1.0); // the rate
    EXPECT_EQ(std::get<int32_t>(effect->Args()[2]), 1);          // stops at its limit
    EXPECT_DOUBLE_EQ(std::get<double>(effect->Args()[3]), 0.0);
    const iacStandInTask* drain = Made("TskPropertyEffect");
    ASSERT_NE(drain, nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(drain->Args()[3]), -2.0);

    RunUntilIdle(unit, 80.0f);
    EXPECT_TRUE(Stack(unit)->IsEmpty());
    EXPECT_FLOAT_EQ(Hot(fire)->GetIntensity(), 0.0f);
    // Fifty seconds of attack at two points a second, give or take the steps of turning.
    EXPECT_NEAR(Set(unit)->reserve.reservePoints, 0.0f, 1.0f);
    mission->GetDifficultyTable(mission->GetDifficulty()) = sbMissionSettingsDifficulty{};
}

TEST_F(iacFireCommandsTest, AUnitOutOfRangeWalksToTheStandingPointFirst)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    weEntity* fire = MakeFire(3050.0f, 150.0f);
    auto* command = static_cast<iacCommandAttackFire*>(Attack(unit, fire, 2650.0f, 150.0f));
    ASSERT_NE(command, nullptr);
    const iacStandInTask* move = Made("TskMoveToHotPoint");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(command->GetMoveTask(), move);
    EXPECT_EQ(std::get<uint32_t>(move->Args()[1]), fire->GetUID());
    EXPECT_DOUBLE_EQ(std::get<double>(move->Args()[2]), 2650.0);
    EXPECT_TRUE(move->IsBlocking());
    EXPECT_TRUE(s_feedback.empty());
}

TEST_F(iacFireCommandsTest, RefusedAttacksGiveTheirFeedbackAndAreNotQueued)
{
    struct Case
    {
        const char* what;
        float standX;
        float reserve;
        int32_t feedback;     // the order's feedback word
        std::vector<int32_t> heard;
    };
    const Case cases[] = {
        {"standing point too near", 3050.0f, 100.0f, 1, {2}},
        {"standing point out of range", 9000.0f, 100.0f, 1, {1}},
        {"empty reserve", 2650.0f, 0.0f, 1, {3}},
        {"empty reserve, automatic order", 2650.0f, 0.0f, 0, {}},
    };
    for (const Case& c : cases)
    {
        weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
        weEntity* fire = MakeFire(3050.0f, 150.0f);
        Set(unit)->reserve.reservePoints = c.reserve;
        s_feedback.clear();
        EXPECT_EQ(Attack(unit, fire, c.standX, 150.0f, c.feedback), nullptr) << c.what;
        EXPECT_TRUE(Stack(unit)->IsEmpty()) << c.what;
        EXPECT_EQ(s_feedback, c.heard) << c.what;
    }
}

TEST_F(iacFireCommandsTest, FoamOnAClassBFireStopsAtFourTenthsOfItsMinimum)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    Set(unit)->reserve.fireAgent = sacAGENT_FOAM;
    weEntity* fire = MakeFire(550.0f, 150.0f, 1, 20.0f);
    Hot(fire)->SetIntensityMin(-10.0f);
    ASSERT_NE(Attack(unit, fire, 550.0f, 150.0f), nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(Made("TskFireIntensityEffect")->Args()[3]), -4.0);
    RunUntilIdle(unit, 60.0f);
    EXPECT_TRUE(Stack(unit)->IsEmpty());
    EXPECT_FLOAT_EQ(Hot(fire)->GetIntensity(), -4.0f);
}

TEST_F(iacFireCommandsTest, WaterOnAnElectricalFireElectrocutesTheFiremanOnceAndSparesTheFire)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    weEntity* fire = MakeFire(550.0f, 150.0f, 2, 50.0f);
    // Each switch of the hose, with whether the current had reached him yet.
    static std::vector<std::pair<int32_t, bool>> switches;
    switches.clear();
    Unit(unit)->SetSprinklerSwitchCallback(
        [](int32_t on, void*) {
            const iacStandInTask* shock = Made("TskElectrocut");
            switches.emplace_back(on, shock && (shock->IsRunning() || shock->IsFinished()));
        },
        nullptr);
    ASSERT_NE(Attack(unit, fire, 550.0f, 150.0f, 0), nullptr);
    EXPECT_EQ(Made("TskFireIntensityEffect"), nullptr);
    EXPECT_EQ(Made("TskPropertyEffect"), nullptr);
    ASSERT_NE(Made("TskElectrocut"), nullptr);
    EXPECT_STREQ(std::get<const char*>(Made("TskPlayAnimFile")->Args()[1]), "SingleChar\\sc_electrical_damage");
    RunUntilIdle(unit, 20.0f);
    EXPECT_TRUE(Stack(unit)->IsEmpty());
    EXPECT_EQ(s_feedback, std::vector<int32_t>({6})); // even without the feedback flag, and once
    EXPECT_FLOAT_EQ(Hot(fire)->GetIntensity(), 50.0f);
    EXPECT_FLOAT_EQ(Set(unit)->reserve.reservePoints, 100.0f);
    // Once turned he sprays, and the current shuts the hose off when it strikes.
    EXPECT_EQ(switches, (std::vector<std::pair<int32_t, bool>>{{1, false}, {0, true}}));
    Unit(unit)->SetSprinklerSwitchCallback(nullptr, nullptr);
}

TEST_F(iacFireCommandsTest, AReserveThatRunsOutStopsTheAttack)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    Set(unit)->reserve.reservePoints = 3.0f;
    weEntity* fire = MakeFire(550.0f, 150.0f);
    ASSERT_NE(Attack(unit, fire, 550.0f, 150.0f), nullptr);
    RunUntilIdle(unit, 20.0f);
    EXPECT_TRUE(Stack(unit)->IsEmpty());
    EXPECT_EQ(Set(unit)->reserve.reservePoints, 0.0f);
    EXPECT_NEAR(Hot(fire)->GetIntensity(), 44.0f, 0.5f); // three seconds at two points a second
}

TEST_F(iacFireCommandsTest, FireResistantAndHeroicUnitsAttackInForceMode)
{
    struct Case
    {
        const char* what;
        float resistance;
        bool heroic;
        uint32_t during, after;
    };
    const Case cases[] = {{"ordinary", 0.0f, false, 2, 0}, {"fire resistant", 5.0f, false, 1, 1},
                          {"heroic", 0.0f, true, 1, 1}};
    for (const Case& c : cases)
    {
        weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
        auto* path = static_cast<spCoPath*>(unit->GetComponent(weCOMP_SP_PATH));
        ASSERT_NE(path, nullptr);
        Set(unit)->fireResistance = c.resistance;
        Unit(unit)->SetHeroic(c.heroic);
        weEntity* fire = MakeFire(550.0f, 150.0f, 0, 1.0f);
        sbCommand* command = Attack(unit, fire, 550.0f, 150.0f);
        ASSERT_NE(command, nullptr);
        Step(2, 0.1f);
        EXPECT_EQ(path->GetMoveMode(), c.during) << c.what;
        EXPECT_EQ(command->GetRunFlag(), c.during == 1 ? 1 : 0) << c.what;
        RunUntilIdle(unit, 10.0f);
        EXPECT_EQ(path->GetMoveMode(), c.after) << c.what;
    }
}

TEST_F(iacFireCommandsTest, WateringGoesOnWhileReserveRemainsAndEndsAtOnceWithNothingToDo)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    weEntity* fire = MakeFire(550.0f, 150.0f);
    Set(unit)->fireAttack.fireAttackSplash = 200.0f;
    auto water = [&](float reserve) {
        Set(unit)->reserve.reservePoints = reserve;
        return static_cast<iacCommandForceWatering*>(
            Order(unit, "CmdForceWatering", sbArgList::Make(unit->GetUID(), 550.0, 150.0, 0.0, 150.0, 150.0,
                                                            int32_t(1), int32_t(-1))));
    };
    iacCommandForceWatering* command = water(1000.0f);
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->IsInPosition());
    Step(100, 0.1f); // ten seconds
    EXPECT_EQ(Stack(unit)->GetCurrent(), command);
    EXPECT_TRUE(command->IsWatering());
    EXPECT_LT(Hot(fire)->GetIntensity(), 50.0f);
    Unit(unit)->SetMode(1); // no automatic attack in between
    Actor(unit)->ClearCommands();
    Step(1);
    EXPECT_TRUE(Stack(unit)->IsEmpty());

    // An empty reserve builds nothing: the order leaves the stack at once.
    sbCommand* idle = water(0.0f);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->GetTaskCount(), 0u);
    Step(1);
    EXPECT_TRUE(idle->IsFinished());
    EXPECT_EQ(idle->GetError(), 0);
    Step(1);
    EXPECT_TRUE(Stack(unit)->IsEmpty());
}

TEST_F(iacFireCommandsTest, TheHotPointsAttackZoneDecidesWhereAFiremanCanAttackFrom)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    weEntity* fire = MakeFire(550.0f, 150.0f);
    // Close the cell the fireman stands in: within range, but no posture is allowed there.
    const int32_t dx = int32_t(HERE_X / 100.0f) - int32_t(550.0f / 100.0f);
    const int32_t dy = int32_t(HERE_Y / 100.0f) - int32_t(150.0f / 100.0f);
    for (int32_t flag = 0; flag < 4; ++flag)
        Hot(fire)->GetAttackZone().SetFlag(dx, dy, flag, false);
    kxString profile("attackfire");
    mmPnt3<float> target, here(HERE_X, HERE_Y, 0.0f);
    Hot(fire)->GetPointPosition(target);
    EXPECT_NE(iacFireRules::EvaluateFirePosition(simu.get(), unit, profile, target, here, 100.0f, 800.0f, fire, nullptr),
              iacFireRules::CODE_OK);
    Hot(fire)->GetAttackZone().SetFlag(dx, dy, 1, true); // posture 2 only, which needs a fire 2 m above or below
    EXPECT_NE(iacFireRules::EvaluateFirePosition(simu.get(), unit, profile, target, here, 100.0f, 800.0f, fire, nullptr),
              iacFireRules::CODE_OK);
    Hot(fire)->GetAttackZone().SetFlag(dx, dy, 0, true); // standing or kneeling
    EXPECT_EQ(iacFireRules::EvaluateFirePosition(simu.get(), unit, profile, target, here, 100.0f, 800.0f, fire, nullptr),
              iacFireRules::CODE_OK);
    EXPECT_STRNE(profile.GetText(), "");
}

TEST_F(iacFireCommandsTest, SwitchingTheSprinklerCallsTheUnitsCallbackOncePerChange)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREVEHICLE, HERE_X, HERE_Y);
    std::vector<int32_t> heard;
    Unit(unit)->SetSprinklerSwitchCallback(
        [](int32_t on, void* context) { static_cast<std::vector<int32_t>*>(context)->push_back(on); }, &heard);
    iacFireRules::SwitchSprinkler(Unit(unit), true);
    iacFireRules::SwitchSprinkler(Unit(unit), true);
    iacFireRules::SwitchSprinkler(Unit(unit), false);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 0}));
    EXPECT_FALSE(Unit(unit)->GetProps().sprinklerActive);
}

TEST_F(iacFireCommandsTest, TheAttackPowerIsTheUnitsAndAnAgentOutsideTheTableHasNone)
{
    weEntity* unit = MakeUnit(sbENTITY_FIREMAN, HERE_X, HERE_Y);
    weEntity* fire = MakeFire(550.0f, 150.0f);
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    ASSERT_NE(mission, nullptr);
    mission->GetDifficultyTable(mission->GetDifficulty()).fireAttackPower = 0.5f;
    Set(unit)->reserve.efficiencies[sacAGENT_WATER * 4 + 0] = 3.0f;
    EXPECT_FLOAT_EQ(iacFireRules::GetFireAttackPower(Unit(unit), Set(unit), *Hot(fire)), 2.0f * 3.0f * 0.5f);
    Set(unit)->reserve.fireAgent = 5; // 5 x 4 + 0 lies past the efficiency table
    EXPECT_FLOAT_EQ(iacFireRules::GetFireAttackPower(Unit(unit), Set(unit), *Hot(fire)), 0.0f);
}

namespace
{
// A water tower (kind 15: a 10 m ladder, its nacelle 6 m from the fire, a 15 m jet) on ground open to
// vehicles everywhere, and a fire 35 m east of it.
class iacWaterTowerTest : public iacFireCommandsTest
{
protected:
    void SetUp() override
    {
        iacFireCommandsTest::SetUp();
        grid = simu->GetCellManager();
        ASSERT_NE(grid, nullptr);
        sectors = &grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_VEHICLES)->GetSectors();
        sectors->resize(2);
        (*sectors)[1].group = 1;
        OpenToVehicles(1);
    }
    void OpenToVehicles(uint16_t sector)
    {
        for (uint32_t y = 0; y < GRID; ++y)
            for (uint32_t x = 0; x < GRID; ++x)
                grid->GetCell(int32_t(x), int32_t(y))->vehicleSector = sector;
    }
    weEntity* MakeTower(float x = TOWER_X)
    {
        weEntity* tower = MakeUnit(sbENTITY_FIREVEHICLE, x, ROW_Y);
        Unit(tower)->SetKind(sacUNIT_KIND_WATER_TOWER);
        Unit(tower)->GetProps().ladderMaxLength = 1000.0f;
        Unit(tower)->GetProps().distFromNacelToFire = 600.0f;
        Set(tower)->fireAttack.fireAttackRangeMax = 1500.0f;
        return tower;
    }
    static std::vector<std::pair<int32_t, int32_t>> Approach(weEntity* unit)
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const mmPnt3<int32_t>& p : static_cast<spCoPath*>(unit->GetComponent(weCOMP_SP_PATH))->GetApproachPoints())
            out.emplace_back(p.x, p.y);
        return out;
    }
    static constexpr float TOWER_X = 500.0f, ROW_Y = 3050.0f, FIRE_X = 4050.0f;
    sbGridManager* grid = nullptr;
    kxVector<sbSector>* sectors = nullptr;
};
} // namespace

// The tower does not answer "out of range": it drives to the first cell from which its ladder
// reaches the fire (the farthest of the fire's row, 9 m east of it, whose corner stands within the
// jet's 15 m), with every cell found as the drive's approach points at 3 m. Without such a cell, or
// when the first one's corner is beyond the jet, it still answers "out of range", and the next drive
// of the tower keeps its own goal.
TEST_F(iacWaterTowerTest, AnAttackOutOfReachDrivesToACellFromWhichTheLadderReachesTheFire)
{
    struct Case
    {
        const char* what;
        uint16_t sector; // of every cell
        float jet;       // FireAttackRangeMax, cm
        bool drives;
    };
    const Case cases[] = {{"cells in reach", 1, 1500.0f, true},
                          {"no cell open to vehicles", 0, 1500.0f, false},
                          {"the first cell beyond the jet", 1, 500.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OpenToVehicles(c.sector);
        s_made.clear();
        s_feedback.clear();
        weEntity* tower = MakeTower();
        Set(tower)->fireAttack.fireAttackRangeMax = c.jet;
        weEntity* fire = MakeFire(FIRE_X, ROW_Y);
        auto* command = static_cast<iacCommandAttackFire*>(Attack(tower, fire, 2000.0f, ROW_Y));
        if (!c.drives)
        {
            EXPECT_EQ(command, nullptr);
            EXPECT_EQ(s_feedback, std::vector<int32_t>({1}));
            EXPECT_TRUE(Approach(tower).empty()) << "a refused order leaves the next drive alone";
            continue;
        }
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(s_feedback.empty());
        EXPECT_EQ(command->GetPositionCode(), iacFireRules::CODE_OK);
        const iacStandInTask* move = Made("TskMoveToHotPoint");
        ASSERT_NE(move, nullptr);
        EXPECT_DOUBLE_EQ(std::get<double>(move->Args()[2]), 4900.0) << "the corner of cell (49, 30)";
        EXPECT_DOUBLE_EQ(std::get<double>(move->Args()[3]), 3000.0);
        const auto approach = Approach(tower);
        ASSERT_FALSE(approach.empty());
        EXPECT_EQ(approach[0], std::make_pair(49, 30));
        for (const auto& [x, y] : approach)
        {
            const float dx = x * 100.0f + 50.0f - FIRE_X, dy = y * 100.0f + 50.0f - ROW_Y;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy), 1000.0f) << x << ", " << y;
        }
        EXPECT_FLOAT_EQ(static_cast<spCoPath*>(tower->GetComponent(weCOMP_SP_PATH))->GetApproachDistance(), 300.0f);

        RunUntilIdle(tower, 60.0f);
        EXPECT_TRUE(Stack(tower)->IsEmpty());
        EXPECT_FLOAT_EQ(Hot(fire)->GetIntensity(), 0.0f) << "watered out once there";
    }
}

// Forced watering of a point out of the tower's reach builds its drive (to the first cell from which
// the ladder reaches the point on the ground, 10 m east of it) and its wait, then waters there
// without end.
TEST_F(iacWaterTowerTest, ForcedWateringOutOfReachDrivesIntoReachAndWaters)
{
    s_steps["TskCondition"] = 1; // the wait for the position passes once watering began
    weEntity* tower = MakeTower();
    weEntity* fire = MakeFire(FIRE_X, ROW_Y);
    Unit(tower)->SetMode(1); // no automatic attack in between
    auto* command = static_cast<iacCommandForceWatering*>(
        Order(tower, "CmdForceWatering", sbArgList::Make(tower->GetUID(), double(FIRE_X), double(ROW_Y), 0.0, 2000.0,
                                                         double(ROW_Y), int32_t(1), int32_t(-1))));
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(command->IsInPosition());
    const iacStandInTask* move = Made("TskMoveToPosition");
    ASSERT_NE(move, nullptr);
    EXPECT_DOUBLE_EQ(std::get<double>(move->Args()[1]), 5000.0);
    EXPECT_DOUBLE_EQ(std::get<double>(move->Args()[2]), 3000.0);
    ASSERT_NE(Made("TskCondition"), nullptr);
    ASSERT_FALSE(Approach(tower).empty());
    EXPECT_EQ(Approach(tower)[0], std::make_pair(50, 30));

    Step(100, 0.1f);
    EXPECT_EQ(Stack(tower)->GetCurrent(), command);
    EXPECT_TRUE(command->IsWatering());
    EXPECT_TRUE(Unit(tower)->GetProps().sprinklerActive);
    EXPECT_LT(Hot(fire)->GetIntensity(), 50.0f);
}

// Once turned to the fire the fireman attacks in the posture his position was evaluated with, so that
// the jet leaves from that posture's nozzle.
TEST_F(iacFireCommandsTest, TheUnitTakesTheEvaluatedPostureOnceTurnedToTheFire)
{
    struct Case
    {
        const char* what;
        uint16_t type;
        bool watering; // CmdForceWatering, else CmdAttackFire
    };
    const Case cases[] = {{"fireman attacking", sbENTITY_FIREMAN, false},
                          {"fireman watering", sbENTITY_FIREMAN, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        weEntity* unit = MakeUnit(c.type, HERE_X, HERE_Y);
        weEntity* fire = MakeFire(550.0f, 150.0f);
        Unit(unit)->SetMode(1);
        sbCommand* command =
            c.watering ? Order(unit, "CmdForceWatering", sbArgList::Make(unit->GetUID(), 550.0, 150.0, 0.0, 150.0,
                                                                         150.0, int32_t(1), int32_t(-1)))
                       : Attack(unit, fire, 550.0f, 150.0f);
        ASSERT_NE(command, nullptr);
        const int32_t variant = c.watering ? static_cast<iacCommandForceWatering*>(command)->GetAttackVariant()
                                           : static_cast<iacCommandAttackFire*>(command)->GetAttackVariant();
        EXPECT_TRUE(variant == 0 || variant == 1) << variant << ": standing or kneeling, as the zone allows";
        EXPECT_EQ(Unit(unit)->GetChosenPosture(), -1) << "not before the turn";
        for (int32_t i = 0; i < 20 && !Unit(unit)->GetProps().sprinklerActive; ++i)
            Step(1, 0.1f);
        EXPECT_TRUE(Unit(unit)->GetProps().sprinklerActive);
        EXPECT_EQ(Unit(unit)->GetChosenPosture(), variant);
        Actor(unit)->ClearCommands();
        Step(1);
    }
}

// A water tower ordered onto a fire in its reach aims its sprinkler there at once: the turret's turning
// time is counted from the old target (a quarter turn at 45 degrees a second: two seconds), the ladder
// target is set (the nacelle rises towards the fire), and a turn wider than the unit keeps its jet over
// switches the running sprinkler off until the turn is made.
TEST_F(iacWaterTowerTest, AVehicleOrderedOntoAFireAimsItsSprinklerThere)
{
    struct Case
    {
        const char* what;
        bool watering;
        float turretZ; // the turret's present heading; the wanted one is 0 (no turret node here)
        bool staysOn;
    };
    const Case cases[] = {{"attack, small turn", false, 0.5f, true},
                          {"attack, wide turn", false, 2.0f, false},
                          {"watering, wide turn", true, 2.0f, false}};
    constexpr float STAND_X = 4950.0f; // the ladder reaches the fire from there
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_feedback.clear();
        weEntity* tower = MakeTower(STAND_X);
        weEntity* fire = MakeFire(FIRE_X, ROW_Y);
        Unit(tower)->SetMode(1);
        sacUnitProps& props = Unit(tower)->GetProps();
        props.turretXRotSpeed = 45.0f;
        props.turretZAngle = c.turretZ;
        props.keepSprinklerActiveRange = 1.5707964f;
        props.sprinklerActive = true;
        mmPnt3<float> aim;
        ASSERT_TRUE(Hot(fire)->GetTargetPosition(aim));
        // The old target lies a quarter turn away from the new one, seen from the tower.
        Unit(tower)->SetSprinklerTarget(mmPnt3<float>(STAND_X, ROW_Y + 900.0f, aim.z));
        props.sprinklerMovingTimeLeft = 0.0f;
        sbCommand* command =
            c.watering ? Order(tower, "CmdForceWatering",
                               sbArgList::Make(tower->GetUID(), double(FIRE_X), double(ROW_Y), 0.0, double(STAND_X),
                                               double(ROW_Y), int32_t(1), int32_t(-1)))
                       : Attack(tower, fire, STAND_X, ROW_Y);
        ASSERT_NE(command, nullptr) << (s_feedback.empty() ? -1 : s_feedback[0]);
        if (c.watering)
        {
            EXPECT_TRUE(static_cast<iacCommandForceWatering*>(command)->IsInPosition());
            EXPECT_TRUE(props.sprinklerActive) << "watering aims once it has started, in position";
            for (int32_t i = 0; i < 5 && Unit(tower)->GetSprinklerTarget().x != aim.x; ++i)
                Step(1, 0.1f);
        }
        EXPECT_EQ(Unit(tower)->GetSprinklerTarget().x, aim.x);
        EXPECT_NEAR(props.sprinklerMovingTimeLeft, 2.0f, 0.15f);
        EXPECT_TRUE(Unit(tower)->IsLadderTargetActive());
        EXPECT_EQ(props.sprinklerActive, c.staysOn);
        Actor(tower)->ClearCommands();
        Step(1);
    }
}
