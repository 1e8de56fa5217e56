// The actor manager's zone index: a grid notification reaches exactly the zones whose state it can
// change. Every case is checked against the plain rule the index stands in for: a placed or moved
// entity is tested by every zone (held while inside), a removed one leaves every zone.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoTrigger.h"
#include "SIMU/SimuBase/sbSGridEntity.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{
class sacTriggerIndexTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        actors.Init(nullptr);
        ASSERT_TRUE(actors.LevelCreate(0, nullptr, nullptr, nullptr));
        observer = actors.GetGridObserver();
    }
    void TearDown() override
    {
        for (weEntity* zone : zones)
            actors.DestroyComponents(zone);
        zones.clear();
        actors.LevelRelease(0);
        actors.Release();
        sbSpatialFixture::TearDown();
    }

    // An enabled zone made by the manager.
    sacCoTrigger* MakeZone(uint32_t zone, uint32_t test, float sx, float sy, float sz, const sbSPosition& pose)
    {
        weEntity* e = nullptr;
        MakePositioned(sbENTITY_TRIGGER, pose, &e);
        actors.CreateComponents(e, e->GetPropertySet());
        auto* trigger = static_cast<sacCoTrigger*>(e->GetComponent(weCOMP_SAC_TRIGGER));
        EXPECT_NE(trigger, nullptr);
        trigger->Link(e->GetUID());
        trigger->SetEnabled(true);
        SetShape(e, zone, test, sx, sy, sz, true);
        zones.push_back(e);
        expected[trigger];
        return trigger;
    }
    // Shape and test type through their properties; the sizes (which only the class file and the
    // record set) written directly, the index told (mark) or left to find it at the next step's sweep.
    void SetShape(weEntity* e, uint32_t zone, uint32_t test, float sx, float sy, float sz, bool mark)
    {
        wpPropertySet* props = e->GetPropertySet();
        dynamic_cast<wbU32Property*>(props->GetProperty("TRIGGER", "Zone"))->SetValue(zone);
        dynamic_cast<wbU32Property*>(props->GetProperty("TRIGGER", "Test_Type"))->SetValue(test);
        sacCoTrigger* trigger = TriggerOf(e);
        EXPECT_EQ(trigger->zone, zone);
        EXPECT_EQ(trigger->testType, test);
        trigger->sizeX = sx;
        trigger->sizeY = sy;
        trigger->sizeZ = sz;
        if (mark)
            actors.GetTriggerIndex().MarkDirty(trigger);
        else
            actors.Update(nullptr);
    }
    static sacCoTrigger* TriggerOf(weEntity* e)
    {
        return static_cast<sacCoTrigger*>(e->GetComponent(weCOMP_SAC_TRIGGER));
    }
    // A thing with a node box of half size h (box tests read it), or none (h 0: no node).
    weEntity* MakeThing(const sbSPosition& pose, float h = 20.0f)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_FIREMAN, pose, &e);
        if (h > 0.0f)
            position->AttachNode(MakeNode(mmAABB(-h, -h, 0.0f, h, h, 2.0f * h)));
        return e;
    }
    static void Put(weEntity* e, const sbSPosition& pose)
    {
        static_cast<sbCoEntityPosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION))->Place(pose);
    }

    // The grid's three calls, with the plain rule kept alongside: every zone tests a placed or moved
    // entity, a removed one leaves every zone.
    void Moved(weEntity* e, bool placed = false)
    {
        sbSGridEntity record;
        record.uid = e->GetUID();
        (placed ? observer.add : observer.move)(record, observer.user);
        for (auto& [trigger, held] : expected)
            if (trigger->GetOwnerUID() != e->GetUID())
            {
                if (trigger->IsEntityInside(e->GetUID()))
                    held.insert(e->GetUID());
                else
                    held.erase(e->GetUID());
            }
    }
    void Removed(weEntity* e)
    {
        sbSGridEntity record;
        record.uid = e->GetUID();
        observer.remove(record, observer.user);
        for (auto& [trigger, held] : expected)
            held.erase(e->GetUID());
    }
    void Destroy(weEntity* zone)
    {
        expected.erase(TriggerOf(zone));
        actors.DestroyComponents(zone);
        zones.erase(std::find(zones.begin(), zones.end(), zone));
    }
    static std::set<uint32_t> Held(const sacCoTrigger* trigger)
    {
        std::set<uint32_t> held = trigger->GetInside();
        held.insert(trigger->GetEntered().begin(), trigger->GetEntered().end());
        return held;
    }
    // Every zone holds what the plain rule says, and the index counts the same holders.
    void ExpectAsPlainRule(const char* what)
    {
        std::map<uint32_t, size_t> holders;
        for (const auto& [trigger, held] : expected)
        {
            EXPECT_EQ(Held(trigger), held) << what << ": zone " << trigger->GetOwnerUID();
            for (uint32_t uid : held)
                ++holders[uid];
        }
        for (const auto& e : entities)
            EXPECT_EQ(actors.GetTriggerIndex().GetHolderCount(e->GetUID()), holders[e->GetUID()])
                << what << ": entity " << e->GetUID();
    }

    sacActorManager actors;
    sbGridObserver observer;
    std::vector<weEntity*> zones;
    std::map<const sacCoTrigger*, std::set<uint32_t>> expected;
};

