// The entity natives that reach the simulated world, run from real scripts in a created game with the
// mission "Harbour" loaded: positions and headings, life points, reserves, stamina and unit states,
// properties and capacities, logical states, visibility, passengers, wind and fake units.
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliScript/ascEntityScriptAPI.h"
#include "CORE/CoreScript/cscScript.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuPath/spGraphStrap.h"
#include "SIMU/SimuPath/spPathNode.h"
#include "SIMU/SimuPath/spPathCalculator.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbS8Property.h"
#include "WORLD/WorldBase/wbU8Property.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Angles are radians throughout, so a full turn is 2 * PI.
constexpr float PI = 3.14159265f;
std::string g_localCall; // the script function a widget callback of the tests runs
} // namespace

// Calls the natives from compiled script snippets and mostly checks the outcome on the components
// themselves, so a setter is not judged only by its own getter. The static helpers fetch a
// component from an entity and give null where a cast fails; Pose, Place and UnitSet use the
// result at once and need an entity that has it. Limits such as the maximum life points are set
// directly before a native is called, because the natives clamp against them. Several tests bind
// locals to properties or change shared managers and settings, and undo that before they end.
class ascEntitySimuNativesTest : public ascNativeFixture
{
protected:
    // The group class file is written before NewGroup can ask for a group, and the entities are
    // made once the mission is loaded.
    void SetUp() override
    {
        ascNativeFixture::SetUp();
        WriteClass("Data/Design/base_group.class", "GROUP");
        LoadHarbour();
        man = NewEntity("man_01", "Data\\Design\\Unit\\Fireman.class");
        truck = NewEntity("truck_01", "Data\\Design\\Unit\\Truck.class");
        thing = NewEntity("thing_01", "Data\\Design\\Thing.class");
        ASSERT_TRUE(man && truck && thing);
    }

    // The group is created by the script native, but the members are added through the entity
    // manager. That way skips the natives' refusal of cycles, which one test relies on.
    aenEntityGroup* NewGroup(const char* name, std::initializer_list<aenEntity*> members)
    {
        const int32_t id = Probe(std::string("return ENT_GroupCreate(\"") + name + "\");");
        auto* group = dynamic_cast<aenEntityGroup*>(Entities()->FindEntityByUID(static_cast<uint32_t>(id)));
        // ASSERT needs a function returning void, so a failed creation can only be recorded here.
        EXPECT_NE(group, nullptr);
        for (aenEntity* member : members)
            Entities()->AddToGroup(group, member);
        return group;
    }

    // Answers null for an entity without a position, such as a group.
    static sbCoEntityPosition* Position(const aenEntity* e)
    {
        return dynamic_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    }
    static sbSPosition Pose(const aenEntity* e)
    {
        sbSPosition pose;
        Position(e)->GetPosition(pose);
        return pose;
    }
    // Moves the entity through its component, without the ground search of ENT_SetPosition, so it
    // can be left in mid-air. The current pose is read first to keep the tilt about x and y, but
    // the heading is overwritten: leaving out the last argument turns the entity to 0.
    static void Place(const aenEntity* e, float x, float y, float z, float heading = 0.0f)
    {
        sbSPosition pose = Pose(e);
        pose.position = mmPnt3<float>(x, y, z);
        pose.rotation.z = heading;
        Position(e)->Move(pose, true);
    }
    static sacCoDamageState* Damage(const aenEntity* e)
    {
        return dynamic_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }
    static sacCoCapacity* Capacity(const aenEntity* e)
    {
        return dynamic_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY));
    }
    // For units only; an item keeps its values in the set given by GetItemSet.
    static sacUnitCapacitiesSet* UnitSet(const aenEntity* e) { return Capacity(e)->GetUnitSet(); }
    static sacCoUnit* Unit(const aenEntity* e) { return dynamic_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)); }
    static std::string Id(const aenEntity* e) { return std::to_string(Uid(e)); }

    aenEntity* man = nullptr;
    aenEntity* truck = nullptr;
    aenEntity* thing = nullptr;
};

// Cells are 100 units wide and the entity is put at the centre: column 3 gives 3 * 100 + 50 = 350
// and row 7 gives 750. The height of 55 set beforehand has to survive.
TEST_F(ascEntitySimuNativesTest, GridPositionsAreCellCentresAndKeepTheHeight)
{
    Place(man, 10.0f, 20.0f, 55.0f);
    Run("ENT_SetGridPosition(" + Id(man) + ", 3, 7);");
    EXPECT_FLOAT_EQ(Pose(man).position.x, 350.0f);
    EXPECT_FLOAT_EQ(Pose(man).position.y, 750.0f);
    EXPECT_FLOAT_EQ(Pose(man).position.z, 55.0f);
    // Two results are packed into one number, 3 * 100 + 7 = 307, which also catches swapped
    // outputs.
    EXPECT_EQ(Probe("s32 i;\ns32 j;\nENT_GetGridPosition(" + Id(man) + ", i, j);\nreturn i * 100 + j;"), 307);
    // The same packing for floats: 350 + 750 * 1000 = 750350, small enough for a float to hold
    // exactly.
    EXPECT_FLOAT_EQ(ProbeF("f32 x;\nf32 y;\nENT_GetPosition(" + Id(man) + ", x, y);\nreturn x + y * 1000.0;"),
                    350.0f + 750000.0f);
    // The recorded position of a fireman follows.
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().x, 350.0f);
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().y, 750.0f);
}

TEST_F(ascEntitySimuNativesTest, HeadingsAreStoredNormalisedAndPointTowardsOtherEntities)
{
    // A quarter turn backwards is stored as its positive equivalent: -1.5707964 + 2 * PI =
    // 4.712389.
    Run("ENT_SetOrientation(" + Id(man) + ", -1.5707964);");
    EXPECT_NEAR(ProbeF("return ENT_GetOrientation(" + Id(man) + ");"), 4.712389f, 1e-5f);

    Place(man, 0.0f, 0.0f, 0.0f, 1.25f);
    // Heading 0 points towards negative y, and +x lies at a quarter turn. The direction to another
    // entity is not brought into 0..2 * PI: an entity at -x gives -PI / 2. When both stand on the
    // same spot there is no direction, and the entity's own heading of 1.25 is answered.
    const struct
    {
        float x, y, expected;
    } cases[] = {{100.0f, 0.0f, PI / 2}, {0.0f, 100.0f, PI}, {-100.0f, 0.0f, -PI / 2}, {0.0f, -100.0f, 0.0f},
                 {0.0f, 0.0f, 1.25f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Place(truck, c.x, c.y, 0.0f);
        EXPECT_NEAR(ProbeF("return ENT_GetOrientationToEntity(" + Id(man) + ", " + Id(truck) + ");"), c.expected, 1e-5f);
    }
    // All three angles are normalised, not just the heading: -0.5 becomes 2 * PI - 0.5 and 7.0
    // becomes 7.0 - 2 * PI.
    Run("ENT_SetFullOrientation(" + Id(truck) + ", 0.5, -0.5, 7.0);");
    EXPECT_NEAR(Pose(truck).rotation.x, 0.5f, 1e-5f);
    EXPECT_NEAR(Pose(truck).rotation.y, 2 * PI - 0.5f, 1e-5f);
    EXPECT_NEAR(Pose(truck).rotation.z, 7.0f - 2 * PI, 1e-5f);
    EXPECT_EQ(Probe("return ENT_GetParent(" + Id(truck) + ");"), 0);
}

TEST_F(ascEntitySimuNativesTest, HeightSettersKeepOrRewriteTheRecordedPosition)
{
    Place(man, 100.0f, 200.0f, 0.0f);
    // Values unlike any coordinate used in the test, so a rewritten recorded position is noticed.
    Unit(man)->SetWaitingPost(mmPnt3<float>(1.0f, 2.0f, 3.0f));
    Run("ENT_SetZ(" + Id(man) + ", 40.0);");
    EXPECT_FLOAT_EQ(Pose(man).position.z, 40.0f);
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetZ(" + Id(man) + ");"), 40.0f);
    // ENT_SetZ moves the entity but leaves the recorded position alone, which still has its height
    // of 3.
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().z, 3.0f);
    // The full forced position writes all three coordinates to the record as well.
    Run("ENT_SetFullForcedPosition(" + Id(man) + ", 10.0, 20.0, 30.0);");
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().x, 10.0f);
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().y, 20.0f);
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().z, 30.0f);
    // Without a height argument the entity keeps the 30 of the call before, while the record
    // follows to the new x.
    Run("ENT_SetForcedPosition(" + Id(man) + ", 60.0, 70.0);");
    EXPECT_FLOAT_EQ(Pose(man).position.z, 30.0f);
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().x, 60.0f);
}

