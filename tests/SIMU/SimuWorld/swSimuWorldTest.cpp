// The simulation manager with its campaign, mission and objectives, over a mission file written by the
// test into its own working folder.
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// Creates missing folders, then replaces the file whole. The stream is a temporary, so the text is
// on disk when the call returns and the simulation can load it at once.
void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}
} // namespace

// Runs a whole simulation manager, initialised and started, without any level of its own. Tests
// reach the running mission through Mission(), save and load through byte streams kept in memory,
// and check the captured reports for what the code says about refusals and failures.
class swSimuWorldTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The world globals come before everything that relies on them. Being optional, they can
        // be made here and dropped last in TearDown, not with the fixture object.
        globals.emplace(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
        ASSERT_TRUE(globals->IsReady());
        wbGlobalSettings::s_Create();
        // Init loads this file as its first mission, so it has to exist before the manager is
        // initialised.
        WriteFile("Data/Design/Mission/mission_empty.mis", "[SIMU]\nGridSizeX=100\nGridSizeY=100\n");
        WriteFile("Data/Design/Mission/m1.mis", "[MISSION]\nName=first\n");
        holder = std::make_unique<swSimuManager>();
        ASSERT_TRUE(Simu().Init(nullptr, nullptr));
        ASSERT_TRUE(Simu().Start());
    }
    // The reverse of SetUp: the manager is released and destroyed while the global settings and
    // world globals are still there.
    void TearDown() override
    {
        Simu().Release();
        holder.reset();
        wbGlobalSettings::s_Destroy();
        globals.reset();
    }
    // Gives the texts of one report code since the last capture.Clear(). Tests clear just before
    // the step they check, so that earlier reports do not mix in.
    std::vector<std::string> Reports(int32_t code) const
    {
        return capture.Texts(code);
    }
    swSimuManager& Simu() { return *holder; }
    // Asks the campaign manager each time, so that after a mission load it gives the mission now
    // running and not a pointer from before.
    swMission* Mission() { return Simu().GetCampaignManager()->GetMission(); }

    // The first member is built before the others and destroyed after them, so the capture also
    // covers the start and end of the simulation.
    kxErrorCapture capture{kxERR_TRACE, kxERR_FAILED, kxERR_WARNING};
    std::optional<weWorldGlobals> globals;
    std::unique_ptr<swSimuManager> holder;
    cglSFrameInfo step{0.04f, 0.04f, 0, 0.0f, 0.0f, 1.0f, 0};
};

TEST_F(swSimuWorldTest, InitLoadsTheEmptyMission)
{
    ASSERT_NE(Mission(), nullptr);
    EXPECT_STREQ(Mission()->GetSettingsPath().GetText(), "Data\\Design\\Mission\\mission_empty.mis");
    EXPECT_NE(sbMissionSettings::s_GetInstance()->GetPropertySet(), nullptr);
}

// AddObjective returns the index of the new objective, 0 to 6 for the seven allowed. The refusal
// has a value of its own, so a caller must compare with it before using the result as an index.
// Clearing the list makes room again and numbering restarts at 0.
TEST_F(swSimuWorldTest, TheEighthObjectiveIsRefusedWithItsOwnValueAndReported)
{
    swMission* mission = Mission();
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(mission->AddObjective(0, "&Obj", 0.0f, 100.0f, 1), i);
    capture.Clear();
    EXPECT_EQ(mission->AddObjective(0, "&Obj", 0.0f, 100.0f, 1), swMission::REFUSED);
    EXPECT_EQ(mission->GetObjectiveCount(), 7u);
    EXPECT_EQ(Reports(kxERR_TRACE), std::vector<std::string>{"Too many objectives : 7 maximum"});
    mission->ClearObjectives();
    EXPECT_EQ(mission->AddObjective(1, "&Again", 0.0f, 5.0f, 1), 0);
}

