// What the fire and smoke standing in an actor's cells do to it in one step: only the strongest point
// of each kind counts, smoke costs the breathing reserve first, corrosive smoke hurts life, the
// points must reach the actor with a clear line, and the life observer reaches the explosion check
// once per change.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

namespace
{
// Writes the component's record and reads it back into into (the same component when not given).
template <class C> bool RoundTrip(C& from, C& into, uint32_t version)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    if (!from.Serialize(out, version))
        return false;
    kxStreamBin in;
    EXPECT_TRUE(in.CopyFrom(out.GetBuffer(), out.GetSize(), 0));
    in.SetDirection(kxSTREAM_READ);
    return into.Serialize(in, version);
}

bool s_blocked = false;
int s_picks = 0;
bool PickEntities(void*, const mmPnt3<float>&, const mmPnt3<float>&, float, bool, bool, mmPnt3<float>*, sgINode**,
                  void*)
{
    ++s_picks;
    return !s_blocked;
}
bool LineOfSight(const mmPnt3<float>&, const mmPnt3<float>&, float, bool, mmPnt3<float>*, sgINode**, void*)
{
    return !s_blocked;
}

class sacFireEffectsTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        ASSERT_TRUE(grid.Init(40, 40));
        sacCoDamageState::s_SetActiveEntityList(&active);
        s_blocked = false;
        s_picks = 0;
        sbGetHooks().pickEntities = &PickEntities;
        sbGetHooks().lineOfSight = &LineOfSight;
    }
    void TearDown() override
    {
        sbGetHooks().pickEntities = nullptr;
        sbGetHooks().lineOfSight = nullptr;
        sacCoDamageState::s_SetActiveEntityList(nullptr);
        sbSpatialFixture::TearDown();
        sbMissionSettings::s_Destroy();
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
    // A fireman in the grid at (x, y): 100 life, 100 stamina, coefficients 1.
    sacCoUnit* Fireman(float x, float y, sacUnitCapacitiesSet** set = nullptr, sacCoDamageState** damage = nullptr)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_FIREMAN, sbTestPose(x, y), &e);
        sacUnitCapacitiesSet* s = Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY)->GetUnitSet();
        auto* d = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        d->SetCapacitySet(s);
        d->SetMaxLifePoints(100.0f);
        d->SetLifePoints(100.0f);
        d->SetCoefficients(1.0f, 1.0f, 1.0f);
        s->staminaPoints = 100.0f;
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, &active);
        unit->Link(e->GetUID());
        e->AddComponent(unit.get());
        sacCoUnit* raw = unit.get();
        components.push_back(std::move(unit));
        position->SetRectSize(1, 1); // one cell, as a fireman's class gives
        position->SetGrid(&grid);
        position->AddToGrid();
        if (set)
            *set = s;
        if (damage)
            *damage = d;
        return raw;
    }
    // An active hot point at (x, y) that paints its heat (flag 0x04) over heat cm.
    sfiCoHotPoint* Fire(float x, float y, float heat, float life, float heatDamage, float lifeDamage)
    {
        weEntity* e = nullptr;
        sfiCoHotPoint* hot = MakeHotPoint(sbTestPose(x, y), true, heat, life, &e);
        hot->SetUnitDamage(lifeDamage, heatDamage);
        grid.PaintDisc(mmPnt3<float>(x, y, 0.0f), heat, 0x0004, e, true);
        return hot;
    }
    sfiCoSmokePoint* Smoke(float x, float y, float range, float intensity, float heatDamage, float oxygen,
                           bool corrosive)
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_SMOKEPOINT, sbTestPose(x, y), &e);
        auto* smoke = Give<sfiCoSmokePoint>(e, weCOMP_SFI_SMOKE_POINT);
        smoke->SetActivated(true);
        smoke->SetHeatRange(range);
        smoke->SetIntensity(intensity);
        smoke->SetUnitDamage(heatDamage, oxygen);
        smoke->SetCorrosive(corrosive);
        grid.PaintDisc(mmPnt3<float>(x, y, 0.0f), range, 0x0010, e, true);
        return smoke;
    }

    sbGridManager grid;
    sacActiveEntityList active;
};

