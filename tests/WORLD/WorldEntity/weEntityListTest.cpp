/*
 * Checks that entity lists keep an entity's own list count in step as it is added or removed and
 * as a list is destroyed. The lists only refer to the entities, which belong to the fixture and
 * outlive the lists local to a test.
 */
#include "WORLD/WorldEntity/weEntityList.h"
#include "weTestSupport.h"

#include <memory>

namespace
{
class weEntityListTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        for (uint32_t i = 0; i < 3; ++i)
            entities[i].SetUID(5000001 + i);
    }
    weEntity entities[3];
};
} // namespace

TEST_F(weEntityListTest, AddCountsTheListInAndFindByUIDFindsTheFirst)
{
    weEntityList list;
    for (weEntity& e : entities)
        list.Add(&e);
    // A null entity is ignored: the count stays 3.
    list.Add(nullptr);
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(entities[1].GetListCount(), 1u);
    EXPECT_EQ(list.FindByUID(5000002), &entities[1]);
    EXPECT_EQ(list.FindByUID(42), nullptr);
}

TEST_F(weEntityListTest, RemoveKeepsTheOrderAndCountsTheListOut)
{
    weEntityList list;
    for (weEntity& e : entities)
        list.Add(&e);
    EXPECT_TRUE(list.Remove(5000002));
    EXPECT_EQ(entities[1].GetListCount(), 0u);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Get(0), &entities[0]);
    EXPECT_EQ(list.Get(1), &entities[2]);
}

TEST_F(weEntityListTest, RemovingAnAbsentUIDChangesNoCount)
{
    weEntityList list;
    list.Add(&entities[0]);
    // 5000003 belongs to a live entity that is not in this list, so that entity's count must stay
    // 0.
    EXPECT_FALSE(list.Remove(5000003));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(entities[0].GetListCount(), 1u);
    EXPECT_EQ(entities[2].GetListCount(), 0u);
}

TEST_F(weEntityListTest, EveryListHoldingAnEntityCountsAndDestroyingOneCountsItOut)
{
    weEntityList kept;
    kept.Add(&entities[0]);
    {
        // Destroyed at the end of the inner scope, which takes the count from 2 back to 1.
        auto other = std::make_unique<weEntityList>();
        other->Add(&entities[0]);
        EXPECT_EQ(entities[0].GetListCount(), 2u);
    }
    EXPECT_EQ(entities[0].GetListCount(), 1u);
}
