// Explosions: who the blast reaches (walls and doors shield, one line-of-sight test stands for a
// direction), what it does to items, people, vehicles and hot points, chains of explosions, the
// one-shot arming, the observers, and the record.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoExplosion.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldBase/wbTag.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// A wall of blocking items: every item whose blocking flag is set stops the segments that cross
// the vertical plane x = its position's x within 50 cm of its y, and is reported as the hit point.
struct Walls
{
    // The position is stored beside the item when the door is made, so moving the entity later
    // would not move its wall.
    std::vector<std::pair<sacCoItem*, mmPnt3<float>>> items;
    int tests = 0;
};
// WallSight uses this without a null check, so it has to be set for as long as the hook is
// installed.
Walls* s_walls = nullptr;

// Returns true for a clear line. Otherwise it fills the hit point and the node of the blocker,
// where the caller asked for them, and returns false. Walls are tried in list order, so with
// several on one line the first listed is reported, not the nearest.
bool WallSight(const mmPnt3<float>& a, const mmPnt3<float>& b, float, bool, mmPnt3<float>* hit, sgINode** node,
               void*)
{
    ++s_walls->tests;
    for (auto& [item, at] : s_walls->items)
    {
        // The product is negative only when the ends lie strictly on opposite sides of the plane.
        // A line that touches the plane or runs along it passes, which also keeps the division
        // below from having a zero divisor.
        if (!item->GetBlocking() || (a.x - at.x) * (b.x - at.x) >= 0.0f)
            continue;
        // From x = 1000 to x = 1600 with a wall at 1300, t is 0.5 and p is the middle of the
        // segment.
        const float t = (at.x - a.x) / (b.x - a.x);
        const mmPnt3<float> p = a + (b - a) * t;
        if (std::abs(p.y - at.y) > 50.0f)
            continue;
        if (hit)
            *hit = p;
        if (node)
        {
            const auto* position =
                static_cast<const sbCoSimplePosition*>(item->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION));
            *node = position->GetNode();
        }
        return false;
    }
    return true;
}

// Runs the check for items whose sacCoItem was not linked, with the explosion passed as the user
// pointer.
void CheckOnLifeChange(sacCoDamageState*, bool, void* user)
{
    static_cast<sacCoExplosion*>(user)->CheckExplosion();
}

std::vector<uint32_t> s_heard;
// Packs the entity and the listener into one number: UID 7 heard with user value 2 gives 72. User
// values must stay below 10 to keep the two apart; a null user adds 0.
void Heard(uint32_t uid, void* user)
{
    s_heard.push_back(uid * 10 + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)));
}

class sacCoExplosionTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_NE(sbMissionSettings::s_Create(), nullptr);
        ASSERT_TRUE(grid.Init(60, 60));
        s_walls = &walls;
        // The explosion's line-of-sight tests go through this hook, so the walls of the test alone
        // decide what is shielded.
        sbGetHooks().lineOfSight = &WallSight;
        s_heard.clear();
    }
    void TearDown() override
    {
        sbGetHooks().lineOfSight = nullptr;
        s_walls = nullptr;
        // The global hook is static and would otherwise still call Heard in later tests.
        sacCoExplosion::ClearGlobalHook();
        sbSpatialFixture::TearDown();
        sbMissionSettings::s_Destroy();
    }
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        // The fixture's list takes ownership while the entity holds the plain pointer, so the
        // returned pointer is good until the fixture drops the component.
        components.push_back(std::move(c));
        return raw;
    }
    // The blast looks for its candidates in the grid cells, so an entity that is not added to the
    // grid cannot be reached. The size and the grid are set before the entity is added.
    weEntity* Place(uint16_t type, float x, float y)
    {
        weEntity* e = nullptr;
        sbCoEntityPosition* position = MakePositioned(type, sbTestPose(x, y), &e);
        position->SetRectSize(1, 1);
        position->SetGrid(&grid);
        position->AddToGrid();
        return e;
    }
    // An item with 100 life points; explosive ones check their explosion on every life change.
    weEntity* Item(float x, float y, bool explosive = false, uint32_t itemType = 0)
    {
        weEntity* e = Place(sbENTITY_ITEM, x, y);
        auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        damage->SetMaxLifePoints(100.0f);
        damage->SetLifePoints(100.0f);
        damage->SetCoefficients(1.0f, 1.0f, 1.0f);
        damage->SetCapacitySet(Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY)->GetSet());
        Give<sacCoItem>(e, weCOMP_SAC_ITEM)->SetItemType(itemType);
        if (explosive)
        {
            auto* explosion = Give<sacCoExplosion>(e, weCOMP_SAC_EXPLOSION);
            explosion->SetCanExplode(true);
            // Added after the life was filled, so the set-up itself runs no check. The sacCoItem
            // is not linked here, which is why the check needs this observer.
            damage->AddLifeObserver(&CheckOnLifeChange, explosion);
        }
        return e;
    }
    weEntity* Door(float x, float y)
    {
        // Item type 1 makes it a door. It stops lines as long as its blocking flag is set, which a
        // test clears to open it.
        weEntity* e = Item(x, y, false, 1);
        walls.items.emplace_back(ItemOf(e), mmPnt3<float>(x, y, 0.0f));
        return e;
    }
    // A fireman, vehicle or civilian with 100 life and 100 stamina.
    weEntity* Unit(uint16_t type, float x, float y)
    {
        weEntity* e = Place(type, x, y);
        auto* set = Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY)->GetUnitSet();
        auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        damage->SetCapacitySet(set);
        damage->SetMaxLifePoints(100.0f);
        damage->SetLifePoints(100.0f);
        damage->SetCoefficients(1.0f, 1.0f, 1.0f);
        // Starts equal to the life, so a later difference comes from the blast or from the cap of
        // stamina at the life left.
        set->staminaPoints = 100.0f;
        return e;
    }
    // The cast is unchecked, as in the helpers below: the entity must have been given that
    // component.
    static sacCoDamageState* Damage(weEntity* e)
    {
        return static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    }
    static sacCoExplosion* Explosion(weEntity* e)
    {
        return static_cast<sacCoExplosion*>(e->GetComponent(weCOMP_SAC_EXPLOSION));
    }
    static sacCoItem* ItemOf(weEntity* e) { return static_cast<sacCoItem*>(e->GetComponent(weCOMP_SAC_ITEM)); }
    static sacUnitCapacitiesSet* Set(weEntity* e)
    {
        return static_cast<sacCoCapacity*>(e->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    }

    sbGridManager grid;
    Walls walls;
};

TEST_F(sacCoExplosionTest, ItExplodesOnceWhenItsLifeReachesZeroAndOnlyAgainAfterARepair)
{
    weEntity* barrel = Item(1000.0f, 1000.0f, true);
    weEntity* crate = Item(1300.0f, 1000.0f);
    sacCoExplosion* explosion = Explosion(barrel);
    // Item switched it on; it is off here so that the first fall to 0 passes without a blast.
    explosion->SetCanExplode(false);
    explosion->AddObserver(&Heard, reinterpret_cast<void*>(1));
    sacCoExplosion::SetGlobalHook(&Heard, reinterpret_cast<void*>(2));

    Damage(barrel)->SetLifePoints(0.0f);
    EXPECT_TRUE(explosion->HasExploded()) << "no life left marks it even when it cannot explode";
    explosion->SetCanExplode(true);
    Damage(barrel)->SetLifePoints(0.0f);
    // A hit on a life already at 0 runs through the damage state again, and the mark must hold
    // against that too.
    Damage(barrel)->ApplyHit(5.0f, false);
    EXPECT_TRUE(s_heard.empty()) << "switched on after reaching 0: nothing until a repair";
    EXPECT_EQ(Damage(crate)->GetLifePoints(), 100.0f);

    Damage(barrel)->SetLifePoints(30.0f);
    EXPECT_FALSE(explosion->HasExploded()) << "repaired above 0: armed again";
    Damage(barrel)->SetLifePoints(0.0f);
    const uint32_t uid = barrel->GetUID();
    EXPECT_EQ(s_heard, (std::vector<uint32_t>{uid * 10 + 1, uid * 10 + 2})) << "observers, then the global hook";
    // The crate stands 300 cm away and loses the default life power of 20 once. The later checks
    // for 80 would show a second blast as 60.
    EXPECT_EQ(Damage(crate)->GetLifePoints(), 80.0f);
    Damage(barrel)->SetLifePoints(0.0f);
    EXPECT_EQ(s_heard.size(), 2u) << "one explosion for one fall to 0";
    EXPECT_EQ(Damage(crate)->GetLifePoints(), 80.0f);

    // An observer is identified by function and user pointer together, so the second removal finds
    // nothing.
    EXPECT_TRUE(explosion->RemoveObserver(&Heard, reinterpret_cast<void*>(1)));
    EXPECT_FALSE(explosion->RemoveObserver(&Heard, reinterpret_cast<void*>(1)));
}

