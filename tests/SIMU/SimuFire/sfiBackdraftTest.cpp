// Dormant fires and backdrafts: a group of hot points sleeps when all of it burns at or above its
// thresholds, and bursts once when a door of the room opens or an opening of the room is damaged.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuFire/sfiHotPointLink.h"
#include "WORLD/WorldBase/wbBoolProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <vector>

namespace
{
// What the openings were told.
struct Told
{
    // Intensity the AfterBackdraft hook hands out. The 50 expected after a door backdraft comes
    // from here, and a test may change it before the trigger.
    float afterBackdraft = 50.0f;
    std::vector<sacCoItem*> bursts;
    std::vector<std::pair<sacCoItem*, uint32_t>> backdrafts;
};

// The hooks are plain functions without a fixture pointer, so they reach the test's Told record
// through the context registered with them in SetUp.
float AfterBackdraft(const sacCoItem*, void* context)
{
    return static_cast<Told*>(context)->afterBackdraft;
}
void Burst(sacCoItem* item, void* context)
{
    static_cast<Told*>(context)->bursts.push_back(item);
}
void Backdraft(sacCoItem* item, uint32_t hot, void* context)
{
    static_cast<Told*>(context)->backdrafts.emplace_back(item, hot);
}

// Counts life observer calls for the openings of a test together. It outlives the fixture, so
// SetUp sets it back to zero.
int s_hits = 0;
void CountHit(sacCoDamageState*, bool, void*)
{
    ++s_hits;
}

// Builds a small fire level in which tests place points and openings by hand. Points come from the
// fire manager and are released through it, while openings are owned by the base fixture. Heat and
// LinkThrough join points into a group, and a test then either calls the sleep and backdraft
// checks directly or lets fire.Update run them.
class sfiBackdraftTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimuSettings::s_Create());
        // Mode 0 lets the fire part run whatever the flags are; the created default, mode 1 with
        // no flags, would hold it back.
        sbSimuSettings::s_Get()->runMode = 0;
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        fire.Init(nullptr);
        ASSERT_TRUE(grid.Init(60, 60));
        ASSERT_TRUE(fire.LevelCreate(0, nullptr, &grid));
        sfiFireManager::s_SetOpeningHooks({&AfterBackdraft, nullptr, &Burst, &Backdraft, &told});
        // Points that get this set as their template read MakeBackdraft as true, which is how
        // Point tells the two kinds apart.
        if (wbBoolProperty* p = backdraftClass.DeclareBool("HOTPOINT_TAGS", "MakeBackdraft", nullptr, 0x10))
            p->SetRaw(true);
        frame.dt = 0.5f;
        frame.step = 0.5f;
        s_hits = 0;
    }
    void TearDown() override
    {
        // The hooks are static and hold the address of told, which dies with this fixture, so they
        // are cleared before anything else.
        sfiFireManager::s_SetOpeningHooks({nullptr, nullptr, nullptr, nullptr, nullptr});
        // The manager made these components, so it has to take them down while their entities
        // still exist; the base TearDown frees the entities at the end.
        for (weEntity* e : fireEntities)
            fire.DestroyComponents(e);
        fire.LevelRelease(0);
        fire.Release();
        sbMissionSettings::s_Destroy();
        sbSimuSettings::s_Destroy();
        sbSpatialFixture::TearDown();
    }

    // A burning point of a room that may take part in a backdraft: intensity of 100, threshold 80 %,
    // steady (no growth), reaching nothing by itself.
    sfiCoHotPoint* Point(float x, float y, float intensity, bool makeBackdraft = true)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(sbENTITY_HOTPOINT, sbTestPose(x, y), &e);
        // The template is attached before the components are created, and the check at the end of
        // the method confirms that the new point took its flag from it.
        if (makeBackdraft)
            e->GetPropertySet()->SetTemplate(&backdraftClass);
        fire.CreateComponents(e, e->GetPropertySet());
        auto* hot = static_cast<sfiCoHotPoint*>(e->GetComponent(weCOMP_SFI_HOT_POINT));
        hot->SetIntensityMax(100.0f);
        hot->SetIntensity(intensity);
        hot->SetSleepingThreshold(80.0f);
        hot->SetGrowthTime(-1.0f);
        hot->SetActivated(true);
        hot->SetFireState(sfiFIRE_GROWING);
        fire.OnEntityEnterLevel(0, e);
        position->SetGrid(&grid);
        position->AddToGrid();
        fireEntities.push_back(e);
        EXPECT_EQ(hot->GetMakeBackdraft(), makeBackdraft);
        return hot;
    }
    // Influence has one direction, so both calls are needed for a group that can be walked from
    // either point.
    static void Heat(sfiCoHotPoint* a, sfiCoHotPoint* b) // each heats the other
    {
        a->AddInfluencer(b);
        b->AddInfluencer(a);
    }
    // A door (1) or window (2) with 100 life points near the given points.
    sacCoItem* Opening(uint32_t type, float x, float y, std::initializer_list<sfiCoHotPoint*> near)
    {
        // Assembles position, item and damage state by hand on one entity. The raw item pointer is
        // taken before ownership moves to the fixture's component list, and it stays valid until
        // TearDown.
        weEntity* e = MakeEntity(sbENTITY_ITEM);
        auto position = std::make_unique<sbCoEntityPosition>();
        position->Init(e, e->GetPropertySet(), weCOMP_SB_ENTITY_POSITION);
        position->Link(e->GetUID());
        sgGraphic* node = MakeNode(mmAABB(-50, -50, 0, 50, 50, 100));
        node->SetBoundingSphere(mmSphere(mmPnt3<float>(0.0f, 0.0f, 0.0f), 50.0f));
        position->AttachNode(node);
        position->Place(sbTestPose(x, y));
        e->AddComponent(position.get());
        components.push_back(std::move(position));
        auto item = std::make_unique<sacCoItem>();
        item->Init(e, e->GetPropertySet(), weCOMP_SAC_ITEM);
        item->SetItemType(type);
        e->AddComponent(item.get());
        auto damage = std::make_unique<sacCoDamageState>();
        damage->Init(e, e->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
        damage->SetMaxLifePoints(100.0f);
        damage->SetLifePoints(100.0f);
        damage->SetCoefficients(1.0f, 1.0f, 1.0f);
        damage->AddLifeObserver(&CountHit, nullptr);
        e->AddComponent(damage.get());
        sacCoItem* raw = item.get();
        components.push_back(std::move(item));
        components.push_back(std::move(damage));
        for (sfiCoHotPoint* hot : near)
        {
            // The points and openings of these tests lie a few hundred units apart, so a range of
            // 10000 keeps distance from deciding which openings are reached.
            hot->SetHeatRangeMax(10000.0f);
            hot->AddDamagedItem(raw);
        }
        return raw;
    }
    static sacCoDamageState* Damage(sacCoItem* item)
    {
        return static_cast<sacCoDamageState*>(item->GetEntity()->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }
    // Two points joined by a link through the opening.
    void LinkThrough(sfiCoHotPoint* a, sfiCoHotPoint* b, sacCoItem* opening)
    {
        bool existed = false;
        sfiHotPointLink* link = fire.GetLinksManager().CreateLink(a, b, &existed);
        ASSERT_NE(link, nullptr);
        // The link stores the opening by entity UID, the same value a backdraft request carries,
        // so the link through the requested door can be recognised.
        link->SetOpeningEntity(opening->GetEntity()->GetUID());
        a->AddLinkNeighbour(b);
        b->AddLinkNeighbour(a);
    }
    // Checking one point puts its whole group to sleep, but only the given point is asserted. A
    // failed assertion here leaves this helper and not the calling test.
    void SleepAll(sfiCoHotPoint* p)
    {
        fire.CheckSleep(p);
        ASSERT_TRUE(p->IsSleeping());
    }

    wpPropertySet backdraftClass; // the class of points that may take part in a backdraft
    sbGridManager grid;
    sfiFireManager fire;
    cglSFrameInfo frame{};
    Told told;
    std::vector<weEntity*> fireEntities;
};
} // namespace

