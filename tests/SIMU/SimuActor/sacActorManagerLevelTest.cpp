// The actor manager as the maker of the actor components: which components each entity type gets
// and who deletes them, the civilians' step and links to their units, the supply items, the unit
// laddered to an entity, and the level record of every version.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Checks which components the actor manager creates for an entity, which lists it keeps while
// entities are in the level, and what its records hold. Make creates an entity's components,
// normally enters it in the level, and remembers it; TearDown walks that list, leaving the level
// and then destroying what the manager made. The record tests take the bytes from Write, patch
// them, change the live state and pass them to Read, so a value that returns must have come from
// the record.
class sacActorManagerLevelTest : public sbSpatialFixture
{
protected:
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimUtil::s_Create());
        manager.Init(nullptr);
    }
    // Runs over the made entities even if a test has already taken one out of the level or
    // destroyed its components, so both calls have to bear being repeated. The manager is released
    // before the base fixture is torn down.
    void TearDown() override
    {
        for (weEntity* e : made)
        {
            manager.OnEntityLeaveLevel(0, e);
            manager.DestroyComponents(e);
        }
        manager.LevelRelease(0);
        manager.Release();
        sbSimUtil::s_Destroy();
        sbSpatialFixture::TearDown();
    }
    // An entity of the type with the components the manager makes, in the level.
    weEntity* Make(uint16_t type, uint32_t features = 0, bool enter = true)
    {
        weEntity* e = nullptr;
        // Spaced 100 units apart by the number made so far: the first at x 100, the second at 200.
        MakePositioned(type, sbTestPose(100.0f * float(made.size() + 1), 300.0f), &e);
        // Set before CreateComponents, which picks the optional components by these flags.
        e->SetFeatureFlags(features);
        manager.CreateComponents(e, e->GetPropertySet());
        // A test passes false when it has to change something on the entity before the manager
        // looks at it on entry.
        if (enter)
            manager.OnEntityEnterLevel(0, e);
        made.push_back(e);
        return e;
    }
    static sacCoUnit* Unit(weEntity* e) { return static_cast<sacCoUnit*>(e->GetComponent(weCOMP_SAC_UNIT)); }
    static sacCoCivil* Civil(weEntity* e) { return static_cast<sacCoCivil*>(e->GetComponent(weCOMP_SAC_CIVIL)); }
    std::vector<uint8_t> Write()
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(manager.LevelSerialize(0, out, 20));
        return std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    }
    // Returns the manager's answer instead of asserting it, because a truncated record is expected
    // to fail.
    bool Read(const std::vector<uint8_t>& bytes)
    {
        kxStreamBin in;
        EXPECT_TRUE(in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0));
        in.SetDirection(kxSTREAM_READ);
        return manager.LevelSerialize(0, in, 20);
    }

    sacActorManager manager;
    std::vector<weEntity*> made;
};

