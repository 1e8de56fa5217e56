/*
 * Checks a group entity by itself, with no entity manager around it: how members join and leave,
 * in which order they run, which of them a lookup by UID finds, and how the shape colour is
 * stored. The fixture builds one group and makes member entities on request, each with one kept
 * property that the group's property set has to pick up and drop again. The last test writes a
 * group to bytes, then edits those bytes into the older form, so the written stream feeds both
 * reads.
 */
#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "WORLD/WorldBase/wbMultipleProperty.h"
#include "aenTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class aenEntityGroupTest : public aenWorldFixture
{
protected:
    void SetUp() override
    {
        aenWorldFixture::SetUp();
        WriteClass("Crate", "ITEM", "[LOOK]\nColour = red\n");
        group = std::make_unique<aenEntityGroup>();
        group->LoadClass("Data\\Group.class", hub.get(), sbENTITY_GROUP, 0xFFFF, nullptr, nullptr);
        group->SetGroup(2);
        ASSERT_TRUE(group->AssignUID("squad"));
        capture.Clear();
    }
    void ReleaseWorld() override
    {
        group.reset(); // before its members: it forgets them
        for (auto& entity : entities)
            entity->Release();
        entities.clear();
    }

    // An entity of UID group 2 (or the given one) with a kept property "LOOK.Colour".
    aenEntity* Member(const char* name, int32_t uidGroup = 2)
    {
        // The vector owns the entity and callers get a borrowed pointer. When the vector grows it
        // moves the unique_ptr objects, not the entities, so pointers from earlier calls stay
        // valid.
        entities.push_back(std::make_unique<aenEntity>());
        aenEntity* entity = entities.back().get();
        entity->LoadClass("Data\\Crate.class", hub.get(), 0, 0xFFFF, nullptr, nullptr);
        entity->GetPropertySet()->DeclareSString("red", "Colour", "LOOK", "", wpFLAG_KEPT);
        entity->SetGroup(uidGroup);
        EXPECT_TRUE(entity->AssignUID(name));
        return entity;
    }

    std::unique_ptr<aenEntityGroup> group;
    std::vector<std::unique_ptr<aenEntity>> entities;
};
} // namespace

TEST_F(aenEntityGroupTest, AnEntityJoinsOnceAndItsPropertiesOnce)
{
    aenEntity* crate = Member("crate");
    EXPECT_FALSE(group->AddMember(nullptr));
    EXPECT_TRUE(group->AddMember(crate));
    EXPECT_FALSE(group->AddMember(crate));
    EXPECT_EQ(group->GetMemberCount(), 1u);
    // The crate brings one kept property, so there is one set. A refused second join that still
    // added properties would show here.
    EXPECT_EQ(group->GetGroupPropertySet()->GetSetCount(), 1u);
    wbMultipleProperty* colour = group->GetGroupPropertySet()->GetMultiple("LOOK", "Colour");
    ASSERT_NE(colour, nullptr);

    EXPECT_TRUE(group->Contains(crate));
    EXPECT_FALSE(group->Contains(nullptr));
    EXPECT_EQ(group->RemoveMember(crate), crate);
    EXPECT_EQ(group->RemoveMember(crate), nullptr);
    EXPECT_EQ(group->GetGroupPropertySet()->GetSetCount(), 0u);
    EXPECT_FALSE(group->Contains(crate));
}

TEST_F(aenEntityGroupTest, MembersRunInIncreasingUIDOrderWhateverTheOrderOfJoining)
{
    aenEntity* first = Member("first");
    aenEntity* second = Member("second");
    aenEntity* third = Member("third");
    group->AddMember(third);
    group->AddMember(first);
    group->AddMember(second);
    std::vector<aenEntity*> order;
    for (const auto& member : group->GetMembers())
        order.push_back(member.second);
    // UIDs rise in the order of creation, so joining as third, first, second still runs as first,
    // second, third.
    EXPECT_EQ(order, (std::vector<aenEntity*>{first, second, third}));
}

TEST_F(aenEntityGroupTest, ContainsUIDLooksOnlyInTheLevelLayer)
{
    aenEntity* level = Member("level_crate", 2);
    aenEntity* mission = Member("mission_crate", 3);
    group->AddMember(level);
    group->AddMember(mission);
    EXPECT_TRUE(group->ContainsUID(level->GetUID()));
    // The mission crate is a member all the same: a false answer here does not mean that the
    // entity is outside the group.
    EXPECT_FALSE(group->ContainsUID(mission->GetUID())) << "a mission-layer UID is not looked up";
    EXPECT_FALSE(group->ContainsUID(4999999));
}

TEST_F(aenEntityGroupTest, TheShapeColourTravelsFromBlockVersionThree)
{
    const mgColor drawn = group->GetShapeColor();
    EXPECT_EQ(drawn.alpha, 255);
    group->SetShapeColor(mgColor(10, 20, 30, 40));
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(group->Serialize(out, 18));
    std::vector<uint8_t> bytes = Bytes(out);
    // BEGIN, version 3, ..., the colour as B, G, R, A, END.
    EXPECT_EQ(bytes[4], 3);
    // END fills the last four bytes, so the colour is the four before it: (10, 20, 30, 40) is
    // stored as 30, 20, 10, 40.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end() - 4), (std::vector<uint8_t>{30, 20, 10, 40}));

    aenEntityGroup copy;
    const mgColor random = copy.GetShapeColor();
    kxStreamBin in;
    ForReading(in, bytes);
    ASSERT_TRUE(copy.Serialize(in, 18));
    EXPECT_EQ(copy.GetShapeColor(), mgColor(10, 20, 30, 40));

    // Version 2 has no colour: the one drawn at construction stays.
    bytes[4] = 2;
    // The four colour bytes must go along with the version change, or END would not stand where a
    // version 2 reader expects it.
    bytes.erase(bytes.end() - 8, bytes.end() - 4);
    aenEntityGroup old;
    const mgColor kept = old.GetShapeColor();
    kxStreamBin in2;
    ForReading(in2, bytes);
    ASSERT_TRUE(old.Serialize(in2, 18));
    EXPECT_EQ(old.GetShapeColor(), kept);
    EXPECT_EQ(in2.GetRemaining(), 0u);
    EXPECT_NE(random, kept) << "each group draws its own colour";
    copy.Release();
    old.Release();
}