// The point p burns at 90 of 100, above its threshold of 80 %, so the influencer q decides each
// row: 85 lets the group sleep and 79 keeps both awake. In the last row p sleeps while q, which
// may not take part, stays awake.
TEST_F(sfiBackdraftTest, AGroupSleepsOnlyWhenEveryPointIsAtItsThreshold)
{
    const struct
    {
        float other;      // intensity of the influencer
        float otherMax;   // its maximum
        bool otherMakes;  // it may take part
        bool sleeps;
    } cases[] = {
        {85.0f, 100.0f, true, true},
        {79.0f, 100.0f, true, false},  // one influencer below its threshold
        {0.0f, 0.0f, true, true},      // no maximum counts as 100 %
        {90.0f, 100.0f, false, true},  // it need not take part to let the group sleep
    };
    float y = 1000.0f;
    for (const auto& c : cases)
    {
        // Each row builds a new pair and leaves the earlier ones in place; no influence or link
        // joins the rows.
        y += 500.0f;
        sfiCoHotPoint* p = Point(1000.0f, y, 90.0f);
        sfiCoHotPoint* q = Point(1200.0f, y, c.other, c.otherMakes);
        q->SetIntensityMax(c.otherMax);
        Heat(p, q);
        fire.CheckSleep(p);
        EXPECT_EQ(p->IsSleeping(), c.sleeps) << c.other;
        EXPECT_EQ(q->IsSleeping(), c.sleeps && c.otherMakes) << c.other;
        EXPECT_TRUE(p->IsActivated()) << "a dormant fire stays alight";
    }
}