// Where no ground is found, the entity stands at height 0 and keeps its tilt.
TEST_F(ascEntitySimuNativesTest, APositionWithoutGroundIsAtHeightZeroWithTheRotationKept)
{
    // The starting height of 500 makes sure that the 0 checked below was set by the call and was
    // not there already.
    Place(truck, 0.0f, 0.0f, 500.0f);
    Run("ENT_SetFullOrientation(" + Id(truck) + ", 0.25, 0.5, 1.0);");
    Run("ENT_SetPosition(" + Id(truck) + ", 150.0, 250.0);");
    EXPECT_FLOAT_EQ(Pose(truck).position.x, 150.0f);
    EXPECT_FLOAT_EQ(Pose(truck).position.y, 250.0f);
    EXPECT_FLOAT_EQ(Pose(truck).position.z, 0.0f);
    EXPECT_NEAR(Pose(truck).rotation.x, 0.25f, 1e-6f);
    EXPECT_NEAR(Pose(truck).rotation.y, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(Unit(truck)->GetWaitingPost().x, 150.0f);
}

// An entity without a position (a group) is reported like an unknown entity; nothing moves.
TEST_F(ascEntitySimuNativesTest, EntitiesWithoutPositionAreReportedLikeUnknownOnes)
{
    aenEntityGroup* group = NewGroup("squad", {man});
    // The man is a member of the group, so his position shows whether a call on the group was
    // passed on to its members.
    Place(man, 5.0f, 6.0f, 7.0f);
    const std::string g = Id(group);
    // The expected texts follow the natives' own spelling, blanks included; the passenger report
    // even has a name without the final s. When the source of a heading has no position, the
    // report names the pair as source=>target, while an unknown target is reported by its id.
    const struct
    {
        std::string call;
        std::string report;
    } cases[] = {
        {"ENT_SetPosition(" + g + ", 1.0, 2.0);", "ENT_SetPosition:Unknown entity " + g},
        {"ENT_SetGridPosition(" + g + ", 1, 2);", "ENT_SetGridPosition:Unknown entity " + g},
        {"ENT_SetZ(" + g + ", 1.0);", "ENT_SetZ:Unknown entity " + g},
        {"ENT_SetOrientation(" + g + ", 1.0);", "ENT_SetOrientation:Unknown entity " + g},
        {"ENT_SetFullForcedPosition(" + g + ", 1.0, 2.0, 3.0);", "ENT_SetFullForcedPosition :Unknown entity " + g},
        {"f32 x;\nf32 y;\nx = 9.0;\nENT_GetPosition(" + g + ", x, y);", "ENT_GetPosition : Unknown entity " + g},
        {"ENT_GetOrientationToEntity(" + g + ", " + Id(man) + ");",
         "ENT_GetOrientationToEntity: No pos for entity src (squad=>man_01)"},
        {"ENT_GetOrientationToEntity(" + Id(man) + ", 0);", "ENT_GetOrientationToEntity:Unknown entity 0"},
        {"ENT_GetNbPassengers(" + Id(thing) + ");", "ENT_GetNbPassenger: Invalid unit  " + Id(thing)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        capture.Clear();
        Run(c.call);
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
    }
    EXPECT_FLOAT_EQ(Pose(man).position.x, 5.0f);
    EXPECT_FLOAT_EQ(Pose(man).position.z, 7.0f);
}

TEST_F(ascEntitySimuNativesTest, LifePointsAreClampedAndOnlyHitsCountInTheWoundsTotal)
{
    sacCoDamageState* damage = Damage(man);
    ASSERT_NE(damage, nullptr);
    // The upper limit comes first, since clamping uses it: a huge value ends at 100 and a negative
    // one at 0.
    damage->SetMaxLifePoints(100.0f);
    Run("ENT_SetDamage(" + Id(man) + ", 1000000000.0);");
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 100.0f);
    Run("ENT_SetDamage(" + Id(man) + ", -5.0);");
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 0.0f);

    damage->SetLifePoints(50.0f);
    // The totals belong to the world and not to the entity. They are reset below, so the changes
    // made with ENT_SetDamage above do not count.
    sacDamageTotals* totals = controller->GetDamageTotals();
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(damage->GetTotals(), totals) << "the world's totals";
    *totals = sacDamageTotals();
    // Negative amounts are hits: 50 - 10 leaves 40 life points and adds 10 to the firemen's
    // wounds. The heal that follows changes the life points only.
    Run("ENT_AddDamage(" + Id(man) + ", -10.0);");
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 40.0f);
    EXPECT_FLOAT_EQ(totals->firemenWounds, 10.0f);
    Run("ENT_AddDamage(" + Id(man) + ", 10.0);");
    EXPECT_FLOAT_EQ(damage->GetLifePoints(), 50.0f);
    EXPECT_FLOAT_EQ(totals->firemenWounds, 10.0f) << "a heal is no wound";

    Damage(truck)->SetMaxLifePoints(300.0f);
    Damage(truck)->SetLifePoints(300.0f);
    // A vehicle's hits go to a separate total, and the firemen's stays at 10.
    Run("ENT_AddDamage(" + Id(truck) + ", -25.0);");
    EXPECT_FLOAT_EQ(totals->vehicleDamages, 25.0f);
    EXPECT_FLOAT_EQ(totals->firemenWounds, 10.0f);
}