TEST_F(sacActorManagerLevelTest, EachActorTypeGetsItsComponentsAndOnlyTheManagersOwnAreDeleted)
{
    // 0x0C is the bits 0x04 and 0x08, and the item gets both an explosion and a logical state. The
    // fireman below has 0x04 set and still gets no explosion.
    weEntity* item = Make(sbENTITY_ITEM, 0x0C);
    EXPECT_NE(item->GetComponent(weCOMP_SAC_ITEM), nullptr);
    EXPECT_NE(item->GetComponent(weCOMP_SAC_EXPLOSION), nullptr);
    EXPECT_NE(item->GetComponent(weCOMP_SAC_LOGICAL_STATE), nullptr);
    auto* capacity = static_cast<sacCoCapacity*>(item->GetComponent(weCOMP_SAC_CAPACITY));
    ASSERT_NE(capacity, nullptr);
    EXPECT_NE(capacity->GetItemSet(), nullptr);
    weEntity* man = Make(sbENTITY_FIREMAN, 0x04);
    EXPECT_EQ(man->GetComponent(weCOMP_SAC_EXPLOSION), nullptr) << "only items and vehicles explode";
    weEntity* civil = Make(sbENTITY_CIVIL);
    ASSERT_NE(Civil(civil), nullptr);
    EXPECT_EQ(Civil(civil)->GetVitalState(), sacVITAL_SHOCKED);
    // The fireman and the civilian count as simulated actors, in the order they entered; the item
    // does not.
    ASSERT_EQ(manager.GetSimulatedActors().size(), 2u);
    EXPECT_EQ(manager.GetSimulatedActors()[0], Unit(man));
    kxVector<sacCoUnit*> civilians;
    // The list holds units, and a civilian has a component of another class, so asking for the
    // civilian type gives nothing.
    manager.GetActorsOfType(sbENTITY_CIVIL, civilians);
    EXPECT_TRUE(civilians.empty());

    // A component the entity has already is kept, and left to its maker.
    weEntity* truck = nullptr;
    MakePositioned(sbENTITY_FIREVEHICLE, sbTestPose(900.0f, 900.0f), &truck);
    auto own = std::make_unique<sacCoUnit>();
    own->Init(truck, truck->GetPropertySet(), weCOMP_SAC_UNIT);
    truck->AddComponent(own.get());
    manager.CreateComponents(truck, truck->GetPropertySet());
    EXPECT_EQ(truck->GetComponent(weCOMP_SAC_UNIT), own.get());
    EXPECT_NE(truck->GetComponent(weCOMP_SAC_CAPACITY), nullptr);
    manager.DestroyComponents(truck);
    EXPECT_EQ(truck->GetComponent(weCOMP_SAC_UNIT), own.get());
    EXPECT_EQ(truck->GetComponent(weCOMP_SAC_CAPACITY), nullptr);
    // Has to come off the entity before the smart pointer deletes it at the end of the test.
    truck->RemoveComponent(own.get());
    own->Release();

    manager.OnEntityLeaveLevel(0, man);
    manager.DestroyComponents(man);
    for (uint16_t id : {weCOMP_SAC_UNIT, weCOMP_SAC_CAPACITY, weCOMP_SAC_DAMAGE_STATE})
        EXPECT_EQ(man->GetComponent(id), nullptr) << id;
    EXPECT_EQ(manager.GetSimulatedActors().size(), 1u);
}

TEST_F(sacActorManagerLevelTest, SupplyItemsAreListedWhileInTheLevel)
{
    weEntity* hydrant = Make(sbENTITY_ITEM, 0, false);
    weEntity* chair = Make(sbENTITY_ITEM);
    // The radius makes this item a supply. It is set before entry, when the manager decides
    // whether to list the item; the chair keeps its default and is not listed.
    static_cast<sacCoCapacity*>(hydrant->GetComponent(weCOMP_SAC_CAPACITY))->GetItemSet()->reserve.resupplyRadius =
        500.0f;
    manager.OnEntityEnterLevel(0, hydrant);
    ASSERT_EQ(manager.GetSupplyItems().size(), 1u);
    EXPECT_EQ(manager.GetSupplyItems()[0], hydrant->GetComponent(weCOMP_SAC_ITEM));
    manager.OnEntityEnterLevel(0, hydrant);
    EXPECT_EQ(manager.GetSupplyItems().size(), 1u) << "entering twice lists once";
    manager.OnEntityLeaveLevel(0, chair);
    EXPECT_EQ(manager.GetSupplyItems().size(), 1u);
    manager.OnEntityLeaveLevel(0, hydrant);
    EXPECT_TRUE(manager.GetSupplyItems().empty()) << "an item that leaves is no longer on the minimap";
}

TEST_F(sacActorManagerLevelTest, TheUnitLadderedToAnEntityIsFoundByItsLadder)
{
    weEntity* house = Make(sbENTITY_ITEM);
    weEntity* man = Make(sbENTITY_FIREMAN);
    weEntity* ladder = Make(sbENTITY_FIREVEHICLE);
    Unit(man)->SetLadderTargetEntity(house->GetUID()); // no ladder: not counted
    EXPECT_EQ(manager.FindUnitLadderedTo(house->GetUID()), 0u);
    Unit(ladder)->SetLadder(true, true);
    Unit(ladder)->SetLadderTargetEntity(house->GetUID());
    EXPECT_EQ(manager.FindUnitLadderedTo(house->GetUID()), ladder->GetUID());
    EXPECT_EQ(manager.FindUnitLadderedTo(man->GetUID()), 0u);
}