TEST_F(sfiBackdraftTest, ASleepingPointStaysDormantThroughTheStep)
{
    sfiCoHotPoint* p = Point(1000.0f, 1000.0f, 90.0f);
    // A growth rate is set so that a point still being stepped would change its intensity. The
    // first update puts the point to sleep, and the value is read after it, so the second update
    // must leave it alone.
    p->SetGrowthRate(10.0f);
    fire.Update(&frame);
    ASSERT_TRUE(p->IsSleeping());
    const float intensity = p->GetIntensity();
    fire.Update(&frame);
    EXPECT_EQ(p->GetIntensity(), intensity);
    EXPECT_TRUE(fire.GetWorkingHotPoints().count(p));
}

// Along x the room runs window 800, a1 1000, a2 1200, door 1400, and the point across stands at
// 1600. Heat joins a1 and a2, and the link through the door brings the third point into the same
// sleeping group.
TEST_F(sfiBackdraftTest, OpeningTheDoorOfASleepingRoomBurstsItButNotThePointAcrossTheDoor)
{
    sfiCoHotPoint* a1 = Point(1000.0f, 1000.0f, 90.0f);
    sfiCoHotPoint* a2 = Point(1200.0f, 1000.0f, 95.0f);
    sfiCoHotPoint* across = Point(1600.0f, 1000.0f, 90.0f);
    Heat(a1, a2);
    sacCoItem* door = Opening(1, 1400.0f, 1000.0f, {a2});
    sacCoItem* window = Opening(2, 800.0f, 1000.0f, {a1});
    sacCoItem* broken = Opening(2, 1000.0f, 1300.0f, {a2});
    Damage(broken)->SetLifePoints(0.0f);
    Damage(broken)->SetMaxLifePoints(0.0f); // not counted as freshly damaged
    LinkThrough(a2, across, door);
    SleepAll(a1);
    ASSERT_TRUE(across->IsSleeping()) << "the linked point belongs to the group";
    // Setting the broken window's life points above may have reached the observer, so counting
    // starts again just before the burst.
    s_hits = 0;

    // The request names the door and the point on its far side. That second UID is what keeps the
    // far point at 90 while a1 and a2 drop to 50; it is still woken and loses its flag.
    a2->RequestBackdraft(door->GetEntity()->GetUID(), across->GetPointUID());
    fire.Update(&frame);

    EXPECT_EQ(a1->GetIntensity(), 50.0f);
    EXPECT_EQ(a2->GetIntensity(), 50.0f);
    EXPECT_EQ(across->GetIntensity(), 90.0f) << "the point across the door is not ignited";
    for (sfiCoHotPoint* p : {a1, a2, across})
    {
        EXPECT_FALSE(p->IsSleeping());
        EXPECT_FALSE(p->GetMakeBackdraft()) << "each group bursts once";
        EXPECT_FALSE(p->HasBackdraftRequest());
    }
    EXPECT_EQ(Damage(window)->GetLifePoints(), 0.0f) << "the windows blow";
    EXPECT_EQ(s_hits, 1) << "a window already destroyed is not hit again";
    EXPECT_EQ(Damage(door)->GetLifePoints(), 100.0f);
    EXPECT_EQ(told.bursts, (std::vector<sacCoItem*>{door})) << "the door of a waking point hears the burst";
    ASSERT_EQ(told.backdrafts.size(), 1u);
    EXPECT_EQ(told.backdrafts[0].first, door);
    EXPECT_EQ(told.backdrafts[0].second, a2->GetPointUID());

    // Never again: the group no longer sleeps.
    fire.Update(&frame);
    // At 50 of 100 the points are below their threshold of 80 %, and their backdraft flag is gone
    // as well.
    EXPECT_FALSE(a1->IsSleeping());
}