TEST_F(sacFireEffectsTest, AFiremanInTwoBurningCellsTakesTheHeatOfTheHottestPointOnly)
{
    sacCoUnit* man = Fireman(1050.0f, 1050.0f);
    Fire(1150.0f, 1050.0f, 400.0f, 0.0f, 10.0f, 0.0f);
    sfiCoHotPoint* hottest = Fire(950.0f, 1050.0f, 400.0f, 0.0f, 30.0f, 0.0f);
    Fire(1050.0f, 1250.0f, 400.0f, 0.0f, 20.0f, 0.0f);
    const sacVitalLosses losses = man->GatherFireEffects(0.5f);
    EXPECT_FLOAT_EQ(losses.heatStamina, 15.0f) << "30 per second for half a second, not the sum";
    EXPECT_EQ(losses.life, 0.0f);
    EXPECT_EQ(man->GetHeatPoints().size(), 3u);
    EXPECT_TRUE(man->GetHeatPoints().count(hottest));
    EXPECT_TRUE(man->GetLifeDamagePoints().empty()) << "no point's life damage range reaches him";
}

TEST_F(sacFireEffectsTest, APointOutOfRangeSleepingOrBehindAWallDoesNothing)
{
    sacCoUnit* man = Fireman(1050.0f, 1050.0f);
    sfiCoHotPoint* far = Fire(1350.0f, 1050.0f, 250.0f, 0.0f, 10.0f, 0.0f); // paints his cell, reaches 250 < 300
    (void)far;
    EXPECT_EQ(man->GatherFireEffects(1.0f).heatStamina, 0.0f);
    sfiCoHotPoint* near = Fire(1100.0f, 1050.0f, 250.0f, 200.0f, 10.0f, 4.0f);
    near->SetSleepingFlag(true);
    EXPECT_EQ(man->GatherFireEffects(1.0f).heatStamina, 0.0f) << "a sleeping point is not in reach";
    near->SetSleepingFlag(false);
    s_blocked = true;
    EXPECT_EQ(man->GatherFireEffects(1.0f).heatStamina, 0.0f) << "the line from the point is blocked";
    s_blocked = false;
    const sacVitalLosses losses = man->GatherFireEffects(1.0f);
    EXPECT_FLOAT_EQ(losses.heatStamina, 10.0f);
    EXPECT_FLOAT_EQ(losses.life, 4.0f) << "within the life damage range too";
}

