// The fire natives run from real scripts in a created game with the mission "Harbour" loaded: hot
// points and smoke points alone and in groups, their growth, and the wind the fire step reads.
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliScript/ascFireScriptAPI.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiCoSmokePoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

// Runs the fire natives against real components and checks each effect from one side or the other:
// a value set in C++ is read back by a script, or a script's change is read from the component.
// SetUp loads the mission, then creates three hot points and one entity that is not a hot point,
// which the tests reach through the shared pointers. NewGroup gathers entities so that the same
// native can be tried on one point and on many. Run executes a script for its effect, Probe and
// ProbeF bring its answer back, and the captured reports show what was refused.
class ascFireScriptAPITest : public ascNativeFixture
{
protected:
    void SetUp() override
    {
        ascNativeFixture::SetUp();
        // The class files must be on disk before the entities that name them are created further
        // down.
        WriteClass("Data/Design/base_group.class", "GROUP");
        WriteClass("Data/Design/Hot.class", "HOTPOINT");
        WriteClass("Data/Design/Smoke.class", "SMOKEPOINT");
        WriteClass("Data/Design/Wind.class", "WAYPOINT");
        LoadHarbour();
        for (int i = 0; i < 3; ++i)
        {
            const std::string name = "hot_0" + std::to_string(i);
            aenEntity* entity = NewEntity(name.c_str(), "Data\\Design\\Hot.class");
            ASSERT_NE(entity, nullptr);
            // A fatal failure here ends SetUp and gtest then skips the test body, so the tests use
            // hot and hotEntity without checking them again.
            hot[i] = dynamic_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
            ASSERT_NE(hot[i], nullptr);
            hotEntity[i] = entity;
            // The highest intensity a test reaches is 40, well below this maximum, so no sum in
            // these tests is cut by it.
            hot[i]->SetIntensityMax(100.0f);
        }
        thing = NewEntity("thing_01", "Data\\Design\\Thing.class");
        ASSERT_NE(thing, nullptr);
    }

    // The group is created by a script, which answers its UID; the entity is then looked up by
    // that UID and the members are added from C++. Groups may hold hot points, other entities and
    // further groups.
    aenEntityGroup* NewGroup(const char* name, std::initializer_list<aenEntity*> members)
    {
        const int32_t id = Probe(std::string("return ENT_GroupCreate(\"") + name + "\");");
        auto* group = dynamic_cast<aenEntityGroup*>(Entities()->FindEntityByUID(static_cast<uint32_t>(id)));
        // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
        // returning a pointer does not allow.
        EXPECT_NE(group, nullptr);
        for (aenEntity* member : members)
            Entities()->AddToGroup(group, member);
        return group;
    }
    sfiFireManager* Fire() const { return world->GetSimuManager()->GetFireManager(); }
    // The UID as decimal text, ready to be pasted into a script call as its entity argument.
    static std::string Id(const aenEntity* e) { return std::to_string(Uid(e)); }

    sfiCoHotPoint* hot[3] = {};
    aenEntity* hotEntity[3] = {};
    aenEntity* thing = nullptr;
};

TEST_F(ascFireScriptAPITest, GroupsAddUpTheirOwnHotPointsAndNeverEnterInnerGroups)
{
    hot[0]->SetIntensity(10.0f);
    hot[1]->SetIntensity(5.0f);
    hot[2]->SetIntensity(40.0f);
    aenEntityGroup* inner = NewGroup("inner", {hotEntity[2]});
    // The group's sum is 10 + 5 = 15: the plain entity adds nothing and the 40 inside the inner
    // group is left out.
    aenEntityGroup* blaze = NewGroup("blaze", {hotEntity[0], hotEntity[1], thing, inner});
    EXPECT_FLOAT_EQ(ProbeF("return FIR_HPGetIntensity(" + Id(blaze) + ");"), 15.0f);
    EXPECT_FLOAT_EQ(ProbeF("return FIR_HPGetIntensity(" + Id(hotEntity[2]) + ");"), 40.0f);
    capture.Clear();
    // Three kinds of unsuitable argument: an entity that is no hot point, the id 0 and a UID that
    // names nothing.
    for (const std::string& id : {Id(thing), std::string("0"), std::string("987654")})
        EXPECT_FLOAT_EQ(ProbeF("return FIR_HPGetIntensity(" + id + ");"), 0.0f) << id;
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u) << "unsuitable points are silently nothing";

    for (sfiCoHotPoint* point : hot)
        point->SetActivated(true);
    // These points already sit in blaze or inner, which does not keep them from counting here. For
    // a group the native answers how many points are enabled, 3, and not a plain yes.
    aenEntityGroup* all = NewGroup("all", {hotEntity[0], hotEntity[1], hotEntity[2]});
    EXPECT_EQ(Probe("return FIR_HPIsEnable(" + Id(all) + ");"), 3);
    EXPECT_EQ(Probe("return FIR_HPIsEnable(" + Id(hotEntity[0]) + ");"), 1);
}