TEST_F(sacCoExplosionTest, TwoBarrelsInEachOthersRadiusExplodeInTurn)
{
    weEntity* first = Item(1000.0f, 1000.0f, true);
    weEntity* second = Item(1500.0f, 1000.0f, true);
    weEntity* far = Item(2200.0f, 1000.0f); // 1200 cm from the first, 700 from the second
    Explosion(first)->AddObserver(&Heard, nullptr);
    Explosion(second)->AddObserver(&Heard, nullptr);
    Explosion(second)->lpPower = 100.0f;
    Explosion(first)->lpPower = 100.0f;

    // The blast of the first takes all 100 life points of the second, whose observer sets it off
    // at once, before the first has told its own observers. The second's blast reaches back to the
    // first, 500 cm away. The first must therefore be marked as exploded before its blast is
    // applied, or the two would keep setting each other off.
    Damage(first)->SetLifePoints(0.0f);
    EXPECT_EQ(s_heard, (std::vector<uint32_t>{second->GetUID() * 10, first->GetUID() * 10}))
        << "the second goes off inside the first's blast";
    EXPECT_TRUE(Explosion(second)->HasExploded());
    EXPECT_EQ(Damage(far)->GetLifePoints(), 0.0f) << "reached by the second blast only";
}

TEST_F(sacCoExplosionTest, AClosedDoorShieldsWhatLiesStraightBehindIt)
{
    weEntity* barrel = Item(1000.0f, 1000.0f, true);
    weEntity* door = Door(1300.0f, 1000.0f);
    weEntity* behind = Item(1600.0f, 1000.0f);
    weEntity* further = Item(1800.0f, 1000.0f);
    weEntity* aside = Item(1000.0f, 1400.0f);

    sbEntitySet reached;
    // Called directly, the blast does not wait for the life to reach 0, so the same barrel can be
    // used twice in this test.
    Explosion(barrel)->Explode(reached);
    EXPECT_TRUE(reached.count(door)) << "the door does not hide itself";
    EXPECT_FALSE(reached.count(behind));
    EXPECT_FALSE(reached.count(further));
    // The door's plane is x = 1300 and this line stays at x = 1000, so it never crosses it.
    EXPECT_TRUE(reached.count(aside));
    EXPECT_EQ(ItemOf(door)->GetBlocking(), 1) << "the door blocks again after its test";
    EXPECT_EQ(ItemOf(barrel)->GetBlocking(), 1) << "the barrel's own flag comes back";
    // Each one is tested: the first record in the further item's direction is the door's, reached.
    EXPECT_EQ(Explosion(barrel)->GetLastTestCount(), 5u);

    ItemOf(door)->SetBlocking(0); // opened
    // Emptied so that the checks below cannot be met by entities from the first blast.
    reached.clear();
    Explosion(barrel)->Explode(reached);
    EXPECT_TRUE(reached.count(behind));
    EXPECT_TRUE(reached.count(further));
}