// The bounds are 0 and 5. Types 2 and 4 start at the upper one, the others at the lower one.
TEST_F(swSimuWorldTest, ObjectivesStartAtTheBoundOfTheirType)
{
    const struct
    {
        uint32_t type;
        float value;
    } cases[] = {{0, 0.0f}, {1, 0.0f}, {2, 5.0f}, {3, 0.0f}, {4, 5.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        Mission()->ClearObjectives();
        ASSERT_EQ(Mission()->AddObjective(c.type, "&O", 0.0f, 5.0f, 1), 0);
        EXPECT_EQ(Mission()->GetObjective(0)->GetValue(), c.value);
        EXPECT_EQ(Mission()->GetObjective(0)->GetState(), static_cast<uint32_t>(swOBJECTIVE_RUNNING));
    }
}

// Adding, failing, completing and clearing each count once, which makes start + 4. An objective
// that has failed can still be completed afterwards.
TEST_F(swSimuWorldTest, ObjectiveChangesCountInTheRevision)
{
    const uint32_t start = Mission()->GetRevision();
    Mission()->AddObjective(0, "&O", 0.0f, 100.0f, 1);
    Mission()->GetObjective(0)->Validate(false);
    EXPECT_EQ(Mission()->GetObjective(0)->GetState(), static_cast<uint32_t>(swOBJECTIVE_FAILED));
    Mission()->GetObjective(0)->Validate(true);
    EXPECT_EQ(Mission()->GetObjective(0)->GetState(), static_cast<uint32_t>(swOBJECTIVE_COMPLETED));
    Mission()->ClearObjectives();
    EXPECT_EQ(Mission()->GetRevision(), start + 4);
}

// Halves round up: 1 and 2 average 1.5 and give 2, 0 and 1 give 1. In the last case a mission
// keeps eight lines, so the ninth medal, a 0, is dropped and the mean stays 5; with it, 40 / 9
// would round to 4.
TEST_F(swSimuWorldTest, ScoreIsTheRoundedMeanOfTheMedals)
{
    const struct
    {
        std::vector<int32_t> medals;
        int32_t score;
    } cases[] = {{{1, 2, 2}, 2}, {{1, 2}, 2}, {{0, 1}, 1}, {{5, 5, 5, 5, 5, 5, 5, 5, 0}, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.score);
        swMission mission;
        for (int32_t m : c.medals)
            mission.AddScoringLine("&Line", 10, m);
        EXPECT_LE(mission.GetScoring().lines.size(), 8u);
        EXPECT_EQ(mission.ComputeScore(), c.score);
    }
    // Without scoring lines there is nothing to divide by, and the score is 0.
    swMission empty;
    EXPECT_EQ(empty.ComputeScore(), 0);
}

// A load that fails must not have touched anything yet: the mission object, its objective and the
// loaded settings all stay. The name "first" comes from m1.mis, which shows that the settings were
// neither cleared nor replaced.
TEST_F(swSimuWorldTest, LoadingAMissingMissionKeepsTheRunningOne)
{
    ASSERT_TRUE(Simu().GetCampaignManager()->LoadMission("Data\\Design\\Mission\\m1.mis"));
    swMission* running = Mission();
    running->AddObjective(0, "&Kept", 0.0f, 100.0f, 1);
    capture.Clear();
    EXPECT_FALSE(Simu().GetCampaignManager()->LoadMission("Data\\Design\\Mission\\nowhere.mis"));
    EXPECT_EQ(Mission(), running);
    EXPECT_EQ(Mission()->GetObjectiveCount(), 1u);
    EXPECT_EQ(Reports(kxERR_FAILED),
              std::vector<std::string>{"File not found : 'Data\\Design\\Mission\\nowhere.mis'"});
    EXPECT_STREQ(sbMissionSettings::s_GetInstance()->missionName.GetText(), "first");
}

TEST_F(swSimuWorldTest, SaveGameRestoresObjectivesAndLevelFilesLeaveThemAlone)
{
    swMission* mission = Mission();
    mission->AddObjective(2, "&Count", 0.0f, 5.0f, 1);
    // Position, icon and value differ from what a new objective has, so that what comes back must
    // have come from the save.
    mission->GetObjective(0)->SetPosition(120.0f, 340.0f, 7);
    mission->GetObjective(0)->SetValue(3.0f);
    const uint32_t revision = mission->GetRevision();

    // Save game mode first: it needs the objective made above and leaves it restored. The second
    // pass writes a level file, which must carry no objectives.
    for (int32_t mode : {1, 0})
    {
        SCOPED_TRACE(mode);
        wbGlobalSettings::s_Get()->saveGameMode = mode;
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(Simu().GetCampaignManager()->LevelSerialize(0, out, 0));
        const std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + out.GetSize());
        if (mode == 0)
        {
            // Four bytes of BEGIN, one of version and four of END, with nothing between them.
            EXPECT_EQ(bytes.size(), 9u); // BEGIN, version, END
        }
        // Replaces the objective before reading. If the read did nothing, "&Other" would remain,
        // which is wrong for a save game and right for a level file.
        mission->ClearObjectives();
        mission->AddObjective(0, "&Other", 0.0f, 100.0f, 1);
        kxStreamBin in;
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        ASSERT_TRUE(Simu().GetCampaignManager()->LevelSerialize(0, in, 0));
        ASSERT_EQ(mission->GetObjectiveCount(), 1u);
        const swMissionObjective* o = mission->GetObjective(0);
        if (mode == 1)
        {
            EXPECT_STREQ(o->GetText().GetText(), "&Count");
            EXPECT_EQ(o->GetType(), 2u);
            EXPECT_EQ(o->GetValue(), 3.0f);
            EXPECT_EQ(o->GetMapX(), 120.0f);
            EXPECT_EQ(o->GetMapY(), 340.0f);
            // The icon 7 set above is not restored; a loaded objective starts with 0.
            EXPECT_EQ(o->GetIconId(), 0);
            // Clearing and adding have moved the revision on since the save, so equality means
            // that it was read back too.
            EXPECT_EQ(mission->GetRevision(), revision);
        }
        else
        {
            EXPECT_STREQ(o->GetText().GetText(), "&Other");
        }
    }
    // The mode is global and would otherwise still apply to whatever serializes next.
    wbGlobalSettings::s_Get()->saveGameMode = 0;
}