TEST_F(sacActorManagerLevelTest, CiviliansStepAfterTheUnitsAndLeavingDropsTheirLink)
{
    weEntity* civil = Make(sbENTITY_CIVIL);
    weEntity* man = Make(sbENTITY_FIREMAN);
    auto* set = static_cast<sacCoCapacity*>(civil->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    auto* damage = static_cast<sacCoDamageState*>(civil->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    damage->SetMaxLifePoints(100.0f);
    damage->SetLifePoints(100.0f);
    set->staminaPoints = 10.0f;
    set->staminaRegen = 4.0f;
    cglSFrameInfo step{};
    step.dt = 0.5f;
    manager.Update(&step);
    // 10 points plus 4 per second over half a second make 12.
    EXPECT_FLOAT_EQ(set->staminaPoints, 12.0f) << "the civilian's step ran";

    // The link is kept on both sides, the unit's UID in the civilian and the civilian's UID in the
    // unit's set, so the test fills in both and expects leaving to clear both.
    Civil(civil)->SetAttachedUnit(man->GetUID());
    Unit(man)->GetAttachedCivilians().insert(civil->GetUID());
    manager.OnEntityLeaveLevel(0, civil);
    EXPECT_EQ(Civil(civil)->GetAttachedUnit(), 0u);
    EXPECT_TRUE(Unit(man)->GetAttachedCivilians().empty());
}

TEST_F(sacActorManagerLevelTest, TheLevelRecordOfEachVersionCarriesWhatItNames)
{
    weEntity* man = Make(sbENTITY_FIREMAN);
    weEntity* a = Make(sbENTITY_CIVIL);
    weEntity* b = Make(sbENTITY_CIVIL);
    Civil(a)->SetAttachedUnit(man->GetUID());
    Unit(man)->GetAttachedCivilians().insert(a->GetUID());
    manager.GetDamageTotals() = sacDamageTotals{12.5f, 40.0f};
    const std::vector<uint8_t> v3 = Write();
    // Four bytes of BEGIN, one of version, four for each of the two civilian links, four for each
    // of the two totals and four of END make 25 at least. The erasures below rely on that tail: a
    // record of 25 bytes shrinks to 17 and then to 9.
    ASSERT_GE(v3.size(), 4u + 1u + 8u + 8u + 4u);
    ASSERT_EQ(v3[4], 3) << "the version byte follows the BEGIN tag";
    // Version 2 lacks the totals before the END tag; version 1 the two civilian links too.
    std::vector<uint8_t> v2 = v3;
    v2[4] = 2;
    v2.erase(v2.end() - 12, v2.end() - 4);
    std::vector<uint8_t> v1 = v2;
    v1[4] = 1;
    v1.erase(v1.end() - 12, v1.end() - 4);

    // Moves the live state away from what the record holds, so that each check after a read can
    // tell values read from values left over.
    auto reset = [&] {
        Civil(a)->SetAttachedUnit(0);
        Civil(b)->SetAttachedUnit(b->GetUID()); // names no unit: cleared on reading
        Unit(man)->GetAttachedCivilians().clear();
        manager.GetDamageTotals() = sacDamageTotals();
    };
    reset();
    ASSERT_TRUE(Read(v3));
    EXPECT_EQ(Civil(a)->GetAttachedUnit(), man->GetUID());
    EXPECT_EQ(Civil(b)->GetAttachedUnit(), 0u);
    // The set was emptied by reset, so reading a civilian's link has to fill in the unit's side as
    // well.
    EXPECT_EQ(Unit(man)->GetAttachedCivilians().count(a->GetUID()), 1u);
    EXPECT_EQ(manager.GetDamageTotals().firemenWounds, 12.5f);
    EXPECT_EQ(manager.GetDamageTotals().vehicleDamages, 40.0f);

    reset();
    ASSERT_TRUE(Read(v2));
    EXPECT_EQ(Civil(a)->GetAttachedUnit(), man->GetUID()) << "version 2 has the links";
    EXPECT_EQ(manager.GetDamageTotals().firemenWounds, 0.0f) << "and no totals";

    reset();
    ASSERT_TRUE(Read(v1));
    EXPECT_EQ(Civil(a)->GetAttachedUnit(), 0u) << "version 1 has neither";
    // The UID that names no unit stays, because without links in the record there is nothing to
    // replace or clear it.
    EXPECT_EQ(Civil(b)->GetAttachedUnit(), b->GetUID());
    EXPECT_EQ(manager.GetDamageTotals().firemenWounds, 0.0f);

    // Takes off the END tag and the last 6 of the 8 bytes of totals.
    std::vector<uint8_t> cut(v3.begin(), v3.end() - 10);
    EXPECT_FALSE(Read(cut)) << "a record cut short fails";
}

// The manager's save-game block is an empty framed block of version 1, read back whole; a newer
// version is reported.
TEST_F(sacActorManagerLevelTest, TheSaveBlockIsAnEmptyFramedBlockOfVersionOne)
{
    const std::vector<uint8_t> block = {0xAA, 0xAA, 0xFF, 0xFF, 0x01, 0xCC, 0xCC, 0xBB, 0xBB};
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(manager.Serialize(out, 20));
    EXPECT_EQ(std::vector<uint8_t>(out.GetBuffer(), out.GetBuffer() + out.GetSize()), block);

    std::vector<uint8_t> followed = block;
    // Reading must stop at byte 9 of these 13, or the next reader would start in the wrong place.
    followed.insert(followed.end(), {0x39, 0x30, 0x00, 0x00}); // what the simulation's block holds next
    std::vector<uint8_t> newer = block;
    newer[4] = 2;
    const struct
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        bool reported;
    } cases[] = {{"the block, then the seed", &followed, false}, {"a newer version", &newer, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxErrorCapture capture{kxERR_FAILED};
        kxStreamBin in;
        ASSERT_TRUE(in.CopyFrom(c.bytes->data(), static_cast<uint32_t>(c.bytes->size()), 0));
        in.SetDirection(kxSTREAM_READ);
        // Succeeds for the newer version as well: the mismatch is reported as an error but does
        // not fail the read.
        ASSERT_TRUE(manager.Serialize(in, 20));
        EXPECT_EQ(in.GetPosition(), 9u) << "the block and nothing more";
        EXPECT_EQ(capture.Has(kxERR_FAILED, "Incompatible file version. Unable to load file"), c.reported);
        EXPECT_EQ(capture.Texts(kxERR_FAILED).size(), c.reported ? 1u : 0u);
    }
}

// Two worlds in one process: each actor manager counts the losses of its own damage states.
TEST_F(sacActorManagerLevelTest, EachWorldCountsItsOwnMissionTotals)
{
    sacActorManager other;
    other.Init(nullptr);
    weEntity* here = Make(sbENTITY_FIREMAN);
    weEntity* truck = Make(sbENTITY_FIREVEHICLE);
    weEntity* there = nullptr;
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(900.0f, 300.0f), &there);
    other.CreateComponents(there, there->GetPropertySet());
    auto damage = [](weEntity* e) { return static_cast<sacCoDamageState*>(e->GetComponent(weCOMP_SAC_DAMAGE_STATE)); };
    for (weEntity* e : {here, truck, there})
    {
        damage(e)->SetMaxLifePoints(100.0f);
        damage(e)->SetLifePoints(100.0f);
    }
    // Hits are counted by entity type in the manager that made the damage state: 10 and 4 go to
    // two separate totals of the first manager, 25 to the second, whose vehicle total stays 0.
    damage(here)->ApplyHit(10.0f, false);
    damage(truck)->ApplyHit(4.0f, false);
    damage(there)->ApplyHit(25.0f, false);
    EXPECT_FLOAT_EQ(manager.GetDamageTotals().firemenWounds, 10.0f);
    EXPECT_FLOAT_EQ(manager.GetDamageTotals().vehicleDamages, 4.0f);
    EXPECT_FLOAT_EQ(other.GetDamageTotals().firemenWounds, 25.0f);
    EXPECT_FLOAT_EQ(other.GetDamageTotals().vehicleDamages, 0.0f);
    // This entity is not in the made list, so TearDown would not clean it up; its components go
    // before the manager that made them.
    other.DestroyComponents(there);
    other.Release();
}

TEST_F(sacActorManagerLevelTest, ReadingTheLevelLaysTheFaintedBackDown)
{
    weEntity* civil = Make(sbENTITY_CIVIL);
    auto player = std::make_unique<sanCoAnimPlayer>();
    player->Init(civil, civil->GetPropertySet(), weCOMP_SAN_ANIM_PLAYER);
    kxVector<sanSAnimDscr> tags(1);
    tags[0].tag = "FAINT";
    tags[0].file = "cc_faint";
    player->SetAnimTags(tags);
    civil->AddComponent(player.get());
    // The same bytes are read twice with different results, so the pose follows the vital state
    // the civilian has at that moment and not the record.
    const std::vector<uint8_t> bytes = Write();
    EXPECT_EQ(player->GetCurrentRequest(), 0);
    ASSERT_TRUE(Read(bytes));
    EXPECT_EQ(player->GetCurrentRequest(), 0) << "a shocked civilian keeps its pose";
    Civil(civil)->SetVitalState(sacVITAL_FAINTED);
    ASSERT_TRUE(Read(bytes));
    EXPECT_NE(player->GetCurrentRequest(), 0);
    EXPECT_STREQ(player->GetRequestedAnim().tag.GetText(), "FAINT");
    civil->RemoveComponent(player.get());
    player->Release();
}

TEST_F(sacActorManagerLevelTest, TheManagerObservesTheLevelsGridUntilTheLevelIsReleased)
{
    sbGridManager grid;
    ASSERT_TRUE(grid.Init(10, 10));
    ASSERT_TRUE(manager.LevelCreate(0, nullptr, &grid, nullptr));
    EXPECT_EQ(manager.GetObservedGrid(), &grid);
    ASSERT_TRUE(manager.LevelCreate(0, nullptr, &grid, nullptr)); // a second level: still one observer
    // One removal that works followed by one that fails proves there was exactly one registration
    // after two LevelCreate calls. The observer is then added again so that LevelRelease has one
    // to remove.
    ASSERT_TRUE(grid.RemoveObserver(manager.GetGridObserver()));
    EXPECT_FALSE(grid.RemoveObserver(manager.GetGridObserver()));
    grid.AddObserver(manager.GetGridObserver());
    manager.LevelRelease(0);
    EXPECT_EQ(manager.GetObservedGrid(), nullptr);
    EXPECT_FALSE(grid.RemoveObserver(manager.GetGridObserver())) << "released with the level";
}

TEST_F(sacActorManagerLevelTest, AUnitIsBoundToItsModelAsItEntersTheLevel)
{
    // Kept out of the level at first so that the model is in place before entry, where the binding
    // happens.
    weEntity* truck = Make(sbENTITY_FIREVEHICLE, 0, false);
    auto* position = static_cast<sbCoEntityPosition*>(truck->GetComponent(weCOMP_SB_ENTITY_POSITION));
    sgGraphic* model = MakeNode(mmAABB(-100, -200, 0, 100, 200, 300));
    model->SetName("truck");
    auto* turret = new sgGraphic; // owned by the model
    turret->SetName("dum_rotz");
    turret->SetParent(model);
    position->AttachNode(model);
    EXPECT_FALSE(Unit(truck)->IsBound());
    manager.OnEntityEnterLevel(0, truck);
    EXPECT_TRUE(Unit(truck)->IsBound()) << "before its first step, on every peer";
    EXPECT_EQ(Unit(truck)->GetZRotationNode(), turret);
    position->AttachNode(nullptr);
}
} // namespace