TEST_F(sacCoExplosionTest, OneLineOfSightStandsForTheCandidatesInItsDirection)
{
    // West of the barrel the cells are scanned from the far end: the farther candidate is tested
    // first and answers for the nearer ones in its direction.
    weEntity* barrel = Item(1000.0f, 1000.0f, true);
    weEntity* far = Item(500.0f, 1000.0f);
    weEntity* near = Item(800.0f, 1000.0f);
    sbEntitySet reached;
    Explosion(barrel)->Explode(reached);
    // The far item is 500 cm away and the near one 200 cm, both due west, so a clear line to the
    // far one covers the near one.
    EXPECT_TRUE(reached.count(far));
    EXPECT_TRUE(reached.count(near));
    EXPECT_EQ(Explosion(barrel)->GetLastTestCount(), 2u) << "the barrel and the far item only";
}

TEST_F(sacCoExplosionTest, ADoorMetByAFartherCandidatesLineIsReachedOnItsAnswer)
{
    // West of the barrel the candidate behind the door is scanned first: its line stops at the door,
    // whose node it reports, and the door is then reached without a test of its own.
    weEntity* barrel = Item(1000.0f, 1000.0f, true);
    weEntity* behind = Item(500.0f, 1000.0f);
    weEntity* door = Door(700.0f, 1000.0f);
    sgGraphic* node = MakeNode(mmAABB(-50, -50, 0, 50, 50, 100));
    // The line test names its blocker by node. The attached node is what lets the explosion
    // recognise the door as the thing that stopped the line.
    static_cast<sbCoEntityPosition*>(door->GetComponent(weCOMP_SB_ENTITY_POSITION))->AttachNode(node);
    sbEntitySet reached;
    Explosion(barrel)->Explode(reached);
    EXPECT_TRUE(reached.count(door));
    EXPECT_FALSE(reached.count(behind));
    EXPECT_EQ(Explosion(barrel)->GetLastTestCount(), 2u) << "the item behind and the barrel";
}

TEST_F(sacCoExplosionTest, TheBlastSparesBreakableItemsAndScalesPeopleButNotVehicles)
{
    // Doubles hit damage in the table that is then selected, so a scaled loss can be told from a
    // plain one.
    sbMissionSettings::s_GetInstance()->GetDifficultyTable(1).hitDamage = 2.0f;
    sbMissionSettings::s_GetInstance()->SetDifficulty(1);
    weEntity* barrel = Item(1000.0f, 1000.0f, true);
    weEntity* breakable = Item(1200.0f, 1000.0f);
    // The breakable item and the crate are both within reach; this flag is what makes the blast
    // pass over the first and take 20 from the second.
    static_cast<sacCoCapacity*>(breakable->GetComponent(weCOMP_SAC_CAPACITY))->GetItemSet()->couldBeBreak = true;
    weEntity* crate = Item(1200.0f, 800.0f);
    weEntity* civil = Unit(sbENTITY_CIVIL, 800.0f, 1000.0f);
    weEntity* fireman = Unit(sbENTITY_FIREMAN, 1000.0f, 800.0f);
    weEntity* truck = Unit(sbENTITY_FIREVEHICLE, 1000.0f, 1300.0f);
    weEntity* outside = Unit(sbENTITY_FIREMAN, 2200.0f, 1000.0f);
    sfiCoHotPoint* enabled = MakeHotPoint(sbTestPose(900.0f, 900.0f), false, 0.0f, 0.0f);
    sfiCoHotPoint* disabled = MakeHotPoint(sbTestPose(1100.0f, 1100.0f), false, 0.0f, 0.0f);
    // MakeHotPoint does not put them in this test's grid, so they are added by hand as Place does.
    // Both stand about 141 cm from the barrel, so only the enabled flag separates them.
    for (sfiCoHotPoint* hot : {enabled, disabled})
    {
        auto* position = static_cast<sbCoEntityPosition*>(hot->GetEntity()->GetComponent(weCOMP_SB_ENTITY_POSITION));
        position->SetRectSize(1, 1);
        position->SetGrid(&grid);
        position->AddToGrid();
    }
    disabled->SetEnabled(false);
    sacCoExplosion* explosion = Explosion(barrel);
    explosion->staminaPower = 30.0f;
    explosion->hpPower = 15.0f;

    Damage(barrel)->SetLifePoints(0.0f);
    struct Case
    {
        weEntity* entity;
        float life;
        float stamina;
    };
    // With the factor 2, people lose 20 * 2 = 40 life and 30 * 2 = 60 stamina, leaving 60 and 40.
    // The truck's life loss is doubled as well, but its stamina loss is not: 100 - 30 = 70 is then
    // cut to the 60 life points left, where a doubled loss would show 40. The last fireman is 1200
    // cm away, out of range.
    for (const Case& c : {Case{civil, 60.0f, 40.0f}, Case{fireman, 60.0f, 40.0f}, Case{truck, 60.0f, 60.0f},
                          Case{outside, 100.0f, 100.0f}})
    {
        EXPECT_EQ(Damage(c.entity)->GetLifePoints(), c.life) << c.entity->GetType();
        EXPECT_EQ(Set(c.entity)->staminaPoints, c.stamina) << c.entity->GetType();
    }
    EXPECT_EQ(Damage(breakable)->GetLifePoints(), 100.0f);
    EXPECT_EQ(Damage(crate)->GetLifePoints(), 80.0f) << "items are not scaled by the difficulty";
    // The full power of 15 is added to an intensity of 0, without the difficulty factor.
    EXPECT_EQ(enabled->GetIntensity(), 15.0f);
    EXPECT_EQ(disabled->GetIntensity(), 0.0f);
}

