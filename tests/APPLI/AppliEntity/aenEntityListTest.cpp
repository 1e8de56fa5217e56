// The entity lists of level files and save games, read and written by the entity manager.
#include "tests/APPLI/AppliEntity/aenManagerTestSupport.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace
{
// The lowest byte goes first, so 16384 (0x4000) becomes 00 40 00 00.
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The length comes first and counts the terminating zero: "bob" gives 4, 0, 0, 0, then the three
// letters and a zero. An empty string still takes five bytes, the length 1 and its zero.
void AppendString(std::vector<uint8_t>& out, const char* text)
{
    const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
    AppendU32(out, n);
    out.insert(out.end(), text, text + n);
}

class aenEntityListTest : public aenEntityManagerTest
{
protected:
    // Writing is not free of side effects: with occasion 0 it may recompute the feature flags of
    // the entities, with occasion 1 it leaves them as they are. A failed write is recorded as a
    // test failure, but the bytes written so far are still returned.
    std::vector<uint8_t> WriteLayer(uint32_t levelType, uint32_t version, uint32_t occasion = 0)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(manager->LevelSerializeEntities(levelType, out, version, occasion));
        return Bytes(out);
    }
    // The optional result is the number of unread bytes. Callers start it at 1 and expect 0, so a
    // reader that stops early fails the check. The occasion is 0 for reading even when the bytes
    // were written as a save game.
    bool ReadLayer(const std::vector<uint8_t>& bytes, uint32_t levelType, uint32_t version, uint32_t* left = nullptr)
    {
        kxStreamBin in;
        ForReading(in, bytes);
        const bool read = manager->LevelSerializeEntities(levelType, in, version, 0);
        if (left)
            *left = in.GetRemaining();
        return read;
    }
    // Empties the groups before they go, so that groups holding each other are not followed.
    void ClearGroupsOf(std::initializer_list<aenEntityGroup*> groups)
    {
        for (aenEntityGroup* group : groups)
            manager->ClearGroup(group);
    }
    // The names come in increasing UID order, which in these tests is the order of creation and
    // not the order of joining.
    std::vector<std::string> MemberNames(aenEntityGroup* group)
    {
        std::vector<std::string> names;
        for (const auto& member : group->GetMembers())
            names.push_back(member.second->GetName().GetText());
        return names;
    }
};
} // namespace

