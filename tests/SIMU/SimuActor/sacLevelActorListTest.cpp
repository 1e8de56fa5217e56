// The level's actor list: order of entering, entering once, leaving, and rounds that see the list as
// it was when they began, whatever enters, leaves or squeezes the list meanwhile.
#include "SIMU/SimuActor/sacLevelActorList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace
{
weEntity* Fake(size_t n)
{
    return reinterpret_cast<weEntity*>((n + 1) * 64); // never dereferenced
}

// The plain model: the list in order and the listed set.
struct Model
{
    std::vector<weEntity*> order;
    std::set<weEntity*> listed;
    bool Add(weEntity* e)
    {
        if (!e || !listed.insert(e).second)
            return false;
        order.push_back(e);
        return true;
    }
    bool Remove(weEntity* e)
    {
        if (!listed.erase(e))
            return false;
        order.erase(std::find(order.begin(), order.end(), e));
        return true;
    }
};

std::vector<weEntity*> Listed(const sacLevelActorList& list)
{
    return {list.Get().begin(), list.Get().end()};
}
} // namespace

TEST(sacLevelActorListTest, KeepsTheOrderOfEnteringAndEachEntityOnce)
{
    sacLevelActorList list;
    EXPECT_FALSE(list.Add(nullptr));
    EXPECT_TRUE(list.Add(Fake(1)));
    EXPECT_TRUE(list.Add(Fake(2)));
    EXPECT_FALSE(list.Add(Fake(1))) << "listed once";
    EXPECT_TRUE(list.Add(Fake(3)));
    EXPECT_TRUE(list.Remove(Fake(2)));
    EXPECT_FALSE(list.Remove(Fake(2)));
    EXPECT_FALSE(list.Remove(nullptr));
    EXPECT_TRUE(list.Add(Fake(2))) << "back at the end";
    EXPECT_EQ(Listed(list), (std::vector<weEntity*>{Fake(1), Fake(3), Fake(2)}));
    EXPECT_EQ(list.GetCount(), 3u);
    EXPECT_TRUE(list.Contains(Fake(3)));
    EXPECT_FALSE(list.Contains(Fake(4)));
    list.Clear();
    EXPECT_TRUE(list.Get().empty());
    EXPECT_FALSE(list.Contains(Fake(1)));
}

TEST(sacLevelActorListTest, AgreesWithAPlainListUnderManyChanges)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> pick(0, 299);
    sacLevelActorList list;
    Model model;
    for (int step = 0; step < 20000; ++step)
    {
        weEntity* e = Fake(pick(random));
        if (random() % 3)
            ASSERT_EQ(list.Add(e), model.Add(e));
        else
            ASSERT_EQ(list.Remove(e), model.Remove(e));
        ASSERT_EQ(list.GetCount(), model.listed.size());
        if (step % 97 == 0)
        {
            ASSERT_EQ(Listed(list), model.order) << "after step " << step;
        }
    }
    EXPECT_EQ(Listed(list), model.order);
}

// A round visits what a copy of the list taken when it began would, passing over the entities no longer
// listed when their turn comes: also when entities enter, leave, leave and come back, or the list is
// squeezed or handed out during the round, and for a round within a round.
TEST(sacLevelActorListTest, ARoundSeesTheListAsItWasWhenItBegan)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 300; ++trial)
    {
        sacLevelActorList list;
        Model model;
        const size_t population = 8 + size_t(trial) % 50;
        std::uniform_int_distribution<size_t> pick(0, population * 2);
        for (size_t i = 0; i < population; ++i)
        {
            weEntity* e = Fake(pick(random));
            ASSERT_EQ(list.Add(e), model.Add(e));
        }
        const std::vector<weEntity*> copy = model.order; // the list has no hole yet: slot i is copy[i]
        sacLevelActorList::Round round(list);
        ASSERT_EQ(round.GetCount(), copy.size());
        for (size_t i = 0; i < round.GetCount(); ++i)
        {
            weEntity* expected = model.listed.count(copy[i]) ? copy[i] : nullptr;
            ASSERT_EQ(round.At(i), expected) << "trial " << trial << ", slot " << i;
            weEntity* other = Fake(pick(random));
            switch (random() % 5)
            {
            case 0: ASSERT_EQ(list.Add(other), model.Add(other)); break;
            case 1:
            case 2: ASSERT_EQ(list.Remove(other), model.Remove(other)); break;
            case 3: (void)list.Get(); break; // handing the list out squeezes it
            default:
            {
                sacLevelActorList::Round inner(list); // a round within the round, which changes the list
                std::vector<weEntity*> seen;
                for (size_t j = 0; j < inner.GetCount(); ++j)
                {
                    if (weEntity* e = inner.At(j))
                        seen.push_back(e);
                    if (j == 0 && !model.order.empty())
                    {
                        weEntity* last = model.order.back();
                        ASSERT_TRUE(list.Remove(last));
                        model.Remove(last);
                        ASSERT_TRUE(list.Add(last)); // back at the end, past the inner round's copy
                        model.Add(last);
                    }
                }
                EXPECT_EQ(seen.size(), model.listed.size()) << "every one listed when the inner round began";
                break;
            }
            }
        }
    }
}

TEST(sacLevelActorListTest, ARoundPassesOverTheHolesOfEntitiesThatLeftBefore)
{
    sacLevelActorList list;
    for (size_t i = 0; i < 10; ++i)
        list.Add(Fake(i));
    list.Remove(Fake(2));
    list.Remove(Fake(5)); // two holes of ten: not squeezed yet
    sacLevelActorList::Round round(list);
    std::vector<weEntity*> seen;
    for (size_t i = 0; i < round.GetCount(); ++i)
        if (weEntity* e = round.At(i))
            seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<weEntity*>{Fake(0), Fake(1), Fake(3), Fake(4), Fake(6), Fake(7), Fake(8), Fake(9)}));
    EXPECT_EQ(round.At(round.GetCount()), nullptr) << "past the end";
}