TEST_F(ascFireScriptAPITest, IntensityIsFedAndDampedThroughThePointsOwnRules)
{
    hot[0]->SetIntensity(10.0f);
    Run("FIR_HPAddIntensity(" + Id(hotEntity[0]) + ", 20.0);");
    EXPECT_FLOAT_EQ(hot[0]->GetIntensity(), 30.0f);
    EXPECT_TRUE(hot[0]->IsActivated()) << "feeding a point lights it";
    EXPECT_FLOAT_EQ(ProbeF("return FIR_HPGetActiveIntensity(" + Id(hotEntity[0]) + ");"), 30.0f);
    // 30 - 500 goes far below zero. The check accepts any value up to 0, so it does not fix
    // whether the point stops at zero, only that it goes out.
    Run("FIR_HPAddIntensity(" + Id(hotEntity[0]) + ", -500.0);");
    EXPECT_LE(hot[0]->GetIntensity(), 0.0f);
    EXPECT_FALSE(hot[0]->IsActivated());
    EXPECT_FLOAT_EQ(ProbeF("return FIR_HPGetActiveIntensity(" + Id(hotEntity[0]) + ");"), 0.0f);

    hot[1]->SetIntensity(10.0f);
    Run("FIR_HPEnable(" + Id(hotEntity[1]) + ", 0);");
    EXPECT_FALSE(hot[1]->IsEnabled());
    EXPECT_FALSE(hot[1]->IsActivated());
}