TEST_F(aenEntityListTest, ALayerReadBackIntoAnEmptyLayerKeepsNamesUIDsTheHiddenSetAndGroups)
{
    aenEntityGroup* squad = Group("Squad");
    aenEntity* bob = Fireman("Bob");
    aenEntity* truck = Create("Truck_A", "Data\\Design\\Unit\\Truck.class");
    aenEntity* crate = Create("Crate", "Data\\Design\\Crate.class");
    aenEntity* joe = Fireman("Joe");
    Fireman("Mission", 1); // another layer: not written
    manager->AddToGroup(squad, truck);
    manager->AddToGroup(squad, bob);
    manager->AddToGroup(squad, joe);
    aenEntityManager::s_SetEntityHidden(joe->GetUID(), true);
    // The numbers are copied out now because LevelRelease deletes the entities; after it the
    // pointers above must not be used.
    const uint32_t uids[] = {squad->GetUID(), bob->GetUID(), truck->GetUID(), crate->GetUID(), joe->GetUID()};

    const std::vector<uint8_t> bytes = WriteLayer(0, 18);
    EXPECT_EQ(bob->GetFeatureFlags(), 0xFFF1u) << "features-auto: computed before writing";
    EXPECT_EQ(crate->GetFeatureFlags(), 0u) << "otherwise 0";
    manager->LevelRelease(0);
    ASSERT_EQ(manager->GetTotal(), 0);
    // Drops the events of the first creation, so that the count further down concerns the reading
    // alone.
    s_seen.clear();

    vmPageLoading::s_ProgressHook = &CountProgress;
    uint32_t left = 1;
    ASSERT_TRUE(ReadLayer(bytes, 0, 18, &left));
    EXPECT_EQ(left, 0u);
    const char* names[] = {"squad", "bob", "truck_a", "crate", "joe"};
    for (size_t i = 0; i < std::size(names); ++i)
    {
        SCOPED_TRACE(names[i]);
        aenEntity* entity = manager->FindEntityByName(names[i]);
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(entity->GetUID(), uids[i]);
        EXPECT_EQ(manager->FindEntityByUID(uids[i]), entity);
    }
    aenEntity* readBob = manager->FindEntityByName("bob");
    EXPECT_EQ(readBob->GetType(), sbENTITY_FIREMAN);
    // The stored path is in lower case and has neither the data folder in front nor the extension
    // at the end.
    EXPECT_STREQ(readBob->GetClassFile().GetText(), "design\\unit\\fireman");
    EXPECT_EQ(readBob->GetFeatureFlags(), 0xFFF1u);
    EXPECT_EQ(readBob->GetLevelType(), 0u);
    // Index 4 is joe. He is in the hidden set and missing from the live list, yet he is still
    // found by name and by UID and still counts in the total: 4 live and 1 hidden make 5.
    EXPECT_TRUE(hidden.IsHidden(uids[4]));
    EXPECT_EQ(manager->FindLiveEntity(uids[4]), nullptr);
    EXPECT_EQ(manager->GetHiddenCount(), 1);
    EXPECT_EQ(manager->GetTotal(), 5);
    EXPECT_EQ(manager->GetLiveList().GetCount(), 4u);
    EXPECT_EQ(manager->FindEntityByName("mission"), nullptr);

    auto* readSquad = dynamic_cast<aenEntityGroup*>(manager->FindEntityByName("squad"));
    ASSERT_NE(readSquad, nullptr);
    // They joined as truck, bob, joe and come back in UID order. Joe is a member although he is
    // hidden, so membership has to be resolved against hidden entities too.
    EXPECT_EQ(MemberNames(readSquad), (std::vector<std::string>{"bob", "truck_a", "joe"}));
    EXPECT_EQ(manager->GetGroups().size(), 1u);
    // Squad, bob, the truck and the crate give 4 records and 4 blocks, so 8 calls. Hidden joe adds
    // none.
    EXPECT_EQ(s_progress, 8) << "after each of the 4 records and each of their 4 blocks";
    // The five creations include hidden joe; the three additions are the members of squad.
    EXPECT_EQ(s_seen.size(), 5u + 3u) << "created for each entity, added for each member";

    // The member observers work again: a read member that leaves the world leaves its group.
    manager->MoveToTrash(readBob);
    EXPECT_EQ(MemberNames(readSquad), (std::vector<std::string>{"truck_a", "joe"}));
}

