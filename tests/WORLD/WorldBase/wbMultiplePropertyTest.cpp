/*
 * Tests how several property sets are edited as one group. Adding a set to the group narrows its
 * keys to those the member sets share, and a shared key is represented by a multiple property that
 * points at the matching property of the sets. Reads come from the first member and tell whether
 * the others agree, while writes and serialization go through to the members. Removing a set can
 * widen the keys again, so the tests follow keys, member counts and member order through additions
 * and removals.
 */
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbMultipleProperty.h"
#include "WORLD/WorldBase/wbMultiplePropertySet.h"
#include "WORLD/WorldBase/wbS32Property.h"
#include "WORLD/WorldBase/wbU32Property.h"
#include "wpPropertyTestSupport.h"

#include <memory>

namespace
{
// A unit's property set: UNIT.Speed (float) and, when asked, UNIT.Crew (u32), both kept and saved.
struct Unit
{
    // The parameters hide the fields of the same name, hence the this-> below: without it the set
    // would point at arguments that are gone once the constructor returns.
    Unit(float speed, bool withCrew, uint32_t crew = 4) : speed(speed), crew(crew)
    {
        // The set keeps the address of a field in this same object, so a Unit must stay where it
        // was built. The tests hold it as a local or behind a unique_ptr and do not copy it.
        set.DeclareF32("UNIT", "Speed", &this->speed, 0x12);
        if (withCrew)
            set.DeclareU32("UNIT", "Crew", &this->crew, 0x12);
    }
    wpProperty* Speed() const { return set.GetProperty("UNIT", "Speed"); }

    float speed;
    uint32_t crew;
    wpPropertySet set;
};

class wbMultiplePropertyTest : public wpPropertyFixture
{
protected:
    // Keys of the group's set, in key order, with their member counts.
    static std::vector<std::pair<std::string, uint32_t>> Keys(const wbMultiplePropertySet& group)
    {
        std::vector<std::pair<std::string, uint32_t>> keys;
        // The cast is unchecked and relies on the group holding nothing but multiple properties, a
        // rule that TheGroupTakesOnlyMultipleProperties tests.
        for (wpPropertySetIterator it = group.Begin(false); !it.IsEnd(); it.Next())
            keys.emplace_back(it.GetKey(), static_cast<wbMultipleProperty*>(it.GetProperty())->GetMemberCount());
        return keys;
    }
};

using Key = std::pair<std::string, uint32_t>;
} // namespace

TEST_F(wbMultiplePropertyTest, TheGroupHoldsOnlyTheKeysEveryMemberShares)
{
    auto first = std::make_unique<Unit>(10.f, true);
    auto second = std::make_unique<Unit>(12.f, false);
    wbMultiplePropertySet group;
    EXPECT_TRUE(group.IsMultipleSet());
    group.AddSet(&first->set);
    // The first set supplies its keys in full. From then on a further set can take keys away but
    // not bring new ones.
    EXPECT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Crew", 1}, {"UNIT.Speed", 1}}));
    group.AddSet(&second->set);
    // The second unit has no Crew, so that key goes, while Speed now counts two members.
    EXPECT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Speed", 2}}));

    wbMultipleProperty* speed = group.GetMultiple("unit", "speed");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->GetTypeCode(), wpPROPERTY_MULTIPLE);
    EXPECT_EQ(speed->GetElementType(), wpPROPERTY_F32);
    // Members are the sets' own property objects, in the order the sets were added, so the
    // pointers themselves can be compared.
    EXPECT_EQ(speed->GetMember(0), first->Speed());
    EXPECT_EQ(speed->GetMember(1), second->Speed());
    EXPECT_STREQ(speed->GetName(), "Speed");
    EXPECT_STREQ(speed->GetGroup(), "UNIT");
    // Name, group and flags are taken from the first member, and the description is null.
    EXPECT_EQ(speed->GetFlags(), first->Speed()->GetFlags());
    EXPECT_EQ(speed->GetDescription(), nullptr);
}

TEST_F(wbMultiplePropertyTest, QueryTellsWhetherTheMembersAgreeAndTextShowsTheFirst)
{
    const struct
    {
        float a, b;
        bool agree;
    } cases[] = {{10.f, 10.f, true}, {10.f, 12.f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.b);
        Unit a(c.a, false), b(c.b, false);
        wbMultiplePropertySet group;
        group.AddSet(&a.set);
        group.AddSet(&b.set);
        wbMultipleProperty* speed = group.GetMultiple("UNIT", "Speed");
        ASSERT_NE(speed, nullptr);
        wpProperty* out = nullptr;
        // The return value says whether the members agree, while out receives the first member in
        // both cases. With 10 and 12 the result is false, yet the text is still the first value,
        // "10.00".
        EXPECT_EQ(speed->QueryProperty(&out), c.agree);
        EXPECT_EQ(out, a.Speed());
        EXPECT_EQ(Text(*speed), "10.00");
    }
}

