// The actor manager's level list of actors: entering and leaving, the units' step, the query by
// entity type and the actors' blocks of the desync dump.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// One block of the dump as Dump() reads it back: a 4-byte CRC, a 4-byte length and then the name.
// The length counts one byte more than the characters kept in name.
struct DumpBlock
{
    uint32_t crc;
    std::string name;
};

class sacActorManagerTest : public sbSpatialFixture
{
protected:
    // The base fixture and the simulation utilities are up before the manager, and TearDown undoes
    // this in reverse. Seed 1 gives each test the same starting random state.
    void SetUp() override
    {
        sbSpatialFixture::SetUp();
        ASSERT_TRUE(sbSimUtil::s_Create());
        sbSimUtil::s_SetSeed(1);
        manager.Init(nullptr);
    }
    void TearDown() override
    {
        manager.Release();
        sbSimUtil::s_Destroy();
        sbSpatialFixture::TearDown();
    }
    // Attaches a component the manager did not make. The entity gets a plain pointer, while the
    // fixture's components list becomes the owner. raw is taken before the move because c is empty
    // afterwards.
    template <class C> C* Give(weEntity* e, uint16_t id)
    {
        auto c = std::make_unique<C>();
        c->Init(e, e->GetPropertySet(), id);
        e->AddComponent(c.get());
        C* raw = c.get();
        components.push_back(std::move(c));
        return raw;
    }
    // An actor of the type at (x, y, z): a damage state of 100 life points and a unit set with the
    // stamina; firemen and vehicles get their unit component.
    weEntity* Actor(uint16_t type, float x, float y, float z, float stamina)
    {
        weEntity* e = nullptr;
        MakePositioned(type, sbTestPose(x, y, z), &e);
        sacUnitCapacitiesSet* set = Give<sacCoCapacity>(e, weCOMP_SAC_CAPACITY)->GetUnitSet();
        // Types whose capacity component holds no unit set, such as the item in the dump test,
        // have no stamina to fill.
        if (set)
            set->staminaPoints = stamina;
        auto* damage = Give<sacCoDamageState>(e, weCOMP_SAC_DAMAGE_STATE);
        damage->Link(e->GetUID());
        damage->SetCapacitySet(set);
        damage->SetMaxLifePoints(100.0f);
        damage->SetLifePoints(100.0f);
        if (type == sbENTITY_FIREMAN || type == sbENTITY_FIREVEHICLE)
        {
            // The unit is set up by hand rather than through Give because Setup also takes the
            // manager's active-entity list.
            auto unit = std::make_unique<sacCoUnit>();
            unit->Setup(e, e->GetPropertySet(), weCOMP_SAC_UNIT, &manager.GetActiveEntityList());
            unit->Link(e->GetUID());
            e->AddComponent(unit.get());
            components.push_back(std::move(unit));
        }
        // Entering comes last, when every component is attached, so the manager is not handed a
        // half-built actor.
        manager.OnEntityEnterLevel(0, e);
        return e;
    }
    // Writes the manager's dump to memory and splits it into blocks. With raw given, the caller
    // also gets the undivided bytes for a whole-dump comparison.
    std::vector<DumpBlock> Dump(std::vector<uint8_t>* raw = nullptr)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_EQ(manager.WriteSyncDump(out, 0), 0u);
        std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        if (raw)
            *raw = bytes;
        std::vector<DumpBlock> blocks;
        size_t at = 0;
        auto u32 = [&]() {
            uint32_t v = 0;
            std::memcpy(&v, bytes.data() + at, 4);
            at += 4;
            return v;
        };
        while (at + 8 <= bytes.size())
        {
            DumpBlock b;
            b.crc = u32();
            const uint32_t length = u32();
            b.name.assign(reinterpret_cast<const char*>(bytes.data() + at), length - 1);
            at += length;
            blocks.push_back(b);
        }
        EXPECT_EQ(at, bytes.size());
        return blocks;
    }
    // Expected checksum of a block whose payload is these floats in memory order. An empty list
    // skips memcpy, since data() may then be null, and yields the CRC of zero bytes.
    static uint32_t CrcOfFloats(const std::vector<float>& values)
    {
        std::vector<uint8_t> bytes(values.size() * 4);
        if (!values.empty())
            std::memcpy(bytes.data(), values.data(), bytes.size());
        return kxCrc32(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    sacActorManager manager;
};

TEST_F(sacActorManagerTest, ActorsAreListedAsTheyEnterAndLeavingClearsTheirActiveEntries)
{
    weEntity* f1 = Actor(sbENTITY_FIREMAN, 100, 100, 0, 50);
    weEntity* truck = Actor(sbENTITY_FIREVEHICLE, 500, 500, 0, 0);
    weEntity* f2 = Actor(sbENTITY_FIREMAN, 900, 100, 0, 50);
    weEntity* camera = MakeEntity(sbENTITY_CAMERA);
    manager.OnEntityEnterLevel(0, camera);
    manager.OnEntityEnterLevel(0, f1); // twice: listed once
    EXPECT_EQ(manager.GetLevelActors(), (kxVector<weEntity*>{f1, truck, f2}));

    kxVector<sacCoUnit*> firemen;
    manager.GetActorsOfType(sbENTITY_FIREMAN, firemen);
    ASSERT_EQ(firemen.size(), 2u);
    EXPECT_EQ(firemen[0]->GetOwnerUID(), f1->GetUID());
    EXPECT_EQ(firemen[1]->GetOwnerUID(), f2->GetUID());
    kxVector<sacCoUnit*> civilians;
    manager.GetActorsOfType(sbENTITY_CIVIL, civilians);
    EXPECT_TRUE(civilians.empty());

    sacActiveEntityList& active = manager.GetActiveEntityList();
    active.Add(f1, sacACTIVE_COUNTDOWN, -1);
    active.Add(f1, sacACTIVE_DAMAGED, 0);
    active.Add(f2, sacACTIVE_COUNTDOWN, -1);
    manager.OnEntityLeaveLevel(0, f1);
    EXPECT_EQ(active.Find(f1, 0), nullptr) << "no entry outlives the entity's stay";
    EXPECT_NE(active.Find(f2, 0), nullptr);
    EXPECT_EQ(manager.GetLevelActors(), (kxVector<weEntity*>{truck, f2}));
    // Here the manager drops f2 without a leave call: DestroyComponents alone takes it off the
    // list and clears its active entry. Of the three entries added above, two went with f1 and
    // this is the last, hence the count of 0.
    manager.DestroyComponents(f2);
    EXPECT_EQ(active.GetCount(), 0u);
    EXPECT_EQ(manager.GetLevelActors(), (kxVector<weEntity*>{truck}));
}

TEST_F(sacActorManagerTest, TheStepRunsEveryListedUnit)
{
    weEntity* fireman = Actor(sbENTITY_FIREMAN, 100, 100, 0, 50);
    auto* set = static_cast<sacCoCapacity*>(fireman->GetComponent(weCOMP_SAC_CAPACITY))->GetUnitSet();
    // 10 points a second over a step of 0.5 s adds 5, so 50 becomes 55.
    set->staminaRegen = 10.0f;
    cglSFrameInfo step{};
    step.dt = 0.5f;
    manager.Update(&step);
    EXPECT_FLOAT_EQ(set->staminaPoints, 55.0f);
    manager.OnEntityLeaveLevel(0, fireman);
    manager.Update(&step);
    EXPECT_FLOAT_EQ(set->staminaPoints, 55.0f) << "out of the level: no step";
}

TEST_F(sacActorManagerTest, TheDumpHashesEachActorBlockInOrderAndDrawsNothing)
{
    Actor(sbENTITY_FIREMAN, -12.7f, 250.4f, 30.9f, 40);
    Actor(sbENTITY_ITEM, 700, 700, 0, 0);
    Actor(sbENTITY_FIREVEHICLE, 1000.5f, -3.2f, 0, 80);

    sbSimUtil::s_SetSeed(1);
    // Notes what the first draw after seed 1 is, then seeds again. If the dump drew a number, the
    // later checks on the seed and the next draw would show it.
    const uint32_t firstDraw = static_cast<uint32_t>(sbSimUtil::s_Rand());
    sbSimUtil::s_SetSeed(1);
    const uint32_t expectedSeed = 1;
    std::vector<uint8_t> first;
    const std::vector<DumpBlock> blocks = Dump(&first);
    EXPECT_EQ(sbSimUtil::s_GetSeed(), 1u) << "the dump reads the seed without drawing";
    EXPECT_EQ(static_cast<uint32_t>(sbSimUtil::s_Rand()), firstDraw);

    ASSERT_EQ(blocks.size(), 5u);
    // The civilian block is written although no civilian is in the level; its checksum then covers
    // zero bytes.
    const char* names[] = {"RANDOM", "ACTOR/UNIT_POS", "ACTOR/CAPACITIES", "ACTOR/DAMAGE", "ACTOR/CIVIL_POS"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(blocks[i].name, names[i]);
    EXPECT_EQ(blocks[0].crc, kxCrc32(reinterpret_cast<const uint8_t*>(&expectedSeed), 4));
    // Three floats per unit, in order of entry: -12.7 becomes -12, where rounding down would give
    // -13. The item adds no position.
    EXPECT_EQ(blocks[1].crc, CrcOfFloats({-12.0f, 250.0f, 30.0f, 1000.0f, -3.0f, 0.0f})) << "truncated toward zero";
    EXPECT_EQ(blocks[2].crc, CrcOfFloats({40.0f, 80.0f})) << "the item's set is no unit set";
    EXPECT_EQ(blocks[3].crc, CrcOfFloats({100.0f, 100.0f, 100.0f}));
    EXPECT_EQ(blocks[4].crc, CrcOfFloats({}));

    // The draw above moved the seed, and the seed is part of the dump, so it is set back before
    // comparing.
    sbSimUtil::s_SetSeed(1);
    std::vector<uint8_t> second;
    Dump(&second);
    EXPECT_EQ(first, second) << "same seed, same world: same dump";
}

// An entity may free its components itself (its own DestroyComponents) without the manager's pass;
// the memory of one is then taken by a component another party made, in another entity. The manager
// deletes only what it made and still finds made by it, never that other component.
TEST_F(sacActorManagerTest, TheManagerDeletesOnlyTheComponentsItMade)
{
    weEntity* first = MakeEntity(sbENTITY_ITEM);
    manager.CreateComponents(first, first->GetPropertySet());
    weComponent* made = first->GetComponent(weCOMP_SAC_DAMAGE_STATE);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsMadeBy(&manager));
    // The component goes with its entity; its memory is taken by a damage state that is not the
    // manager's (the allocator would do this in its own time).
    ASSERT_TRUE(first->RemoveComponent(made));
    made->Release();
    auto* place = static_cast<sacCoDamageState*>(made);
    // Ends the object's life but keeps its memory, so the next component can be built at the very
    // same address.
    place->~sacCoDamageState();
    weEntity* second = MakeEntity(sbENTITY_ITEM);
    // Same address and same type as the component the manager made: a record of the pointer alone
    // would claim it. IsMadeBy tells the two apart.
    auto* foreign = new (place) sacCoDamageState();
    foreign->Init(second, second->GetPropertySet(), weCOMP_SAC_DAMAGE_STATE);
    second->AddComponent(foreign);
    EXPECT_FALSE(foreign->IsMadeBy(&manager));

    manager.DestroyComponents(second);
    EXPECT_EQ(second->GetComponent(weCOMP_SAC_DAMAGE_STATE), foreign) << "not the manager's to delete";
    // The damage state of first is already gone, so this call must cope with one of its components
    // missing and still remove the capacity.
    manager.DestroyComponents(first);
    EXPECT_EQ(first->GetComponent(weCOMP_SAC_CAPACITY), nullptr) << "what it made goes";
    ASSERT_TRUE(second->RemoveComponent(foreign));
    foreign->Release();
    delete foreign;
}
} // namespace