TEST_F(sfiBackdraftTest, TheDoorsOwnIntensityIsUsed)
{
    sfiCoHotPoint* p = Point(1000.0f, 1000.0f, 90.0f);
    sacCoItem* door = Opening(1, 1200.0f, 1000.0f, {});
    told.afterBackdraft = 35.0f;
    SleepAll(p);
    // The door is near no point and is found by its UID alone. The last argument is 0 because
    // there is no point across it to spare.
    fire.TriggerBackdraft(p, door->GetEntity()->GetUID(), 0);
    EXPECT_EQ(p->GetIntensity(), 35.0f);
}

TEST_F(sfiBackdraftTest, ARequestThroughSomethingElseThanAnItemIsDropped)
{
    sfiCoHotPoint* p = Point(1000.0f, 1000.0f, 90.0f);
    sfiCoHotPoint* other = Point(1500.0f, 1000.0f, 10.0f, false);
    SleepAll(p);
    // The first UID belongs to a hot point, the second is a number this test gives to nothing.
    // Neither leads to an item, so the check leaves sleep, flag and request untouched.
    for (uint32_t opening : {other->GetPointUID(), 987654u})
    {
        p->RequestBackdraft(opening, 0);
        fire.CheckBackdraft(p);
        EXPECT_TRUE(p->IsSleeping());
        EXPECT_TRUE(p->HasBackdraftRequest()) << "the request stays";
        EXPECT_TRUE(p->GetMakeBackdraft());
    }
    EXPECT_TRUE(told.backdrafts.empty());
}

TEST_F(sfiBackdraftTest, ABrokenWindowBurstsASleepingRoomAtItsBreakIntensity)
{
    sfiCoHotPoint* a1 = Point(1000.0f, 1000.0f, 90.0f);
    sfiCoHotPoint* a2 = Point(1200.0f, 1000.0f, 90.0f);
    sfiCoHotPoint* outside = Point(1000.0f, 600.0f, 90.0f);
    Heat(a1, a2);
    sacCoItem* window = Opening(2, 1000.0f, 800.0f, {a1});
    LinkThrough(a1, outside, window);
    SleepAll(a1);
    // A hit of 10 against 100 life points damages the window without destroying it, and that is
    // enough. No request is made: CheckBackdraft finds the damaged opening itself.
    Damage(window)->ApplyHit(10.0f, false);
    fire.CheckBackdraft(a1);
    // The value 20 is not the 50 of the AfterBackdraft hook, so a break does not take its
    // intensity from there.
    EXPECT_EQ(a1->GetIntensity(), 20.0f);
    EXPECT_EQ(a2->GetIntensity(), 20.0f);
    EXPECT_EQ(outside->GetIntensity(), 90.0f) << "the point beyond the window stays as it was";
    EXPECT_FALSE(a1->GetMakeBackdraft());
    EXPECT_FALSE(outside->IsSleeping());
    EXPECT_TRUE(told.backdrafts.empty()) << "a break is no door opening";
}