namespace
{
// Shared between the callback and the test, so it has to be cleared before the observer can be
// triggered.
std::vector<float> s_proposed;

bool StoreProposedSpeed(const kxString*, const kxString*, const void* proposed, void* user)
{
    // The untyped pointer is read as a float, so this callback fits F32 properties and no others.
    const float value = *static_cast<const float*>(proposed);
    s_proposed.push_back(value);
    // The user pointer is the observed property itself, as passed to AddObserver. Storing through
    // SetRaw does not call the observer again, since the test finds a single proposed value.
    static_cast<wbF32Property*>(user)->SetRaw(value);
    return true;
}
} // namespace

TEST_F(wbMultiplePropertyTest, WritingTextWritesEveryMemberThroughItsObservedSet)
{
    Unit a(10.f, false), b(12.f, false);
    auto* observed = static_cast<wbF32Property*>(b.Speed());
    // Just one of the two members is observed, so the write is checked both on a plain member and
    // on one whose callback stores the value.
    observed->AddObserver({&StoreProposedSpeed, observed});
    s_proposed.clear();
    wbMultiplePropertySet group;
    group.AddSet(&a.set);
    group.AddSet(&b.set);
    kxString five("5");
    EXPECT_TRUE(group.GetMultiple("UNIT", "Speed")->FromString(&five));
    EXPECT_EQ(a.speed, 5.f);
    EXPECT_EQ(b.speed, 5.f);
    EXPECT_EQ(s_proposed, std::vector<float>{5.f}) << "the observer saw the value proposed";
    wpProperty* out = nullptr;
    // The members began at 10 and 12 and disagreed; after the write both hold 5, so the query now
    // succeeds.
    EXPECT_TRUE(group.GetMultiple("UNIT", "Speed")->QueryProperty(&out));
}

TEST_F(wbMultiplePropertyTest, AMemberOfAnotherTypeStaysOutButKeepsTheKey)
{
    Unit a(10.f, false), b(10.f, false);
    wpPropertySet integerSpeed;
    int32_t speed = 10;
    integerSpeed.DeclareS32("UNIT", "Speed", &speed, 0x12);
    wbMultiplePropertySet group;
    group.AddSet(&a.set);
    group.AddSet(&b.set);
    group.AddSet(&integerSpeed);
    // The third set has the key but with an integer type. The key therefore survives with two
    // members, although three sets are in the group.
    EXPECT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Speed", 2}}));
    EXPECT_EQ(group.GetSetCount(), 3u);
}

TEST_F(wbMultiplePropertyTest, RemovingTheOnlySetThatLackedAKeyBringsTheKeyBack)
{
    Unit a(10.f, true), b(10.f, false), c(10.f, true);
    wbMultiplePropertySet group;
    group.AddSet(&a.set);
    group.AddSet(&b.set);
    group.AddSet(&c.set);
    // Crew is gone here because b lacks it, even though a and c both have it.
    ASSERT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Speed", 3}}));
    EXPECT_TRUE(group.RemoveSet(&b.set));
    // Once b leaves, Crew is shared by the remaining sets again, so the group has to look it up in
    // them afresh and not just drop b's members.
    EXPECT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Crew", 2}, {"UNIT.Speed", 2}}));
    wbMultipleProperty* crew = group.GetMultiple("UNIT", "Crew");
    // The rebuilt property lists its members in set order, a before c, just as if b had not been
    // there.
    EXPECT_EQ(crew->GetMember(0), a.set.GetProperty("UNIT", "Crew"));
    EXPECT_EQ(crew->GetMember(1), c.set.GetProperty("UNIT", "Crew"));
}

TEST_F(wbMultiplePropertyTest, AKeyAnotherSetStillLacksDoesNotComeBack)
{
    // Both b and c lack Crew, so removing b alone is not enough to bring the key back.
    Unit a(10.f, true), b(10.f, false), c(10.f, false);
    wbMultiplePropertySet group;
    group.AddSet(&a.set);
    group.AddSet(&b.set);
    group.AddSet(&c.set);
    EXPECT_TRUE(group.RemoveSet(&b.set));
    EXPECT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Speed", 2}}));
}

TEST_F(wbMultiplePropertyTest, RemovingEveryMemberSetLeavesNoProperty)
{
    Unit a(10.f, true), b(12.f, true);
    wbMultiplePropertySet group;
    group.AddSet(&a.set);
    group.AddSet(&b.set);
    EXPECT_FALSE(group.RemoveSet(&group)) << "not a member";
    EXPECT_TRUE(group.RemoveSet(&a.set));
    // With a gone, the former second member is the sole one left, and both keys live on with a
    // count of 1.
    EXPECT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Crew", 1}, {"UNIT.Speed", 1}}));
    EXPECT_TRUE(group.RemoveSet(&b.set));
    EXPECT_EQ(group.GetCount(), 0u);
    EXPECT_EQ(group.GetSetCount(), 0u);

    // The next set added is the first again.
    group.AddSet(&a.set);
    // Both of a's keys come in, so an emptied group treats the new set as a first set and does not
    // intersect it with nothing.
    EXPECT_EQ(group.GetCount(), 2u);
    group.Clear();
    EXPECT_EQ(group.GetCount(), 0u);
    EXPECT_EQ(group.GetSetCount(), 0u);
}

