// Damage states: life points, the first-damage, critical and killed notifications, damage steps, fire
// damage through the unit's resistance, the mission totals and the record.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldBase/wbTag.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Drives one damage state at a time through changes of life and checks the life, step, totals and
// notifications that result. Make builds the entity and its component, then a test moves the life
// through SetLifePoints, ApplyHit or ApplyFireDamage. Hook calls are appended to this vector,
// which stands at file level because the lambdas installed in SetUp capture nothing, while script
// calls are counted from the error reports. Both pile up during a test, so a test either clears
// the vector or expects running counts.
std::vector<std::string> s_messages;

class sacCoDamageStateTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        s_messages.clear();
        sbHookTable& h = sbGetHooks();
        h.injury = [](uint32_t, void*) { s_messages.push_back("injury"); };
        h.killed = [](uint32_t, void*) { s_messages.push_back("killed"); };
        h.vocalMessage = [](const char* voice, const char* text, const int32_t*, void*) {
            s_messages.push_back(std::string(voice) + " " + text);
        };
        sacCoDamageState::s_SetActiveEntityList(&active);
    }
    void TearDown() override
    {
        // The hook table and the active list pointer outlive the test. The list is a member of
        // this fixture, so a pointer left behind would dangle once the fixture is destroyed.
        sbHookTable& h = sbGetHooks();
        h.injury = nullptr;
        h.killed = nullptr;
        h.vocalMessage = nullptr;
        sacCoDamageState::s_SetActiveEntityList(nullptr);
        sbSpatialFixture::TearDown();
    }
    // An entity of the type with a damage state of maximum 100 at full life (and, for people and
    // vehicles, a capacity set whose CouldBeRescue is rescue).
    sacCoDamageState* Make(uint16_t type, bool rescue = true, sacUnitCapacitiesSet** setOut = nullptr)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(100, 200), &e);
        // An item keeps this null: its damage state gets no capacity set, and setOut would receive
        // null too.
        sacUnitCapacitiesSet* set = nullptr;
        if (type != sbENTITY_ITEM)
        {
            auto* capacity = Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY);
            set = capacity->GetUnitSet();
            set->actions.couldBeRescue = rescue;
        }
        auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        damage->Link(e->GetUID());
        damage->SetCapacitySet(set);
        damage->SetTotals(&totals);
        // The maximum goes first because SetLifePoints clamps to it.
        damage->SetMaxLifePoints(100.0f);
        damage->SetLifePoints(100.0f);
        damage->SetScripts("OnDead", "OnFirstHit");
        if (setOut)
            *setOut = set;
        return damage;
    }
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    // No script function is defined here, so a call made by the damage state leaves one trace
    // report with exactly this text. Counting those reports counts the calls since the start of
    // the test.
    int Scripts(const char* name)
    {
        const std::string text = std::string("Script function '") + name + "' not found";
        int n = 0;
        for (const std::string& r : Reports(kxERR_TRACE))
            n += r == text;
        return n;
    }

    sacActiveEntityList active;
    sacDamageTotals totals;
};
} // namespace

TEST_F(sacCoDamageStateTest, LifePointsStayBetweenZeroAndTheMaximum)
{
    sacCoDamageState* damage = Make(sbENTITY_ITEM);
    damage->SetLifePoints(-5.0f);
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 0.0f);
    damage->SetLifePoints(150.0f);
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 100.0f);
}

TEST_F(sacCoDamageStateTest, TheFirstDamageFiresOnceUntilTheLifeIsWholeAgain)
{
    sacCoDamageState* damage = Make(sbENTITY_FIREMAN);
    const struct
    {
        float life;
        int fired; // first damages so far
    } steps[] = {{90.0f, 1}, {80.0f, 1}, {100.0f, 1}, {90.0f, 2}};
    // The fall to 90 fires, 80 is a further loss on a life already damaged, 100 arms it again
    // without firing, and the second 90 fires once more. The counts run on across the steps.
    for (const auto& s : steps)
    {
        damage->SetLifePoints(s.life);
        EXPECT_EQ(Scripts("OnFirstHit"), s.fired) << s.life;
        EXPECT_EQ(static_cast<int>(std::count(s_messages.begin(), s_messages.end(), "injury")), s.fired) << s.life;
    }
    // Three losses happened, yet the value is 1: it is a mark, not a count.
    EXPECT_EQ(damage->GetDamagedThisTick(), 1);
}

