// The animation player's tag table, filled from the class keys, and its animation requests.
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// One entity member serves the whole test and is set up again by each call of Entity(). Its class
// file stays attached until TearDown or until the test detaches it.
class sanCoAnimPlayerTest : public weWorldFixture
{
protected:
    // An entity of the type whose property set reads the class text.
    weEntity* Entity(uint16_t type, const std::string& classText)
    {
        std::filesystem::create_directories("Data/Design");
        // The counter gives each call its own file name, so a later case does not read the text of
        // an earlier one.
        const std::string path = "Data/Design/unit" + std::to_string(++count) + ".class";
        // The unnamed stream closes at the end of this statement, which puts the text on disk
        // before the property set opens the file.
        std::ofstream(path) << classText;
        entity.SetType(type);
        entity.SetGroup(2);
        // This name turns up again in the text of the missing-tag report.
        EXPECT_TRUE(entity.AssignUID("truck"));
        entity.GetPropertySet()->AttachIniFile(path.c_str());
        return &entity;
    }
    void TearDown() override
    {
        entity.GetPropertySet()->DetachIniFile();
        weWorldFixture::TearDown();
    }

    weEntity entity;
    int count = 0;
};

// Slots are numbered from 1, so Anim01 fills index 0. Slot 2 and slots 4 to 19 are left out and
// stay without a tag; 20 is the last slot of the large table and 21 the first one past it.
const char* const TRUCK = "[ANIM_PLAYER]\n"
                          "Anim01__TAG = WAIT1\n"
                          "Anim01_FileName = SingleItem\\wait\n"
                          "Anim01_Flag = 2\n"
                          "Anim03__TAG = Siren\n"
                          "Anim03_FileName = SingleItem\\siren\n"
                          "Anim20__TAG = LAST\n"
                          "Anim21__TAG = BEYOND\n";
} // namespace

