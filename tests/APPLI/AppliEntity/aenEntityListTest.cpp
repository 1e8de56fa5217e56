// The entity lists of level files and save games, read and written by the entity manager.
#include "tests/APPLI/AppliEntity/aenManagerTestSupport.h"

#include <cstring>

namespace
{
void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AppendString(std::vector<uint8_t>& out, const char* text)
{
    const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
    AppendU32(out, n);
    out.insert(out.end(), text, text + n);
}

class aenEntityListTest : public aenEntityManagerTest
{
protected:
    std::vector<uint8_t> WriteLayer(uint32_t levelType, uint32_t version, uint32_t occasion = 0)
    {
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(manager->LevelSerializeEntities(levelType, out, version, occasion));
        return Bytes(out);
    }
    bool ReadLayer(const std::vector<uint8_t>& bytes, uint32_t levelType, uint32_t version, uint32_t* left = nullptr)
    {
        kxStreamBin in;
        ForReading(in, bytes);
        const bool read = manager->LevelSerializeEntities(levelType, in, version, 0);
        if (left)
            *left = in.GetRemaining();
        return read;
    }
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
    const uint32_t uids[] = {squad->GetUID(), bob->GetUID(), truck->GetUID(), crate->GetUID(), joe->GetUID()};

    const std::vector<uint8_t> bytes = WriteLayer(0, 18);
    EXPECT_EQ(bob->GetFeatureFlags(), 0xFFF1u) << "features-auto: computed before writing";
    EXPECT_EQ(crate->GetFeatureFlags(), 0u) << "otherwise 0";
    manager->LevelRelease(0);
    ASSERT_EQ(manager->GetTotal(), 0);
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
    EXPECT_STREQ(readBob->GetClassFile().GetText(), "design\\unit\\fireman");
    EXPECT_EQ(readBob->GetFeatureFlags(), 0xFFF1u);
    EXPECT_EQ(readBob->GetLevelType(), 0u);
    EXPECT_TRUE(hidden.IsHidden(uids[4]));
    EXPECT_EQ(manager->FindLiveEntity(uids[4]), nullptr);
    EXPECT_EQ(manager->GetHiddenCount(), 1);
    EXPECT_EQ(manager->GetTotal(), 5);
    EXPECT_EQ(manager->GetLiveList().GetCount(), 4u);
    EXPECT_EQ(manager->FindEntityByName("mission"), nullptr);

    auto* readSquad = dynamic_cast<aenEntityGroup*>(manager->FindEntityByName("squad"));
    ASSERT_NE(readSquad, nullptr);
    EXPECT_EQ(MemberNames(readSquad), (std::vector<std::string>{"bob", "truck_a", "joe"}));
    EXPECT_EQ(manager->GetGroups().size(), 1u);
    EXPECT_EQ(s_progress, 8) << "after each of the 4 records and each of their 4 blocks";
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
        bob = readBob;
    }
}

TEST_F(aenEntityListTest, AListOfStoredVersionThreeHasNoFeatureFlagsAndNoHiddenRecords)
{
    aenEntity* bob = Fireman("bob");
    bob->SetFeatureFlags(0x10);
    const uint32_t uid = bob->GetUID();
    kxStreamBin block;
    block.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(bob->Serialize(block, 18));
    manager->LevelRelease(0);

    std::vector<uint8_t> bytes = {0xAA, 0xAA, 0xFF, 0xFF, 1, 0xAA, 0xAA, 0xFF, 0xFF, 3};
    AppendU32(bytes, 1);
    AppendString(bytes, "\\Data\\design\\unit\\FIREMAN");
    bytes.insert(bytes.end(), {sbENTITY_FIREMAN, 0});
    AppendU32(bytes, uid);
    const std::vector<uint8_t> entity = Bytes(block);
    bytes.insert(bytes.end(), entity.begin(), entity.end());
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
    const std::vector<uint8_t> bytes = WriteLayer(0, 3);
    // Level block tag and version, then straight the count: an old list has no tags of its own.
    ASSERT_GT(bytes.size(), 9u);
    EXPECT_EQ(bytes[5], 2) << "two records: the hidden joe is not written";
    EXPECT_EQ(bytes[6], 0);
    manager->LevelRelease(0);

    uint32_t left = 1;
    ASSERT_TRUE(ReadLayer(bytes, 0, 3, &left));
    EXPECT_EQ(left, 0u);
    auto* readSquad = dynamic_cast<aenEntityGroup*>(manager->FindEntityByName("squad"));
    ASSERT_NE(readSquad, nullptr);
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
    for (size_t cut = 0; cut < bytes.size(); cut += 13)
    {
        SCOPED_TRACE(cut);
        manager->LevelRelease(0);
        EXPECT_FALSE(ReadLayer(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), 0, 18));
    }
    // A record count far beyond what the stream holds.
    std::vector<uint8_t> lying = bytes;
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
    EXPECT_EQ(manager->GetTotal(), 1);
}

TEST_F(aenEntityListTest, WritingReportsEmptyClassFilesAndHiddenGroups)
{
    aenEntity* nameless = Fireman("nameless");
    nameless->GetClassFile() = "";
    aenEntityGroup* squad = Group("squad");
    hidden.Hide(squad->GetUID()); // a group in the hidden set (only a broken file could do it)
    capture.Clear();
    WriteLayer(0, 18);
    char expected[96];
    std::snprintf(expected, sizeof expected, "Invalid class file (empty)\nUID(%d)  Type(%d)", int(nameless->GetUID()),
                  int(sbENTITY_FIREMAN));
    EXPECT_EQ(Reports(kxERR_FAILED),
              (std::vector<std::string>{"Error while saving: A group cannot be hided. Not saving it", expected}));
    hidden.Show(squad->GetUID());
}

TEST_F(aenEntityListTest, FirePickingFollowsTheCursorModeAfterReading)
{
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
        const char* trace;
    } cases[] = {{dwCURSOR_MODE_FIRE_PICKING, false, true, "change the geFire picking to true"},
                 {dwCURSOR_MODE_NO_FIRE_PICKING, true, false, "change the geFire picking to false"},
                 {dwCURSOR_MODE_NONE, true, true, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        manager->LevelRelease(0);
        display.GetFireManager()->SetFirePicking(c.before);
        display.GetCursorManager()->SetCursorMode(c.mode);
        capture.Clear();
        ASSERT_TRUE(ReadLayer(bytes, 0, 18));
        EXPECT_EQ(display.GetFireManager()->GetFirePicking(), c.after);
        // The display gave the fireman a particle component without named effects: the level leaves
        // it out, so that no record is passed over with a trace.
        EXPECT_EQ(Reports(kxERR_TRACE), c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
    }
    manager->LevelRelease(0);
    hub->RemoveManager(&display);
}