TEST_F(ascFireScriptAPITest, NegativeGrowthIsReportedAndKept)
{
    // A native called on a group acts on each member in turn: two members give two reports and two
    // stored rates of -1, and reading the group adds them up to -2.
    aenEntityGroup* pair = NewGroup("pair", {hotEntity[0], hotEntity[1]});
    capture.Clear();
    Run("FIR_HPSetGrowthRate(" + Id(pair) + ", -1.0);");
    EXPECT_EQ(ReportCount(kxERR_FAILED), 2u);
    EXPECT_TRUE(Reported(kxERR_FAILED, "The Growth rate is negative : -1.000000"));
    EXPECT_FLOAT_EQ(hot[0]->GetGrowthRate(), -1.0f);
    EXPECT_FLOAT_EQ(ProbeF("return FIR_HPGetGrowthRate(" + Id(pair) + ");"), -2.0f);

    hot[2]->SetGrowthRate(0.5f);
    capture.Clear();
    // The report quotes the product, 0.5 * -2.0 = -1.0, and not the factor the script passed.
    Run("FIR_HPMultGrowthRate(" + Id(hotEntity[2]) + ", -2.0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "The Growth rate is negative : -1.000000"));
    EXPECT_FLOAT_EQ(hot[2]->GetGrowthRate(), -1.0f);

    capture.Clear();
    Run("FIR_HPSetGrowthTime(" + Id(hotEntity[2]) + ", -3.0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "The Growth time is negative : -3.000000"));
    EXPECT_FLOAT_EQ(ProbeF("return FIR_HPGetGrowthTime(" + Id(hotEntity[2]) + ");"), -3.0f);
}

TEST_F(ascFireScriptAPITest, SmokePointsAreFedWithinTheirBounds)
{
    aenEntity* smokeEntity = NewEntity("smoke_01", "Data\\Design\\Smoke.class");
    ASSERT_NE(smokeEntity, nullptr);
    auto* smoke = dynamic_cast<sfiCoSmokePoint*>(smokeEntity->GetComponent(weCOMP_SFI_SMOKE_POINT));
    ASSERT_NE(smoke, nullptr);
    smoke->SetIntensityMax(50.0f);
    // The hot point is in the group to show that the smoke natives pass over it, both when feeding
    // and when summing.
    aenEntityGroup* group = NewGroup("smokes", {smokeEntity, hotEntity[0]});
    // Feeding 80 runs into the maximum of 50 and stops there; taking 80 away again stops at 0 and
    // not at -30.
    Run("FIR_SPAddIntensity(" + Id(group) + ", 80.0);");
    EXPECT_FLOAT_EQ(smoke->GetIntensity(), 50.0f);
    EXPECT_FLOAT_EQ(ProbeF("return FIR_SPGetIntensity(" + Id(group) + ");"), 50.0f);
    Run("FIR_SPAddIntensity(" + Id(smokeEntity) + ", -80.0);");
    EXPECT_FLOAT_EQ(smoke->GetIntensity(), 0.0f);
}

TEST_F(ascFireScriptAPITest, WithoutWindTheScriptsVariablesAreLeftAsTheyWere)
{
    // FIR_WGetDirection writes into its arguments. With no wind it must not touch them, so the sum
    // stays 7 + 8 + 9 = 24.
    EXPECT_FLOAT_EQ(ProbeF("f32 x;\nf32 y;\nf32 z;\nx = 7.0;\ny = 8.0;\nz = 9.0;\nFIR_WGetDirection(x, y, z);\n"
                           "FIR_WSetDirection(1.0, 0.0, 0.0);\nreturn x + y + z;"),
                    24.0f);
    EXPECT_FLOAT_EQ(ProbeF("FIR_WSetSize(3.0);\nreturn FIR_WGetSize();"), 0.0f);
}

// The wind turns in the stored orientation the fire step reads, not only in the drawn node.
TEST_F(ascFireScriptAPITest, TheWindDirectionTurnsTheStoredOrientation)
{
    aenEntity* wind = NewEntity("wind", "Data\\Design\\Wind.class");
    ASSERT_NE(wind, nullptr);
    auto* waypoint = dynamic_cast<sbCoWaypoint*>(wind->GetComponent(weCOMP_SB_WAYPOINT));
    ASSERT_NE(waypoint, nullptr);
    // The type is set once the entity exists, so its entry into the level is announced by hand
    // afterwards for the fire manager to take it as the wind.
    waypoint->SetWaypointType(sbCoWaypoint::TYPE_WIND);
    Fire()->OnEntityEnterLevel(sbLEVEL_LEVEL, wind);
    ASSERT_EQ(Fire()->GetWind(), wind);

    // Size and power are one value under two natives: what either sets is found in the waypoint's
    // size.
    Run("FIR_WSetSize(2.5);");
    EXPECT_FLOAT_EQ(ProbeF("return FIR_WGetSize();"), 2.5f);
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetWindPower();"), 2.5f);
    Run("ENT_SetWindPower(4.0);");
    EXPECT_FLOAT_EQ(waypoint->GetSize(), 4.0f);

    // Lengths other than 1, diagonals and a vertical direction, so that both the scaling and the
    // turn out of the horizontal plane are covered.
    const struct
    {
        float x, y, z;
    } directions[] = {{3.0f, 0.0f, 0.0f}, {0.0f, -2.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, -1.0f}};
    for (const auto& d : directions)
    {
        SCOPED_TRACE(testing::Message() << d.x << ", " << d.y << ", " << d.z);
        const std::string args = std::to_string(d.x) + ", " + std::to_string(d.y) + ", " + std::to_string(d.z);
        Run("FIR_WSetDirection(" + args + ");");
        // The stored direction has length 1: (1, 1, 0) has length 1.414 and is read back as about
        // 0.707, 0.707, 0.
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // What the fire step reads: the stored pose's negated Y axis.
        sbSPosition pose;
        dynamic_cast<sbCoEntityPosition*>(wind->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(pose);
        mmMatrix44 matrix;
        sbCoSimplePosition::s_BuildNodeMatrix(matrix, pose.position, pose.rotation);
        mmPnt3<float> stored;
        matrix.GetYAxisNegated(stored);
        EXPECT_NEAR(stored.x, d.x / length, 1e-4f);
        EXPECT_NEAR(stored.y, d.y / length, 1e-4f);
        EXPECT_NEAR(stored.z, d.z / length, 1e-4f);
        // A probe answers one number, so the three components are packed with different weights:
        // (3, 0, 0) gives 100 and (0, -2, 0) gives -10.
        EXPECT_NEAR(ProbeF("f32 x;\nf32 y;\nf32 z;\nFIR_WGetDirection(x, y, z);\nreturn x * 100.0 + y * 10.0 + z;"),
                    (d.x * 100.0f + d.y * 10.0f + d.z) / length, 1e-3f);
    }
    // A zero direction changes nothing.
    sbSPosition before;
    dynamic_cast<sbCoEntityPosition*>(wind->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(before);
    Run("FIR_WSetDirection(0.0, 0.0, 0.0);");
    sbSPosition after;
    dynamic_cast<sbCoEntityPosition*>(wind->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(after);
    // Compared exactly, without a tolerance: a zero vector has no length to divide by, so the
    // rotation left by the last case must not be written at all.
    EXPECT_EQ(before.rotation.x, after.rotation.x);
    EXPECT_EQ(before.rotation.y, after.rotation.y);
    EXPECT_EQ(before.rotation.z, after.rotation.z);
}
