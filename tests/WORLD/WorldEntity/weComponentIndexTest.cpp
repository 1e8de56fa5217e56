// The entity's component index: the same answers as an ordered map under any mix of additions,
// replacements, removals and look-ups, past its inline room and back, and a destruction walk that
// survives a release changing it.
#include "WORLD/WorldEntity/weComponentIndex.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "weTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

namespace
{
weComponent* Fake(uintptr_t n)
{
    return reinterpret_cast<weComponent*>(n * 16); // never dereferenced
}

std::vector<std::pair<uint16_t, weComponent*>> Entries(const weComponentIndex& index)
{
    std::vector<std::pair<uint16_t, weComponent*>> out;
    for (const auto& [id, component] : index)
        out.emplace_back(id, component);
    return out;
}

std::vector<std::pair<uint16_t, weComponent*>> Entries(const std::map<uint16_t, weComponent*>& map)
{
    return {map.begin(), map.end()};
}
} // namespace

TEST(weComponentIndexTest, AnswersAsAnOrderedMapDoes)
{
    // Ids drawn from a small range so that the same id comes back, with the extremes of the range.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pickId(0, 40), pickOp(0, 3); // up to 41 ids: beyond the inline room
    const uint16_t ids[] = {0x0000, 0x0C09, 0xA020, 0xA024, 0xFFFF};
    weComponentIndex index;
    std::map<uint16_t, weComponent*> reference;
    for (int step = 0; step < 4000; ++step)
    {
        const int n = pickId(random);
        const uint16_t id = n < 5 ? ids[n] : static_cast<uint16_t>(n * 0x0400 + 3);
        switch (pickOp(random))
        {
        case 0: // add or replace
        {
            auto ref = reference.find(id);
            weComponent* former = ref == reference.end() ? nullptr : ref->second;
            EXPECT_EQ(index.Set(id, Fake(uintptr_t(step) + 1)), former) << id;
            reference[id] = Fake(uintptr_t(step) + 1);
            break;
        }
        case 1: // an entry holding null
            index.Set(id, nullptr);
            reference[id] = nullptr;
            break;
        case 2: // removal
            EXPECT_EQ(index.Erase(id), reference.erase(id) == 1) << id;
            break;
        default: // look-ups
        {
            auto ref = reference.find(id);
            EXPECT_EQ(index.Contains(id), ref != reference.end()) << id;
            EXPECT_EQ(index.Get(id), ref == reference.end() ? nullptr : ref->second) << id;
            auto above = reference.upper_bound(id);
            const size_t at = index.UpperBound(id);
            EXPECT_EQ(at == index.size() ? -1 : int(index.IdAt(at)), above == reference.end() ? -1 : int(above->first));
            break;
        }
        }
        ASSERT_EQ(Entries(index), Entries(reference)) << "after step " << step;
        ASSERT_EQ(index.size(), reference.size());
    }
    index.clear();
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.Get(0x0C09), nullptr);
}

namespace
{
// A component whose release removes another component of the entity and adds a third, as a component
// that takes its helpers with it may.
class weReshapingComponent : public weTestComponent
{
public:
    using weTestComponent::weTestComponent;
    void Release() override
    {
        weTestComponent::Release();
        if (victim)
            owner->RemoveComponent(victim);
        if (added)
            owner->AddComponent(added);
    }
    weEntity* owner = nullptr;
    weComponent* victim = nullptr;
    weComponent* added = nullptr;
};
} // namespace

class weComponentIndexEntityTest : public weWorldFixture
{
};

TEST_F(weComponentIndexEntityTest, DestroyComponentsWalksOnWhenAReleaseChangesTheComponents)
{
    std::vector<uint16_t> log;
    weEntity entity;
    entity.DeclareProperties(nullptr, sbENTITY_ITEM);
    auto make = [&](auto* component, uint16_t id) {
        component->Init(&entity, entity.GetPropertySet(), id);
        entity.AddComponent(component);
        return component;
    };
    auto* first = make(new weReshapingComponent(&log), 0x0100);
    auto* removed = new weTestComponent(&log); // taken out by the first one's release, then deleted here
    make(removed, 0x0200);
    make(new weTestComponent(&log), 0x0300);
    auto* added = new weTestComponent(&log); // comes in during the walk, after the walk's position
    added->Init(&entity, entity.GetPropertySet(), 0x0250);
    first->owner = &entity;
    first->victim = removed;
    first->added = added;

    entity.DestroyComponents();
    // 0x0100 goes, 0x0200 is gone from the entity (not released by it), 0x0250 and 0x0300 follow.
    EXPECT_EQ(log, (std::vector<uint16_t>{0x0100, 0x8100, 0x0250, 0x8250, 0x0300, 0x8300}));
    for (const auto& [id, component] : entity.GetComponents())
        EXPECT_EQ(component, nullptr) << id;
    delete removed;
}
