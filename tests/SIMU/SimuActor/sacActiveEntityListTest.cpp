#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class sacActiveEntityListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        for (int i = 0; i < 3; ++i)
            entities.push_back(std::make_unique<weEntity>());
    }
    void TearDown() override
    {
        entities.clear();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> kinds;
        for (const sacActiveEntity& e : list.GetEntries())
            kinds.push_back(e.kind);
        return kinds;
    }

    std::vector<std::unique_ptr<weEntity>> entities;
    sacActiveEntityList list;
};

TEST_F(sacActiveEntityListTest, AnEntityHasOneEntryPerKindInTheOrderOfAddition)
{
    weEntity* a = entities[0].get();
    weEntity* b = entities[1].get();
    EXPECT_TRUE(list.Add(a, sacACTIVE_COUNTDOWN, 3));
    EXPECT_FALSE(list.Add(a, sacACTIVE_COUNTDOWN, 9)) << "one entry per entity and kind";
    EXPECT_TRUE(list.Add(b, sacACTIVE_COUNTDOWN, 5));
    EXPECT_TRUE(list.Add(a, sacACTIVE_SHOW, 0));
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{2, 2, 11}));
    EXPECT_EQ(list.GetEntries()[0].data, 3);

    EXPECT_TRUE(list.Remove(a, sacACTIVE_COUNTDOWN));
    EXPECT_FALSE(list.Remove(a, sacACTIVE_COUNTDOWN));
    EXPECT_EQ(list.GetEntries()[0].object, b);
}

TEST_F(sacActiveEntityListTest, RemovingPairsInOnePassKeepsTheOthersInOrder)
{
    weEntity* a = entities[0].get();
    weEntity* b = entities[1].get();
    weEntity* c = entities[2].get();
    list.Add(a, sacACTIVE_MOVE_OUT, 0);
    list.Add(b, sacACTIVE_COUNTDOWN, 4);
    list.Add(c, sacACTIVE_SHOW, 0);
    list.Add(a, sacACTIVE_SHOW, 0);
    list.Add(c, sacACTIVE_COUNTDOWN, 1);
    const sacActiveEntityList::Entries pairs = {{sacACTIVE_SHOW, c, 0}, {sacACTIVE_MOVE_OUT, a, 0},
                                                {sacACTIVE_MOVE_OUT, b, 0}};
    EXPECT_EQ(list.RemovePairs(pairs), 2u);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetEntries()[0].object, b);
    EXPECT_EQ(list.GetEntries()[1].object, a);
    EXPECT_EQ(list.GetEntries()[1].kind, sacACTIVE_SHOW);
    EXPECT_EQ(list.GetEntries()[2].object, c);
    EXPECT_EQ(list.RemovePairs({}), 0u);
}

// Many pairs at once (the table of pairs grows past its first size and its probes wrap), with
// repeated pairs, pairs of kinds an entity does not have and pairs of entities never listed: exactly
// the listed (entity, kind) entries go, the others keep their order.
TEST_F(sacActiveEntityListTest, RemovingManyPairsTakesExactlyTheListedOnes)
{
    std::vector<std::unique_ptr<weEntity>> many;
    for (int i = 0; i < 300; ++i)
        many.push_back(std::make_unique<weEntity>());
    for (size_t i = 0; i < many.size(); ++i)
    {
        list.Add(many[i].get(), sacACTIVE_COUNTDOWN, intptr_t(i));
        list.Add(many[i].get(), sacACTIVE_SHOW, intptr_t(i));
    }
    sacActiveEntityList::Entries pairs;
    for (size_t i = 0; i < many.size(); i += 3)
    {
        pairs.push_back({sacACTIVE_COUNTDOWN, many[i].get(), 0});
        pairs.push_back({sacACTIVE_COUNTDOWN, many[i].get(), 0}); // repeated
        pairs.push_back({sacACTIVE_MOVE_OUT, many[i + 1].get(), 0}); // a kind it does not have
    }
    pairs.push_back({sacACTIVE_SHOW, entities[0].get(), 0}); // never listed
    EXPECT_EQ(list.RemovePairs(pairs), 100u);
    ASSERT_EQ(list.GetCount(), 500u);
    size_t at = 0;
    for (size_t i = 0; i < many.size(); ++i)
    {
        if (i % 3 != 0)
        {
            EXPECT_EQ(list.GetEntries()[at].object, many[i].get());
            EXPECT_EQ(list.GetEntries()[at++].kind, sacACTIVE_COUNTDOWN);
        }
        EXPECT_EQ(list.GetEntries()[at].object, many[i].get());
        EXPECT_EQ(list.GetEntries()[at++].kind, sacACTIVE_SHOW);
    }
    EXPECT_EQ(list.Find(many[0].get(), sacACTIVE_COUNTDOWN), nullptr) << "its index entry went too";
    EXPECT_NE(list.Find(many[0].get(), sacACTIVE_SHOW), nullptr);
}

TEST_F(sacActiveEntityListTest, KindZeroMatchesEveryKindAndRemoveAllTakesEveryEntryOfTheEntity)
{
    weEntity* a = entities[0].get();
    weEntity* b = entities[1].get();
    ASSERT_TRUE(list.Add(a, sacACTIVE_COUNTDOWN, 0));
    EXPECT_FALSE(list.Add(a, sacACTIVE_COUNTDOWN, 5)) << "an existing entry keeps its countdown";
    EXPECT_EQ(list.Find(a, sacACTIVE_COUNTDOWN)->data, 0);
    EXPECT_FALSE(list.Add(a, 0, 1)) << "kind 0 matches the kind-2 entry";
    EXPECT_TRUE(list.Add(b, sacACTIVE_SHOW, 0));
    EXPECT_TRUE(list.Add(a, sacACTIVE_HURT, 0));
    EXPECT_EQ(list.Find(a, 0)->kind, sacACTIVE_COUNTDOWN) << "the first entry of the entity";
    EXPECT_EQ(list.Find(b, sacACTIVE_HURT), nullptr);

    EXPECT_TRUE(list.RemoveAll(a));
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{sacACTIVE_SHOW}));
    EXPECT_FALSE(list.RemoveAll(a));
    EXPECT_TRUE(list.Add(a, 0, 0)) << "kind 0 is refused only while the entity has an entry";
}

