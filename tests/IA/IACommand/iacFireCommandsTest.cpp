// The fire attack orders over a whole simulation, with stand-ins for the tasks they build: where the
// unit stands decides whether it walks, the target falls at the unit's efficiency until its limit
// while the reserve drains, refusals give their feedback, electrical fires electrocute a fireman with
// water, and watering goes on until the reserve is empty.
#include "IA/IACommand/iacCommandAttackFire.h"
#include "IA/IACommand/iacCommandForceWatering.h"
#include "IA/IACommand/iacFireRules.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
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