TEST_F(sacTriggerIndexTest, AnEntityInSeveralZonesLeavesEachAndOnlyNearZonesAreVisited)
{
    sacCoTrigger* sphere = MakeZone(sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_POSITION, 500, 0, 0, sbTestPose(0, 0));
    sacCoTrigger* box = MakeZone(sacCoTrigger::ZONE_BOX, sacCoTrigger::TEST_BOUNDING_BOX, 400, 400, 300,
                                 sbTestPose(200, 0, 0, 0.7f));
    sacCoTrigger* far = MakeZone(sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_BOUNDING_BOX, 300, 0, 0,
                                 sbTestPose(90000, 90000));
    weEntity* man = MakeThing(sbTestPose(100, 0));
    Moved(man, true);
    EXPECT_EQ(Held(sphere), std::set<uint32_t>{man->GetUID()});
    EXPECT_EQ(Held(box), std::set<uint32_t>{man->GetUID()});
    EXPECT_TRUE(Held(far).empty());
    EXPECT_EQ(actors.GetTriggerIndex().GetHolderCount(man->GetUID()), 2u);
    actors.Update(nullptr); // both take him in
    EXPECT_EQ(sphere->GetInside().size(), 1u);

    Removed(man); // taken off the grid: out of both, silently (no leave call pending)
    ExpectAsPlainRule("removed");
    EXPECT_TRUE(sphere->GetLeft().empty());
    EXPECT_TRUE(box->GetLeft().empty());
    EXPECT_EQ(actors.GetTriggerIndex().GetHolderCount(man->GetUID()), 0u);

    // Came and went between two updates: entered, then gone without a leave.
    Moved(man, true);
    Put(man, sbTestPose(5000, 5000));
    Moved(man);
    ExpectAsPlainRule("came and went");
    actors.Update(nullptr);
    EXPECT_TRUE(sphere->GetInside().empty());
}

TEST_F(sacTriggerIndexTest, AZoneMovedResizedOrReadIsFoundWhereItIsNow)
{
    weEntity* zone = nullptr;
    sacCoTrigger* trigger = MakeZone(sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_POSITION, 300, 0, 0,
                                     sbTestPose(20000, 0));
    zone = zones.back();
    weEntity* man = MakeThing(sbTestPose(0, 0));
    Moved(man, true);
    EXPECT_TRUE(Held(trigger).empty());

    // Moved through the grid: the zone's own notification, then the man's.
    Put(zone, sbTestPose(100, 0));
    Moved(zone);
    Moved(man);
    EXPECT_EQ(Held(trigger), std::set<uint32_t>{man->GetUID()});

    // Moved away without the grid being told: the step's sweep finds it.
    Put(zone, sbTestPose(-30000, 0));
    actors.Update(nullptr);
    Moved(man);
    ExpectAsPlainRule("moved silently");
    EXPECT_TRUE(Held(trigger).empty());

    // Resized, found by the step's sweep.
    Put(man, sbTestPose(-30000, 2000));
    Moved(man);
    EXPECT_TRUE(Held(trigger).empty());
    SetShape(zone, sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_POSITION, 2500, 0, 0, false);
    Moved(man);
    EXPECT_EQ(Held(trigger), std::set<uint32_t>{man->GetUID()});

    // Read from a record of another zone: its shape and position component are taken afresh.
    sacCoTrigger* other = MakeZone(sacCoTrigger::ZONE_BOX, sacCoTrigger::TEST_POSITION, 100, 100, 100, sbTestPose(0, 0));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(other->Serialize(out, 2));
    kxStreamBin in;
    in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    in.SetDirection(kxSTREAM_READ);
    ASSERT_TRUE(trigger->Serialize(in, 2));
    Moved(man);
    ExpectAsPlainRule("read");
    EXPECT_TRUE(Held(trigger).empty());
    Put(man, sbTestPose(-30000 + 40, 0));
    Moved(man);
    EXPECT_EQ(Held(trigger), std::set<uint32_t>{man->GetUID()});
}