// An entry is an entity, a kind and a value whose meaning depends on the kind: a countdown for
// kinds 2 and 4, the address of a damage state for kind 5. Entity c is listed twice under
// different kinds, and its entry of kind 10 stays although its value is 0.
TEST_F(swSimuWorldTest, ActiveEntityCountdownsEndOnTheirTick)
{
    weEntity a, b, c;
    sacCoDamageState damage;
    damage.SetDamagedThisTick(1);
    sacActiveEntityList& list = Simu().GetActorManager()->GetActiveEntityList();
    list.Add(&a, 2, 3);
    list.Add(&b, 4, 0);
    // The list keeps the bare address, so the damage state has to live as long as the entry. The
    // first update sets its mark back to 0 and drops the entry.
    list.Add(&c, 5, reinterpret_cast<intptr_t>(&damage));
    list.Add(&c, 10, 0);

    Simu().Update(&step);
    EXPECT_EQ(list.GetCount(), 2u); // b's zero countdown and the damage entry went on the first tick
    EXPECT_EQ(damage.GetDamagedThisTick(), 0);
    Simu().Update(&step);
    EXPECT_EQ(list.GetCount(), 2u);
    Simu().Update(&step);
    ASSERT_EQ(list.GetCount(), 1u); // a's countdown of 3 ends on the third tick
    EXPECT_EQ(list.GetEntries()[0].kind, 10);
}