TEST_F(sanCoAnimPlayerTest, TheTagTableComesFromTheClassKeysAndIsSizedByTheEntityType)
{
    struct Case
    {
        uint16_t type;
        uint32_t slots;
    };
    // An item has a single slot, so of this class text it takes Anim01 and nothing else.
    const Case cases[] = {{sbENTITY_FIREVEHICLE, 20}, {sbENTITY_FIREMAN, 20}, {sbENTITY_CIVIL, 20}, {sbENTITY_ITEM, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        weEntity* e = Entity(c.type, TRUCK);
        sanCoAnimPlayer player;
        player.Init(e, e->GetPropertySet(), weCOMP_SAN_ANIM_PLAYER);
        ASSERT_EQ(player.GetAnimTags().size(), c.slots);
        EXPECT_STREQ(player.GetAnimTags()[0].tag.GetText(), "WAIT1");
        EXPECT_STREQ(player.GetAnimTags()[0].file.GetText(), "SingleItem\\wait");
        EXPECT_EQ(player.GetAnimTags()[0].flags, 2u);
        sanSAnimDscr found;
        EXPECT_EQ(player.FindAnimTag("LAST", found), c.slots == 20) << "the last slot is read";
        EXPECT_FALSE(player.FindAnimTag("BEYOND", found)) << "no slot beyond the table";
        // Every slot's keys stay in the set, bound to the slot: none beyond the table.
        wpPropertySet* set = e->GetPropertySet();
        // With the file detached, a key that the set still returns is one the player registered,
        // not one read from the file.
        e->GetPropertySet()->DetachIniFile();
        // Slot 21 is tried for the large table too, so the first number past the end is covered
        // for each type.
        for (uint32_t slot = 1; slot <= 21; ++slot)
        {
            char tag[16], file[24], flag[16];
            std::snprintf(tag, sizeof tag, "Anim%02u__TAG", slot);
            std::snprintf(file, sizeof file, "Anim%02u_FileName", slot);
            std::snprintf(flag, sizeof flag, "Anim%02u_Flag", slot);
            const bool kept = slot <= c.slots;
            EXPECT_EQ(set->GetProperty("ANIM_PLAYER", tag) != nullptr, kept) << tag;
            EXPECT_EQ(set->GetProperty("ANIM_PLAYER", file) != nullptr, kept) << file;
            EXPECT_EQ(set->GetProperty("ANIM_PLAYER", flag) != nullptr, kept) << flag;
        }
        kxString text;
        set->GetProperty("ANIM_PLAYER", "Anim01_FileName")->ToString(&text);
        EXPECT_STREQ(text.GetText(), "SingleItem\\wait");
        // A tag changed through the set is the one the player finds.
        const kxString wait2("WAIT2");
        ASSERT_TRUE(set->GetProperty("ANIM_PLAYER", "Anim01__TAG")->FromString(&wait2));
        EXPECT_TRUE(player.FindAnimTag("wait2", found));
        EXPECT_FALSE(player.FindAnimTag("wait1", found));
        // The player is released while the entity is still whole, because its keys live in the
        // entity's property set.
        player.Release();
        EXPECT_EQ(set->GetProperty("ANIM_PLAYER", "Anim01__TAG"), nullptr) << "a released player leaves no key";
        // The next case uses the same entity again with another type and the same name.
        entity.Release();
    }
}

TEST_F(sanCoAnimPlayerTest, TagsAreFoundWithoutRegardToCase)
{
    weEntity* e = Entity(sbENTITY_FIREVEHICLE, TRUCK);
    sanCoAnimPlayer player;
    player.Init(e, e->GetPropertySet(), weCOMP_SAN_ANIM_PLAYER);
    struct Case
    {
        const char* name;
        bool found;
        const char* file;
    };
    // "SIRENS" shows that a longer name does not match on its beginning. The empty name must miss
    // although many slots of this table have an empty tag.
    const Case cases[] = {{"SIREN", true, "SingleItem\\siren"}, {"siren", true, "SingleItem\\siren"},
                          {"wait1", true, "SingleItem\\wait"},  {"SIRENS", false, ""},
                          {"", false, ""},                      {nullptr, false, ""}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        sanSAnimDscr out;
        // Old content in the descriptor shows that a miss clears it instead of leaving it alone.
        out.file = kxString("stale");
        out.flags = 3;
        EXPECT_EQ(player.FindAnimTag(c.name, out), c.found);
        EXPECT_STREQ(out.file.GetText(), c.file) << "a miss leaves an empty descriptor";
        if (!c.found)
        {
            EXPECT_EQ(out.flags, 0u);
        }
    }
}

TEST_F(sanCoAnimPlayerTest, PlayingATagMakesTheCurrentRequestAndCancellingDropsIt)
{
    weEntity* e = Entity(sbENTITY_FIREVEHICLE, TRUCK);
    sanCoAnimPlayer player;
    player.Init(e, e->GetPropertySet(), weCOMP_SAN_ANIM_PLAYER);
    EXPECT_EQ(player.GetCurrentRequest(), 0);
    // Ids are compared with the first one. If it were 1, WAIT1 would get 2, the missing tag 0, the
    // cancel 3 and the last play 4.
    const int32_t first = player.PlayTag("siren", 250.0f);
    EXPECT_NE(first, 0);
    // The request holds the spelling of the table, not that of the caller.
    EXPECT_STREQ(player.GetRequestedAnim().tag.GetText(), "Siren");
    EXPECT_FLOAT_EQ(player.GetRequestedValue(), 250.0f);
    EXPECT_EQ(player.PlayTag("WAIT1", 100.0f), first + 1);
    EXPECT_EQ(player.GetCurrentRequest(), first + 1);

    // A failed play uses up no id: the cancel below still gets first + 2.
    EXPECT_EQ(player.PlayTag("AIRSTRIKE", 250.0f), 0);
    EXPECT_EQ(Reports(kxERR_FAILED).back(),
              "AnimTag 'AIRSTRIKE' not found\nin entity 'truck'(" + std::to_string(e->GetUID()) + ")");
    EXPECT_EQ(player.GetCurrentRequest(), first + 1) << "a missing tag leaves the current request";

    EXPECT_EQ(player.CancelAnim(), first + 2) << "a cancel is a request too";
    EXPECT_EQ(player.GetCurrentRequest(), 0);
    EXPECT_TRUE(player.GetRequestedAnim().tag.IsEmpty());
    EXPECT_EQ(player.PlayTag("siren", 250.0f), first + 3) << "request ids keep counting";
}

// Without an entity there is no type to size the table by, so it starts with one slot, and the
// report has just the linked id to name the owner.
TEST_F(sanCoAnimPlayerTest, APlayerWithoutEntityHasOneSlotAndReportsByOwnerId)
{
    sanCoAnimPlayer player;
    player.Init(nullptr, nullptr, weCOMP_SAN_ANIM_PLAYER);
    player.Link(77);
    ASSERT_EQ(player.GetAnimTags().size(), 1u);
    kxVector<sanSAnimDscr> tags(2);
    // The tag sits in the second slot, so finding it proves that SetAnimTags replaced the one-slot
    // table with the larger one.
    tags[1].tag = kxString("AIRSTRIKE");
    player.SetAnimTags(tags);
    EXPECT_NE(player.PlayTag("airstrike", 250.0f), 0);
    EXPECT_EQ(player.PlayTag("SIREN", 250.0f), 0);
    EXPECT_EQ(Reports(kxERR_FAILED).back(), "AnimTag 'SIREN' not found\nin entity (77)");
}