TEST_F(sacCoDamageStateTest, TheCriticalVoiceIsPostedWhenTheLifeFallsToAFifth)
{
    sacCoDamageState* damage = Make(sbENTITY_FIREMAN);
    damage->SetLifePoints(25.0f);
    // The fall to 25 already posted the injury. Clearing it leaves the critical voice alone to be
    // compared at 20, which is exactly a fifth of 100, so the limit itself counts as critical.
    s_messages.clear();
    damage->SetLifePoints(20.0f);
    EXPECT_EQ(s_messages, (std::vector<std::string>{"VOCAL_FIREMAN_CRITICAL &FiremanCritical"}));
    damage->SetLifePoints(10.0f);
    EXPECT_EQ(s_messages.size(), 1u);
}

TEST_F(sacCoDamageStateTest, TheDamageStepIsTheLastThresholdTheLifeIsBelow)
{
    sacCoDamageState* damage = Make(sbENTITY_ITEM);
    const float thresholds[4] = {80.0f, 50.0f, 20.0f, 0.0f};
    const struct
    {
        uint32_t steps;
        float life;
        uint32_t step;
    } cases[] = {{4, 100.0f, 0}, {4, 60.0f, 0}, {4, 40.0f, 1}, {4, 10.0f, 2}, {4, 0.0f, 2},
                 {2, 10.0f, 1},  {9, 10.0f, 2}}; // a class naming more steps than thresholds reads four
    // A life of 40 is below 80 and 50 but not 20, so the last index is 1. At 100 no threshold is
    // passed and the step is 0, the same as at 60. A life of 0 is not below the threshold 0, so it
    // stays at 2. The last case leaves the life at 10 while the step moves from 1 to 2, so the
    // step must follow new thresholds even without a change of life.
    for (const auto& c : cases)
    {
        damage->SetDamageSteps(c.steps, thresholds);
        damage->SetLifePoints(c.life);
        EXPECT_EQ(damage->GetCurrentDamageStep(), c.step) << c.steps << " steps, " << c.life;
    }
}

TEST_F(sacCoDamageStateTest, FireDamageIsScaledThenAbsorbedByTheResistance)
{
    sacUnitCapacitiesSet* set = nullptr;
    sacCoDamageState* damage = Make(sbENTITY_FIREMAN, true, &set);
    set->fireResistance = 10.0f;
    set->fireResistanceMax = 10.0f;
    damage->SetCoefficients(1.0f, 0.5f, 1.0f);
    // The second coefficient gives 30 * 0.5 = 15, the resistance takes 10 and is used up, and 5
    // reaches the life. Absorbing first would give (30 - 10) * 0.5 = 10 and a life of 90.
    damage->ApplyFireDamage(30.0f, true);
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 95.0f);
    EXPECT_FLOAT_EQ(set->fireResistance, 0.0f);
    EXPECT_FLOAT_EQ(totals.firemenWounds, 5.0f);
    // Healing from 95 by 10 stops at the maximum, and the wounds total is not reduced by it.
    damage->ApplyHit(-10.0f, false);
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 100.0f) << "a negative hit heals";
    EXPECT_FLOAT_EQ(totals.firemenWounds, 5.0f);
    EXPECT_FLOAT_EQ(totals.vehicleDamages, 0.0f);
}

