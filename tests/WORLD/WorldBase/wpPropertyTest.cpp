/*
 * Checks what a property shares and what it keeps to itself: its group and name come from common
 * text pools, while observers and the bound variable belong to the one object. The fixture builds
 * the pools before a test and releases them after it, so a test that takes them down must put them
 * back. An observer is a function with a user pointer, and the tests pass their counters and logs
 * through that pointer.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "WORLD/WorldBase/wbEnumProperty.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "wpPropertyTestSupport.h"

#include <cstring>
#include <memory>

namespace
{
using wpPropertyTest = wpPropertyFixture;

struct Calls
{
    int count = 0;
};

bool CountCall(const kxString*, const kxString*, const void*, void* user)
{
    ++static_cast<Calls*>(user)->count;
    return true;
}

bool OtherCall(const kxString*, const kxString*, const void*, void*)
{
    return true;
}

TEST_F(wpPropertyTest, GroupsAndNamesShareTheTextOfTheirFirstInterning)
{
    uint32_t a = 0, b = 0;
    wbU32Property first(&a, "Speed", "Heat", nullptr, 0);
    // Read after the first property is made, so its own look-ups stay out; the second then adds 2
    // hits, one for its group and one for its name, since the pools match without regard to case.
    const int32_t hits = wpProperty::s_GetHits();
    const int32_t misses = wpProperty::s_GetMisses();
    wbU32Property second(&b, "speed", "HEAT", nullptr, 0);

    EXPECT_STREQ(first.GetGroup(), "HEAT");
    EXPECT_STREQ(first.GetName(), "Speed");
    EXPECT_EQ(first.GetGroup(), second.GetGroup()); // one pooled text each
    EXPECT_EQ(first.GetName(), second.GetName());
    EXPECT_EQ(wpProperty::s_GetHits(), hits + 2);
    EXPECT_EQ(wpProperty::s_GetMisses(), misses);
}

TEST_F(wpPropertyTest, NullTextsAreEmptyAndTheDescriptionIsNeverKept)
{
    uint32_t v = 0;
    wbU32Property p(&v, nullptr, nullptr, "a description", 0x11);
    EXPECT_STREQ(p.GetName(), "");
    EXPECT_STREQ(p.GetGroup(), "");
    EXPECT_EQ(p.GetDescription(), nullptr);
    EXPECT_EQ(p.GetFlags(), 0x11);
    EXPECT_EQ(p.GetTypeCode(), wpPROPERTY_U32);
}

TEST_F(wpPropertyTest, RemovingAnObserverTakesOnlyTheFirstMatchingRecord)
{
    uint32_t v = 0;
    wbU32Property p(&v, "Speed", "Unit", nullptr, 0);
    Calls calls;
    p.AddObserver({&CountCall, &calls});
    p.AddObserver({&CountCall, &calls});
    EXPECT_EQ(p.GetObserverCount(), 2u);

    // Function and user pointer must both match: here only the function differs, on the next line
    // only the user pointer.
    EXPECT_FALSE(p.RemoveObserver(&OtherCall, &calls));
    EXPECT_FALSE(p.RemoveObserver(&CountCall, nullptr));
    EXPECT_EQ(p.GetObserverCount(), 2u);

    EXPECT_TRUE(p.RemoveObserver(&CountCall, &calls));
    p.SetValue(5);
    EXPECT_EQ(calls.count, 1); // the remaining record still runs
    EXPECT_TRUE(p.RemoveObserver(&CountCall, &calls));
    EXPECT_FALSE(p.RemoveObserver(&CountCall, &calls));
}

TEST_F(wpPropertyTest, ObserversReceiveTheGroupAndNameInRegistrationOrder)
{
    struct Log
    {
        std::vector<std::string> lines;
    } log;
    // Captures nothing, so that it converts to the function pointer of an observer record; the log
    // arrives through user instead.
    auto record = [](const kxString* group, const kxString* name, const void* proposed, void* user) {
        static_cast<Log*>(user)->lines.push_back(std::string(group->GetText()) + "." + name->GetText() + "=" +
                                                 std::to_string(*static_cast<const uint32_t*>(proposed)));
        return true;
    };
    uint32_t v = 0;
    wbU32Property p(&v, "Crew", "unit", nullptr, 0);
    p.AddObserver({record, &log});
    p.AddObserver({record, &log});
    p.SetValue(7);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"UNIT.Crew=7", "UNIT.Crew=7"}));
}

TEST_F(wpPropertyTest, SamePropertyNeedsTheSameTypeCode)
{
    uint32_t a = 3, b = 3;
    wbU32Property number(&a, "Mode", "Unit", nullptr, 0);
    wbEnumProperty choice(&b, "Mode", "Unit", nullptr, 0);
    // Differs from number only in letter case and in its variable, which also holds 3, so the two
    // agree until b becomes 4.
    wbU32Property twin(&b, "MODE", "UNIT", nullptr, 0);
    EXPECT_FALSE(number.IsSameProperty(&choice));
    EXPECT_TRUE(number.IsSameProperty(&twin));
    b = 4;
    EXPECT_FALSE(number.IsSameProperty(&twin)); // the typed properties compare values too
}

TEST_F(wpPropertyTest, PropertiesLiveOnTheirOwnHeap)
{
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES);
    uint32_t v = 0;
    std::unique_ptr<wbU32Property> p(new wbU32Property(&v, "Speed", "Unit", nullptr, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES), before + 1);
    p.reset();
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_PROPERTIES), before);
}

TEST_F(wpPropertyTest, PropertyMadeBeforeThePoolsIsReportedAndGetsEmptyTexts)
{
    // Same order as the fixture's TearDown, the reverse of its SetUp.
    wpPropertySet::s_ReleaseStatic();
    wpProperty::s_ReleaseStatic();
    {
        uint32_t v = 0;
        wbU32Property p(&v, "Speed", "Unit", nullptr, 0);
        EXPECT_STREQ(p.GetName(), "");
        EXPECT_EQ(Reports(kxERR_ASSERT).size(), 2u);
    }
    // TearDown releases both again, so they are set up anew once the property is gone.
    wpProperty::s_InitStatic();
    wpPropertySet::s_InitStatic();
}
} // namespace