TEST_F(sacFireEffectsTest, DifficultyAndTheActorsCoefficientsScaleTheLosses)
{
    sacUnitCapacitiesSet* set = nullptr;
    sacCoDamageState* damage = nullptr;
    sacCoUnit* man = Fireman(1050.0f, 1050.0f, &set, &damage);
    Fire(1100.0f, 1050.0f, 300.0f, 300.0f, 10.0f, 6.0f);
    set->heatStaminaCoef = 0.5f;
    damage->SetCoefficients(1.0f, 2.0f, 1.0f);
    sbMissionSettingsDifficulty& table = sbMissionSettings::s_GetInstance()->GetDifficultyTable(
        sbMissionSettings::s_GetInstance()->GetDifficulty());
    table.heatStamina = 3.0f;
    table.fireDamage = 0.5f;
    const sacVitalLosses losses = man->GatherFireEffects(1.0f);
    EXPECT_FLOAT_EQ(losses.heatStamina, 10.0f * 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(losses.life, 6.0f * 2.0f * 0.5f);
}

struct SmokeCase
{
    const char* name;
    bool corrosive, resistant;
    float reserve;
    float wantLife, wantSmoke, wantOxygen;
    bool corrosiveFlag;
    size_t smokePoints;
};

TEST_F(sacFireEffectsTest, SmokeCostsTheReserveFirstThenStaminaAndCorrosiveSmokeHurtsLife)
{
    const SmokeCase cases[] = {
        {"reserve pays the oxygen", false, false, 50.0f, 0.0f, 0.0f, 8.0f, false, 1},
        {"no reserve: stamina", false, false, 0.0f, 0.0f, 5.0f, 0.0f, false, 1},
        {"corrosive: life", true, false, 50.0f, 5.0f, 0.0f, 0.0f, true, 1},
        {"corrosion resistance", true, true, 50.0f, 0.0f, 0.0f, 0.0f, false, 0},
    };
    for (const SmokeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        sacUnitCapacitiesSet* set = nullptr;
        const float x = 500.0f + 600.0f * float(&c - cases);
        sacCoUnit* man = Fireman(x + 50.0f, 1050.0f, &set);
        set->reserve.reservePoints = c.reserve;
        set->corrosionResistancy = c.resistant;
        Smoke(x + 100.0f, 1050.0f, 200.0f, 10.0f, 10.0f, 16.0f, c.corrosive);
        const sacVitalLosses losses = man->GatherFireEffects(0.5f);
        EXPECT_FLOAT_EQ(losses.life, c.wantLife);
        EXPECT_FLOAT_EQ(losses.smokeStamina, c.wantSmoke);
        EXPECT_FLOAT_EQ(losses.oxygen, c.wantOxygen);
        EXPECT_EQ(man->GetCorrosiveSmoke(), c.corrosiveFlag);
        EXPECT_EQ(man->GetSmokePoints().size(), c.smokePoints);
    }
}

TEST_F(sacFireEffectsTest, ThinSmokeBelowTheToleranceIsIgnored)
{
    sacUnitCapacitiesSet* set = nullptr;
    sacCoUnit* man = Fireman(1050.0f, 1050.0f, &set);
    set->smokePointThresholdTolerance = 10.0f;
    set->reserve.reservePoints = 0.0f;
    sfiCoSmokePoint* smoke = Smoke(1100.0f, 1050.0f, 200.0f, 10.0f, 10.0f, 0.0f, false);
    EXPECT_EQ(man->GatherFireEffects(1.0f).smokeStamina, 0.0f) << "intensity must be above the tolerance";
    smoke->SetIntensity(10.5f);
    EXPECT_FLOAT_EQ(man->GatherFireEffects(1.0f).smokeStamina, 10.0f);
}

TEST_F(sacFireEffectsTest, InfiniteReserveKeepsTheReserveInNonCorrosiveSmokeThroughAStep)
{
    sacUnitCapacitiesSet* set = nullptr;
    sacCoUnit* man = Fireman(1050.0f, 1050.0f, &set);
    set->reserve.reservePoints = 40.0f;
    set->reserve.reserveMax = 40.0f;
    set->reserve.infiniteReserve = true;
    Smoke(1100.0f, 1050.0f, 200.0f, 10.0f, 10.0f, 16.0f, false);
    cglSFrameInfo step{};
    step.dt = 1.0f;
    man->Update(&step);
    EXPECT_EQ(set->reserve.reservePoints, 40.0f);
    EXPECT_EQ(set->staminaPoints, 100.0f);
    set->reserve.infiniteReserve = false;
    man->Update(&step);
    EXPECT_FLOAT_EQ(set->reserve.reservePoints, 24.0f);
}

TEST_F(sacFireEffectsTest, TheLifeObserverIsAddedOnceAndReachesTheExplosionCheck)
{
    sacCoDamageState* damage = nullptr;
    sacCoUnit* man = Fireman(1050.0f, 1050.0f, nullptr, &damage);
    weEntity* e = man->GetEntity();
    auto* explosion = Give<sacCoExplosion>(e, weCOMP_SAC_EXPLOSION);
    EXPECT_EQ(damage->GetLifeObserverCount(), 1u);
    man->Link(e->GetUID());
    EXPECT_EQ(damage->GetLifeObserverCount(), 1u) << "linking again adds no second observer";

    ASSERT_TRUE(RoundTrip(*man, *man, 20));
    EXPECT_EQ(damage->GetLifeObserverCount(), 1u) << "loading adds no second observer";

    damage->SetLifePoints(40.0f);
    EXPECT_EQ(explosion->GetCheckCount(), 1u) << "one check per change";
    explosion->SetCanExplode(true);
    damage->SetLifePoints(0.0f);
    EXPECT_TRUE(explosion->HasExploded());

    man->Release();
    EXPECT_EQ(damage->GetLifeObserverCount(), 0u) << "a released actor leaves no observer behind";
}

TEST_F(sacFireEffectsTest, ACivilianStartsShockedAndItsStatePropertyRunsSetState)
{
    weEntity* e = nullptr;
    MakePositioned(sbENTITY_CIVIL, sbTestPose(500.0f, 500.0f), &e);
    auto* set = Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY)->GetUnitSet();
    auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
    damage->SetMaxLifePoints(50.0f);
    damage->SetLifePoints(50.0f);
    set->staminaPoints = 20.0f;
    auto civil = std::make_unique<sacCoCivil>();
    EXPECT_EQ(civil->GetVitalState(), sacVITAL_SHOCKED);
    civil->Setup(e, e->GetPropertySet(), weCOMP_SAC_CIVIL, &active);
    EXPECT_EQ(civil->GetVitalState(), sacVITAL_SHOCKED) << "declaring the property keeps the state";
    wpProperty* state = e->GetPropertySet()->GetProperty("UNIT", "State");
    ASSERT_NE(state, nullptr);
    const kxString three("3"), two("2");
    ASSERT_TRUE(state->FromString(&three));
    EXPECT_EQ(civil->GetVitalState(), sacVITAL_FAINTED);
    EXPECT_EQ(set->staminaPoints, 0.0f) << "SetState ran";
    ASSERT_TRUE(state->FromString(&two));
    EXPECT_EQ(civil->GetVitalState(), sacVITAL_FAINTED) << "state 2 changes nothing";

    civil->SetAttachedUnit(77);
    sacCoCivil back;
    back.Init(e, nullptr, weCOMP_SAC_CIVIL);
    ASSERT_TRUE(RoundTrip(*civil, back, 20));
    EXPECT_EQ(back.GetVitalState(), sacVITAL_FAINTED);
    back.Release();
    EXPECT_EQ(state->GetObserverCount(), 1u);
    civil->Release();
    EXPECT_EQ(state->GetObserverCount(), 0u) << "a released civilian is no longer called";
}