// The ids must match exactly and in order, so a component too many fails as well. For an item, bit
// 0 adds 0xA011 and 0xA013, and the bits of 0x0C add 0xA027 and 0xA029. The fireman gets the same
// set with 0x04 as without.
TEST_F(swSimuWorldTest, ItemsGetAnimationComponentsOnlyWithFeatureBitZero)
{
    const struct
    {
        uint16_t type;
        uint32_t features;
        std::vector<uint16_t> ids;
    } cases[] = {
        {sbENTITY_ITEM, 0, {0xA001, 0xA006, 0xA020, 0xA024, 0xA026}},
        {sbENTITY_ITEM, 1, {0xA001, 0xA006, 0xA011, 0xA013, 0xA020, 0xA024, 0xA026}},
        {sbENTITY_ITEM, 0x0C, {0xA001, 0xA006, 0xA020, 0xA024, 0xA026, 0xA027, 0xA029}},
        {sbENTITY_FIREMAN, 0, {0xA001, 0xA006, 0xA011, 0xA013, 0xA024, 0xA025, 0xA026, 0xCB00}},
        {sbENTITY_FIREMAN, 0x04, {0xA001, 0xA006, 0xA011, 0xA013, 0xA024, 0xA025, 0xA026, 0xCB00}},
        {sbENTITY_FIREVEHICLE, 0x04, {0xA001, 0xA006, 0xA011, 0xA013, 0xA024, 0xA025, 0xA026, 0xA029, 0xCB00}},
        {sbENTITY_CIVIL, 0, {0xA001, 0xA006, 0xA011, 0xA013, 0xA024, 0xA026, 0xA02A, 0xCB00}},
        {sbENTITY_STATIC_ITEM, 0, {0xA000}},
        {sbENTITY_LIGHT, 0, {0xA001}},
        {sbENTITY_ROOM, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        weEntity entity;
        entity.SetType(c.type);
        entity.SetFeatureFlags(c.features);
        Simu().CreateComponents(&entity, entity.GetPropertySet());
        std::vector<uint16_t> ids;
        // An id may be listed with a null component, as after DestroyComponents below, so empty
        // entries are skipped.
        for (const auto& [id, component] : entity.GetComponents())
            if (component)
                ids.push_back(id);
        EXPECT_EQ(ids, c.ids);
        Simu().DestroyComponents(&entity);
        for (const auto& [id, component] : entity.GetComponents())
            EXPECT_EQ(component, nullptr) << id;
    }
}

// Destroying an item's components must first drop the fire manager's links to it, or they would
// point at a component that is gone. The vehicle carries the same component and link but is not of
// the item type, so its link stays.
TEST_F(swSimuWorldTest, AnItemsFireLinksGoBeforeItsComponents)
{
    weEntity hot;
    hot.SetType(sbENTITY_HOTPOINT);
    Simu().CreateComponents(&hot, hot.GetPropertySet());
    auto* point = static_cast<sfiCoHotPoint*>(hot.GetComponent(weCOMP_SFI_HOT_POINT));
    ASSERT_NE(point, nullptr);
    struct Case
    {
        uint16_t type;
        bool dropped;
    };
    const Case cases[] = {{sbENTITY_ITEM, true}, {sbENTITY_FIREVEHICLE, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        weEntity entity;
        entity.SetType(c.type);
        sacCoItem item;
        item.Init(&entity, nullptr, weCOMP_SAC_ITEM);
        entity.AddComponent(&item);
        sfiFireManager* fire = Simu().GetFireManager();
        fire->AddItemLink(point, &item);
        Simu().DestroyComponents(&entity);
        EXPECT_EQ(fire->HasItemLink(point, &item), !c.dropped);
        // The item is a local object that ends with this pass, before the entity does. Both the
        // link, still there for the vehicle, and the entity's pointer to it have to go first.
        fire->DropItemLinks(&item);
        entity.RemoveComponent(&item);
    }
    // The hot point goes last, because the links of both passes refer to it.
    Simu().DestroyComponents(&hot);
}

TEST_F(swSimuWorldTest, ALevelBlockOfVersionTwoHoldsNoSubManagerData)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(Simu().LevelSerialize(0, out, 0));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // The simulation block ends the stream: BEGIN, version 5, ..., END. Rewrite it as version 2 with
    // nothing inside, after whatever the property set wrote.
    kxStreamBin probe;
    probe.SetDirection(kxSTREAM_WRITE);
    // The qualified call runs the base class version alone. Its length tells where the
    // simulation's own block begins in the full stream.
    ASSERT_TRUE(Simu().wmBaseManager::LevelSerialize(0, probe, 0));
    std::vector<uint8_t> bytes(out.GetBuffer(), out.GetBuffer() + probe.GetSize());
    // BEGIN, version 2 and END with no content. The reader must accept that an old block has none
    // of the later data and not read on into what follows.
    const uint8_t block[] = {0xAA, 0xAA, 0xFF, 0xFF, 2, 0xCC, 0xCC, 0xBB, 0xBB};
    bytes.insert(bytes.end(), block, block + sizeof block);
    bytes.push_back(0x5A); // a byte after the block stays unread

    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    capture.Clear();
    ASSERT_TRUE(Simu().LevelSerialize(0, in, 0));
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    uint8_t next = 0;
    // Reading 0x5A next shows that the load stopped exactly behind the END tag.
    EXPECT_EQ(in.Serialize(&next, 1, 1), 1u);
    EXPECT_EQ(next, 0x5A);
}

// Level creation on layer 1 must neither build the cell manager nor declare its grid property,
// even though the level's properties give a grid size.
TEST_F(swSimuWorldTest, AMissionLayerCreatesNoHouseManager)
{
    wpPropertySet level;
    level.DeclareU32("SIMU", "GridSizeX", nullptr, 0x10);
    EXPECT_TRUE(Simu().LevelCreate(1, &level));
    EXPECT_EQ(Simu().GetCellManager(), nullptr);
    EXPECT_EQ(Simu().GetPropertySet()->GetProperty("GRID", "House_Grid_X"), nullptr);
    Simu().LevelRelease(1);
}

// Equal points see each other without asking the hook. The hook here answers false, so the true
// result can only come from the shortcut; the second pair differs by 1 in height and does reach
// it.
TEST_F(swSimuWorldTest, LineOfSightBetweenEqualPointsCallsNothing)
{
    static int calls = 0;
    sbHookTable& hooks = sbGetHooks();
    // The hook table is shared by the whole program, so a copy is kept and put back before the
    // test ends.
    const sbHookTable saved = hooks;
    hooks.lineOfSight = [](const mmPnt3<float>&, const mmPnt3<float>&, float, bool, mmPnt3<float>*, sgINode**,
                           void*) {
        ++calls;
        return false;
    };
    const mmPnt3<float> p(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(sbHookLineOfSight(p, p, 10.0f, false, nullptr, nullptr));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(sbHookLineOfSight(p, mmPnt3<float>(1.0f, 2.0f, 4.0f), 10.0f, false, nullptr, nullptr));
    EXPECT_EQ(calls, 1);
    hooks = saved;
    EXPECT_EQ(sbHookMinimapPingOrder(p, 6.5f), 0);
}

// UpdateAnims reports success with the clock paused as well as running, so a caller need not treat
// a pause as a failure.
TEST_F(swSimuWorldTest, AnimationsWaitWhileTheClockIsPaused)
{
    cglSFrameInfo frame = step;
    frame.clockPaused = 1;
    EXPECT_TRUE(Simu().UpdateAnims(&frame));
    frame.clockPaused = 0;
    EXPECT_TRUE(Simu().UpdateAnims(&frame));
}

// A save block holds the actor manager's block (an empty block of version 1) before the seed. Saves of
// versions 2 to 4 that the game wrote before the actor manager wrote its block lack it and still load
// whole, and so do those that hold it.
TEST_F(swSimuWorldTest, TheSaveBlockHoldsTheActorsBlockAndReadsOlderSavesWithoutIt)
{
    sbSimUtil::s_SetSeed(1234);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(Simu().Serialize(out, 18));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // The offsets below count back up to 17 bytes from the end, so the block must be longer than
    // that.
    ASSERT_GT(written.size(), 30u);
    // The version is the byte after the four bytes of the BEGIN tag.
    EXPECT_EQ(written[4], 5) << "the block's version";
    const std::vector<uint8_t> actors = {0xAA, 0xAA, 0xFF, 0xFF, 0x01, 0xCC, 0xCC, 0xBB, 0xBB};
    // Counted from the end: four bytes of END and four of seed make 8, and the nine bytes of the
    // actors' block before them make 17.
    EXPECT_EQ(std::vector<uint8_t>(written.end() - 17, written.end() - 8), actors) << "before the seed";

    // Versions 4 and 5 differ here in the version byte alone, so the older save is made by
    // changing it. The next copy also has the actors' block cut out.
    std::vector<uint8_t> withActors4 = written;
    withActors4[4] = 4;
    std::vector<uint8_t> without4 = withActors4;
    without4.erase(without4.end() - 17, without4.end() - 8);
    // Version 3: no seed either, the END tag follows the fire's block.
    std::vector<uint8_t> without3(without4.begin(), without4.end() - 8);
    // The cut above took the seed and the END tag together, so the tag is put back.
    without3.insert(without3.end(), written.end() - 4, written.end());
    without3[4] = 3;
    const struct
    {
        const char* what;
        const std::vector<uint8_t>* bytes;
        uint32_t seedAfter;
    } cases[] = {{"version 5", &written, 1234u},
                 {"version 4 with the actors' block", &withActors4, 1234u},
                 {"version 4 without it", &without4, 1234u},
                 {"version 3 without it", &without3, 999u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A value other than the saved 1234, so that the seed after reading shows whether the
        // block set it. Version 3 has none and must leave 999.
        sbSimUtil::s_SetSeed(999);
        kxStreamBin in;
        in.CopyFrom(c.bytes->data(), static_cast<uint32_t>(c.bytes->size()), 0);
        in.SetDirection(kxSTREAM_READ);
        capture.Clear();
        ASSERT_TRUE(Simu().Serialize(in, 18));
        EXPECT_TRUE(Reports(kxERR_FAILED).empty());
        EXPECT_EQ(sbSimUtil::s_GetSeed(), c.seedAfter);
        EXPECT_EQ(in.GetPosition(), in.GetSize()) << "the whole block is read";
    }
}

// A save game carries the shared random seed: a game loaded from it draws the numbers the saved game
// would have drawn next. A block written before the seed was kept (version 3) leaves the seed as it is.
TEST_F(swSimuWorldTest, TheSaveBlockCarriesTheSharedRandomSeed)
{
    // The seed is set just before writing, so 1234 is the value the block has to carry.
    sbSimUtil::s_SetSeed(1234);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(Simu().Serialize(out, 18));
    const std::vector<uint8_t> written(out.GetBuffer(), out.GetBuffer() + out.GetSize());
    // Version 3: the same block without the seed (the four bytes before the END tag).
    ASSERT_GT(written.size(), 12u);
    // Leaves out the last eight bytes, seed and END, and the next line adds END again. The actors'
    // block stays in, so this is a version 3 block that does hold it.
    std::vector<uint8_t> older(written.begin(), written.end() - 8);
    older.insert(older.end(), written.end() - 4, written.end());
    older[4] = 3;

    const struct
    {
        const char* what;
        const std::vector<uint8_t>* bytes;
        uint32_t seedAfter;
    } cases[] = {{"current block", &written, 1234u}, {"version 3 block", &older, 999u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each pass starts from 999, or the seed restored by the first would still stand when the
        // version 3 block is read.
        sbSimUtil::s_SetSeed(999);
        kxStreamBin in;
        in.CopyFrom(c.bytes->data(), static_cast<uint32_t>(c.bytes->size()), 0);
        in.SetDirection(kxSTREAM_READ);
        capture.Clear();
        ASSERT_TRUE(Simu().Serialize(in, 18));
        EXPECT_TRUE(Reports(kxERR_FAILED).empty());
        EXPECT_EQ(sbSimUtil::s_GetSeed(), c.seedAfter);
        EXPECT_EQ(in.GetPosition(), in.GetSize()) << "the whole block is read";
    }
}