TEST_F(aenEntityListTest, ASaveGameKeepsTheFeatureOfEachComponentItsEntitiesHold)
{
    // A fireman (features computed) whose explosion cannot go off and whose logical states are none,
    // and a crate (features not computed) with the same two components. A level drops their
    // features, so that a loaded level makes no component that does nothing; a save game keeps them,
    // so that a loaded game makes each component whose block it holds.
    components->componentsByType[sbENTITY_FIREMAN] = {weCOMP_SAC_EXPLOSION, weCOMP_SAC_LOGICAL_STATE};
    components->componentsByType[sbENTITY_ITEM] = {weCOMP_SAC_EXPLOSION, weCOMP_SAC_LOGICAL_STATE};
    aenEntity* bob = Fireman("Bob");
    ASSERT_NE(Create("Crate", "Data\\Design\\Crate.class"), nullptr);
    // The comparisons below are masked with these two bits, because the other feature bits of a
    // fireman and a crate differ and do not matter here.
    const uint32_t both = weFEATURE_EXPLOSION | weFEATURE_LOGICAL_STATES;
    const struct
    {
        const char* name;
        uint32_t occasion;
        uint32_t bobFeatures, crateFeatures; // of those two bits
    } cases[] = {{"save game", 1, both, both}, {"level", 0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t before = bob->GetFeatureFlags();
        // Cleared ahead of the writing and not just of the reading, so that a trace from either of
        // them would be caught by the check at the end of the round.
        capture.Clear();
        const std::vector<uint8_t> bytes = WriteLayer(0, 18, c.occasion);
        if (c.occasion != 0)
        {
            EXPECT_EQ(bob->GetFeatureFlags(), before) << "a save game changes no entity";
        }
        manager->LevelRelease(0);
        ASSERT_TRUE(ReadLayer(bytes, 0, 18));
        aenEntity* readBob = manager->FindEntityByName("bob");
        aenEntity* readCrate = manager->FindEntityByName("crate");
        ASSERT_TRUE(readBob && readCrate);
        EXPECT_EQ(readBob->GetFeatureFlags() & both, c.bobFeatures);
        EXPECT_EQ(readCrate->GetFeatureFlags() & both, c.crateFeatures);
        // Each block holds just the components its record's features make: none is passed over.
        EXPECT_EQ(Reports(kxERR_TRACE), std::vector<std::string>{});
        // LevelRelease has deleted the previous bob, so the next round must go on with the one
        // just read. He enters the level round with both bits set, which makes it a real check
        // that writing a level drops them.
        bob = readBob;
    }
}

TEST_F(aenEntityListTest, AListOfStoredVersionThreeHasNoFeatureFlagsAndNoHiddenRecords)
{
    aenEntity* bob = Fireman("bob");
    // A value the reading must not bring back: this list version has no field for the flags, so
    // the entity ends with the default 0xFFFF and not with 0x10.
    bob->SetFeatureFlags(0x10);
    const uint32_t uid = bob->GetUID();
    kxStreamBin block;
    block.SetDirection(kxSTREAM_WRITE);
    // The entity's own block comes from the real writer and only the list around it is made by
    // hand. It has to be written before LevelRelease deletes bob.
    ASSERT_TRUE(bob->Serialize(block, 18));
    manager->LevelRelease(0);

    // Two nested blocks are opened, each by a four-byte tag and a version byte: the level block
    // with version 1, and inside it the entity list with version 3.
    std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA, 0xFF, 0xFF, 3};
    AppendU32(bytes, 1);
    // The leading backslash, the data folder and the upper case letters are there to be
    // normalised; the class file checked below has none of them.
    AppendString(bytes, "\\Data\\design\\unit\\FIREMAN");
    // The type takes two bytes, the low one first.
    bytes.insert(bytes.end(), {sbENTITY_FIREMAN, 0});
    AppendU32(bytes, uid);
    const std::vector<uint8_t> entity = Bytes(block);
    // The blocks of the entities follow after the records, here one record and then one block.
    bytes.insert(bytes.end(), entity.begin(), entity.end());
    // Two closing tags, the first for the list and the second for the level block around it.
    bytes.insert(bytes.end(), {0xCC, 0xCC, 0xBB, 0xBB, 0xCC, 0xCC, 0xBB, 0xBB});

    uint32_t left = 1;
    ASSERT_TRUE(ReadLayer(bytes, 0, 18, &left));
    EXPECT_EQ(left, 0u);
    aenEntity* read = manager->FindEntityByName("bob");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetUID(), uid);
    EXPECT_EQ(read->GetFeatureFlags(), 0xFFFFu);
    EXPECT_STREQ(read->GetClassFile().GetText(), "design\\unit\\fireman") << "data\\design\\unit\\fireman.class";
    EXPECT_EQ(hidden.GetCount(), 0u);
}