// Calls on a group go down through nested groups. The life points 100, 50 and 0 add up to 150
// through outer, which holds man directly and the other two through inner.
TEST_F(ascEntitySimuNativesTest, GroupGettersAddUpTheirMembersAndGroupsHoldingEachOtherAreWalkedOnce)
{
    aenEntity* man2 = NewEntity("man_02", "Data\\Design\\Unit\\Fireman.class");
    aenEntity* man3 = NewEntity("man_03", "Data\\Design\\Unit\\Fireman.class");
    const float life[] = {100.0f, 50.0f, 0.0f};
    aenEntity* men[] = {man, man2, man3};
    for (int i = 0; i < 3; ++i)
    {
        Damage(men[i])->SetMaxLifePoints(100.0f);
        Damage(men[i])->SetLifePoints(life[i]);
    }
    aenEntityGroup* inner = NewGroup("inner", {man2, man3});
    aenEntityGroup* outer = NewGroup("outer", {man, inner});
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetDamage(" + Id(outer) + ");"), 150.0f);
    // A cycle the entity manager lets through (the natives refuse one) must not loop.
    Entities()->AddToGroup(inner, outer);
    // Still 150: with the cycle closed, each member is counted once.
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetDamage(" + Id(outer) + ");"), 150.0f);
    // Started at inner, the walk now reaches outer and through it man, who is not a member of
    // inner. All three get 70.
    Run("ENT_SetDamage(" + Id(inner) + ", 70.0);");
    EXPECT_FLOAT_EQ(Damage(man)->GetLifePoints(), 70.0f);
    EXPECT_FLOAT_EQ(Damage(man3)->GetLifePoints(), 70.0f);
    // A member without the component is reported under its own name; the others go on.
    aenEntity* camera = NewEntity("camera_01", "Data\\Design\\Camera.class");
    ASSERT_NE(camera, nullptr);
    // The camera has no damage component and is added to the outer group, next to members that do
    // have one.
    Entities()->AddToGroup(outer, camera);
    capture.Clear();
    Run("ENT_SetHitDamageCoef(" + Id(outer) + ", 2.0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_SetHitDamageCoef:Damage component not found !!(Entity name = camera_01)"));
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetHitDamageCoef(" + Id(man2) + ");"), 2.0f);
    // The cycle is opened again so that it does not last beyond the test.
    Entities()->RemoveFromGroup(inner, outer);
}

TEST_F(ascEntitySimuNativesTest, ReservesAndStaminaAreClampedToTheirLimits)
{
    // A reference to the live values, so it shows each native's change without being fetched
    // again.
    sacCapacityReserve& reserve = UnitSet(man)->reserve;
    reserve.reserveMax = 200.0f;
    // Both ends are clamped: 500 is cut to the maximum of 200, and 200 - 300 ends at 0 instead of
    // -100.
    Run("ENT_SetReserve(" + Id(man) + ", 500.0);");
    EXPECT_FLOAT_EQ(reserve.reservePoints, 200.0f);
    Run("ENT_AddReserve(" + Id(man) + ", -300.0);");
    EXPECT_FLOAT_EQ(reserve.reservePoints, 0.0f);
    // With an infinite reserve the points are left untouched, and the call is not an error.
    reserve.infiniteReserve = true;
    capture.Clear();
    Run("ENT_AddReserve(" + Id(man) + ", 50.0);");
    EXPECT_FLOAT_EQ(reserve.reservePoints, 0.0f);
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u);

    // An item keeps its reserve in another set than a unit, with the same clamping: 45 becomes 30.
    sacItemCapacitiesSet* item = Capacity(thing) ? Capacity(thing)->GetItemSet() : nullptr;
    ASSERT_NE(item, nullptr);
    item->reserve.reserveMax = 30.0f;
    EXPECT_FLOAT_EQ(ProbeF("ENT_SetReserve(" + Id(thing) + ", 45.0);\nreturn ENT_GetReserve(" + Id(thing) + ");"), 30.0f);

    Damage(man)->SetMaxLifePoints(100.0f);
    Damage(man)->SetLifePoints(60.0f);
    // Stamina is limited by the current life points, not by their maximum: 80 is cut to 60
    // although 100 life points are possible.
    Run("ENT_SetStamina(" + Id(man) + ", 80.0);");
    EXPECT_FLOAT_EQ(UnitSet(man)->staminaPoints, 60.0f);
    Run("ENT_AddStamina(" + Id(man) + ", -100.0);");
    EXPECT_FLOAT_EQ(UnitSet(man)->staminaPoints, 0.0f);
    capture.Clear();
    // Items do have a reserve but no stamina, so the same thing that accepted a reserve above
    // refuses this call with a report.
    Run("ENT_SetStamina(" + Id(thing) + ", 10.0);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_SetStamina:Cannot change stamina on item(Entity name = thing_01)"));
}

TEST_F(ascEntitySimuNativesTest, UnitStatesFollowTheActorsRulesAndItemsHaveNone)
{
    Damage(man)->SetMaxLifePoints(100.0f);
    Damage(man)->SetLifePoints(100.0f);
    // With full life points the request for state 2 is not followed, and the fireman stays in
    // state 0.
    Run("ENT_SetUnitState(" + Id(man) + ", 2);");
    EXPECT_EQ(Probe("return ENT_GetUnitState(" + Id(man) + ");"), 0);
    Run("ENT_SetUnitState(" + Id(man) + ", 4);");
    EXPECT_EQ(Probe("return ENT_GetUnitState(" + Id(man) + ");"), 4);
    Run("ENT_SetUnitState(" + Id(man) + ", 0);");
    EXPECT_EQ(Probe("return ENT_GetUnitState(" + Id(man) + ");"), 4) << "the dead stay dead";
    capture.Clear();
    // The answer is -1 here because 0 is a real state of a unit.
    EXPECT_EQ(Probe("return ENT_GetUnitState(" + Id(thing) + ");"), -1);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GetUnitState: Unit component not found !!(Entity name = thing_01)"));
}

TEST_F(ascEntitySimuNativesTest, DisplayDamageStatusIsCheckedAndSwitchingOffDropsTheGauge)
{
    capture.Clear();
    Run("ENT_SetDisplayDamageStatus(" + Id(man) + ", 3);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_SetDisplayDamageStatus:Wrong display state 3 (should be 0, 1 or 2)"));
    // The refused value 3 left the earlier status in place.
    EXPECT_EQ(Probe("return ENT_GetDisplayDamageStatus(" + Id(man) + ");"), 0);
    aenEntityGroup* group = NewGroup("squad", {man, truck, thing});
    Run("ENT_SetDisplayDamageStatus(" + Id(group) + ", 2);");
    EXPECT_EQ(Probe("return ENT_GetDisplayDamageStatus(" + Id(man) + ");"), 2);
    EXPECT_EQ(Probe("return ENT_GetDisplayDamageStatus(" + Id(truck) + ");"), 2);
    // The man is put on the status manager's list by hand, so that his disappearance from it can
    // be seen when the status goes to 0.
    dwDisplayStatusManager::s_Get().AddEntity(man);
    Run("ENT_SetDisplayDamageStatus(" + Id(man) + ", 0);");
    EXPECT_EQ(Probe("return ENT_GetDisplayDamageStatus(" + Id(man) + ");"), 0);
    EXPECT_FALSE(dwDisplayStatusManager::s_Get().Contains(man));
    // The manager is a singleton that outlives the test, so entities left on its lists would be
    // carried into the next one.
    dwDisplayStatusManager::s_Get().ClearLists();
}