TEST_F(sacTriggerIndexTest, ADestroyedZoneIsNeitherVisitedNorCountedAndANewOneIsFound)
{
    sacCoTrigger* first = MakeZone(sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_POSITION, 500, 0, 0, sbTestPose(0, 0));
    weEntity* firstZone = zones.back();
    sacCoTrigger* second = MakeZone(sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_POSITION, 500, 0, 0, sbTestPose(0, 0));
    weEntity* man = MakeThing(sbTestPose(0, 0));
    Moved(man, true);
    EXPECT_EQ(actors.GetTriggerIndex().GetHolderCount(man->GetUID()), 2u);
    (void)first;
    Destroy(firstZone);
    EXPECT_EQ(actors.GetTriggerIndex().GetHolderCount(man->GetUID()), 1u);
    EXPECT_EQ(actors.GetTriggerIndex().GetCount(), 1u);
    Put(man, sbTestPose(3000, 0));
    Moved(man);
    ExpectAsPlainRule("after destruction");
    EXPECT_TRUE(Held(second).empty());

    // A zone made afterwards in the freed place of the index.
    sacCoTrigger* third = MakeZone(sacCoTrigger::ZONE_BOX, sacCoTrigger::TEST_BOUNDING_BOX, 100, 100, 100,
                                   sbTestPose(3000, 50));
    Moved(man);
    EXPECT_EQ(Held(third), std::set<uint32_t>{man->GetUID()});
    ExpectAsPlainRule("a new zone");
}

// Zones and things of every shape, size and place, moved, removed, resized and destroyed at random:
// after every step each zone holds what the plain rule says. Among them are zones far larger than a
// bucket, zones with no size, with sizes that are not numbers, things without a node box and things
// standing far outside the zones' extent.
TEST_F(sacTriggerIndexTest, RandomMovesKeepEveryZoneAsThePlainRule)
{
    std::mt19937 random(12345);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    auto pose = [&]() {
        const float spread = pick(10) == 0 ? 200000.0f : 8000.0f;
        return sbTestPose(uniform(-spread, spread), uniform(-spread, spread), uniform(-300, 300), uniform(0, 6.3f));
    };
    auto size = [&]() {
        switch (pick(8))
        {
        case 0: return 0.0f;
        case 1: return uniform(20000, 60000); // over many buckets
        case 2: return -uniform(0, 500);
        default: return uniform(0, 1500);
        }
    };
    auto makeZone = [&]() {
        MakeZone(uint32_t(pick(2)), uint32_t(pick(2)), size(), size(), size(), pose());
        Moved(zones.back(), true);
    };
    for (int i = 0; i < 40; ++i)
        makeZone();
    MakeZone(0, 0, NAN, 0, 0, pose());
    MakeZone(1, 1, 100, INFINITY, 100, pose());
    std::vector<weEntity*> things;
    for (int i = 0; i < 40; ++i)
    {
        things.push_back(MakeThing(pose(), pick(4) == 0 ? 0.0f : uniform(5, 800)));
        Moved(things.back(), true);
    }
    ExpectAsPlainRule("placed");
    for (int step = 0; step < 600; ++step)
    {
        switch (pick(10))
        {
        case 0: // a zone moves through the grid
        {
            weEntity* zone = zones[pick(zones.size())];
            Put(zone, pose());
            Moved(zone);
            break;
        }
        case 1: // a zone changes shape
            SetShape(zones[pick(zones.size())], uint32_t(pick(2)), uint32_t(pick(2)), size(), size(), size(),
                     pick(2) == 0);
            break;
        case 2:
            if (zones.size() > 10)
                Destroy(zones[pick(zones.size())]);
            else
                makeZone();
            break;
        case 3:
            Removed(things[pick(things.size())]);
            break;
        case 4:
            actors.Update(nullptr);
            break;
        default: // a thing moves, most often a little
        {
            weEntity* thing = things[pick(things.size())];
            sbSPosition now;
            static_cast<sbCoEntityPosition*>(thing->GetComponent(weCOMP_SB_ENTITY_POSITION))->GetPosition(now);
            const sbSPosition next = pick(3) == 0 ? pose()
                                                  : sbTestPose(now.position.x + uniform(-600, 600),
                                                               now.position.y + uniform(-600, 600), now.position.z,
                                                               now.heading + uniform(-1, 1));
            Put(thing, next);
            Moved(thing);
            break;
        }
        }
        ExpectAsPlainRule(("step " + std::to_string(step)).c_str());
        if (HasFailure())
            break;
    }
    EXPECT_GT(actors.GetTriggerIndex().GetLayoutCount(), 0u);
}