// RemoveAll takes the entries out only when the list is next read: what is read in between, and what
// is added again meanwhile, must look as if they had gone at once.
TEST_F(sacActiveEntityListTest, EntriesRemovedTogetherAreGoneForEveryReaderAndReAddingKeepsTheNewOnes)
{
    weEntity* a = entities[0].get();
    weEntity* b = entities[1].get();
    weEntity* c = entities[2].get();
    list.Add(a, sacACTIVE_COUNTDOWN, 1);
    list.Add(b, sacACTIVE_COUNTDOWN, 2);
    list.Add(a, sacACTIVE_HURT, 3);
    list.Add(c, sacACTIVE_SHOW, 4);

    EXPECT_TRUE(list.RemoveAll(a));
    EXPECT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Find(a, 0), nullptr);
    EXPECT_FALSE(list.Remove(a, sacACTIVE_HURT));
    EXPECT_TRUE(list.Add(a, sacACTIVE_HURT, 7)) << "the kind is free again at once";
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_TRUE(list.RemoveAll(b));
    EXPECT_TRUE(list.Add(b, sacACTIVE_COUNTDOWN, 8));
    EXPECT_TRUE(list.RemoveAll(b)) << "a second removal takes the re-added entry as well";
    EXPECT_EQ(list.GetCount(), 2u);

    ASSERT_EQ(Kinds(), (std::vector<int32_t>{sacACTIVE_SHOW, sacACTIVE_HURT}));
    EXPECT_EQ(list.GetEntries()[0].object, c);
    EXPECT_EQ(list.GetEntries()[1].object, a);
    EXPECT_EQ(list.GetEntries()[1].data, 7);

    // A pair removal after a pending RemoveAll counts only live entries.
    list.Add(b, sacACTIVE_SHOW, 9);
    EXPECT_TRUE(list.RemoveAll(c));
    const sacActiveEntityList::Entries pairs = {{sacACTIVE_SHOW, c, 0}, {sacACTIVE_SHOW, b, 0}};
    EXPECT_EQ(list.RemovePairs(pairs), 1u);
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{sacACTIVE_HURT}));
    EXPECT_TRUE(list.Add(c, sacACTIVE_SHOW, 0));
}

// The list answers "no entry of that kind" without its map while no entity has one: every way an entry
// leaves (one kind, one pass of pairs, every kind of an entity, the whole list) must keep that count,
// or a later entry of the kind is reported missing (or a gone one found). Kinds outside the counted
// range are looked up as before.
TEST_F(sacActiveEntityListTest, EntriesOfAKindAreFoundAfterEveryWayAnotherOfItLeft)
{
    weEntity* a = entities[0].get();
    weEntity* b = entities[1].get();
    struct Case
    {
        const char* name;
        void (*leave)(sacActiveEntityList&, weEntity*, int32_t);
    };
    const Case cases[] = {
        {"Remove", [](sacActiveEntityList& l, weEntity* e, int32_t k) { EXPECT_TRUE(l.Remove(e, k)); }},
        {"RemovePairs",
         [](sacActiveEntityList& l, weEntity* e, int32_t k) {
             EXPECT_EQ(l.RemovePairs(sacActiveEntityList::Entries{sacActiveEntity{k, e, 0}}), 1u);
         }},
        {"RemoveAll", [](sacActiveEntityList& l, weEntity* e, int32_t) { EXPECT_TRUE(l.RemoveAll(e)); }},
        {"Clear", [](sacActiveEntityList& l, weEntity*, int32_t) { l.Clear(); }},
    };
    for (const Case& c : cases)
        for (int32_t kind : {int32_t(sacACTIVE_HURT), int32_t(sacACTIVE_MOVE_OUT), 31, 32, 1000, -3})
        {
            SCOPED_TRACE(std::string(c.name) + ", kind " + std::to_string(kind));
            list.Clear();
            ASSERT_TRUE(list.Add(a, kind, 1));
            ASSERT_TRUE(list.Add(a, sacACTIVE_SHOW, 2));
            c.leave(list, a, kind);
            EXPECT_EQ(list.Find(a, kind), nullptr);
            EXPECT_FALSE(list.Remove(a, kind));
            EXPECT_FALSE(list.Remove(b, kind));
            // Another entity takes the kind, then the first again: both are found and removed once.
            EXPECT_TRUE(list.Add(b, kind, 3));
            EXPECT_TRUE(list.Add(a, kind, 4));
            EXPECT_FALSE(list.Add(a, kind, 5));
            ASSERT_NE(list.Find(b, kind), nullptr);
            EXPECT_EQ(list.Find(a, kind)->data, 4);
            EXPECT_TRUE(list.Remove(b, kind));
            EXPECT_NE(list.Find(a, kind), nullptr) << "a's entry outlives b's";
            EXPECT_TRUE(list.Remove(a, kind));
            EXPECT_FALSE(list.Remove(a, kind));
            EXPECT_EQ(list.Find(a, kind), nullptr);
        }
}