TEST_F(ascEntitySimuNativesTest, PropertiesAreReadAndWrittenByTypeWithTheirReports)
{
    wpPropertySet* props = man->GetPropertySet();
    // The properties are bound to the addresses of these locals, so they must be removed from the
    // entity before the test returns.
    int8_t s8 = -3;
    uint8_t u8 = 200;
    props->DeclareS8("TEST", "Small", &s8, wpFLAG_KEPT, "");
    props->DeclareU8("TEST", "Byte", &u8, wpFLAG_KEPT, "");
    float loose = 1.5f;
    props->DeclareF32("TEST", "Loose", &loose, wpFLAG_KEPT, "");
    const std::string id = Id(man);
    EXPECT_EQ(Probe("return ENT_GetPropertyValueS32(" + id + ", \"TEST\", \"Small\");"), -3);
    EXPECT_EQ(Probe("return ENT_GetPropertyValueS32(" + id + ", \"test\", \"Byte\");"), 200);
    // The value is cut to the property's 8 bits without a report: 300 - 256 = 44.
    Run("ENT_SetPropertyValueS32(" + id + ", \"TEST\", \"Byte\", 300);");
    EXPECT_EQ(u8, 44);
    capture.Clear();
    // Types are not converted between the natives: a float property read as S32 answers 0 and is
    // reported, though the F32 native reads it.
    EXPECT_EQ(Probe("return ENT_GetPropertyValueS32(" + id + ", \"TEST\", \"Loose\");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GetPropertyValueS32:Incorrect Type (TEST.Loose) (Entity name = man_01)"));
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetPropertyValueF32(" + id + ", \"TEST\", \"Loose\");"), 1.5f);
    Run("ENT_SetPropertyValueF32(" + id + ", \"TEST\", \"Loose\", 2.5);");
    EXPECT_FLOAT_EQ(loose, 2.5f);
    capture.Clear();
    Run("ENT_SetPropertyValueF32(" + id + ", \"TEST\", \"Missing\", 2.5);");
    // The report joins group and name with a dot and adds the entity, so a misspelt name can be
    // traced.
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_SetPropertyValueF32:Unknown property TEST.Missing (Entity name = man_01)"));
    props->RemoveProperty("TEST", "Small");
    props->RemoveProperty("TEST", "Byte");
    props->RemoveProperty("TEST", "Loose");
}

