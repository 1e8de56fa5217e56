// Hot points in a level: their life (growth, decline, extinction, soaking and drying), heat transfer
// with slope and wind, ignition, the fire manager's step over working and soaked points, the grid
// neighbourhoods and damaged items, and their records.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace
{
// Builds a small burning world for each test: settings, mission settings, a fire manager and a
// grid of 60 x 60 cells. The helpers below place hot points, wind and items in it, and the tests
// step either one point directly or the whole manager.
class sfiHotPointTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimuSettings::s_Create());
        // Mode 0 keeps the manager's run gate open, so fire.Update steps the points unless a test
        // closes it.
        sbSimuSettings::s_Get()->runMode = 0;
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        fire.Init(nullptr);
        ASSERT_TRUE(grid.Init(60, 60));
        ASSERT_TRUE(fire.LevelCreate(0, nullptr, &grid));
        // Declares the Movable property on a property set that serves as a class; an item that
        // takes it as its template becomes movable.
        if (wbBoolProperty* p = movableClass.DeclareBool("ENTITY_POSITION", "Movable", nullptr, 0x10))
            p->SetRaw(true);
        // Half a second a step: the expected values in the tests are worked out from this dt.
        frame.dt = 0.5f;
        frame.step = 0.5f;
    }
    // Undoes SetUp from the inside out. The fire components go while their entities and the level
    // still exist, then the level and the manager, then the global objects they use, and the base
    // fixture last. The line of sight hook is global too, so one set by a test would otherwise
    // reach the next test.
    void TearDown() override
    {
        for (weEntity* e : fireEntities)
            fire.DestroyComponents(e);
        fire.LevelRelease(0);
        fire.Release();
        sbGetHooks().lineOfSight = nullptr;
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        sbSpatialFixture::TearDown();
    }

    // A hot point of the level at (x, y, z): configure runs before it enters the level and the grid.
    sfiCoHotPoint* Hot(float x, float y, float z, const std::function<void(sfiCoHotPoint&)>& configure,
                       weEntity** out = nullptr)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_HOTPOINT, sbTestPose(x, y, z), &e);
        fire.CreateComponents(e, e->GetPropertySet());
        auto* hot = static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT));
        // The ranges must stand before the point enters, because entering the grid links it with
        // the neighbours it reaches and those that reach it.
        configure(*hot);
        fire.OnEntityEnterLevel(0, e);
        position->SetGrid(&grid);
        position->AddToGrid();
        // Remembered so that TearDown can destroy the components the manager made.
        fireEntities.push_back(e);
        if (out)
            *out = e;
        return hot;
    }
    // A burning source of the given intensity that reaches 1000 cm.
    sfiCoHotPoint* Source(float x, float y, float z, float intensity)
    {
        return Hot(x, y, z, [intensity](sfiCoHotPoint& h) {
            h.SetLightingRange(1000.0f);
            // The maximum comes before the intensity, because SetIntensity ignores a value above
            // the maximum.
            h.SetIntensityMax(100.0f);
            h.SetIntensity(intensity);
            h.SetActivated(true);
            h.SetFireState(sfiFIRE_GROWING);
        });
    }
    // The level's wind: a wind waypoint of that power (its Size) standing at heading 0, so that it
    // blows along its negated Y axis, (0, -1, 0).
    weEntity* Wind(float power)
    {
        weEntity* wind = nullptr;
        MakePositioned(sbENTITY_WAYPOINT, sbTestPose(0, 0), &wind);
        auto waypoint = std::make_unique<sbCoWaypoint>();
        waypoint->Init(wind, wind->GetPropertySet(), weCOMP_SB_WAYPOINT);
        waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
        waypoint->SetSize(power);
        wind->AddComponent(waypoint.get());
        // Moving the owner into the list leaves the component at its address, so the pointer held
        // by the entity stays valid until the fixture is done.
        components.push_back(std::move(waypoint));
        fire.OnEntityEnterLevel(0, wind);
        return wind;
    }
    // An item with a damage state and a graphic node whose bounding sphere has the radius.
    sacCoItem* Item(float x, float y, float radius, bool movable, sacCoDamageState** damage)
    {
        // The position is put together by hand here, because the class template has to be in place
        // before Init and the graphic node before the item enters the grid.
        weEntity* e = MakeEntity(sbENTITY_ITEM);
        auto owned = std::make_unique<sbCoEntityPosition>();
        sbCoEntityPosition* position = owned.get();
        if (movable) // the class says so
            e->GetPropertySet()->SetTemplate(&movableClass);
        position->Init(e, e->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(e->GetUID());
        e->AddComponent(position);
        components.push_back(std::move(owned));
        sgGraphic* node = MakeNode(mmAABB(-50, -50, 0, 50, 50, 100));
        node->SetBoundingSphere(mmSphere(mmPnt3<float>(0.0f, 0.0f, 0.0f), radius));
        position->AttachNode(node);
        position->Place(sbTestPose(x, y));
        // Guards the helper itself: if the template were not taken up, the tests on movable items
        // would check the wrong case.
        EXPECT_EQ(position->IsMovable(), movable);
        auto item = std::make_unique<sacCoItem>();
        item->Init(e, e->GetPropertySet(), weCOMP_SAC_ITEM);
        e->AddComponent(item.get());
        auto state = std::make_unique<sacCoDamageState>();
        state->Init(e, e->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
        state->SetMaxLifePoints(100.0f);
        state->SetLifePoints(100.0f);
        // Factors of one, so that damage reaches the life points unscaled.
        state->SetCoefficients(1.0f, 1.0f, 1.0f);
        e->AddComponent(state.get());
        *damage = state.get();
        sacCoItem* raw = item.get();
        components.push_back(std::move(item));
        components.push_back(std::move(state));
        // Entering the grid is the last step: this is where the item registers with hot points
        // that see it, and by now its item and damage components are attached.
        position->SetGrid(&grid);
        position->AddToGrid();
        return raw;
    }

    wpPropertySet movableClass;
    sbGridManager grid;
    sfiFireManager fire;
    cglSFrameInfo frame{};
    std::vector<weEntity*> fireEntities;
};

// Counts the texts that begin with start. Searching backwards from position 0 can match only at
// the very beginning, and each match adds one.
int Count(const std::vector<std::string>& texts, const char* start)
{
    int n = 0;
    for (const std::string& t : texts)
        n += t.rfind(start, 0) == 0;
    return n;
}
} // namespace