TEST_F(sacCoExplosionTest, StaminaNeverStaysAboveWhatLifeIsLeft)
{
    weEntity* barrel = Item(1000.0f, 1000.0f, true);
    weEntity* fireman = Unit(sbENTITY_FIREMAN, 1200.0f, 1000.0f);
    Explosion(barrel)->lpPower = 70.0f;
    Explosion(barrel)->staminaPower = 10.0f;
    Damage(barrel)->SetLifePoints(0.0f);
    EXPECT_EQ(Damage(fireman)->GetLifePoints(), 30.0f);
    // The stamina loss alone would leave 90; it is cut down to the 30 life points that remain.
    EXPECT_EQ(Set(fireman)->staminaPoints, 30.0f);
}

// The blast reaches entities in UID order whatever cells they stand in.
std::vector<uint32_t> s_hitOrder;
// The user pointer is the entity that was hit, since the damage state alone is not asked for its
// owner.
void RecordHit(sacCoDamageState*, bool, void* entity)
{
    s_hitOrder.push_back(static_cast<weEntity*>(entity)->GetUID());
}

TEST_F(sacCoExplosionTest, TheBlastIsAppliedInUIDOrder)
{
    weEntity* barrel = Item(1000.0f, 1000.0f, true);
    // Made east to west: the cells are scanned west to east, the UIDs ascend east to west.
    weEntity* east = Item(1400.0f, 1000.0f);
    weEntity* middle = Item(1200.0f, 1200.0f);
    weEntity* west = Item(600.0f, 900.0f);
    s_hitOrder.clear();
    // Registered in the reverse of the expected order, so the result cannot come from the order of
    // registration. It does not follow distance either: the middle item is the nearest and comes
    // second.
    for (weEntity* e : {west, middle, east})
        Damage(e)->AddLifeObserver(&RecordHit, e);
    Damage(barrel)->SetLifePoints(0.0f);
    EXPECT_EQ(s_hitOrder, (std::vector<uint32_t>{east->GetUID(), middle->GetUID(), west->GetUID()}));
}

