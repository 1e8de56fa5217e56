#include "SIMU/SimuWorld/swComponentList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
struct Item
{
    int32_t id;
};
} // namespace

// Adds and removes in a scrambled order, many at a time, against a plain list kept beside: removals
// move entries back in the index, which must still find every remaining item and keep the order.
TEST(swComponentList, KeepsTheOrderOfAdditionThroughManyAddsAndRemovals)
{
    std::vector<Item> items(3000);
    for (size_t i = 0; i < items.size(); ++i)
        items[i].id = int32_t(i);
    swComponentList<Item> list;
    std::vector<Item*> expected;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int32_t round = 0; round < 6; ++round)
    {
        SCOPED_TRACE(round);
        for (Item& item : items)
            if (next() % 3 != 0 && std::find(expected.begin(), expected.end(), &item) == expected.end())
            {
                list.Add(&item);
                expected.push_back(&item);
            }
        list.Add(expected.empty() ? nullptr : expected.front()); // listed already: stays where it is
        for (Item& item : items)
            if (next() % 2 == 0)
            {
                auto it = std::find(expected.begin(), expected.end(), &item);
                EXPECT_EQ(list.Remove(&item), it != expected.end());
                if (it != expected.end())
                    expected.erase(it);
            }
        EXPECT_EQ(list.GetCount(), expected.size());
        for (Item& item : items)
            ASSERT_EQ(list.Contains(&item), std::find(expected.begin(), expected.end(), &item) != expected.end());
        const kxVector<Item*>& got = list.Get();
        ASSERT_EQ(std::vector<Item*>(got.begin(), got.end()), expected);
    }
    EXPECT_FALSE(list.Remove(nullptr));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_TRUE(list.Get().empty());
    EXPECT_FALSE(list.Contains(&items[0]));
    list.Add(&items[0]);
    EXPECT_EQ(list.Get().size(), 1u);
}

// A list nobody reads while its entities leave and enter again keeps the size of what it holds.
TEST(swComponentList, ALeavingAndEnteringLevelDoesNotGrowAListNobodyReads)
{
    std::vector<Item> items(1000);
    swComponentList<Item> list;
    for (int32_t round = 0; round < 50; ++round)
    {
        for (Item& item : items)
            list.Remove(&item);
        for (Item& item : items)
            list.Add(&item);
    }
    EXPECT_LE(list.GetSlotCount(), 2 * items.size());
    EXPECT_EQ(list.Get().size(), items.size());
    EXPECT_EQ(list.Get().front(), &items.front());
}