TEST_F(sfiHotPointTest, ABurningPointGrowsAndDeclinesByItsGrowthTime)
{
    // A step changes the intensity by 0.5 x 10 = 5. With a growth time of 1, the first step has
    // life 0.5 and grows 40 to 45; the second reaches life 1 and declines, so four steps give 45,
    // 40, 35, 30. Going on, step 10 arrives at 0 and step 11 would be -5, which burns the point
    // out and leaves it at 0.
    const struct
    {
        const char* what;
        float growthTime;
        int steps;
        float intensity;
        int32_t state;
        bool burning;
    } cases[] = {
        {"never declines: grows by dt x rate up to the maximum", -1.0f, 30, 100.0f, sfiFIRE_GROWING, true},
        {"grows while its life is below the growth time", 10.0f, 4, 60.0f, sfiFIRE_GROWING, true},
        {"declines once the life time is reached", 1.0f, 4, 30.0f, sfiFIRE_DECLINING, true},
        {"burns out below zero", 1.0f, 12, 0.0f, sfiFIRE_BURNT_OUT, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The pointer difference is the index of the case, which puts the points 1000 cm apart.
        sfiCoHotPoint* hot = Hot(100.0f * (1 + 10 * (&c - cases)), 500, 0, [&c](sfiCoHotPoint& h) {
            h.SetGrowthTime(c.growthTime);
            h.SetGrowthRate(10.0f);
            h.SetDeathRate(-10.0f);
            h.SetIntensity(40.0f);
        });
        hot->AddIntensity(0.0f);
        hot->Activate(true);
        hot->SetFireState(sfiFIRE_GROWING);
        // The points are stepped directly, past the manager and without wind. No case sets a
        // maximum, so the first one stops at the default of 100.
        for (int i = 0; i < c.steps; ++i)
            hot->Update(&frame, nullptr);
        EXPECT_FLOAT_EQ(hot->GetIntensity(), c.intensity);
        EXPECT_EQ(hot->GetFireState(), c.state);
        EXPECT_EQ(hot->IsActivated(), c.burning);
    }
}

TEST_F(sfiHotPointTest, WaterPutsAFireOutAtZeroAndSoaksItBelow)
{
    sbMissionSettings::s_GetInstance()->naturalEvaporationRate = 2.0f;
    // With the factor at 0, burning neighbours add nothing and the natural rate alone dries a
    // point.
    sbMissionSettings::s_GetInstance()->fireEvaporationFactor = 0.0f;
    sfiCoHotPoint* out = Source(500, 500, 0, 30.0f);
    // Exactly 30 - 30 = 0: the fire is out, but the point is not wet and needs no drying.
    out->AddIntensity(-30.0f);
    EXPECT_FALSE(out->IsActivated());
    EXPECT_FLOAT_EQ(out->GetIntensity(), 0.0f);
    EXPECT_EQ(fire.GetSoakedHotPoints().count(out), 0u);

    // Far outside the 1000 cm reach of the first source, so the two halves of the test do not mix.
    sfiCoHotPoint* soaked = Source(2500, 2500, 0, 30.0f);
    soaked->AddIntensity(-31.0f);
    EXPECT_FALSE(soaked->IsActivated());
    EXPECT_FLOAT_EQ(soaked->GetIntensity(), -1.0f);
    EXPECT_EQ(fire.GetSoakedHotPoints().count(soaked), 1u);
    fire.Update(&frame); // dries by 0.5 x 2 back to 0 and leaves the soaked set
    EXPECT_FLOAT_EQ(soaked->GetIntensity(), 0.0f);
    EXPECT_EQ(fire.GetSoakedHotPoints().count(soaked), 0u);
}

TEST_F(sfiHotPointTest, SetIntensityIgnoresValuesOutOfBoundsWhereAddIntensityClamps)
{
    sfiCoHotPoint* hot = Source(500, 500, 0, 30.0f);
    // An ignored value leaves the old intensity in place; it is not cut to the nearest bound.
    hot->SetIntensity(-150.0f);
    EXPECT_FLOAT_EQ(hot->GetIntensity(), 30.0f);
    hot->SetIntensity(101.0f);
    EXPECT_FLOAT_EQ(hot->GetIntensity(), 30.0f);
    // Unlike the setter, an addition that overshoots ends at the bound: first at the minimum, then
    // from there at the maximum of 100.
    hot->AddIntensity(-500.0f);
    EXPECT_FLOAT_EQ(hot->GetIntensity(), hot->GetIntensityMin());
    hot->AddIntensity(1000.0f);
    EXPECT_FLOAT_EQ(hot->GetIntensity(), 100.0f);
    EXPECT_TRUE(hot->IsActivated()) << "a positive addition sets it on fire";
}

TEST_F(sfiHotPointTest, AHeatedPointIgnitesAtOneWhenItsTempoRunsOut)
{
    Source(1000, 1000, 0, 50.0f);
    // It stands 300 cm from a source that reaches 1000, and the heat of 50 is over its threshold
    // of 10.
    sfiCoHotPoint* target = Hot(1300, 1000, 0, [](sfiCoHotPoint& h) {
        h.SetLightingThreshold(10.0f);
        h.SetTempo(0.75f);
    });
    ASSERT_EQ(fire.GetWorkingHotPoints().count(target), 1u) << "heated by a burning influencer";
    // The first step brings the time under influence to 0.5, short of the tempo of 0.75. The
    // second brings it to 1.0, which ignites the point and sets the time back to 0.
    fire.Update(&frame);
    EXPECT_FALSE(target->IsActivated());
    EXPECT_EQ(target->GetFireState(), sfiFIRE_INFLUENCED);
    fire.Update(&frame);
    EXPECT_TRUE(target->IsActivated());
    EXPECT_FLOAT_EQ(target->GetIntensity(), 1.0f);
    EXPECT_EQ(target->GetFireState(), sfiFIRE_GROWING);
    EXPECT_FLOAT_EQ(target->GetDtTempo(), 0.0f);
}

TEST_F(sfiHotPointTest, SlopeWeighsTheHeatOfLowerAndHigherInfluencers)
{
    const struct
    {
        const char* what;
        float dz; // influencer height over the point
        float sum;
    } cases[] = {{"directly below: 2 x I", -300.0f, 80.0f},
                 {"directly above: I x (1 - 0.5)", 300.0f, 20.0f},
                 {"at the same place: I, never NaN", 0.0f, 40.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cases stand 1000 cm apart. The last source lies exactly 1000 cm from the point of
        // the case before, and so reaches it, but that point's sum has been checked by then.
        const float x = 500.0f + 1000.0f * static_cast<float>(&c - cases);
        Source(x, 500, 1000 + c.dz, 40.0f);
        sfiCoHotPoint* hot = Hot(x, 500, 1000, [](sfiCoHotPoint& h) {
            h.SetSlopeFactor(2.0f);
            // A threshold far above the heat keeps the point from igniting, so the sum alone is
            // under test.
            h.SetLightingThreshold(1000.0f);
        });
        hot->Update(&frame, nullptr);
        EXPECT_FLOAT_EQ(hot->GetLightingSum(), c.sum);
    }
}

TEST_F(sfiHotPointTest, AWeakWindActsAsNoWindAndIsReportedOnce)
{
    weEntity* wind = nullptr;
    MakePositioned(sbENTITY_WAYPOINT, sbTestPose(0, 0), &wind);
    // Built here and not with the Wind helper, because the test owns the waypoint and takes it off
    // the entity itself.
    auto waypoint = std::make_unique<sbCoWaypoint>();
    waypoint->Init(wind, wind->GetPropertySet(), weCOMP_SB_WAYPOINT);
    waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
    waypoint->SetSize(0.5f);
    wind->AddComponent(waypoint.get());
    fire.OnEntityEnterLevel(0, wind);
    EXPECT_EQ(fire.GetWind(), wind);
    EXPECT_FLOAT_EQ(fire.GetWindSize(), 0.5f);

    Source(700, 200, 0, 40.0f); // along the wind's direction (0, -1, 0) from the point
    sfiCoHotPoint* hot = Hot(700, 500, 0, [](sfiCoHotPoint& h) { h.SetLightingThreshold(1000.0f); });
    // Two updates, since a report given at every step would show up as a count of 2.
    hot->Update(&frame, wind);
    hot->Update(&frame, wind);
    // The source lies straight along the wind, where a strong one would add most, yet the sum is
    // the plain intensity of 40.
    EXPECT_FLOAT_EQ(hot->GetLightingSum(), 40.0f) << "no wind transfer";
    EXPECT_FLOAT_EQ(hot->GetDtTempo(), 0.0f);
    EXPECT_EQ(Count(Reports(kxERR_TRACE), "Invalid WindPower 0.5. Minimum is 1.0"), 1);

    fire.OnEntityLeaveLevel(0, wind);
    EXPECT_EQ(fire.GetWind(), nullptr) << "removing the waypoint turns the wind off";
    EXPECT_FLOAT_EQ(fire.GetWindSize(), 0.0f);
    // The waypoint dies with this test while the entity lives until TearDown, so the entity must
    // let go of it first.
    wind->RemoveComponent(waypoint.get());
}

// The wind's direction d_w is (0, -1, 0); d is the unit vector from the heated point to the burning
// source. A source that lies along d_w (dot >= 0) adds (power - 1) x dot x I to the heat and
// (power - 1) x 0.5 x dt to the time under influence; one on the other side adds nothing.
TEST_F(sfiHotPointTest, TheWindCarriesHeatAndTempoFromTheSourcesOnItsSide)
{
    const float power = 3.0f, I = 40.0f, dt = frame.dt;
    weEntity* wind = Wind(power);
    // With power 3 and a step of 0.5 this is 2 x 0.5 x 0.5 = 0.5 s. The tempo part does not depend
    // on the angle, unlike the heat.
    const float windTempo = (power - 1.0f) * 0.5f * dt;
    const float r = 300.0f, c60 = 0.5f, s60 = 0.8660254f;
    // Worked sums: along the wind 40 + 2 x 40 = 120, at 60 degrees 40 + 2 x 0.5 x 40 = 80, and
    // plain 40 in the other cases. The wind acts only if both the source and the point are under
    // its influence.
    const struct
    {
        const char* what;
        float dx, dy; // the source from the point
        bool sourceInWind, pointInWind;
        float sum, dtTempo;
    } cases[] = {
        {"along the wind: dot 1", 0.0f, -r, true, true, I + (power - 1.0f) * I, windTempo},
        {"against the wind: nothing", 0.0f, r, true, true, I, 0.0f},
        {"across the wind: dot 0, no heat but the tempo", r, 0.0f, true, true, I, windTempo},
        {"60 degrees off the wind: dot 0.5", r * s60, -r * c60, true, true, I + (power - 1.0f) * c60 * I, windTempo},
        {"a source out of the wind's reach", 0.0f, -r, false, true, I, 0.0f},
        {"a point out of the wind's reach", 0.0f, -r, true, false, I, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const float x = 500.0f + 1000.0f * static_cast<float>(&c - cases), y = 3000.0f;
        Hot(x + c.dx, y + c.dy, 0, [&c, I](sfiCoHotPoint& h) {
            h.SetLightingRange(400.0f); // reaches its own case's point only
            h.SetIntensity(I);
            h.SetActivated(true);
            h.SetFireState(sfiFIRE_GROWING);
            h.SetUnderWindInfluence(c.sourceInWind);
        });
        sfiCoHotPoint* hot = Hot(x, y, 0, [&c](sfiCoHotPoint& h) {
            h.SetLightingThreshold(1000.0f); // never under influence: the tempo is the wind's alone
            h.SetTempo(100.0f);
            h.SetUnderWindInfluence(c.pointInWind);
        });
        // Proves that the cases are kept apart: a second source would be added to the sum.
        ASSERT_EQ(hot->GetInfluencers().size(), 1u);
        hot->Update(&frame, wind);
        // A tolerance, because the direction at 60 degrees comes from a rounded sine.
        EXPECT_NEAR(hot->GetLightingSum(), c.sum, 1e-3f);
        EXPECT_FLOAT_EQ(hot->GetDtTempo(), c.dtTempo);
        EXPECT_FALSE(hot->IsActivated());
    }
}

// The fire manager hands its wind to every point it steps: a point heated from the wind's side
// reaches its tempo a step sooner.
TEST_F(sfiHotPointTest, AWindFromTheFiresSideIgnitesAPointSooner)
{
    weEntity* wind = Wind(3.0f);
    // The helper puts the wind into the level at once; it is taken out again so that the first
    // case runs in still air.
    fire.OnEntityLeaveLevel(0, wind);
    const struct
    {
        const char* what;
        bool windy;
        float dy; // the source from the point, along the wind's direction (0, -1, 0)
        bool burningAfterOneStep;
    } cases[] = {
        {"without wind: 0.5 s a step, 0.75 s to wait", false, -300.0f, false},
        {"a wind from the source's side adds 0.5 s a step", true, -300.0f, true},
        {"a wind from the other side adds nothing", true, 300.0f, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.windy)
            fire.OnEntityEnterLevel(0, wind);
        // The cases are 2000 cm apart, beyond the 1000 cm reach of the sources, so a fire left
        // from one case does not heat the next target.
        const float x = 1000.0f + 2000.0f * static_cast<float>(&c - cases), y = 3000.0f;
        Source(x, y + c.dy, 0, 50.0f);
        sfiCoHotPoint* target = Hot(x, y, 0, [](sfiCoHotPoint& h) {
            h.SetLightingThreshold(10.0f);
            h.SetTempo(0.75f);
        });
        // With the wind at its back the point gains 0.5 + 0.5 = 1.0 s in this step and passes
        // 0.75. In the other two cases it gains 0.5 and needs the second step.
        fire.Update(&frame);
        EXPECT_EQ(target->IsActivated(), c.burningAfterOneStep);
        fire.Update(&frame);
        EXPECT_TRUE(target->IsActivated());
        // Removed again after each windy case, so that the next one enters it into a level without
        // wind.
        if (c.windy)
            fire.OnEntityLeaveLevel(0, wind);
    }
}

TEST_F(sfiHotPointTest, APointAtExactlyTheLightingRangeIsHeatedAndNeighboursFollowTheGrid)
{
    // Reach is measured from the source's lighting range: 300 cm is still inside, 301 cm is not.
    sfiCoHotPoint* a = Hot(1000, 1000, 0, [](sfiCoHotPoint& h) { h.SetLightingRange(300.0f); });
    sfiCoHotPoint* edge = Hot(1300, 1000, 0, [](sfiCoHotPoint&) {});
    sfiCoHotPoint* beyond = Hot(1000, 1301, 0, [](sfiCoHotPoint&) {});
    EXPECT_TRUE(edge->IsInfluencer(a));
    EXPECT_FALSE(beyond->IsInfluencer(a));
    // The link is kept at both ends: the source lists the points it heats and the heated point
    // lists its sources.
    EXPECT_TRUE(a->GetInfluenced().count(edge));
    // A point that enters later finds the one that reaches it.
    sfiCoHotPoint* late = Hot(1100, 1100, 0, [](sfiCoHotPoint&) {});
    EXPECT_TRUE(late->IsInfluencer(a));
    // Moving the source away takes its heat along.
    weEntity* source = a->GetEntity();
    // The move goes through the position component and no fire call follows it, so the links must
    // be dropped by the move itself.
    static_cast<sbCoEntityPosition*>(source->GetComponent(weCOMP_SB_ENTITY_POSITION))->Move(sbTestPose(4000, 4000), false, 0);
    EXPECT_FALSE(edge->IsInfluencer(a));
    EXPECT_FALSE(late->IsInfluencer(a));
}

TEST_F(sfiHotPointTest, APointBothWorkingAndSoakedIsUpdatedTwiceInAStep)
{
    sbMissionSettings::s_GetInstance()->naturalEvaporationRate = 1.0f;
    sbMissionSettings::s_GetInstance()->fireEvaporationFactor = 0.0f;
    Source(1000, 1000, 0, 40.0f);
    // It works because a burning source reaches it, and the high threshold keeps it from igniting
    // while it dries.
    sfiCoHotPoint* wet = Hot(1200, 1000, 0, [](sfiCoHotPoint& h) { h.SetLightingThreshold(1000.0f); });
    // Below zero the point also joins the soaked set, without leaving the working set.
    wet->AddIntensity(-10.0f);
    ASSERT_EQ(fire.GetWorkingHotPoints().count(wet), 1u);
    ASSERT_EQ(fire.GetSoakedHotPoints().count(wet), 1u);
    // The manager goes through both sets, and a point in both is dried in each pass: -10 + 2 x 0.5
    // x 1 = -9. Merging the sets would halve the drying.
    fire.Update(&frame);
    EXPECT_FLOAT_EQ(wet->GetIntensity(), -9.0f) << "two dryings of 0.5";
}

TEST_F(sfiHotPointTest, TheClosedRunGateLeavesTheFireUntouched)
{
    // In mode 1 the flag 0x04 keeps the gate shut.
    sbSimuSettings::s_Get()->runMode = 1;
    sbSimuSettings::s_Get()->runFlags = 0x04;
    sfiCoHotPoint* hot = Hot(500, 500, 0, [](sfiCoHotPoint& h) { h.SetGrowthRate(10.0f); });
    // A positive addition sets the point on fire, so an open gate would move its life time on from
    // 0.
    hot->AddIntensity(10.0f);
    fire.Update(&frame);
    EXPECT_FLOAT_EQ(hot->GetIntensity(), 10.0f);
    EXPECT_FLOAT_EQ(hot->GetLifeTime(), 0.0f);
}

TEST_F(sfiHotPointTest, AFireDamagesTheItemsItSeesAndNeverMovableOnes)
{
    sbGetHooks().lineOfSight = [](const mmPnt3<float>&, const mmPnt3<float>& b, float, bool, mmPnt3<float>*, sgINode**,
                                  void*) { return b.y < 2000.0f; }; // a wall hides everything north of y 2000
    sacCoDamageState* seenDamage = nullptr;
    sacCoDamageState* hiddenDamage = nullptr;
    sacCoDamageState* movableDamage = nullptr;
    // All three items are 300 cm from the fire. Only the wall and the movable class tell them
    // apart, not the distance.
    sacCoItem* seen = Item(1000, 1500, 50.0f, false, &seenDamage);
    sacCoItem* hidden = Item(1000, 2100, 50.0f, false, &hiddenDamage);
    sacCoItem* movable = Item(1300, 1800, 50.0f, true, &movableDamage);
    sfiCoHotPoint* hot = Hot(1000, 1800, 0, [](sfiCoHotPoint& h) {
        h.SetHeatRangeMax(400.0f);
        h.SetLifeDamageRange(100.0f);
        h.SetUnitDamage(2.0f, 4.0f);
        h.SetGrowthTime(-1.0f);
    });
    // These items were there first, so the hot point gathered them itself when it entered the
    // grid.
    EXPECT_EQ(hot->GetDamagedItems(), (kxVector<sacCoItem*>{seen}));
    (void)hidden;
    (void)movable;
    // Intensity 100 takes the heat range to its maximum of 400, which covers the 300 cm. The life
    // damage range of 100 does not.
    hot->AddIntensity(100.0f); // heat range 400
    fire.Update(&frame);
    EXPECT_FLOAT_EQ(seenDamage->GetLifePoints(), 98.0f) << "heat damage only: 300 cm away";
    EXPECT_FLOAT_EQ(hiddenDamage->GetLifePoints(), 100.0f);
    EXPECT_FLOAT_EQ(movableDamage->GetLifePoints(), 100.0f);

    // An item placed later registers itself with the hot points that see it.
    sacCoDamageState* lateDamage = nullptr;
    // It is 50 cm from the fire and in front of the wall. The item is added behind the ones
    // already listed.
    sacCoItem* late = Item(1050, 1800, 10.0f, false, &lateDamage);
    EXPECT_EQ(hot->GetDamagedItems().size(), 2u);
    EXPECT_EQ(hot->GetDamagedItems()[1], late);
}

TEST_F(sfiHotPointTest, ALevelFileFromVersion15KeepsTheStoredDamagedItems)
{
    sacCoDamageState* damage = nullptr;
    sacCoItem* item = Item(1000, 1100, 50.0f, false, &damage);
    for (const int32_t version : {15, 14})
    {
        SCOPED_TRACE(version);
        // The flag is set just around the creation of the point, since the decision falls when the
        // point enters the grid. From version 15 on it gathers nothing itself, as the list comes
        // with the record; with version 14 it finds the item nearby.
        sbSimuSettings::s_Get()->loading = true;
        sbSimuSettings::s_Get()->saveVersion = version;
        sfiCoHotPoint* hot = Hot(1000 + 10 * (15 - version), 1000, 0, [](sfiCoHotPoint& h) { h.SetHeatRangeMax(400.0f); });
        sbSimuSettings::s_Get()->loading = false;
        EXPECT_EQ(hot->GetDamagedItems().size(), version >= 15 ? 0u : 1u);
    }
    (void)item;
}

TEST_F(sfiHotPointTest, CollectingAtRadiusZeroFindsThePointsOnTheSpotOnce)
{
    weEntity* a = nullptr;
    weEntity* b = nullptr;
    Hot(1000, 1000, 0, [](sfiCoHotPoint& h) { h.SetLightingRange(500.0f); }, &a);
    Hot(1000, 1000, 0, [](sfiCoHotPoint& h) { h.SetLightingRange(500.0f); }, &b);
    Hot(1001, 1000, 0, [](sfiCoHotPoint&) {});
    sbEntitySet points;
    // Two points share the spot and the third is 1 cm off. Radius 0 must accept a distance of
    // exactly 0 and nothing more.
    fire.CollectHotPointsInRadius(1000, 1000, 0, 0.0f, points);
    EXPECT_EQ(points, (sbEntitySet{a, b}));
}

TEST_F(sfiHotPointTest, TheSyncDumpOfNoHotPointIsTheCrcOfNothing)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    fire.WriteSyncDump(out);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    // Starts at 1 so that a read which left the variable alone would not pass for the checksum.
    uint32_t crc = 1;
    kxString name;
    ASSERT_TRUE(in.Move(crc));
    ASSERT_TRUE(in.MoveText(name, 64, "name"));
    EXPECT_EQ(crc, kxCrc32(nullptr, 0));
    EXPECT_STREQ(name.GetText(), "FIRE/HP");
    // The dump is a row of sections, each a checksum followed by its name; the smoke section comes
    // second, also without points.
    ASSERT_TRUE(in.Move(crc));
    ASSERT_TRUE(in.MoveText(name, 64, "name"));
    EXPECT_STREQ(name.GetText(), "FIRE/SMOKE");
}

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

namespace
{
// A hand-made record: the component and point blocks of version 2 and 3, then a hot point block.
struct RecordWriter
{
    kxStreamBin out;
    // The direction is set before any block is written, since the same Move call serves for
    // reading and writing.
    RecordWriter() { out.SetDirection(kxSTREAM_WRITE); }
    // The type argument fixes the width in the stream: a bare literal would be written as a four
    // byte int. A failed ASSERT leaves this function only, so the test is marked as failed but the
    // caller goes on.
    template <class T> void Put(T v) { ASSERT_TRUE(out.Move(v)); }
    void Begin(uint8_t version)
    {
        ASSERT_TRUE(wbSerializeTag(out, wbTAG_BEGIN));
        Put(version);
    }
    void End() { ASSERT_TRUE(wbSerializeTag(out, wbTAG_END)); }
    // Writes two closed blocks and then opens the hot point block with the given version. The
    // caller adds its fields and, for a complete record, calls End.
    void Heads(uint8_t hotVersion)
    {
        Begin(2);
        Put<uint16_t>(0xFE00);
        Put<uint32_t>(5000001);
        Put<uint16_t>(11);
        End();
        Begin(3);
        Put<uint8_t>(1);
        Put(0.0f);
        Put<uint8_t>(0);
        // Read back as the fire type, and the next value as the intensity.
        Put<int32_t>(2);
        Put(25.0f);
        Put(80.0f);
        End();
        Begin(hotVersion);
    }
};
} // namespace

TEST_F(sfiHotPointTest, AHotPointRecordReadsBackAndVersionSevenHoldsNoFields)
{
    sfiCoHotPoint* hot = Hot(500, 500, 0, [](sfiCoHotPoint& h) {
        h.SetLightingRange(321.0f);
        h.SetTempo(4.0f);
        h.SetIntensity(12.0f);
    });
    // A corner of the zone and the last of the four directions, where a wrong index or bit order
    // would show.
    hot->GetAttackZone().SetFlag(-10, 10, 3, true);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(hot->Serialize(out, 2));
    sfiCoHotPoint copy;
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(copy.Serialize(in, 2));
    // Nothing left over means that the reader takes exactly what the writer put.
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(copy.GetLightingRange(), 321.0f);
    EXPECT_FLOAT_EQ(copy.GetTempo(), 4.0f);
    EXPECT_FLOAT_EQ(copy.GetIntensity(), 12.0f);
    bool flags[4];
    copy.GetAttackZone().GetFlags(-10, 10, flags);
    EXPECT_TRUE(flags[3]);
    // Column 11 lies just outside the zone, which ends at 10. The array still holds the flags of
    // the last call, so all four must be overwritten with false.
    copy.GetAttackZone().GetFlags(11, 0, flags);
    EXPECT_FALSE(flags[0] || flags[1] || flags[2] || flags[3]);

    RecordWriter seven;
    // Nothing stands between the start and the end of the hot point block. Intensity and fire type
    // still arrive from the block before it, while the tempo keeps its default of 0.
    seven.Heads(7);
    seven.End();
    sfiCoHotPoint fromSeven;
    ForReading(in, Bytes(seven.out));
    ASSERT_TRUE(fromSeven.Serialize(in, 2));
    EXPECT_EQ(in.GetRemaining(), 0u);
    EXPECT_FLOAT_EQ(fromSeven.GetIntensity(), 25.0f);
    EXPECT_EQ(fromSeven.GetFireType(), 2);
    EXPECT_FLOAT_EQ(fromSeven.GetTempo(), 0.0f);
}

TEST_F(sfiHotPointTest, CountsFromARecordAreCheckedAgainstTheBytesLeft)
{
    RecordWriter huge;
    huge.Heads(16);
    // The stream ends right after this count, so reading has to fail before any list is sized by
    // it.
    huge.Put<uint32_t>(0x40000000); // damaged items that are not there
    sfiCoHotPoint hot;
    kxStreamBin in;
    ForReading(in, Bytes(huge.out));
    EXPECT_FALSE(hot.Serialize(in, 2));
    EXPECT_TRUE(hot.GetDamagedItems().empty());

    RecordWriter state;
    state.Begin(0);
    // The same check for the state record, which has its own entry point and its own counts.
    state.Put<uint32_t>(1000000); // influencers
    ForReading(in, Bytes(state.out));
    EXPECT_FALSE(hot.SerializeState(in, 0));
    EXPECT_TRUE(hot.GetInfluencers().empty());

    RecordWriter zone;
    zone.Begin(1);
    // The product is 2 to the power of 32, which wraps to 0 in 32 bits; a size check in that width
    // would let it through.
    zone.Put<uint32_t>(0x10000); // n x n bytes would be 4 GiB
    zone.Put<uint32_t>(1);
    ForReading(in, Bytes(zone.out));
    EXPECT_FALSE(hot.GetAttackZone().Serialize(in));
}

// Two worlds in one process: each fire manager gives its once-only reports once.
TEST_F(sfiHotPointTest, EachWorldGivesItsOnceOnlyReportsOnce)
{
    weEntity* wind = nullptr;
    MakePositioned(sbENTITY_WAYPOINT, sbTestPose(0, 0), &wind);
    auto waypoint = std::make_unique<sbCoWaypoint>();
    waypoint->Init(wind, wind->GetPropertySet(), weCOMP_SB_WAYPOINT);
    waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
    waypoint->SetSize(0.5f);
    wind->AddComponent(waypoint.get());
    // Gives the point something to be heated by, so that its update gets as far as the wind.
    Source(500, 500, 0, 40.0f);
    sfiCoHotPoint* hot = Hot(700, 500, 0, [](sfiCoHotPoint& h) { h.SetLightingThreshold(1000.0f); });
    const char* const weak = "Invalid WindPower 0.5. Minimum is 1.0";
    hot->Update(&frame, wind);
    hot->Update(&frame, wind);
    EXPECT_EQ(Count(Reports(kxERR_TRACE), weak), 1);
    {
        sfiFireManager other; // a second world's fire module
        // After this the point's update gives its report through the second manager, although the
        // point itself stands in the level of the first. That is why the count goes up to 2.
        other.Init(nullptr);
        hot->Update(&frame, wind);
        hot->Update(&frame, wind);
        EXPECT_EQ(Count(Reports(kxERR_TRACE), weak), 2) << "the second world reports it too, once";
        // FirstReport answers true once for each kind and false from then on, and the call itself
        // uses up that one time. The updates have used the wind report; the door list one is still
        // free.
        EXPECT_FALSE(other.FirstReport(sfiFireManager::REPORT_WIND_POWER));
        EXPECT_TRUE(other.FirstReport(sfiFireManager::REPORT_DOOR_LIST));
        other.Release();
    }
    EXPECT_FALSE(fire.FirstReport(sfiFireManager::REPORT_WIND_POWER)) << "the first world remembers its own";
    EXPECT_TRUE(fire.FirstReport(sfiFireManager::REPORT_DOOR_LIST));
    wind->RemoveComponent(waypoint.get());
}

TEST_F(sfiHotPointTest, OlderAttackZonesOfTheUsualSizeAreLoadedAndReportedOnce)
{
    // Each round has a new record and a new zone, so the memory of the report cannot lie in the
    // zone object.
    for (int i = 0; i < 2; ++i)
    {
        RecordWriter zone;
        zone.Begin(5);
        zone.Put<uint32_t>(0); // no item
        // One nibble for each of the 21 x 21 places makes 441 nibbles, which fill 221 bytes.
        zone.Put<uint32_t>(221);
        zone.Put<uint32_t>(10);
        zone.Put<uint32_t>(1);
        for (uint32_t b = 0; b < 221; ++b)
            zone.Put<uint8_t>(b == 0 ? 0x20 : 0);
        zone.End();
        sfiAttackZone read;
        kxStreamBin in;
        ForReading(in, Bytes(zone.out));
        ASSERT_TRUE(read.Serialize(in));
        bool flags[4];
        // Column -9 of the first row is the second place. Its nibble in 0x20 is 2, in which bit 1
        // is set, hence flag 1.
        read.GetFlags(-9, -10, flags); // index 1: the high nibble of byte 0
        EXPECT_TRUE(flags[1]);
    }
    EXPECT_EQ(Count(Reports(kxERR_TRACE), "Obsolete Hotpoint Attack Zones. re-Compute needed"), 1);
}