// A script makes units fireproof or frail: the coefficient that scales what fire takes from their life
// points, set on every member of a group and added up over it; a member without life points and an
// unknown id are reported.
TEST_F(ascEntitySimuNativesTest, FireDamageCoefficientsAreSetOverGroupsAndAddedUp)
{
    aenEntity* man2 = NewEntity("man_02", "Data\\Design\\Unit\\Fireman.class");
    ASSERT_NE(man2, nullptr);
    aenEntityGroup* squad = NewGroup("squad", {man, man2});
    Run("ENT_SetFireDamageCoef(" + Id(squad) + ", 0.25);");
    EXPECT_FLOAT_EQ(Damage(man)->GetFireDamageCoef(), 0.25f);
    EXPECT_FLOAT_EQ(Damage(man2)->GetFireDamageCoef(), 0.25f);
    Run("ENT_SetFireDamageCoef(" + Id(man2) + ", 2.0);");
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetFireDamageCoef(" + Id(man2) + ");"), 2.0f);
    // A group answers the sum of its members' coefficients, 0.25 + 2.0 = 2.25, not their average.
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetFireDamageCoef(" + Id(squad) + ");"), 2.25f);
    EXPECT_FLOAT_EQ(Damage(man)->GetFireDamageCoef(), 0.25f) << "only the one named";

    // What fire takes is scaled by it: a fireproof unit loses nothing.
    Damage(man)->SetMaxLifePoints(100.0f);
    Damage(man)->SetLifePoints(100.0f);
    Run("ENT_SetFireDamageCoef(" + Id(man) + ", 0.0);");
    // The loss is the damage times the coefficient, 40 * 0 = 0.
    Damage(man)->ApplyFireDamage(40.0f, true);
    EXPECT_FLOAT_EQ(Damage(man)->GetLifePoints(), 100.0f);

    aenEntity* camera = NewEntity("camera_01", "Data\\Design\\Camera.class");
    ASSERT_NE(camera, nullptr);
    // From here on the squad holds a member without life points, for the group case in the table
    // below.
    Entities()->AddToGroup(squad, camera);
    const std::string unknown = "999999";
    // The order of the rows matters little, but the third one leaves a coefficient of 3.0 on both
    // firemen, which the checks after the loop expect.
    const struct
    {
        std::string script;
        std::string report;
    } cases[] = {
        {"ENT_SetFireDamageCoef(" + unknown + ", 1.0);", "ENT_SetFireDamageCoef:Unknown entity " + unknown},
        {"f32 f;\nf = ENT_GetFireDamageCoef(" + unknown + ");", "ENT_GetFireDamageCoef:Unknown entity " + unknown},
        {"ENT_SetFireDamageCoef(" + Id(squad) + ", 3.0);",
         "ENT_SetFireDamageCoef:Damage component not found !!(Entity name = camera_01)"},
        {"f32 f;\nf = ENT_GetFireDamageCoef(" + Id(camera) + ");",
         "ENT_GetFireDamageCoef:Damage component not found !!(Entity name = camera_01)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        capture.Clear();
        Run(c.script);
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
        // Exactly one report per call: the members that have the component add none.
        EXPECT_EQ(ReportCount(kxERR_FAILED), 1u);
    }
    EXPECT_FLOAT_EQ(Damage(man)->GetFireDamageCoef(), 3.0f) << "the members with life points took it all the same";
    // Two firemen at 3.0 each and 0 for the camera.
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetFireDamageCoef(" + Id(squad) + ");"), 6.0f) << "the camera counts 0";
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetFireDamageCoef(" + unknown + ");"), 0.0f);
}

namespace
{
struct Proposal
{
    std::string group, name, text;
};
// Filled by the observer and emptied by the test before the observer is added.
std::vector<Proposal> g_proposals;
bool RecordProposal(const kxString* group, const kxString* name, const void* proposed, void*)
{
    // The value comes as an untyped pointer. The cast to kxString holds only because this observer
    // is attached to a string property. The texts are copied, so the record does not depend on the
    // caller's objects.
    g_proposals.push_back({group->GetText(), name->GetText(), static_cast<const kxString*>(proposed)->GetText()});
    return true;
}
} // namespace

// A script reads and changes an entity's texts by group and name in any letter case: the script a unit
// runs when its life points reach 0, given in its class file and changed for every member of a group,
// runs under its new name. A bound text with observers hands the new text to them instead of storing
// it; a character buffer keeps what fits; other types, unknown properties and unknown ids are reported.
TEST_F(ascEntitySimuNativesTest, TextPropertiesAreReadAndWrittenByScripts)
{
    // The script name comes from the class file, so both heroes start with the same one.
    WriteClass("Data/Design/Unit/Hero.class", "FIREMAN", "[DAMAGE]\nOn_LifePoints0_Script = OnHeroDown\n");
    aenEntity* hero = NewEntity("hero_01", "Data\\Design\\Unit\\Hero.class");
    aenEntity* other = NewEntity("hero_02", "Data\\Design\\Unit\\Hero.class");
    ASSERT_TRUE(hero && other);
    // Compiles a function that returns a kxString. The result starts as "unset", which tells an
    // empty answer from a call that wrote nothing.
    const auto text = [&](const std::string& id, const char* group, const char* name) {
        CompileText("kxString Text()\n{\nreturn ENT_GetPropertyValueString(" + id + ", \"" + group + "\", \"" + name +
                    "\");\n}\n");
        kxString result("unset");
        cscScript::s_Get()->CallFunction(cscScript::s_Get()->GetFunction(kxString("Text")), &result);
        return std::string(result.GetText());
    };
    // Writes through the native, by id, so it serves a single entity and a group alike.
    const auto set = [&](const std::string& id, const char* group, const char* name, const char* value) {
        Run("ENT_SetPropertyValueString(" + id + ", \"" + group + "\", \"" + name + "\", \"" + value + "\");");
    };
    capture.Clear();
    EXPECT_EQ(text(Id(hero), "DAMAGE", "On_LifePoints0_Script"), "OnHeroDown") << "from the class file";
    EXPECT_EQ(text(Id(hero), "damage", "ON_LIFEPOINTS0_SCRIPT"), "OnHeroDown");
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u) << "a game property";

    // The script adds the UID it receives to Lost. The total equals the first hero's UID only if
    // the script ran once, and for that hero alone.
    CompileText("void OnHeroLost(EntityID hero)\n{\nSCR_SetVarS32(\"Lost\", SCR_GetVarS32(\"Lost\") + hero);\n}\n");
    Run("SCR_SetVarS32(\"Lost\", 0);");
    aenEntityGroup* heroes = NewGroup("heroes", {hero, other});
    set(Id(heroes), "Damage", "on_lifepoints0_script", "OnHeroLost");
    EXPECT_EQ(text(Id(hero), "DAMAGE", "On_LifePoints0_Script"), "OnHeroLost");
    EXPECT_EQ(text(Id(other), "DAMAGE", "On_LifePoints0_Script"), "OnHeroLost");
    sbSimuSettings::s_Get()->runMode = 0; // the mission runs: the unit's scripts are called
    Damage(hero)->SetMaxLifePoints(100.0f);
    Damage(hero)->SetLifePoints(100.0f);
    // Setting the life points to 0 is what triggers the script, here through a native and not
    // through a hit.
    Run("ENT_SetDamage(" + Id(hero) + ", 0.0);");
    EXPECT_EQ(Probe("return SCR_GetVarS32(\"Lost\");"), Uid(hero)) << "the new script ran for the unit";
    capture.Clear();
    // Writing goes to the members of a group, but reading looks at the group's own property set,
    // which has no such property. The answer is empty and reported.
    EXPECT_EQ(text(Id(heroes), "DAMAGE", "On_LifePoints0_Script"), "") << "a group's own properties are read";
    EXPECT_TRUE(Reported(kxERR_FAILED,
                         "ENT_GetPropertyValueString:Unknown property DAMAGE.On_LifePoints0_Script (Entity name = heroes)"));

    // A text bound to its owner: observers decide; without them it is stored, an empty one over an
    // empty one changing nothing.
    wpPropertySet* props = man->GetPropertySet();
    // The property keeps the address of this local, so storing a new text can be seen here
    // directly.
    kxString label;
    wpProperty* bound = props->DeclareString("TEST", "Label", &label, wpFLAG_KEPT, "");
    ASSERT_NE(bound, nullptr);
    set(Id(man), "TEST", "Label", "Alpha");
    EXPECT_STREQ(label.GetText(), "Alpha");
    EXPECT_EQ(text(Id(man), "TEST", "Label"), "Alpha");
    g_proposals.clear();
    // Until now the text was stored. With an observer attached the new text is only proposed to
    // it, and the bound text stays Alpha.
    bound->AddObserver({&RecordProposal, nullptr});
    set(Id(man), "TEST", "Label", "Bravo");
    EXPECT_STREQ(label.GetText(), "Alpha") << "the observer decides";
    ASSERT_EQ(g_proposals.size(), 1u);
    EXPECT_EQ(g_proposals[0].group, "TEST");
    EXPECT_EQ(g_proposals[0].name, "Label");
    EXPECT_EQ(g_proposals[0].text, "Bravo");
    // With the observer gone, texts are stored again, including an empty one over Alpha.
    bound->RemoveObserver(&RecordProposal, nullptr);
    set(Id(man), "TEST", "Label", "");
    EXPECT_STREQ(label.GetText(), "");

    // Eight bytes hold seven characters and the terminator, so ABCDEFGHIJ is cut to ABCDEFG.
    char code[8] = "AB";
    ASSERT_NE(props->DeclareCString(code, sizeof(code), "Code", "TEST", "", wpFLAG_KEPT), nullptr);
    EXPECT_EQ(text(Id(man), "TEST", "Code"), "AB");
    set(Id(man), "TEST", "Code", "ABCDEFGHIJ");
    EXPECT_STREQ(code, "ABCDEFG") << "what fits the buffer";
    EXPECT_EQ(text(Id(man), "TEST", "Code"), "ABCDEFG");

    float loose = 1.5f;
    props->DeclareF32("TEST", "Loose", &loose, wpFLAG_KEPT, "");
    // Each row carries its call as a function, since reading and writing take different arguments
    // and the readers also check for an empty answer.
    const struct
    {
        std::function<void()> call;
        std::string report;
    } cases[] = {
        {[&] { EXPECT_EQ(text(Id(man), "TEST", "Loose"), ""); },
         "ENT_GetPropertyValueString:Incorrect Type (TEST.Loose) (Entity name = man_01)"},
        {[&] { set(Id(man), "TEST", "Loose", "2.5"); },
         "ENT_SetPropertyValueString:Incorrect Type (TEST.Loose) (Entity name = man_01)"},
        {[&] { EXPECT_EQ(text("999999", "DAMAGE", "On_LifePoints0_Script"), ""); },
         "ENT_GetPropertyValueString:Unknown entity  999999 (DAMAGE.On_LifePoints0_Script)"},
        {[&] { set("999999", "DAMAGE", "On_LifePoints0_Script", "x"); },
         "ENT_SetPropertyValueString:Unknown entity  999999 (DAMAGE.On_LifePoints0_Script)"},
        {[&] { set(Id(man), "NOTES", "Title", "x"); },
         "ENT_SetPropertyValueString:Unknown property NOTES.Title (Entity name = man_01)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.report);
        capture.Clear();
        c.call();
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
        EXPECT_EQ(ReportCount(kxERR_FAILED), 1u);
    }
    // The text "2.5" was refused for the float property and not parsed into it.
    EXPECT_FLOAT_EQ(loose, 1.5f);
    // The three properties point at locals of this test and have to go before those do.
    props->RemoveProperty("TEST", "Label");
    props->RemoveProperty("TEST", "Code");
    props->RemoveProperty("TEST", "Loose");
}

// Names are matched in any case, but on the entity's own kind of set: actions exist on units only,
// and CouldBeCarry is known for the item and unknown for the fireman.
TEST_F(ascEntitySimuNativesTest, CapacitiesAreFoundInAnyCaseOnTheRightKindOfSet)
{
    // Set on the component first, so the native's 1 is known to come from the value and not from a
    // default.
    UnitSet(man)->actions.canMove = true;
    EXPECT_EQ(Probe("return ENT_GetCapacityAction(" + Id(man) + ", \"canmove\");"), 1);
    Run("ENT_SetCapacityAction(" + Id(man) + ", \"CANMOVE\", 0);");
    EXPECT_FALSE(UnitSet(man)->actions.canMove);
    capture.Clear();
    EXPECT_EQ(Probe("return ENT_GetCapacityAction(" + Id(thing) + ", \"CanMove\");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GetCapacityAction: Invalid Entity thing_01. Available only on units"));
    capture.Clear();
    EXPECT_EQ(Probe("return ENT_GetCapacityTarget(" + Id(man) + ", \"CouldBeCarry\");"), 0);
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_GetCapacityTarget: Unknown capacity 'CouldBeCarry'. Entity man_01"));
    Run("ENT_SetCapacityTarget(" + Id(thing) + ", \"couldbecarry\", 1);");
    EXPECT_TRUE(Capacity(thing)->GetItemSet()->couldBeCarry);
}

TEST_F(ascEntitySimuNativesTest, VisibilityWindAndFakeUnits)
{
    // A group call reaches both members; the man is read back as one of them.
    aenEntityGroup* group = NewGroup("squad", {man, truck});
    Run("ENT_SetVisibility(" + Id(group) + ", 0);");
    EXPECT_EQ(Probe("return ENT_GetVisibility(" + Id(man) + ");"), 0);
    Run("ENT_SetVisibility(" + Id(group) + ", 1);");
    EXPECT_EQ(Probe("return ENT_GetVisibility(" + Id(man) + ");"), 1);

    capture.Clear();
    // Powers below 1.0 are refused and not raised to the minimum.
    Run("ENT_SetWindPower(0.5);");
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_SetWindPower : invalid value 0.5. Minimum is 1.0"));
    EXPECT_FLOAT_EQ(ProbeF("return ENT_GetWindPower();"), 0.0f) << "no wind in this level";

    WriteClass("Data/Design/Civilian.class", "CIVIL");
    aenEntity* civilian = NewEntity("civ_01", "Data\\Design\\Civilian.class");
    ASSERT_NE(civilian, nullptr);
    capture.Clear();
    // The script gets its kxBool from a comparison, 1 == 1, and passes the variable on.
    Run("kxBool b;\nb = 1 == 1;\nENT_SetFakeUnit(" + Id(civilian) + ", b);");
    // A civilian has a kind like a unit but cannot be a fake one.
    EXPECT_TRUE(Reported(kxERR_FAILED, "Entity civ_01 is not a unit"));
    Run("kxBool b;\nb = 1 == 1;\nENT_SetFakeUnit(" + Id(man) + ", b);");
    EXPECT_TRUE(Unit(man)->IsFakeUnit());
    // Zero is a valid answer for an empty vehicle, unlike the report the thing gets in an earlier
    // test.
    EXPECT_EQ(Probe("return ENT_GetNbPassengers(" + Id(truck) + ");"), 0);
    aenEntity* second = NewEntity("man_02", "Data\\Design\\Unit\\Fireman.class");
    aenEntity* third = NewEntity("man_03", "Data\\Design\\Unit\\Fireman.class");
    ASSERT_TRUE(second && third);
    for (aenEntity* passenger : {man, second, third})
        ASSERT_TRUE(Unit(truck)->Embark(passenger));
    EXPECT_EQ(Probe("return ENT_GetNbPassengers(" + Id(truck) + ");"), 3);
}

// The states open and closed on an item; closed runs a script each time it is entered.
TEST_F(ascEntitySimuNativesTest, LogicalStatesSwitchOnAndAreForcedInAnyCase)
{
    // Owns the component if the thing has none. The entity gets only a raw pointer to it, so it
    // must be taken off again before this goes out of scope.
    std::unique_ptr<sacCoLogicalState> made;
    auto* states = dynamic_cast<sacCoLogicalState*>(thing->GetComponent(weCOMP_SAC_LOGICAL_STATE));
    if (!states)
    {
        made = std::make_unique<sacCoLogicalState>();
        made->Init(thing, thing->GetPropertySet(), weCOMP_SAC_LOGICAL_STATE);
        thing->AddComponent(made.get());
        states = made.get();
    }
    states->SetStateName(1, "open");
    states->SetStateName(2, "Closed");
    // Only the second state has a script, so the count of closings does not change when open is
    // entered.
    states->GetRecord(2)->script = "OnClosed";
    // The state script is called with the actor, the object and the state's name. It just counts,
    // which shows a state entered twice that the state's name alone would hide.
    CompileText("void OnClosed(EntityID actor, EntityID object, kxString state)\n{\n"
                "SCR_SetVarS32(\"Closings\", SCR_GetVarS32(\"Closings\") + 1);\n}\n");
    Run("SCR_SetVarS32(\"Closings\", 0);");
    sbSimuSettings::s_Get()->runMode = 0; // the mission runs: state scripts are called
    ASSERT_TRUE(states->EnterState("open"));
    const std::string id = Id(thing);
    // Compiles and calls a getter each time, so the answer is the native's own and not the
    // component's.
    const auto state = [&] {
        CompileText("kxString State()\n{\nreturn ENT_GetState(" + id + ");\n}\n");
        kxString result;
        cscScript::s_Get()->CallFunction(cscScript::s_Get()->GetFunction(kxString("State")), &result);
        return std::string(result.GetText());
    };

    // From open the next declared state is Closed; its script runs and the count goes to 1.
    Run("ENT_SwitchState(" + id + ");");
    EXPECT_EQ(state(), "Closed");
    EXPECT_EQ(Probe("return SCR_GetVarS32(\"Closings\");"), 1);
    // At the last state without looping, the last state is entered again, its script with it.
    Run("ENT_SwitchState(" + id + ");");
    EXPECT_EQ(state(), "Closed");
    EXPECT_EQ(Probe("return SCR_GetVarS32(\"Closings\");"), 2);
    // With looping on, the step after the last state leads to the first, so Closed gives open.
    states->SetLoopStates(true);
    Run("ENT_SwitchState(" + id + ");");
    EXPECT_EQ(state(), "open");

    // Forced in another case: the declared name answers, and no script runs.
    Run("ENT_ForceState(" + id + ", \"CLOSED\");");
    EXPECT_EQ(state(), "Closed");
    EXPECT_EQ(Probe("return SCR_GetVarS32(\"Closings\");"), 2);

    aenEntity* camera = NewEntity("camera_01", "Data\\Design\\Camera.class");
    ASSERT_NE(camera, nullptr);
    capture.Clear();
    Run("ENT_SwitchState(" + Id(camera) + ");");
    EXPECT_TRUE(Reported(kxERR_FAILED, "ENT_SwitchState:No logical state in this entity " + Id(camera)));
    // The failed call on the camera has not touched the thing.
    EXPECT_EQ(state(), "Closed");
    // Only a component made by this test is taken off. Release is the component's own method, so
    // the unique_ptr still deletes the object at the end.
    if (made)
    {
        thing->RemoveComponent(made.get());
        made->Release();
    }
}

// The ground under (0, 0)..(400, 400): a slab whose top lies at 120 cm, tilted about x in the second
// case. A vehicle lies along it; a fireman stays upright.
TEST_F(ascEntitySimuNativesTest, APositionOnTheGroundTakesItsHeightAndTiltsVehicles)
{
    sbScenePicker* picker = world->GetSimuManager()->GetCellManager()->GetGroundPicker();
    ASSERT_NE(picker, nullptr);
    // The level's own scene is kept and put back at the end, because the root that replaces it is
    // a local.
    sgINode* previous = picker->GetScene();
    sgNode root;
    sgGraphic* slab = tsNewBoxMesh(mmAABB(0, 0, 110, 400, 400, 120)); // owned by the tree
    slab->SetUserData(0x01);
    slab->SetParent(&root);
    picker->SetScene(&root);

    // Both start well above the slab, and with a tilt, so the test can tell a tilt that was kept
    // from one that was replaced.
    Place(truck, 0.0f, 0.0f, 900.0f, 1.0f);
    Run("ENT_SetFullOrientation(" + Id(truck) + ", 0.3, 0.4, 1.0);");
    Place(man, 0.0f, 0.0f, 900.0f, 2.0f);
    Run("ENT_SetFullOrientation(" + Id(man) + ", 0.3, 0.4, 2.0);");
    Run("ENT_SetPosition(" + Id(truck) + ", 200.0, 200.0);\nENT_SetPosition(" + Id(man) + ", 100.0, 100.0);");
    // The height is that of the slab's top, 120, not the 900 they started from.
    EXPECT_NEAR(Pose(truck).position.z, 120.0f, 1e-3f);
    EXPECT_NEAR(Pose(truck).rotation.x, 0.0f, 1e-5f) << "flat ground";
    EXPECT_NEAR(Pose(truck).rotation.y, 0.0f, 1e-5f);
    EXPECT_NEAR(Pose(truck).rotation.z, 1.0f, 1e-5f) << "the heading stays";
    EXPECT_NEAR(Pose(man).position.z, 120.0f, 1e-3f);
    // The fireman comes down to the same height but keeps the tilt given to him, where the truck
    // was laid flat.
    EXPECT_NEAR(Pose(man).rotation.x, 0.3f, 1e-5f);
    EXPECT_NEAR(Pose(man).rotation.y, 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(Unit(man)->GetWaitingPost().z, Pose(man).position.z);

    mmMatrix44 tilt;
    tilt.SetRotationX(0.2f);
    slab->SetLocalMatrix(tilt);
    mmPnt3<float> normal(0.0f, 0.0f, 0.0f);
    // The expected height and normal come from the same picker, so what is checked is the use the
    // native makes of them and not the geometry of the slope.
    const float ground = picker->PickHeight(mmPnt3<float>(200.0f, 200.0f, 900.0f), normal, 0x4F);
    const mmPnt3<float> expected = geVectorToAngles(normal);
    // The ground is looked for from the entity's own height down: lifted above the slope first.
    Place(truck, 200.0f, 200.0f, 900.0f, 1.0f);
    Run("ENT_SetPosition(" + Id(truck) + ", 200.0, 200.0);");
    EXPECT_NEAR(Pose(truck).position.z, ground, 1e-2f);
    // Makes sure that the slope gives a tilt at all; otherwise the two comparisons below would
    // also pass for a truck left flat.
    EXPECT_GT(expected.x + expected.y, 0.0f);
    EXPECT_NEAR(Pose(truck).rotation.x, expected.x, 1e-5f);
    EXPECT_NEAR(Pose(truck).rotation.y, expected.y, 1e-5f);
    // The root and the slab below it go away at the end of the test, so the picker must stop using
    // them here.
    picker->SetScene(previous);
}

// A hatch (teleport item) whose ends are two things in row 0 of the harbour, a row the people walk
// on: while the hatch is active the route search has its strap between the ends' cells.
TEST_F(ascEntitySimuNativesTest, TeleportsAreSwitchedOnOnceAndOffEveryTime)
{
    sbGridManager* grid = world->GetSimuManager()->GetCellManager();
    spPathManager* paths = world->GetSimuManager()->GetPathManager();
    ASSERT_TRUE(grid && paths && paths->GetCalculator());
    // The whole of row 0 is put in people's sector 1, so both ends of the hatch stand on ground
    // that people can walk on.
    for (int32_t x = 0; x < grid->GetWidth(); ++x)
        grid->GetCell(x, 0)->humanSector = 1;
    // Two entries, so that index 1, just written to the cells, exists.
    grid->GetSectorManager().GetGroupInfo(sbMOVEMENT_PEOPLE)->GetSectors().resize(2);
    // Called after the cells and the sectors are set, so that the calculator works from them.
    paths->GetCalculator()->LevelSerialize();

    WriteClass("Data/Design/Hatch.class", "ITEM", "[ITEM]\nType = 5\n");
    aenEntity* hatch = NewEntity("hatch_01", "Data\\Design\\Hatch.class");
    aenEntity* endB = NewEntity("thing_02", "Data\\Design\\Thing.class");
    ASSERT_TRUE(hatch && endB);
    auto* teleport = dynamic_cast<sacCoTeleport*>(hatch->GetComponent(weCOMP_SAC_TELEPORT));
    ASSERT_NE(teleport, nullptr);
    ASSERT_TRUE(teleport->IsInLevel());
    // With cells of 100 units the ends stand at the centres of columns 1 and 7 in row 0.
    Place(thing, 150.0f, 50.0f, 0.0f);
    Place(endB, 750.0f, 50.0f, 0.0f);
    // The order of attaching decides the ends: the second one becomes node B of the strap, which
    // is why the checks follow endB.
    Position(hatch)->AttachEntity(thing->GetUID());
    Position(hatch)->AttachEntity(endB->GetUID());
    const std::string id = Id(hatch);
    // Looks the strap up by the hatch's UID each time and gives null while there is none. The
    // pointer may change with each switch, so it is not kept.
    const auto strap = [&] { return paths->GetSectorRouteCalculator().FindStrap(hatch->GetUID()); };

    EXPECT_EQ(Probe("return ENT_IsTeleportActive(" + id + ");"), 0);
    Run("ENT_ActivateTeleport(" + id + ", 1);");
    EXPECT_EQ(Probe("return ENT_IsTeleportActive(" + id + ");"), 1);
    const spGraphStrap* first = strap();
    ASSERT_NE(first, nullptr);
    // The id is copied now and compared later, without reading through the first pointer again.
    const uint32_t firstId = first->id;
    EXPECT_FLOAT_EQ(first->nodeB->position.x, 750.0f);

    // Switched on again after an end moved: the strap stays as it was.
    Place(endB, 1250.0f, 50.0f, 0.0f);
    // Switching on an active hatch does nothing: the id is the same and node B is still at 750
    // although the end has moved to 1250.
    Run("ENT_ActivateTeleport(" + id + ", 1);");
    ASSERT_NE(strap(), nullptr);
    EXPECT_EQ(strap()->id, firstId);
    EXPECT_FLOAT_EQ(strap()->nodeB->position.x, 750.0f);

    // Off drops it, and off again keeps it off; any non-zero value switches on, at the ends' places.
    for (int i = 0; i < 2; ++i)
    {
        Run("ENT_ActivateTeleport(" + id + ", 0);");
        EXPECT_EQ(Probe("return ENT_IsTeleportActive(" + id + ");"), 0);
        EXPECT_EQ(strap(), nullptr);
    }
    // Switching on after an off builds a new strap from where the ends are now, so node B is at
    // 1250.
    Run("ENT_ActivateTeleport(" + id + ", -7);");
    EXPECT_TRUE(teleport->IsActive());
    ASSERT_NE(strap(), nullptr);
    EXPECT_FLOAT_EQ(strap()->nodeB->position.x, 1250.0f);

    // Failures report, answer 0 and change nothing.
    const struct
    {
        std::string call;
        std::string report;
    } cases[] = {
        {"return ENT_IsTeleportActive(0);", "ENT_IsTeleportActive:Unknown entity 0"},
        {"return ENT_IsTeleportActive(" + Id(man) + ");", "ENT_IsTeleportActive:Entity man_01 is not a teleport"},
        {"ENT_ActivateTeleport(99999, 0);\nreturn 0;", "ENT_ActivateTeleport:Unknown entity 99999"},
        {"ENT_ActivateTeleport(" + Id(thing) + ", 0);\nreturn 0;",
         "ENT_ActivateTeleport:Entity thing_01 is not a teleport"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        capture.Clear();
        EXPECT_EQ(Probe(c.call), 0);
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
    }
    // Two of the refused calls asked for switching off; the hatch is still on.
    EXPECT_TRUE(teleport->IsActive());
}

// A widget callback and a console "Exec" run on this machine only. In a network game the natives that
// change the simulation are refused there (one report each, nothing changed), while the mission's own
// calls keep them; outside a network game they act from anywhere.
TEST_F(ascEntitySimuNativesTest, InANetworkGameTheInterfaceAndTheConsoleCannotChangeTheSimulation)
{
    Damage(man)->SetMaxLifePoints(100.0f);
    // One native to try: how to put the state back, the call under test, and a reading of the
    // state before and after it.
    struct Case
    {
        const char* native;
        std::string reset; // puts the state back, run as a mission call outside a network game
        std::string call;
        std::function<double()> state;
    };
    // The call must change the state from its reset value, or the check for a change would fail.
    // Stamina is capped by the life points, so its reset to 100 needs the 100 that the first row
    // leaves behind. Drawing a random number moves the seed, which counts as changing the
    // simulation; it needs no reset, as the next draw moves the seed again.
    const Case cases[] = {
        {"ENT_SetDamage", "ENT_SetDamage(" + Id(man) + ", 100.0);", "ENT_SetDamage(" + Id(man) + ", 30.0);",
         [&] { return static_cast<double>(Damage(man)->GetLifePoints()); }},
        {"ENT_SetZ", "ENT_SetZ(" + Id(man) + ", 0.0);", "ENT_SetZ(" + Id(man) + ", 250.0);",
         [&] { return static_cast<double>(Pose(man).position.z); }},
        {"ENT_SetStamina", "ENT_SetStamina(" + Id(man) + ", 100.0);", "ENT_SetStamina(" + Id(man) + ", 40.0);",
         [&] { return static_cast<double>(ProbeF("return ENT_GetStamina(" + Id(man) + ");")); }},
        {"SCR_SetVarS32", "SCR_SetVarS32(\"probe\", 1);", "SCR_SetVarS32(\"probe\", 5);",
         [&] { return static_cast<double>(Probe("return SCR_GetVarS32(\"probe\");")); }},
        {"UTL_GetRandom", "", "f32 drawn;\ndrawn = UTL_GetRandom();", [] { return static_cast<double>(sbSimUtil::s_GetSeed()); }},
    };
    enum Origin
    {
        MISSION,
        WIDGET,
        CONSOLE,
        CONSOLE_LATENT // "ExecL": started by the console, run when the latent scripts resume
    };
    sbSimuSettings* settings = sbSimuSettings::s_Get();
    ASSERT_NE(settings, nullptr);
    kxInstruction* console = kxInstruction::s_GetInstance();
    ASSERT_NE(console, nullptr);
    moWidget button;
    // The callbacks have to be created before one can be assigned.
    button.CreateCallbacks();
    button.GetCallbacks()->onButtonDown = [](moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&) {
        // The function's name is read from the global at the moment of the press, so one widget
        // serves each of the cases.
        cscScript* script = cscScript::s_Get();
        script->CallFunction(script->GetFunction(kxString(g_localCall.c_str())));
        return true;
    };
    int serial = 0;
    // Five natives, with and without a network game, from four origins: 40 runs, of which the
    // three local origins in a network game are refused, 15 in all.
    for (const Case& c : cases)
        for (const bool network : {false, true})
            for (const Origin origin : {MISSION, WIDGET, CONSOLE, CONSOLE_LATENT})
            {
                SCOPED_TRACE(std::string(c.native) + (network ? " in a network game" : " alone") + " from " +
                             (origin == MISSION  ? "the mission"
                              : origin == WIDGET ? "a widget"
                              : origin == CONSOLE ? "the console"
                                                  : "the console's latent start"));
                // The reset has to act in each run, so it is made outside a network game.
                settings->networkGame = false;
                if (!c.reset.empty())
                    Run(c.reset);
                g_localCall = "LocalCall" + std::to_string(++serial); // a function is defined once
                // The same call is compiled as a function because the widget and the console start
                // scripts by name. The mission runs the statements directly.
                CompileText("void " + g_localCall + "()\n{\n" + c.call + "\n}\n");
                // Read after the reset and before the network flag goes up, since some of these
                // readings run scripts themselves.
                const double before = c.state();
                settings->networkGame = network;
                capture.Clear();
                if (origin == MISSION)
                    Run(c.call);
                else if (origin == WIDGET)
                    button.OnButtonDown(MO_ACTION_PRIMARY, T_MO_INPUT_STATE{});
                else if (origin == CONSOLE)
                    console->Execute(kxString(("Exec " + g_localCall).c_str()));
                else
                {
                    // ExecL only starts the function; its call is made later, in RunLatents. The
                    // refusal must still know that the console was the origin.
                    console->Execute(kxString(("ExecL " + g_localCall).c_str()));
                    cscScript::s_Get()->RunLatents();
                }
                // Lowered before the state is read again. The settings are shared, so this also
                // leaves them as the next test expects.
                settings->networkGame = false;
                // Both conditions are needed: the mission in a network game and the console
                // outside one are allowed to act.
                const bool refused = network && origin != MISSION;
                const std::string report = std::string(c.native) +
                                           " : refused in a network game: called from the interface or the "
                                           "console, it would change the simulation of this machine only";
                // Checked both ways: the report must be there when the call is refused and absent
                // when it is not.
                EXPECT_EQ(Reported(kxERR_FAILED, report), refused);
                EXPECT_EQ(ReportCount(kxERR_FAILED), refused ? 1u : 0u);
                if (refused)
                    EXPECT_EQ(c.state(), before);
                else
                    EXPECT_NE(c.state(), before);
            }
}