TEST_F(aenEntityListTest, OldUntaggedListsRoundTripAndResolveMembersReadLater)
{
    aenEntityGroup* squad = Group("squad"); // listed before its member
    aenEntity* bob = Fireman("bob");
    manager->AddToGroup(squad, bob);
    aenEntityManager::s_SetEntityHidden(Fireman("joe")->GetUID(), true);
    // The stream version, 3 instead of the 18 used elsewhere, is what makes the writer choose the
    // old untagged form. The same number must be given to the reader, since the list does not say
    // which form it has.
    const std::vector<uint8_t> bytes = WriteLayer(0, 3);
    // Level block tag and version, then straight the count: an old list has no tags of its own.
    ASSERT_GT(bytes.size(), 9u);
    // Bytes 0 to 3 are the tag and byte 4 is the version, so the count starts at byte 5 with its
    // low byte first: squad and bob give 2, 0.
    EXPECT_EQ(bytes[5], 2) << "two records: the hidden joe is not written";
    EXPECT_EQ(bytes[6], 0);
    manager->LevelRelease(0);

    uint32_t left = 1;
    ASSERT_TRUE(ReadLayer(bytes, 0, 3, &left));
    EXPECT_EQ(left, 0u);
    auto* readSquad = dynamic_cast<aenEntityGroup*>(manager->FindEntityByName("squad"));
    ASSERT_NE(readSquad, nullptr);
    // Squad's block is read while bob is not yet complete, so his UID has to be remembered and
    // looked up later. Resolving at once would leave the group empty.
    EXPECT_EQ(MemberNames(readSquad), std::vector<std::string>{"bob"}) << "resolved once bob's block was read";
    EXPECT_EQ(manager->FindEntityByName("joe"), nullptr);
}

