// The trigger native run from real scripts in a created game with the mission "Harbour" loaded: a
// zone around the origin holding a fireman and a truck, a thing standing outside it.
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/APPLI/AppliScript/ascNativeFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

// Runs TRG_FillGroupWithContent from scripts and compares the group's members with what the
// trigger holds inside. SetUp builds a spherical zone with two entities in it and one outside.
// Place moves an entity and updates the trigger at once, so GetInside is current before the next
// script runs. NewGroup creates the group through a script as well, Fill calls the native, and
// Members reads the outcome back as UIDs. Reports gather in the fixture's shared capture, so each
// test clears it just before the calls whose reports it counts.
class ascTriggerScriptAPITest : public ascNativeFixture
{
protected:
    void SetUp() override
    {
        ascNativeFixture::SetUp();
        WriteClass("Data/Design/base_group.class", "GROUP");
        WriteClass("Data/Design/Zone.class", "TRIGGER");
        LoadHarbour();
        zone = NewEntity("zone_01", "Data\\Design\\Zone.class");
        man = NewEntity("man_01", "Data\\Design\\Unit\\Fireman.class");
        truck = NewEntity("truck_01", "Data\\Design\\Unit\\Truck.class");
        thing = NewEntity("thing_01", "Data\\Design\\Thing.class");
        ASSERT_TRUE(zone && man && truck && thing);
        trigger = dynamic_cast<sacCoTrigger*>(zone->GetComponent(weCOMP_SAC_TRIGGER));
        ASSERT_NE(trigger, nullptr);
        // With sizeX at 500 the man at (100, 100), about 141 from the centre, and the truck at 300
        // count as inside, while the thing, about 1581 away, does not. The shape has to be set
        // before the first Place, which already updates the trigger.
        trigger->zone = sacCoTrigger::ZONE_SPHERE;
        trigger->testType = sacCoTrigger::TEST_POSITION;
        trigger->sizeX = 500.0f;
        trigger->SetEnabled(true);
        Place(zone, 0.0f, 0.0f);
        Place(man, 100.0f, 100.0f);
        Place(truck, 300.0f, 0.0f);
        Place(thing, 1500.0f, 500.0f);
    }

    // Moves the entity and lets the zone take the move in, as a simulation step does.
    void Place(aenEntity* e, float x, float y)
    {
        auto* position = dynamic_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
        ASSERT_NE(position, nullptr) << e->GetName().GetText();
        sbSPosition pose;
        // The current pose is read first so that only the position changes and the rest of the
        // pose is kept.
        position->GetPosition(pose);
        pose.position = mmPnt3<float>(x, y, 0.0f);
        position->Move(pose, true);
        // Moving the position component is followed by an explicit notice with the UID; Update
        // then brings GetInside up to date.
        trigger->OnEntityMoved(e->GetUID());
        trigger->Update();
    }

    aenEntityGroup* NewGroup(const char* name)
    {
        // The script hands the group's UID back as a signed 32-bit value, hence the cast before
        // the lookup.
        const int32_t id = Probe(std::string("return ENT_GroupCreate(\"") + name + "\");");
        auto* group = dynamic_cast<aenEntityGroup*>(Entities()->FindEntityByUID(static_cast<uint32_t>(id)));
        EXPECT_NE(group, nullptr);
        return group;
    }
    static std::set<uint32_t> Members(const aenEntityGroup* group)
    {
        // A set makes comparisons independent of member order; that nobody joins twice is checked
        // through GetMemberCount instead.
        std::set<uint32_t> uids;
        for (const auto& member : group->GetMembers())
            uids.insert(member.first);
        return uids;
    }
    void Fill(const aenEntity* zoneEntity, const aenEntity* group)
    {
        Run("TRG_FillGroupWithContent(" + std::to_string(Uid(zoneEntity)) + ", " + std::to_string(Uid(group)) + ");");
    }

    aenEntity* zone = nullptr;
    aenEntity* man = nullptr;
    aenEntity* truck = nullptr;
    aenEntity* thing = nullptr;
    sacCoTrigger* trigger = nullptr;
};