TEST_F(sfiBackdraftTest, ABrokenWindowOfARoomThatIsAwakeOnlyEndsItsBackdraft)
{
    sfiCoHotPoint* a1 = Point(1000.0f, 1000.0f, 40.0f);
    sfiCoHotPoint* a2 = Point(1200.0f, 1000.0f, 60.0f);
    Heat(a1, a2);
    sacCoItem* window = Opening(2, 1000.0f, 800.0f, {a1});
    Damage(window)->ApplyHit(10.0f, false);
    // At 40 and 60 of 100 the group is awake, so there is nothing to burst: intensities stay, but
    // both points lose their flag although the window is near a1 only.
    fire.CheckBackdraft(a1);
    EXPECT_EQ(a1->GetIntensity(), 40.0f);
    EXPECT_EQ(a2->GetIntensity(), 60.0f);
    EXPECT_FALSE(a1->GetMakeBackdraft());
    EXPECT_FALSE(a2->GetMakeBackdraft());
    // Both points are now above 80 %, so the lost flag is the one thing left that can keep the
    // group awake.
    a1->SetIntensity(95.0f);
    a2->SetIntensity(95.0f);
    fire.CheckSleep(a1);
    EXPECT_FALSE(a1->IsSleeping()) << "a group that lost its backdraft never sleeps";
    a1->Reset();
    EXPECT_TRUE(a1->GetMakeBackdraft()) << "Reset gives it back";
}

TEST_F(sfiBackdraftTest, TheDoorItselfGivesItsIntensityAndHearsTheBurstOnceForTwoBackdrafts)
{
    // With no hooks set, the door component supplies the intensity and calls its own observers.
    sfiFireManager::s_SetOpeningHooks({nullptr, nullptr, nullptr, nullptr, nullptr}); // the real door
    sfiCoHotPoint* left = Point(1000.0f, 1000.0f, 90.0f);
    sfiCoHotPoint* right = Point(1800.0f, 1000.0f, 90.0f);
    // The door is near both points, but nothing heats or links them to each other, so they sleep
    // and burst as two separate groups.
    sacCoItem* door = Opening(1, 1400.0f, 1000.0f, {left, right});
    struct Heard
    {
        int bursts = 0;
        std::vector<uint32_t> backdrafts;
    } heard;
    door->AddBurstObserver(&heard, [](uint32_t, void* user) { ++static_cast<Heard*>(user)->bursts; });
    door->AddBackdraftObserver(&heard, [](uint32_t hot, void* user) {
        static_cast<Heard*>(user)->backdrafts.push_back(hot);
    });
    SleepAll(left);
    SleepAll(right);

    fire.TriggerBackdraft(left, door->GetEntity()->GetUID(), 0);
    fire.TriggerBackdraft(right, door->GetEntity()->GetUID(), 0);

    EXPECT_EQ(left->GetIntensity(), door->GetAfterBackdraftIntensity());
    EXPECT_EQ(right->GetIntensity(), door->GetAfterBackdraftIntensity());
    EXPECT_EQ(heard.bursts, 1) << "a door bursts once in its life";
    // The door's burst is reported once, while each backdraft is reported with the UID of its
    // point, in the order of the two triggers.
    EXPECT_EQ(heard.backdrafts, (std::vector<uint32_t>{left->GetPointUID(), right->GetPointUID()}));
}