TEST_F(wbMultiplePropertyTest, TheFirstSetGivesHiddenPropertiesToo)
{
    wpPropertySet set;
    uint32_t secret = 1;
    set.DeclareU32("UNIT", "Secret", &secret, 0x18);
    wbMultiplePropertySet group;
    group.AddSet(&set);
    EXPECT_EQ(Keys(group), (std::vector<Key>{{"UNIT.Secret", 1}}));
}

TEST_F(wbMultiplePropertyTest, SetsThatShareNoKeyGiveNothing)
{
    wpPropertySet empty;
    Unit a(10.f, true);
    wbMultiplePropertySet group;
    // An empty first set leaves no keys to share, and the next set must not be mistaken for the
    // first just because the group has no properties.
    group.AddSet(&empty);
    group.AddSet(&a.set);
    EXPECT_EQ(group.GetCount(), 0u) << "member sets exist but share no key";
}

TEST_F(wbMultiplePropertyTest, TheGroupTakesOnlyMultipleProperties)
{
    Unit a(10.f, false);
    wbMultiplePropertySet group;
    // The group turns this property away, so the unique_ptr remains its owner and frees it.
    auto plain = std::unique_ptr<wpProperty>(wbF32PropertyDyn::Create("Other", "UNIT", nullptr, 0x12));
    group.AddProperty(plain.get());
    EXPECT_EQ(group.GetCount(), 0u);
    group.AddProperty(new wbMultipleProperty(a.Speed()));
    EXPECT_EQ(group.GetCount(), 1u);
}

TEST_F(wbMultiplePropertyTest, AddRefusesAnotherTypeOrKeyAndRemoveNeedsAMember)
{
    Unit a(10.f, true), b(12.f, true);
    wpPropertySet integerSpeed;
    int32_t speed = 10;
    integerSpeed.DeclareS32("UNIT", "Speed", &speed, 0x12);
    wbMultipleProperty multiple(a.Speed());
    // Both name and type have to match: this one has the right key with the wrong type, and the
    // next has another key.
    EXPECT_FALSE(multiple.Add(integerSpeed.GetProperty("UNIT", "Speed")));
    EXPECT_FALSE(multiple.Add(b.set.GetProperty("UNIT", "Crew")));
    EXPECT_FALSE(multiple.Add(nullptr));
    EXPECT_TRUE(multiple.Add(b.Speed()));
    EXPECT_EQ(multiple.GetMemberCount(), 2u);
    EXPECT_FALSE(multiple.Remove(integerSpeed.GetProperty("UNIT", "Speed")));
    EXPECT_TRUE(multiple.Remove(a.Speed()));
    EXPECT_TRUE(multiple.Remove(b.Speed()));
    // Starts out non-null so that the null check below proves the query overwrites it when there
    // is no member.
    wpProperty* out = a.Speed();
    EXPECT_FALSE(multiple.QueryProperty(&out)) << "no member";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Text(multiple), "");
    EXPECT_FALSE(multiple.CopyFrom(a.Speed()));
    EXPECT_EQ(multiple.Clone(), nullptr);
}

TEST_F(wbMultiplePropertyTest, TheBlockFramesEveryMembersBlock)
{
    Unit a(10.f, false), b(12.f, false);
    wbMultipleProperty multiple(a.Speed());
    multiple.Add(b.Speed());
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(multiple.Serialize(&out, 0));
    std::vector<uint8_t> written = Bytes(out);
    EXPECT_EQ(written.size(), multiple.GetSerializedSize());
    // Nine bytes frame the whole and each of the two members takes 13, so 9 + 26 = 35.
    EXPECT_EQ(written.size(), 9u + 2u * 13u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 5),
              (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 1}));

    // Read back into other members, with a newer stored version: reported, read on.
    a.speed = 0.f;
    b.speed = 0.f;
    // Byte 4 follows the four tag bytes and holds the version, which was written as 1. Raising it
    // to 2 causes a report, but both values are still read.
    written[4] = 2;
    kxStreamBin in;
    ForReading(in, written);
    ASSERT_TRUE(multiple.Serialize(&in, 0));
    EXPECT_EQ(a.speed, 10.f);
    EXPECT_EQ(b.speed, 12.f);
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"Incompatible file version. Unable to load file"});

    kxStreamBin shortIn;
    // Two member blocks of 13 bytes need 26, so a stream of 20 ends before the second is complete
    // and the read must fail.
    ForReading(shortIn, std::vector<uint8_t>(written.begin(), written.begin() + 20));
    EXPECT_FALSE(multiple.Serialize(&shortIn, 0));
}