TEST_F(sacCoExplosionTest, NoPositionNoExplosionAndTheMarkWaits)
{
    weEntity* e = MakeEntity(sbENTITY_ITEM);
    auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
    auto* explosion = Give<sacCoExplosion>(e, weCOMP_SAC_EXPLOSION);
    explosion->SetCanExplode(true);
    explosion->AddObserver(&Heard, nullptr);
    damage->SetLifePoints(0.0f);
    // Nothing observes the life here, so the check is made by hand. Leaving the mark unset
    // matters: once marked, the explosion would stay silent until a repair.
    explosion->CheckExplosion();
    EXPECT_TRUE(s_heard.empty());
    EXPECT_FALSE(explosion->HasExploded()) << "it explodes once it has a place in the world";
}

TEST_F(sacCoExplosionTest, TheRecordKeepsEveryFieldAndReadsOldDoors)
{
    weEntity* e = Item(1000.0f, 1000.0f, true);
    sacCoExplosion* from = Explosion(e);
    // Six different values, so that two fields swapped in the record would show up below.
    from->hpPower = 1.0f;
    from->hpRadius = 2.0f;
    from->staminaPower = 3.0f;
    from->staminaRadius = 4.0f;
    from->lpPower = 5.0f;
    from->lpRadius = 6.0f;
    // The real fall to 0 sets the exploded flag, so the record carries a true value for it and not
    // just the default.
    Damage(e)->SetLifePoints(0.0f);
    ASSERT_TRUE(from->HasExploded());

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(from->Serialize(out, 20));
    kxStreamBin in;
    ASSERT_TRUE(in.CopyFrom(out.GetBuffer(), out.GetSize(), 0));
    in.SetDirection(kxSTREAM_READ);
    sacCoExplosion to;
    ASSERT_TRUE(to.Serialize(in, 20));
    EXPECT_TRUE(to.GetCanExplode());
    EXPECT_TRUE(to.HasExploded());
    EXPECT_EQ(to.hpPower, 1.0f);
    EXPECT_EQ(to.hpRadius, 2.0f);
    EXPECT_EQ(to.staminaPower, 3.0f);
    EXPECT_EQ(to.staminaRadius, 4.0f);
    EXPECT_EQ(to.lpPower, 5.0f);
    EXPECT_EQ(to.lpRadius, 6.0f);

    // A door's record of version 2: five words of its own stand where the powers are.
    kxStreamBin old;
    old.SetDirection(kxSTREAM_WRITE);
    uint8_t version = 2;
    ASSERT_TRUE(wbSerializeTag(old, wbTAG_BEGIN) && wbSerializeVersion(old, 2, &version));
    weComponent plain;
    // The record of the base component comes between the version and the explosion's own fields.
    ASSERT_TRUE(plain.Serialize(old, 20));
    bool can = true, exploded = false;
    // A pattern unlike any sensible power, so a reader that took these words as powers would fail
    // the check for the default of 20.
    uint32_t word = 0xDEADBEEF;
    float radius = 77.0f;
    ASSERT_TRUE(old.MoveBool(can));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(old.Move(word));
    ASSERT_TRUE(old.Move(radius) && old.MoveBool(exploded) && wbSerializeTag(old, wbTAG_END));
    kxStreamBin read;
    ASSERT_TRUE(read.CopyFrom(old.GetBuffer(), old.GetSize(), 0));
    read.SetDirection(kxSTREAM_READ);
    sacCoExplosion door;
    // Must be set before reading: it tells Serialize to expect the door's layout and skip the five
    // words.
    door.SetDoorFlag(true);
    ASSERT_TRUE(door.Serialize(read, 20));
    EXPECT_EQ(door.hpPower, 20.0f) << "the skipped words are not powers";
    EXPECT_EQ(door.lpRadius, 77.0f);
    EXPECT_TRUE(door.GetCanExplode());
    // Ending exactly at the end shows that all five words and the end tag were consumed.
    EXPECT_EQ(read.GetPosition(), read.GetSize());
}
} // namespace