TEST_F(sacFireEffectsTest, AFaintingFiremanIsLaidOnTheGroundTurnedToItsNormal)
{
    sacUnitCapacitiesSet* set = nullptr;
    sacCoUnit* man = Fireman(150.0f, 150.0f, &set);
    auto* position = static_cast<sbCoEntityPosition*>(man->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION));
    sbSPosition pose = sbTestPose(150.0f, 150.0f, 0.0f, 1.25f);
    pose.rotation.x = 0.4f; // standing on a slope
    pose.rotation.y = 0.3f;
    position->Place(pose);
    tsScenePicking actions;
    sgNode scene;
    sgGraphic* ground = tsNewBoxMesh(mmAABB(0, 0, -10, 400, 400, 0)); // owned by the scene
    ground->SetUserData(0x01);
    ground->SetParent(&scene);
    grid.GetGroundPicker()->SetScene(&scene);

    set->staminaPoints = 0.0f;
    man->CheckVitalState();
    ASSERT_EQ(man->GetVitalState(), sacVITAL_FAINTED);
    sbSPosition laid;
    position->GetPosition(laid);
    EXPECT_NEAR(laid.rotation.x, 0.0f, 1e-5f) << "flat ground: no tilt";
    EXPECT_NEAR(laid.rotation.y, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(laid.rotation.z, 1.25f) << "the heading is kept";
    EXPECT_FLOAT_EQ(laid.position.x, 150.0f);
    grid.GetGroundPicker()->SetScene(nullptr);
}
} // namespace
