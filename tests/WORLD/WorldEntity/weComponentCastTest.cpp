#include "WORLD/WorldEntity/weComponentCast.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
struct Actor : weComponent
{
};
struct Unit : Actor
{
};
struct Civil : Actor
{
};
struct Item : weComponent
{
};
struct Light : weComponent
{
};
struct Sound : weComponent
{
};
// Its weComponent part does not start the object: a cast down to it must move the pointer back.
struct Side
{
    virtual ~Side() = default;
    int64_t pad[3] = {};
};
struct Mixed : Side, Unit
{
};

// Every answer, first met or remembered, is dynamic_cast's, for more classes than the memo holds,
// met in turn so that each is forgotten and met again.
template <class T>
void ExpectSameAsDynamicCast(const std::vector<weComponent*>& components, const char* target)
{
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < components.size(); ++i)
        {
            SCOPED_TRACE(std::string(target) + ", component " + std::to_string(i) + ", round " + std::to_string(round));
            EXPECT_EQ(weComponentCast<T>(components[i]), dynamic_cast<T*>(components[i]));
            const weComponent* constant = components[i];
            EXPECT_EQ(weComponentCast<T>(constant), dynamic_cast<const T*>(constant));
        }
}
} // namespace

TEST(weComponentCastTest, AnswersAsDynamicCastForEveryClassMetInAnyOrder)
{
    weComponent plain;
    Actor actor;
    Unit unit, secondUnit;
    Civil civil;
    Item item;
    Light light;
    Sound sound;
    Mixed mixed;
    const std::vector<weComponent*> components = {&plain, &unit, &item,  &civil, &light, &mixed,
                                                  &sound, &actor, &secondUnit, static_cast<Unit*>(&mixed)};
    ExpectSameAsDynamicCast<weComponent>(components, "weComponent");
    ExpectSameAsDynamicCast<Actor>(components, "Actor");
    ExpectSameAsDynamicCast<Unit>(components, "Unit");
    ExpectSameAsDynamicCast<Civil>(components, "Civil");
    ExpectSameAsDynamicCast<Mixed>(components, "Mixed");
    ExpectSameAsDynamicCast<Sound>(components, "Sound");
}

TEST(weComponentCastTest, FindsTheWholeObjectOfAComponentNotAtItsStart)
{
    Mixed mixed;
    weComponent* part = static_cast<Unit*>(&mixed);
    ASSERT_NE(static_cast<void*>(part), static_cast<void*>(&mixed));
    for (int i = 0; i < 2; ++i) // first met, then remembered
    {
        EXPECT_EQ(weComponentCast<Mixed>(part), &mixed);
        EXPECT_EQ(weComponentCast<Unit>(part), static_cast<Unit*>(&mixed));
        EXPECT_EQ(weComponentCast<Civil>(part), nullptr);
    }
}

TEST(weComponentCastTest, NullGivesNull)
{
    EXPECT_EQ(weComponentCast<Unit>(static_cast<weComponent*>(nullptr)), nullptr);
    EXPECT_EQ(weComponentCast<Unit>(static_cast<const weComponent*>(nullptr)), nullptr);
}

// A component replaced under an entity's id by one of another class is answered by its own class,
// not by what the id held before.
TEST(weComponentCastTest, FollowsAComponentReplacedByAnotherClass)
{
    auto first = std::make_unique<Unit>();
    weComponent* held = first.get();
    EXPECT_EQ(weComponentCast<Unit>(held), first.get());
    auto second = std::make_unique<Civil>();
    held = second.get();
    EXPECT_EQ(weComponentCast<Unit>(held), nullptr);
    EXPECT_EQ(weComponentCast<Civil>(held), second.get());
}