// Writes the seed corpus of the explosion records' fuzz target (tests/fuzz/fuzzExplosionRecords.cpp)
// into the folder named by BRIGADE_EXPLOSION_CORPUS_DIR. Disabled in normal runs; from the root:
//   BRIGADE_EXPLOSION_CORPUS_DIR=$PWD/tests/fuzz/corpus/explosion build/<dir>/tests/SIMU/SimuActor/test_sacSimuActor
//   --gtest_also_run_disabled_tests --gtest_filter='sacCoExplosionTest.DISABLED_WriteTheSeeds'
// Each seed is a reader byte (0 item, 1 door) and a record the component writes; the older versions
// are the same record with its version byte set back.
TEST_F(sacCoExplosionTest, DISABLED_WriteTheSeeds)
{
    const char* dir = std::getenv("BRIGADE_EXPLOSION_CORPUS_DIR");
    ASSERT_NE(dir, nullptr);
    // The item stays at full life, so the seeds hold an explosion that can explode but has not.
    weEntity* e = Item(1000.0f, 1000.0f, true);
    Explosion(e)->lpRadius = 600.0f;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(Explosion(e)->Serialize(out, 20));
    std::vector<uint8_t> record(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // One file for each pair of reader and version, named like r1v2. The record is changed in
    // place, which is enough because every round writes the version byte again. The folder must
    // already exist, as opening a file does not create it.
    for (uint8_t reader : {0, 1})
        for (uint8_t version = 0; version <= sacCoExplosion::VERSION; ++version)
        {
            record[4] = version; // after the BEGIN tag
            std::ofstream file(std::string(dir) + "/r" + std::to_string(reader) + "v" + std::to_string(version),
                               std::ios::binary);
            file.put(static_cast<char>(reader));
            file.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
        }
}

TEST_F(sacCoExplosionTest, AnItemExplodesThroughItsOwnLifeObserverAndADoorBlastsOnABackdraft)
{
    // A linked explosive item needs no other observer: its own life observer runs the check.
    weEntity* barrel = Place(sbENTITY_ITEM, 1000, 1000);
    auto* damage = Give<sacCoDamageState>(barrel, weCOMP_SAC_DAMAGE_STATE);
    damage->SetMaxLifePoints(100.0f);
    damage->SetLifePoints(100.0f);
    Give<sacCoExplosion>(barrel, weCOMP_SAC_EXPLOSION)->SetCanExplode(true);
    // Linked after the life was filled, so the single check counted below comes from the fall to
    // 0.
    Give<sacCoItem>(barrel, weCOMP_SAC_ITEM)->Link(barrel->GetUID());
    damage->SetLifePoints(0.0f);
    EXPECT_TRUE(Explosion(barrel)->HasExploded());
    EXPECT_EQ(Explosion(barrel)->GetCheckCount(), 1u);

    // A door with an explosion: it knows it is a door, and a backdraft through it hurts what stands by.
    weEntity* door = Place(sbENTITY_ITEM, 2000, 1000);
    auto* doorLife = Give<sacCoDamageState>(door, weCOMP_SAC_DAMAGE_STATE);
    doorLife->SetMaxLifePoints(100.0f);
    doorLife->SetLifePoints(100.0f);
    // Given before the item is initialised, so that the explosion is already there to be told it
    // belongs to a door.
    Give<sacCoExplosion>(door, weCOMP_SAC_EXPLOSION);
    // Give cannot be used because it calls Init straight after construction, and the door type has
    // to be set before that. Once released, the item has no owner until emplace_back hands it to
    // the fixture's list.
    auto* item = std::make_unique<sacCoItem>().release();
    item->SetItemType(1);
    item->Init(door, door->GetPropertySet(), weCOMP_SAC_ITEM);
    item->SetItemType(1);
    door->AddComponent(item);
    components.emplace_back(item);
    EXPECT_TRUE(Explosion(door)->GetDoorFlag());
    weEntity* crate = Item(2100, 1000);
    weEntity* hot = Place(sbENTITY_HOTPOINT, 1900, 1000);
    // The hot point stands 100 cm west of the door and the crate 100 cm east. The door's life is
    // not touched, so the blast comes from the backdraft and not from a fall to 0.
    item->OnBackdraft(hot->GetUID());
    EXPECT_LT(Damage(crate)->GetLifePoints(), 100.0f) << "the burst blows through the door";
}