TEST_F(aenEntityListTest, ReadingIntoALayerThatHoldsEntitiesEmptiesItFirst)
{
    Fireman("bob");
    const std::vector<uint8_t> bytes = WriteLayer(0, 18);
    Fireman("extra");
    capture.Clear();
    uint32_t left = 1;
    // The bytes hold a bob with the same UID as the bob still in the world. Without the emptying,
    // the one read would meet a living entity with his own UID, which the reader refuses.
    ASSERT_TRUE(ReadLayer(bytes, 0, 18, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(Reports(kxERR_FAILED),
              std::vector<std::string>{
                  "Entity list read into level layer 0, which still holds 2 entities: they are destroyed first"});
    EXPECT_EQ(manager->GetLiveList().GetCount(), 1u);
    ASSERT_NE(manager->FindEntityByName("bob"), nullptr);
    EXPECT_EQ(manager->FindEntityByName("extra"), nullptr);
    EXPECT_EQ(manager->GetTotal(), 1);
}

TEST_F(aenEntityListTest, ACutOrLyingStreamStopsTheReadingWithoutHarm)
{
    Fireman("bob");
    aenEntityGroup* squad = Group("squad");
    manager->AddToGroup(squad, Fireman("joe"));
    aenEntityManager::s_SetEntityHidden(Fireman("ann")->GetUID(), true);
    const std::vector<uint8_t> bytes = WriteLayer(0, 18);
    // Cutting every 13 bytes lands in many kinds of fields. The first round is the empty stream,
    // and the full length is not reached because the cut stays below the size, so every round has
    // to fail.
    for (size_t cut = 0; cut < bytes.size(); cut += 13)
    {
        SCOPED_TRACE(cut);
        // A cut reading may leave behind the entities it made before the stream ran out, so each
        // round starts by emptying the layer.
        manager->LevelRelease(0);
        EXPECT_FALSE(ReadLayer(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), 0, 18));
    }
    // A record count far beyond what the stream holds.
    std::vector<uint8_t> lying = bytes;
    // The level tag and version fill bytes 0 to 4, the list tag and version bytes 5 to 9, so the
    // count is in bytes 10 to 13. With the low byte first it now reads 0x0FFFFFF0, which is
    // 268435440.
    lying[10] = 0xF0;
    lying[11] = 0xFF;
    lying[12] = 0xFF;
    lying[13] = 0x0F;
    manager->LevelRelease(0);
    EXPECT_FALSE(ReadLayer(lying, 0, 18));
}

TEST_F(aenEntityListTest, AHiddenRecordWithoutAUniqueIdOfItsOwnIsDropped)
{
    // A damaged file gives the hidden fireman the unique id of a fireman in the world: the hidden set
    // could never find it again, so it is not kept (and nothing of it is lost in memory).
    const uint32_t bob = Fireman("bob")->GetUID();
    const uint32_t ann = Fireman("ann")->GetUID();
    aenEntityManager::s_SetEntityHidden(ann, true);
    std::vector<uint8_t> bytes = WriteLayer(0, 18);
    // The four bytes are searched at every offset, so no knowledge of the layout is needed. The
    // condition i + 4 <= size keeps the comparison inside the vector.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], &ann, 4) == 0)
            std::memcpy(&bytes[i], &bob, 4);
    manager->LevelRelease(0);
    capture.Clear();
    ReadLayer(bytes, 0, 18);
    EXPECT_EQ(Reports(kxERR_FAILED),
              std::vector<std::string>{"Error in saved file: hidden entity " + std::to_string(bob) +
                                       " has no unique id of its own. Not loading it"});
    ASSERT_NE(manager->FindEntityByName("bob"), nullptr);
    EXPECT_EQ(manager->GetHiddenCount(), 0);
    EXPECT_EQ(hidden.GetCount(), 0u);
    // Only the live bob is counted: the dropped hidden entity must give back its place in the
    // total as well.
    EXPECT_EQ(manager->GetTotal(), 1);
}

TEST_F(aenEntityListTest, WritingReportsEmptyClassFilesAndHiddenGroups)
{
    aenEntity* nameless = Fireman("nameless");
    // Assigning through the accessor changes the path kept in the entity itself, while its type
    // and UID stay valid for the report.
    nameless->GetClassFile() = "";
    aenEntityGroup* squad = Group("squad");
    hidden.Hide(squad->GetUID()); // a group in the hidden set (only a broken file could do it)
    capture.Clear();
    WriteLayer(0, 18);
    char expected[96];
    // The line break and the two spaces between the fields belong to the reported text and must
    // match exactly.
    std::snprintf(expected, sizeof expected, "Invalid class file (empty)\nUID(%d)  Type(%d)", int(nameless->GetUID()),
                  int(sbENTITY_FIREMAN));
    // The comparison is ordered: the hidden group is reported before the empty class file,
    // although nameless was created first.
    EXPECT_EQ(Reports(kxERR_FAILED),
              (std::vector<std::string>{"Error while saving: A group cannot be hided. Not saving it", expected}));
    // Squad was put into the hidden set directly while it also stands in the live list, so it is
    // taken out again before the fixture empties the world.
    hidden.Show(squad->GetUID());
}

TEST_F(aenEntityListTest, FirePickingFollowsTheCursorModeAfterReading)
{
    // The display is a local object and the hub receives its address, so it has to be taken out of
    // the hub before the test ends.
    dwDisplayManager display;
    display.Build(nullptr, nullptr);
    hub->AddManager(&display);
    hub->SetDisplayManager(&display);
    Fireman("bob");
    const std::vector<uint8_t> bytes = WriteLayer(0, 18);
    const struct
    {
        int32_t mode;
        bool before;
        bool after;
        // Null means that no trace is expected: the mode without a choice of its own leaves the
        // picking as it was.
        const char* trace;
    } cases[] = {{dwCURSOR_MODE_FIRE_PICKING, false, true, "change the geFire picking to true"},
                 {dwCURSOR_MODE_NO_FIRE_PICKING, true, false, "change the geFire picking to false"},
                 {dwCURSOR_MODE_NONE, true, true, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        manager->LevelRelease(0);
        // The picking starts opposite to what the first two modes demand, so a reading that did
        // nothing would fail. In the third case it starts as true and has to stay true.
        display.GetFireManager()->SetFirePicking(c.before);
        display.GetCursorManager()->SetCursorMode(c.mode);
        capture.Clear();
        ASSERT_TRUE(ReadLayer(bytes, 0, 18));
        EXPECT_EQ(display.GetFireManager()->GetFirePicking(), c.after);
        // The display gave the fireman a particle component without named effects: the level leaves
        // it out, so that no record is passed over with a trace.
        EXPECT_EQ(Reports(kxERR_TRACE), c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    }
    // The entities are deleted while the display they were created with still exists, and only
    // then does the display leave the hub.
    manager->LevelRelease(0);
    hub->RemoveManager(&display);
}

TEST_F(aenEntityListTest, AGroupThatWouldHoldItselfIsRefusedOnReading)
{
    // Only a damaged or hostile file holds such groups: the manager is made to write them here.
    const struct
    {
        const char* name;
        bool pair; // two groups holding each other, else one group holding itself
    } cases[] = {{"a group inside itself", false}, {"two groups inside each other", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The second round starts from an empty layer, with no groups left over from the first.
        manager->LevelRelease(0);
        aenEntityGroup* alpha = Group("alpha");
        aenEntityGroup* bravo = Group("bravo");
        manager->AddToGroup(alpha, Fireman("bob"));
        if (c.pair)
        {
            // AddToGroup itself does not refuse a ring, which is why the manager can be used to
            // produce such a file; the refusal happens on reading.
            manager->AddToGroup(alpha, bravo);
            manager->AddToGroup(bravo, alpha);
        }
        else
            manager->AddToGroup(alpha, alpha);
        // In the pair case alpha's members are added first, so alpha gets bravo. When bravo then
        // asks for alpha, alpha already holds it, so this second link is the one refused and bravo
        // is named as the group.
        const std::string refused = c.pair ? "bravo (" + std::to_string(bravo->GetUID()) + ") cannot hold entity alpha (" +
                                                 std::to_string(alpha->GetUID()) + ")"
                                           : "alpha (" + std::to_string(alpha->GetUID()) + ") cannot hold entity alpha (" +
                                                 std::to_string(alpha->GetUID()) + ")";
        const std::vector<uint8_t> bytes = WriteLayer(0, 18);
        // This comes after the writing, which needs the ring, and before LevelRelease, which
        // should not meet it.
        ClearGroupsOf({alpha, bravo});
        manager->LevelRelease(0);
        capture.Clear();

        uint32_t left = 1;
        ASSERT_TRUE(ReadLayer(bytes, 0, 18, &left));
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"Error in saved file: group " + refused +
                                                                  ", which is the group or holds it. Not adding it"});
        auto* readAlpha = dynamic_cast<aenEntityGroup*>(manager->FindEntityByName("alpha"));
        auto* readBravo = dynamic_cast<aenEntityGroup*>(manager->FindEntityByName("bravo"));
        ASSERT_TRUE(readAlpha && readBravo);
        // Bravo runs before bob because it was created earlier and so has the smaller UID. The
        // refused link costs alpha none of its other members.
        EXPECT_EQ(MemberNames(readAlpha), c.pair ? (std::vector<std::string>{"bravo", "bob"})
                                                 : (std::vector<std::string>{"bob"}));
        EXPECT_EQ(MemberNames(readBravo), std::vector<std::string>{});
    }
}

TEST_F(aenEntityListTest, ASecondLiveEntityWithTheUniqueIdOfAnotherIsRefusedOnReading)
{
    // A damaged file gives joe the unique id of bob, both in the world: the second read is not kept,
    // and the first keeps its name, its group and its place in the lists.
    aenEntityGroup* squad = Group("squad");
    aenEntity* bobEntity = Fireman("bob");
    const uint32_t bob = bobEntity->GetUID();
    aenEntity* joeEntity = Fireman("joe");
    const uint32_t joe = joeEntity->GetUID();
    manager->AddToGroup(squad, bobEntity);
    manager->AddToGroup(squad, joeEntity);
    std::vector<uint8_t> bytes = WriteLayer(0, 18);
    // The replacement also reaches squad's member list, so the file names bob there twice. The
    // group must still end with him once.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], &joe, 4) == 0)
            std::memcpy(&bytes[i], &bob, 4);
    manager->LevelRelease(0);
    capture.Clear();
    s_seen.clear();

    uint32_t left = 1;
    ASSERT_TRUE(ReadLayer(bytes, 0, 18, &left));
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(Reports(kxERR_FAILED),
              std::vector<std::string>{"Error in saved file: entity joe has the unique id " + std::to_string(bob) +
                                       " of another entity in the world. Not loading it"});
    aenEntity* readBob = manager->FindEntityByName("bob");
    ASSERT_NE(readBob, nullptr);
    EXPECT_EQ(manager->FindLiveEntity(bob), readBob);
    EXPECT_EQ(manager->FindEntityByUID(bob), readBob);
    EXPECT_EQ(manager->FindEntityByName("joe"), nullptr);
    // Squad and bob. The refused joe must leave no trace in the live list, the total or the count
    // of firemen.
    EXPECT_EQ(manager->GetLiveList().GetCount(), 2u);
    EXPECT_EQ(manager->GetTotal(), 2);
    EXPECT_EQ(manager->GetTypeCount(sbENTITY_FIREMAN), 1);
    auto* readSquad = dynamic_cast<aenEntityGroup*>(manager->FindEntityByName("squad"));
    ASSERT_NE(readSquad, nullptr);
    EXPECT_EQ(MemberNames(readSquad), std::vector<std::string>{"bob"});
    EXPECT_EQ(std::count(s_seen.begin(), s_seen.end(), "created joe"), 0) << "no observer hears of it";

    // The one kept leaves the world as any other: its group follows.
    manager->MoveToTrash(readBob);
    // A leftover link from the doubled member entry would keep bob's name in the group here.
    EXPECT_EQ(MemberNames(readSquad), std::vector<std::string>{});
}

TEST_F(aenEntityListTest, ARecordWithoutAClassFileMakesNoEntityAndTheOthersStillLoad)
{
    // The writer keeps what it is given: the class file is made empty or names a file that is gone.
    const struct
    {
        const char* name;
        const char* classFile;  // given to "ghost" before writing
        bool group;             // ghost is a group holding bob, else a fireman
        bool hiddenGhost;       // ghost is hidden
        const char* report;     // the one report, with %u for the record's index
    } cases[] = {
        {"empty class", "", false, false, "Invalid class file (empty) in '?', entity record %u: entity not loaded"},
        {"missing class", "design\\unit\\gone", false, false,
         "Class file 'data\\design\\unit\\gone.class' not found for '?', entity record %u: entity not loaded"},
        {"missing group class", "design\\gone", true, false,
         "Class file 'data\\design\\gone.class' not found for '?', entity record %u: entity not loaded"},
        {"hidden, missing class", "design\\unit\\gone", false, true,
         "Class file 'data\\design\\unit\\gone.class' not found for '?', hidden entity record %u: entity not loaded"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        manager->LevelRelease(0);
        aenEntity* bob = Fireman("bob");
        // Ghost is created between bob and joe, so his record lies in the middle of the list and
        // joe's block can only be read correctly if ghost's is stepped over.
        aenEntity* ghost = c.group ? static_cast<aenEntity*>(Group("ghost")) : Fireman("ghost");
        Fireman("joe");
        if (c.group)
            manager->AddToGroup(static_cast<aenEntityGroup*>(ghost), bob);
        if (c.hiddenGhost)
            aenEntityManager::s_SetEntityHidden(ghost->GetUID(), true);
        // The path is changed after creation, because making the entity needs a class file that
        // exists.
        ghost->GetClassFile() = c.classFile;
        const std::vector<uint8_t> bytes = WriteLayer(0, 18);
        manager->LevelRelease(0);
        capture.Clear();
        s_seen.clear();

        uint32_t left = 1;
        ASSERT_TRUE(ReadLayer(bytes, 0, 18, &left));
        EXPECT_EQ(left, 0u) << "the blocks after the refused record are read in step";
        char expected[160];
        // Records are numbered from 0 within their own list. Bob is 0 and ghost is 1 among the
        // visible ones; a hidden ghost is the first of the hidden records and so has index 0.
        std::snprintf(expected, sizeof expected, c.report, c.hiddenGhost ? 0u : 1u);
        EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{expected});
        EXPECT_EQ(manager->FindEntityByName("ghost"), nullptr);
        ASSERT_NE(manager->FindEntityByName("bob"), nullptr);
        ASSERT_NE(manager->FindEntityByName("joe"), nullptr);
        EXPECT_EQ(manager->GetLiveList().GetCount(), 2u);
        EXPECT_EQ(manager->GetTotal(), 2);
        // When ghost was the group, bob's membership has nowhere to go; he must load as a free
        // entity.
        EXPECT_EQ(manager->GetGroups().size(), 0u);
        EXPECT_EQ(hidden.GetCount(), 0u);
        EXPECT_EQ(std::count(s_seen.begin(), s_seen.end(), "created ghost"), 0);
    }
}

TEST_F(aenEntityListTest, AListAnnouncingMoreEntitiesThanALevelMayHoldIsRefusedBeforeAnyIsMade)
{
    // Builds a stream by hand with list version 6, which has feature flags and a hidden list. The
    // hidden count follows the visible records, so it can be placed straight after the first count
    // only when that is 0.
    const auto list = [](uint32_t count, uint32_t hiddenCount, uint32_t emptyRecords) {
        std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA, 0xFF, 0xFF, 6};
        AppendU32(bytes, count);
        if (count == 0)
            AppendU32(bytes, hiddenCount);
        // Records of an empty class path: type, UID and feature flags.
        for (uint32_t i = 0; i < emptyRecords; ++i)
        {
            // An empty class path still takes five bytes; with two for the type and four each for
            // the UID and the flags, a record is 15 bytes long.
            AppendString(bytes, "");
            bytes.insert(bytes.end(), {sbENTITY_ITEM, 0});
            AppendU32(bytes, 0);
            AppendU32(bytes, 0);
        }
        return bytes;
    };
    // The expected texts below contain this limit as 16384, so changing the constant means
    // changing them as well.
    const uint32_t most = aenEntityManager::MAX_LIST_ENTITIES;
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* report; // the first report; null: each record's own
        // The number is exact. For an announced count over the limit it is 1, even where 2000
        // records follow: the refusal comes before the first of them is looked at.
        size_t reports;
    } cases[] = {
        {"records", list(0x7FFFFFFF, 0, 2000),
         "The entity list of '?' announces 2147483647 entities, more than a level may hold (16384): refused", 1},
        {"one record too many", list(most + 1, 0, 0),
         "The entity list of '?' announces 16385 entities, more than a level may hold (16384): refused", 1},
        {"hidden records", list(0, 0xFFFFFFFF, 0),
         "The entity list of '?' announces 4294967295 entities, more than a level may hold (16384): refused", 1},
        // Within the budget: every record of an empty class path is refused on its own, and the
        // stream ends before their blocks.
        {"a flood of empty records", list(3000, 0, 3000), nullptr, 3000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        capture.Clear();
        s_seen.clear();
        // The flood of 3000 empty records lies under the limit but fails too, because the stream
        // ends where the blocks should start.
        EXPECT_FALSE(ReadLayer(c.bytes, 0, 18));
        const std::vector<std::string> failed = Reports(kxERR_FAILED);
        EXPECT_EQ(failed.size(), c.reports);
        // The size check above does not stop the test when it fails, so front() needs its own
        // guard against an empty vector.
        if (c.report && !failed.empty())
        {
            EXPECT_EQ(failed.front(), c.report);
        }
        // Index 2999 exists only from 3000 reports on; the condition keeps a failed count from
        // turning into a read outside the vector.
        if (!c.report && failed.size() > 2999)
        {
            EXPECT_EQ(failed[2999], "Invalid class file (empty) in '?', entity record 2999: entity not loaded");
        }
        EXPECT_EQ(manager->GetTotal(), 0);
        EXPECT_EQ(manager->GetLiveList().GetCount(), 0u);
        EXPECT_TRUE(s_seen.empty());
    }
}