// A thing at the farthest place each test accepts is found by a large zone among many small ones
// (small buckets): a sphere tested against a turned box reaches along the box's diagonal, a turned
// box along its own.
TEST_F(sacTriggerIndexTest, EachTestReachesAsFarAsItAccepts)
{
    for (int i = 0; i < 400; ++i)
        MakeZone(0, uint32_t(i % 2), 10, 0, 0, sbTestPose(-20000.0f + 2000.0f * float(i % 20), -20000.0f + 4000.0f * float(i / 40)));
    constexpr float S = 10000.0f, QUARTER = 0.78539816f;
    struct Case
    {
        uint32_t zone, test;
        float zoneHeading;
        sbSPosition thing;
    } cases[] = {
        {sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_POSITION, 0, sbTestPose(0.999f * S, 0)},
        {sacCoTrigger::ZONE_SPHERE, sacCoTrigger::TEST_BOUNDING_BOX, 0, sbTestPose(0, 1.40f * S, 0, QUARTER)},
        {sacCoTrigger::ZONE_BOX, sacCoTrigger::TEST_POSITION, QUARTER, sbTestPose(0, 0.70f * S)},
        {sacCoTrigger::ZONE_BOX, sacCoTrigger::TEST_BOUNDING_BOX, QUARTER, sbTestPose(0.70f * S, 0, 0, QUARTER)},
    };
    for (const Case& c : cases)
    {
        sacCoTrigger* big = MakeZone(c.zone, c.test, S, S, 100, sbTestPose(0, 0, 0, c.zoneHeading));
        weEntity* thing = MakeThing(c.thing);
        Moved(thing, true);
        ASSERT_TRUE(big->IsEntityInside(thing->GetUID())) << c.zone << " " << c.test;
        EXPECT_EQ(Held(big), std::set<uint32_t>{thing->GetUID()}) << c.zone << " " << c.test;
        Removed(thing);
        Destroy(zones.back());
    }
    ExpectAsPlainRule("far");
}

// Zones made one by one as a level enters, each followed by notifications: the buckets are laid out
// again only as the zones double, not once per zone.
TEST_F(sacTriggerIndexTest, ALevelEnteringZoneByZoneLaysTheBucketsOutRarely)
{
    weEntity* man = MakeThing(sbTestPose(0, 0));
    for (int i = 0; i < 200; ++i)
    {
        MakeZone(0, 1, 150, 0, 0, sbTestPose(300.0f * float(i % 20), 300.0f * float(i / 20)));
        Moved(zones.back(), true);
        Moved(man);
    }
    ExpectAsPlainRule("entered");
    EXPECT_LE(actors.GetTriggerIndex().GetLayoutCount(), 10u);
}
} // namespace