TEST_F(sacCoDamageStateTest, ACivilianWhoCannotBeRescuedDiesWithoutNotice)
{
    const struct
    {
        uint16_t type;
        bool rescue;
        bool noticed;
    } cases[] = {{sbENTITY_CIVIL, false, false}, {sbENTITY_CIVIL, true, true}, {sbENTITY_FIREMAN, false, true}};
    // Reports are not cleared between cases, so this is the running total: 0 after the first
    // civilian, 1 after the second, 2 after the fireman. The fireman shows that the rescue flag
    // silences civilians only.
    int scripts = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        sacCoDamageState* damage = Make(c.type, c.rescue);
        s_messages.clear();
        damage->SetLifePoints(0.0f);
        // Other messages can come with the same fall, so only the killed entries are counted.
        const bool killed = std::count(s_messages.begin(), s_messages.end(), "killed") == 1;
        EXPECT_EQ(killed, c.noticed);
        scripts += c.noticed;
        EXPECT_EQ(Scripts("OnDead"), scripts);
        damage->SetLifePoints(0.0f);
        EXPECT_EQ(Scripts("OnDead"), scripts) << "once until the life rises again";
    }
}

TEST_F(sacCoDamageStateTest, ALossMarksTheStepAndShowsTheGauge)
{
    sacCoDamageState* damage = Make(sbENTITY_FIREVEHICLE);
    damage->SetDisplayDamageStatus(1);
    damage->ApplyHit(10.0f, false);
    int kinds[2] = {0, 0};
    for (const sacActiveEntity& e : active.GetEntries())
    {
        // The entry carries the address of the damage state as an integer, which ties the mark to
        // this component.
        kinds[0] += e.kind == sacACTIVE_DAMAGED && e.data == reinterpret_cast<intptr_t>(damage);
        kinds[1] += e.kind == sacACTIVE_COUNTDOWN;
    }
    EXPECT_EQ(kinds[0], 1);
    EXPECT_EQ(kinds[1], 1);
    EXPECT_FLOAT_EQ(totals.vehicleDamages, 10.0f);
    // Switching the display off must remove the gauge entry at once, without another change of
    // life.
    damage->SetDisplayDamageStatus(0);
    for (const sacActiveEntity& e : active.GetEntries())
        EXPECT_NE(e.kind, sacACTIVE_COUNTDOWN);
}

TEST_F(sacCoDamageStateTest, TheRecordReadsBackAndKeepsAtMostFourThresholds)
{
    sacCoDamageState* damage = Make(sbENTITY_ITEM);
    const float thresholds[4] = {80.0f, 50.0f, 20.0f, 0.0f};
    damage->SetDamageSteps(4, thresholds);
    damage->SetLifePoints(45.0f);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(damage->Serialize(out, 2));
    sacCoDamageState copy;
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(copy.Serialize(in, 2));
    // Nothing may be left over, or whatever follows this record in a stream would be read out of
    // place.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(copy.GetLifePoints(), 45.0f);
    EXPECT_EQ(copy.GetCurrentDamageStep(), 1u);

    // Version 8 with six thresholds: four are kept, the rest reported and skipped.
    kxStreamBin six;
    six.SetDirection(kxSTREAM_WRITE);
    uint8_t version = 8;
    ASSERT_TRUE(wbSerializeTag(six, wbTAG_BEGIN) && six.Move(version));
    for (float f : {30.0f, 100.0f, 1.0f, 1.0f})
        ASSERT_TRUE(six.Move(f));
    uint32_t steps = 4;
    uint8_t carbonisable = 0;
    uint32_t count = 6;
    ASSERT_TRUE(six.Move(steps) && six.Move(carbonisable) && six.Move(count));
    // The life of 30 is below 90, 60 and 40 but not 10, which gives step 2. The 5 and 1 still have
    // to be consumed, since the status, script text and two flags follow them.
    for (float f : {90.0f, 60.0f, 40.0f, 10.0f, 5.0f, 1.0f})
        ASSERT_TRUE(six.Move(f));
    uint8_t status = 0;
    kxString none("");
    bool flag = false;
    ASSERT_TRUE(six.Move(status) && six.MoveText(none, 8, "script") && six.MoveBool(flag) && six.MoveBool(flag));
    ASSERT_TRUE(wbSerializeTag(six, wbTAG_END));
    sacCoDamageState old;
    ForReading(in, Bytes(six));
    ASSERT_TRUE(old.Serialize(in, 2));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_EQ(old.GetCurrentDamageStep(), 2u);
    // Too many thresholds cost one report, not the load: Serialize still succeeds.
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u);
}