TEST_F(ascTriggerScriptAPITest, TheZonesContentJoinsTheGroupOnceAndNothingLeavesIt)
{
    ASSERT_EQ(trigger->GetInside(), (std::set<uint32_t>{man->GetUID(), truck->GetUID()}));
    aenEntityGroup* group = NewGroup("inside");
    // The thing stands outside the zone, so it can only be in the group because it was there
    // before the fill.
    Entities()->AddToGroup(group, thing);
    capture.Clear();
    Fill(zone, group);
    EXPECT_EQ(Members(group), (std::set<uint32_t>{thing->GetUID(), man->GetUID(), truck->GetUID()}))
        << "the group is not emptied first";
    // The man and the truck are already members, so the second fill must leave the count at 3, not
    // 5.
    Fill(zone, group);
    EXPECT_EQ(group->GetMemberCount(), 3u);

    // The fireman walks out: he stays in the group; the thing walks in and joins it (once).
    Place(man, 2000.0f, 900.0f);
    Place(thing, 0.0f, 0.0f);
    ASSERT_EQ(trigger->GetInside(), (std::set<uint32_t>{truck->GetUID(), thing->GetUID()}));
    Fill(zone, group);
    EXPECT_EQ(Members(group), (std::set<uint32_t>{thing->GetUID(), man->GetUID(), truck->GetUID()}));
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u);

    // An empty zone adds nothing and says nothing.
    Place(truck, 2000.0f, 0.0f);
    // The man has been outside since his last move, so with the truck and the thing gone too the
    // zone is empty.
    Place(thing, 2000.0f, 500.0f);
    ASSERT_TRUE(trigger->GetInside().empty());
    aenEntityGroup* empty = NewGroup("none");
    Fill(zone, empty);
    EXPECT_EQ(empty->GetMemberCount(), 0u);
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u);
}

// An entity that stood in the zone and is gone without the zone being told (its UID names nothing
// now) is left out; the others are added.
TEST_F(ascTriggerScriptAPITest, UidsThatNameNoEntityAreLeftOut)
{
    uint32_t goneUid = 0;
    {
        // Built on the stack and not through the entity manager, so the manager cannot find its
        // UID, yet the trigger can take it in while it lives.
        weEntity gone;
        gone.SetType(sbENTITY_ITEM);
        gone.SetGroup(2);
        ASSERT_TRUE(gone.AssignUID("gone_01"));
        sbCoEntityPosition position;
        position.Init(&gone, gone.GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position.Link(gone.GetUID());
        sbSPosition pose;
        pose.position = mmPnt3<float>(-100.0f, 0.0f, 0.0f);
        position.Place(pose);
        gone.AddComponent(&position);
        goneUid = gone.GetUID();
        // The position at (-100, 0) is within the zone, and the component must still be attached
        // when the trigger updates. No notice follows its removal, so the UID stays in GetInside.
        trigger->OnEntityMoved(goneUid);
        trigger->Update();
        gone.RemoveComponent(&position);
        position.Release();
    }
    ASSERT_TRUE(trigger->GetInside().count(goneUid));
    ASSERT_EQ(Entities()->FindEntityByUID(goneUid), nullptr);
    aenEntityGroup* group = NewGroup("inside");
    capture.Clear();
    Fill(zone, group);
    EXPECT_EQ(Members(group), (std::set<uint32_t>{man->GetUID(), truck->GetUID()}));
    EXPECT_EQ(ReportCount(kxERR_FAILED), 0u);
}

// The group is checked first; a failure adds nothing.
TEST_F(ascTriggerScriptAPITest, BadArgumentsAreReportedGroupFirst)
{
    aenEntityGroup* group = NewGroup("inside");
    const std::string z = std::to_string(Uid(zone)), g = std::to_string(Uid(group)), m = std::to_string(Uid(man));
    // The first and third cases have both arguments wrong, the third by swapping zone and group,
    // yet only the group is reported. The last two pass a valid group so that the trigger check is
    // reached.
    const struct
    {
        std::string args;
        std::string report;
    } cases[] = {
        {"0, 0", "TRG_FillGroupWithContent: Invalid group 0"},
        {z + ", 99999", "TRG_FillGroupWithContent: Invalid group 99999"},
        {g + ", " + z, "TRG_FillGroupWithContent:Argument " + z + " is not a group (it is entity \"zone_01\")"},
        {"0, " + g, "TRG_FillGroupWithContent: Invalid trigger 0"},
        {m + ", " + g, "TRG_FillGroupWithContent: Entity " + m + " is not a trigger. (It is entity \"man_01\")"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args);
        // Cleared for every case, so the count of 1 below covers this call alone.
        capture.Clear();
        Run("TRG_FillGroupWithContent(" + c.args + ");");
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
        EXPECT_EQ(ReportCount(kxERR_FAILED), 1u);
        EXPECT_EQ(group->GetMemberCount(), 0u);
    }
}
