// Save games and level files of the main controller: the file layout, the extension rule, the header
// checks, the files of older versions, the round trips of a game and of a level, the safe writing,
// the loads that fail, and the reloading of mission settings.
#include "tests/APPLI/AppliMain/amaControllerFixture.h"
#include "tests/APPLI/AppliMain/amaSaveGameFiles.h"

#include "APPLI/AppliScript/ascScriptManager.h"
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxHDFile.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewMenu/vmPageLoadGame.h"
#include "VIEW/ViewMenu/vmPageLoading.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldBase/wpPropertySetDatabase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

// Fixture for tests that write real save and level files and load them back. A test of a refused
// load takes Snapshot first and passes it to ExpectAsItWas afterwards. A load that fails once the
// world is being replaced is judged by ExpectBackAtTheMenu instead.
class amaSaveGameTest : public amaControllerFixture
{
protected:
    void SetUp() override
    {
        // The base set-up runs first; the folders are relative paths, so they are created in
        // whatever folder is current once it has finished. Folders that already exist are no
        // error.
        amaControllerFixture::SetUp();
        std::filesystem::create_directories("Save");
        std::filesystem::create_directories("Missions");
    }

    // Looked up again at each call, so a test that loads a game in between does not go on using a
    // pointer from before the load.
    swMission* Mission() const { return world->GetSimuManager()->GetCampaignManager()->GetMission(); }
    sbMissionSettings* Settings() const { return sbMissionSettings::s_GetInstance(); }

    // Counts the level-loaded events in the queue. Events of earlier loads may still be waiting
    // there, so tests compare a count taken before a load with one taken after it instead of
    // asking whether an event is present.
    int32_t LevelLoadedEvents() const
    {
        const std::vector<int32_t> queued = QueuedTypes();
        return static_cast<int32_t>(std::count(queued.begin(), queued.end(), int32_t(vbaEVENT_LEVEL_LOADED)));
    }

    // What a load that fails before the world part must leave as it was.
    struct GameState
    {
        int32_t step;
        int32_t mode;
        // The names are kept as std::string copies, so the snapshot does not change when the
        // controller or the world takes another name.
        std::string file;
        std::string mission;
        int32_t levelLoaded;
    };
    // The braces fill GameState by position: the order here must follow the order of its fields.
    // Step and mode are both int32_t, as is the event count, so the compiler would not notice a
    // swap among them.
    GameState Snapshot() const
    {
        return {controller->GetGameStep(), Interface()->GetMode(), controller->GetCurrentFileName().GetText(),
                world->GetMission().GetText(), LevelLoadedEvents()};
    }
    // Compares the present state with a snapshot taken just before the load. The checks are
    // EXPECTs, so one run shows every difference. A running loading thread is a failure whatever
    // the snapshot says, since the snapshot does not record it.
    void ExpectAsItWas(const GameState& before)
    {
        EXPECT_EQ(controller->GetGameStep(), before.step);
        EXPECT_EQ(Interface()->GetMode(), before.mode);
        EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
        EXPECT_EQ(LevelLoadedEvents(), before.levelLoaded);
        EXPECT_EQ(controller->GetCurrentFileName().GetText(), before.file);
        EXPECT_EQ(world->GetMission().GetText(), before.mission) << "the world untouched";
    }

    // The state a load that failed in its world part leaves: the menu, no loading thread, no new
    // level-loaded event.
    void ExpectBackAtTheMenu(int32_t levelLoadedBefore)
    {
        EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MENU);
        EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_MENU);
        EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
        EXPECT_EQ(LevelLoadedEvents(), levelLoadedBefore);
        // The name of the file that failed must not stay as the current one. The world's mission
        // is not looked at here: callers compare it with EMPTY_MISSION themselves.
        EXPECT_TRUE(controller->GetCurrentFileName().IsEmpty());
    }

    // The mission "Harbour" with two crates, and a saved game of it in Save/Slot1.sav.
    void SaveHarbour()
    {
        // A failed ASSERT in here or in SaveHarbour's later lines only leaves this helper; the
        // test that called it goes on with its next line.
        LoadHarbour();
        ASSERT_NE(NewEntity("crate1", "Data\\Design\\Thing.class"), nullptr);
        ASSERT_NE(NewEntity("crate2", "Data\\Design\\Thing.class"), nullptr);
        ASSERT_TRUE(controller->SaveGame("Save\\Slot1"));
    }
};

// Reads the start of the saved file field by field: kind, version number, version text, then the
// count of loading steps. The same count must show in the file, in the controller, in the global
// counter and in the trace.
TEST_F(amaSaveGameTest, ASaveGameBeginsWithItsHeaderAndHasItsGridFileBesideIt)
{
    SaveHarbour();
    const std::string bytes = ReadFile("Save/Slot1.sav");
    amaFileReader reader(bytes);
    EXPECT_EQ(reader.Text(), "SAVEGAME");
    EXPECT_EQ(reader.Text(), "18");
    EXPECT_EQ(reader.Text(), "V1.04c");
    const uint32_t steps = reader.U32();
    EXPECT_TRUE(reader.ok);
    // Two crates: two steps each (the level display has no ground pieces or buildings yet).
    EXPECT_EQ(steps, 2u * static_cast<uint32_t>(Entities()->GetTotal()));
    // The controller and the global amaLoadingStepCount must both hold the number written to the
    // file, not a count of their own.
    EXPECT_EQ(steps, controller->GetLoadingStepCount());
    EXPECT_EQ(steps, amaLoadingStepCount);
    EXPECT_TRUE(std::filesystem::is_regular_file("Save/Slot1.grid"));
    EXPECT_TRUE(Reported(kxERR_TRACE, "Loading Step Count " + std::to_string(steps)));
    // Saving a game leaves this mode at 1; saving a level leaves it at 0, as the level round trip
    // below checks.
    EXPECT_EQ(wbGlobalSettings::s_Get()->saveGameMode, 1);
}

// The extension is compared without regard to case and a name that has it keeps its own spelling,
// so Slot1.SAV stays as it is. Another extension is kept and the right one added: x.level becomes
// x.level.sav. A name that is nothing but the extension counts as having none, so .sav becomes
// .sav.sav.
TEST_F(amaSaveGameTest, NamesWithoutTheirExtensionGetIt)
{
    const struct
    {
        const char* name;
        const char* extension;
        const char* path;
    } cases[] = {{"Save\\Slot1", "sav", "Save\\Slot1.sav"},     {"Save\\Slot1.SAV", "sav", "Save\\Slot1.SAV"},
                 {".sav", "sav", ".sav.sav"},                   {"a.sav", "sav", "a.sav"},
                 {"x.level", "sav", "x.level.sav"},             {"m01", "level", "m01.level"},
                 {".level", "level", ".level.level"},           {"Missions\\m.LeVeL", "level", "Missions\\m.LeVeL"},
                 {"b.lvl", "level", "b.lvl.level"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(amaMainController::s_WithExtension(c.name, c.extension).GetText(), c.path);
    }
}

// The checks run in the order kind (#1), form of the version number (#2), then its range 2 to 18.
// Case in the kind and a leading plus are accepted, while "18a" is refused for its trailing
// letter. An empty text counts as 0, and 99999999999 is held at 2147483647, so it is reported as
// too new and does not wrap round to some other number.
TEST_F(amaSaveGameTest, TheHeaderIsCheckedBeforeAnythingIsRead)
{
    SaveHarbour();
    const std::string saved = ReadFile("Save/Slot1.sav");
    const struct
    {
        const char* kind;
        const char* version;
        const char* report; // null: accepted
    } cases[] = {{"savegame", "18", nullptr},
                 {"SaveGame", "+18", nullptr},
                 {"LEVEL", "18", "Invalid SAVEGAME file (#1)"},
                 {"SAVEGAME", "18a", "Invalid SAVEGAME file (#2)"},
                 {"SAVEGAME", "1", "Unsupported file version (1).\nMin version supported = 2"},
                 {"SAVEGAME", "", "Unsupported file version (0).\nMin version supported = 2"},
                 {"SAVEGAME", "19", "Unknown file version (19).\nMax version supported = 18"},
                 {"SAVEGAME", "99999999999", "Unknown file version (2147483647).\nMax version supported = 18"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind) + " " + c.version);
        // Only the header is exchanged; the rest is a complete saved game, so the accepted rows
        // load right through to the end.
        WriteFile("Save/Edited.sav", amaReplaceHeader(saved, c.kind, c.version));
        // Reports of the former row are dropped, so they cannot satisfy this row's check.
        capture.Clear();
        // An accepted row leaves the game running. Going back to the menu gives each row the same
        // starting point before its snapshot.
        controller->ChangeGameStep(amaGAMESTEP_MENU);
        const GameState before = Snapshot();
        const bool loaded = controller->LoadSaveGame("Save\\Edited");
        if (!c.report)
        {
            EXPECT_TRUE(loaded);
            EXPECT_EQ(QueuedTypes().back(), vbaEVENT_LEVEL_LOADED);
            EXPECT_TRUE(controller->IsLoadedFromSave());
            // An accepted row has replaced the world, so the comparison with the snapshot below
            // does not apply to it.
            continue;
        }
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
        ExpectAsItWas(before);
    }
}

// The kind is read from the file's content: a saved game copied to a .level name is still refused,
// and the message names the kind that was wanted, not the one found.
TEST_F(amaSaveGameTest, ALevelFileOfAnotherKindIsRefusedWithTheLevelMessage)
{
    SaveHarbour();
    std::filesystem::copy_file("Save/Slot1.sav", "Missions/NotALevel.level");
    const GameState before = Snapshot();
    EXPECT_FALSE(controller->LoadLevel("Missions\\NotALevel", 2));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Invalid LEVEL file (#1)"));
    ExpectAsItWas(before);
}

// Overwrites one stored length at a time with 0xFFFFFFF0 and expects an ordinary report. Bad
// lengths of the first two fields are reported as a wrong kind (#1) or version (#2), that of the
// version text as an unexpected end of file.
TEST_F(amaSaveGameTest, StoredLengthsBeyondTheFileAreRefusedBeforeAnythingIsAllocated)
{
    SaveHarbour();
    const std::string saved = ReadFile("Save/Slot1.sav");
    const size_t header = amaHeaderSize(saved);
    // The offsets follow from the layout: each text is a 4-byte length and then its characters
    // with a closing zero. "SAVEGAME" takes 4 + 9 bytes, so the version's length is at 13; "18"
    // takes 4 + 3, so the version text's length is at 20.
    const struct
    {
        const char* name;
        size_t at;          // where the bad length is written
        const char* report; // channel -1
        bool worldTouched;
    } cases[] = {{"kind", 0, "Invalid SAVEGAME file (#1)", false},
                 {"version", 4 + 9, "Invalid SAVEGAME file (#2)", false},
                 {"version text", 4 + 9 + 4 + 3, "Unexpected end of file 'Save\\Edited.sav'", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string edited = saved;
        // Close to the top of 32 bits on purpose. The version's characters begin at 17, and 17 +
        // 4294967280 would wrap to 1 in 32-bit arithmetic, so a bounds check that adds position
        // and length that way would let it pass.
        const uint32_t huge = 0xFFFFFFF0u;
        // Copied bytewise because the offset need not be a multiple of 4, as with 13.
        std::memcpy(&edited[c.at], &huge, 4);
        WriteFile("Save/Edited.sav", edited);
        capture.Clear();
        const GameState before = Snapshot();
        EXPECT_FALSE(controller->LoadSaveGame("Save\\Edited.sav"));
        EXPECT_TRUE(Reported(kxERR_FAILED, c.report));
        ExpectAsItWas(before);
    }
    EXPECT_GT(header, 0u);
}

// Cuts the same saved game at four places. A cut in the header or the summary is met before the
// world is replaced and must change nothing. A cut in the world or in the scripts comes too late
// for that, so the load must end at the menu with the empty mission.
TEST_F(amaSaveGameTest, AFileThatEndsEarlyIsReportedAndOnlyAnEndInTheWorldReturnsToTheMenu)
{
    SaveHarbour();
    const std::string saved = ReadFile("Save/Slot1.sav");
    const size_t header = amaHeaderSize(saved);
    const struct
    {
        const char* name;
        size_t length;
        // Chooses which of the two outcomes is expected for the row.
        bool worldTouched;
    } cases[] = {{"in the header", header - 2, false},
                 {"in the summary", header + 10, false},
                 {"in the world", saved.size() / 2, true},
                 {"in the scripts", saved.size() - 3, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Loaded again in each round, because a round that fails in the world part leaves the
        // empty mission behind and the next one needs something that could be lost.
        LoadHarbour();
        WriteFile("Save/Short.sav", saved.substr(0, c.length));
        capture.Clear();
        const GameState before = Snapshot();
        EXPECT_FALSE(controller->LoadSaveGame("Save\\Short"));
        EXPECT_TRUE(Reported(kxERR_FAILED, "Unexpected end of file 'Save\\Short.sav'"));
        if (!c.worldTouched)
        {
            ExpectAsItWas(before); // nothing had been replaced
            continue;
        }
        // Zero, because no save game loads successfully in this test, so no level-loaded event may
        // be in the queue.
        ExpectBackAtTheMenu(0);
        // What had been read of the level goes: the world holds the empty mission again.
        EXPECT_STREQ(world->GetMission().GetText(), awdWorldManager::EMPTY_MISSION);
    }
}

// The message carries the name with the extension already added, which shows that the extension
// rule is applied before the file is opened. The first failure must change nothing, so one
// snapshot serves for the save game and for the level.
TEST_F(amaSaveGameTest, AFileThatCannotBeOpenedIsReportedAndChangesNothing)
{
    controller->ChangeGameStep(amaGAMESTEP_MENU);
    const GameState before = Snapshot();
    EXPECT_FALSE(controller->LoadSaveGame("Save\\Nowhere"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unable to load file 'Save\\Nowhere.sav'"));
    ExpectAsItWas(before);
    EXPECT_FALSE(controller->LoadLevel("Missions\\Nowhere", 1));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unable to load file 'Missions\\Nowhere.level'"));
    ExpectAsItWas(before);
}

// Four failures met by a running mission, in the order in which loading would come upon them: no
// file, wrong kind, end in the header, end in the world. Only the last has already replaced
// something.
TEST_F(amaSaveGameTest, AFailedLoadLeavesTheRunningMissionOrACleanMenu)
{
    // A mission running with its script: a failure before anything is replaced leaves it running; one
    // in the world part ends at the menu on the empty mission, without the mission's scripts.
    SaveHarbour();
    const std::string saved = ReadFile("Save/Slot1.sav");
    // The script goes into the folder named after the mission, harbour, which is the Name the
    // mission files in these tests carry.
    WriteFile("Data/Script/Mission/harbour/watch.scp", "void Watch()\n{\n}\n");
    struct Case
    {
        const char* name;
        const char* file;  // the save game's name
        std::string bytes; // written to Save/Edited.sav unless empty
        bool halfWay;
    };
    const Case cases[] = {{"no such save", "Save\\nosuchsave", "", false},
                          {"another kind", "Save\\Edited", amaReplaceHeader(saved, "LEVEL", "18"), false},
                          {"ends in the header", "Save\\Edited", saved.substr(0, amaHeaderSize(saved) - 2), false},
                          {"ends in the world", "Save\\Edited", saved.substr(0, saved.size() / 2), true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each round builds its own running mission: loaded, initialised, then put into the game
        // step. Without this the round after a half-way failure would start from the menu.
        LoadHarbour();
        controller->InitMission(false);
        controller->ChangeGameStep(amaGAMESTEP_GAME);
        // The same manager is looked at before and after the load: a failure half way empties its
        // lists but does not replace the manager.
        ascScriptManager* scripts = controller->GetScriptManager();
        ASSERT_TRUE(scripts->AddMissionScript(kxString("Watch"), 1.0f, 0));
        ASSERT_EQ(Interface()->GetMode(), vwMainInterface::MODE_GAME);
        // The first row has no bytes, because its file must not exist.
        if (!c.bytes.empty())
            WriteFile("Save/Edited.sav", c.bytes);
        capture.Clear();
        const GameState before = Snapshot();
        EXPECT_FALSE(controller->LoadSaveGame(c.file));
        // Any failure report will do here; the exact texts are checked by the tests above.
        EXPECT_FALSE(capture.Texts(kxERR_FAILED).empty()) << "reported";
        if (!c.halfWay)
        {
            ExpectAsItWas(before);
            EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_GAME);
            // Exactly one, also in the second and third round, although each round adds Watch: the
            // scripts must not pile up from round to round.
            EXPECT_EQ(scripts->GetMissionScripts().size(), 1u) << "the mission's script still runs";
            continue;
        }
        ExpectBackAtTheMenu(before.levelLoaded);
        EXPECT_STREQ(world->GetMission().GetText(), awdWorldManager::EMPTY_MISSION);
        EXPECT_TRUE(scripts->GetMissionScripts().empty());
        EXPECT_TRUE(scripts->GetDelayedScripts().empty());
        EXPECT_FALSE(controller->IsLoadedFromSave());
    }
}

// Uses half of a saved game, which gets past the header and the summary and ends in the world
// part.
TEST_F(amaSaveGameTest, ALoadFromTheMenuThatFailsInTheWorldLeavesTheMenuStandingAndShowsItsHomePage)
{
    // The world part is read before the game interface comes in: a failure there neither builds the
    // game interface nor the menu again, and ends on the home page with the menu's tasks.
    SaveHarbour();
    const std::string saved = ReadFile("Save/Slot1.sav");
    WriteFile("Save/Short.sav", saved.substr(0, saved.size() / 2));
    // Going into the game and back makes the menu a standing one, built before the load, which is
    // what the last checks need in order to see that it was not built a second time.
    controller->ChangeGameStep(amaGAMESTEP_GAME);
    controller->ChangeGameStep(amaGAMESTEP_MENU);
    States()->SetState(vbaSTATE_GENERIC_PAGE, "PAGE_LOADGAME", 0); // where the player chose the file
    ASSERT_EQ(Interface()->GetMode(), vwMainInterface::MODE_MENU);
    const int32_t levelLoaded = LevelLoadedEvents();
    // Must come after the step changes above and before the load: traces of interfaces started by
    // those changes would otherwise be taken for traces of the load.
    capture.Clear();
    EXPECT_FALSE(controller->LoadSaveGame("Save\\Short"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unexpected end of file 'Save\\Short.sav'"));
    ExpectBackAtTheMenu(levelLoaded);
    EXPECT_STREQ(world->GetMission().GetText(), awdWorldManager::EMPTY_MISSION);
    EXPECT_EQ(States()->GetState(), vbaSTATE_GENERIC_PAGE);
    // The page was PAGE_LOADGAME before the load, so finding the home page shows that the failure
    // itself changed it.
    EXPECT_STREQ(States()->GetPage().GetText(), "PAGE_HOME");
    EXPECT_EQ(controller->GetScheduler()->GetTaskCount(), 5) << "the menu's tasks";
    EXPECT_FALSE(Reported(kxERR_TRACE, "StartGameInterface")) << "the game interface did not come in";
    EXPECT_FALSE(Reported(kxERR_TRACE, "StartMenuInterface")) << "nor was the menu built again";

    // The whole file still loads from the menu into the game.
    EXPECT_TRUE(controller->LoadSaveGame("Save\\Slot1"));
    EXPECT_EQ(Interface()->GetMode(), vwMainInterface::MODE_GAME);
    // One more than before the failed load: the failure queued nothing and the good load queued
    // its event once.
    EXPECT_EQ(LevelLoadedEvents(), levelLoaded + 1);
}

// Saves a game, changes each thing it is going to check, loads the game and expects the saved
// values. The changes in between are what gives the test its worth: a value left alone would look
// right even if the load had skipped it.
TEST_F(amaSaveGameTest, AGameSavedAndLoadedBackIsTheGameThatWasSaved)
{
    LoadHarbour();
    ASSERT_NE(NewEntity("crate1", "Data\\Design\\Thing.class"), nullptr);
    wbUIDController* uids = wbUIDController::s_Get();
    // Moves the counter of group 1 away from its start, so that the reset further down gives a
    // different number and only the load can bring this one back.
    for (int i = 0; i < 3; ++i)
        uids->NewUID(1, nullptr);
    const uint32_t characters = uids->GetGroup(1)->currentUID;
    const uint32_t level = uids->GetGroup(2)->currentUID;
    // The answer 0 is the objective's index, by which it is fetched again after the load.
    ASSERT_EQ(Mission()->AddObjective(2, "&SaveTheHarbour", 0.0f, 1.0f, 1), 0);
    Settings()->SetDifficulty(0);
    Settings()->country = "_de";
    ASSERT_NE(controller->GetDamageTotals(), nullptr);
    *controller->GetDamageTotals() = sacDamageTotals{12.5f, 7.0f};
    ASSERT_TRUE(controller->SaveGame("Save\\Round"));

    // Everything changes before the load.
    Entities()->DeleteEntity(Entities()->FindEntityByName(kxString("crate1")));
    ASSERT_NE(NewEntity("barrel", "Data\\Design\\Thing.class"), nullptr);
    uids->ResetGroup(1);
    Mission()->ClearObjectives();
    Settings()->SetDifficulty(2);
    Settings()->country = "_us";
    *controller->GetDamageTotals() = sacDamageTotals();

    ASSERT_TRUE(controller->LoadSaveGame("Save\\Round"));
    EXPECT_NE(Entities()->FindEntityByName(kxString("crate1")), nullptr);
    EXPECT_EQ(Entities()->FindEntityByName(kxString("barrel")), nullptr);
    EXPECT_EQ(uids->GetGroup(1)->currentUID, characters) << "the characters' counter comes back";
    EXPECT_EQ(uids->GetGroup(2)->currentUID, level);
    ASSERT_EQ(Mission()->GetObjectiveCount(), 1u);
    EXPECT_STREQ(Mission()->GetObjective(0)->GetText().GetText(), "&SaveTheHarbour");
    EXPECT_STREQ(world->GetMission().GetText(), "Data\\Design\\Mission\\Harbour.mis");
    EXPECT_EQ(Settings()->GetDifficulty(), 0);
    EXPECT_STREQ(Settings()->country.GetText(), "_de");
    EXPECT_FLOAT_EQ(controller->GetDamageTotals()->firemenWounds, 12.5f);
    EXPECT_FLOAT_EQ(controller->GetDamageTotals()->vehicleDamages, 7.0f);
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), "Save\\Round.sav");
    EXPECT_TRUE(controller->IsLoadedFromSave());
    // The version read from the file is kept in the settings; the test of the older layouts finds
    // 4, 13 and so on here.
    EXPECT_EQ(sbSimuSettings::s_Get()->saveVersion, 18);
    EXPECT_EQ(sbSimuSettings::s_Get()->runMode, 0);
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_GAME);
    EXPECT_FALSE(vmPageLoading::s_IsLoadingThreadRunning());
    EXPECT_EQ(QueuedTypes().back(), vbaEVENT_LEVEL_LOADED);

    // The next frame starts the mission: a save game keeps its camera and gets its 3D view flags.
    controller->HandleEvents();
    EXPECT_EQ(controller->GetGameStep(), amaGAMESTEP_MISSION_START);
    EXPECT_TRUE(Interface()->GetView3DFlag(0));
    EXPECT_TRUE(Interface()->GetView3DFlag(1));
}

// Writes the same world in the layout of several versions. The versions stand on both sides of the
// points where a field came in, so 13 and 14 differ in the difficulty, and 16 and 17 in the wounds
// and the simulated time.
TEST_F(amaSaveGameTest, SaveGamesOfEveryLayoutLoad)
{
    LoadHarbour();
    ASSERT_NE(NewEntity("crate1", "Data\\Design\\Thing.class"), nullptr);
    const struct
    {
        uint32_t version;
        // The 42 is what the written files hold, not a count of this world's entities. Version 4
        // has no such field, so the count must be 0 there.
        uint32_t steps;       // read from version 5
        const char* country;  // read from version 16
        int32_t difficulty;   // read from version 14 (the files hold 0; 2 was in force)
        float wounds;         // read from version 17
        // Found in the files from version 17 on, like the wounds. The rows go up in version, so
        // those that expect 0 run before any row has loaded 1.5 or 30.
        float simulatedTime;
    } cases[] = {{4, 0, "_us", 2, 0.0f, 0.0f},
                 {13, 42, "_us", 2, 0.0f, 0.0f},
                 {14, 42, "_us", 0, 0.0f, 0.0f},
                 {16, 42, "_de", 0, 0.0f, 0.0f},
                 {17, 42, "_de", 0, 1.5f, 30.0f},
                 {18, 42, "_de", 0, 1.5f, 30.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        amaWriteSaveGame("Save/Old.sav", c.version, *world, *Interface(), *controller->GetScriptManager());
        // Both values differ from those in the files, "_de" and 0. When the layout lacks the field
        // they must survive the load; when it has the field they must be overwritten.
        Settings()->country = "_us";
        Settings()->SetDifficulty(2);
        capture.Clear();
        const bool loadedOld = controller->LoadSaveGame("Save\\Old.sav");
        // When a load fails, its reports are added to the test's output, so the reason can be read
        // there. This stands before the ASSERT, which would leave the test first.
        for (const kxCapturedReport& r : capture.Reports())
            if (!loadedOld && r.code != kxERR_TRACE)
                ADD_FAILURE() << r.text;
        ASSERT_TRUE(loadedOld);
        EXPECT_EQ(controller->GetLoadingStepCount(), c.steps);
        EXPECT_STREQ(Settings()->country.GetText(), c.country);
        EXPECT_EQ(Settings()->GetDifficulty(), c.difficulty);
        EXPECT_FLOAT_EQ(controller->GetDamageTotals()->firemenWounds, c.wounds);
        EXPECT_FLOAT_EQ(controller->GetScheduler()->GetSimulatedTime(), c.simulatedTime);
        EXPECT_NE(Entities()->FindEntityByName(kxString("crate1")), nullptr);
        EXPECT_EQ(sbSimuSettings::s_Get()->saveVersion, static_cast<int32_t>(c.version));
    }
}

// Files are written under their name with ~new added and only then put in place of the former one.
// A folder holding the ~new name makes that first step fail, and the former content must still be
// there, for a save game and for a level alike.
TEST_F(amaSaveGameTest, AFailedSaveKeepsTheFormerFile)
{
    LoadHarbour();
    WriteFile("Save/Slot1.sav", "the former game");
    std::filesystem::create_directories("Save/Slot1.sav~new"); // the replacement cannot be made
    EXPECT_FALSE(controller->SaveGame("Save\\Slot1"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unable to save file 'Save\\Slot1.sav'"));
    EXPECT_EQ(ReadFile("Save/Slot1.sav"), "the former game");

    WriteFile("Missions/Kept.level", "the former level");
    std::filesystem::create_directories("Missions/Kept.level~new");
    EXPECT_FALSE(controller->SaveLevel("Missions\\Kept"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unable to save file 'Missions\\Kept.level'"));
    EXPECT_EQ(ReadFile("Missions/Kept.level"), "the former level");
}

// The save game and its grid make a pair, and a new file beside an old one would not match. The
// three parts cover a save game that cannot be put in place, a grid that cannot be written, and
// the case where both succeed.
TEST_F(amaSaveGameTest, ASaveGameAndItsGridFileAreReplacedTogetherOrNotAtAll)
{
    LoadHarbour();
    // The save game cannot be moved into place (a folder holds its name): its former grid stays.
    std::filesystem::create_directories("Save/Slot2.sav/inner");
    WriteFile("Save/Slot2.grid", "the former grid");
    EXPECT_FALSE(controller->SaveGame("Save\\Slot2"));
    EXPECT_EQ(ReadFile("Save/Slot2.grid"), "the former grid");
    // The grid had already been written under its temporary name, so the failed save has to remove
    // that file too.
    EXPECT_FALSE(std::filesystem::exists("Save/Slot2.grid~new"));

    // The grid file cannot be written: the save fails and the former save game stays.
    WriteFile("Save/Slot3.sav", "the former game");
    // The folder has something in it, so it can neither be overwritten as a file nor removed as an
    // empty folder.
    std::filesystem::create_directories("Save/Slot3.grid~new/inner");
    EXPECT_FALSE(controller->SaveGame("Save\\Slot3"));
    EXPECT_TRUE(Reported(kxERR_FAILED, "Unable to save file 'Save\\Slot3.grid'"));
    EXPECT_EQ(ReadFile("Save/Slot3.sav"), "the former game");
    EXPECT_FALSE(std::filesystem::exists("Save/Slot3.sav~new"));

    // Both written: both replaced.
    std::filesystem::remove_all("Save/Slot3.grid~new");
    EXPECT_TRUE(controller->SaveGame("Save\\Slot3"));
    EXPECT_NE(ReadFile("Save/Slot3.sav"), "the former game");
    EXPECT_TRUE(std::filesystem::exists("Save/Slot3.grid"));
}

// Entities, grid and mission must come back from the two files alone, so the world is emptied
// between saving and loading.
TEST_F(amaSaveGameTest, ALevelSavedAndLoadedBackRestoresItsEntitiesGridAndMission)
{
    LoadHarbour();
    ASSERT_NE(NewEntity("crate1", "Data\\Design\\Thing.class"), nullptr);
    ASSERT_NE(NewEntity("crate2", "Data\\Design\\Thing.class"), nullptr);
    ASSERT_TRUE(controller->SaveLevel("Missions\\Harbour"));
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), "Missions\\Harbour.level");
    EXPECT_EQ(wbGlobalSettings::s_Get()->saveGameMode, 0);
    amaFileReader reader(ReadFile("Missions/Harbour.level"));
    EXPECT_EQ(reader.Text(), "LEVEL");
    EXPECT_EQ(reader.Text(), "18");
    EXPECT_EQ(reader.Text(), "V1.04c");
    // Steps over the count of loading steps. In a level the mission name follows it directly; a
    // save game has its summary and country text in between.
    reader.U32();
    EXPECT_EQ(reader.Text(), "Data\\Design\\Mission\\Harbour.mis");
    ASSERT_TRUE(std::filesystem::is_regular_file("Missions/Harbour.grid"));

    // Takes the crates and the mission out of the world. Without this the checks after the load
    // would find them even if the load had done nothing.
    world->LoadEmptyMission();
    ASSERT_TRUE(world->LoadMission(awdWorldManager::EMPTY_MISSION, nullptr, nullptr, 18, false));
    capture.Clear();
    ASSERT_TRUE(controller->LoadLevel("Missions\\Harbour", 1));
    EXPECT_STREQ(world->GetMission().GetText(), "Data\\Design\\Mission\\Harbour.mis");
    EXPECT_NE(Entities()->FindEntityByName(kxString("crate1")), nullptr);
    EXPECT_NE(Entities()->FindEntityByName(kxString("crate2")), nullptr);
    EXPECT_FALSE(Reported(kxERR_FAILED, "Load GRID Error.\nUnable to open file 'Missions\\Harbour.grid'"));
    // The second argument of LoadLevel is the difficulty that is put in force.
    EXPECT_EQ(Settings()->GetDifficulty(), 1);
    // The flag is what tells a level from a saved game, which sets it.
    EXPECT_FALSE(controller->IsLoadedFromSave());
    EXPECT_EQ(wpPropertySetDatabase::s_Get()->GetCount(), 0u) << "a level load drops the cached class sets";
    EXPECT_EQ(QueuedTypes().back(), vbaEVENT_LEVEL_LOADED);
}

// The order of the rows matters: the second expects 1500 and 9000 only because the first has just
// set them. The jump, the following of the ground and the height do go back to 0 when the mission
// has no keys for them.
TEST_F(amaSaveGameTest, TheCameraKeysOfTheMissionReachThePlayCamera)
{
    const struct
    {
        const char* mission;
        float minAltitude;
        float maxAltitude;
        float jump;
        bool followGround;
        float groundHeight;
    } cases[] = {{"Data\\Design\\Mission\\Harbour.mis", 1500.0f, 9000.0f, 250.0f, true, 40.0f},
                 // No CAMERA keys: no altitude band; the band in force stays.
                 {awdWorldManager::EMPTY_MISSION, 1500.0f, 9000.0f, 0.0f, false, 0.0f}};
    // Fetched once and used for both rows: loading a mission changes this camera's values and does
    // not put another camera in its place.
    v3CamPlay* camera = v3CameraManager::s_GetInstance()->GetPlayCamera();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mission);
        ASSERT_TRUE(world->LoadMission(c.mission, nullptr, nullptr, 18, false));
        // The mission is loaded through the world and not through the controller, so the settings
        // have to be carried to the camera by this call.
        controller->ApplyMissionSettings();
        EXPECT_FLOAT_EQ(camera->AltitudeMin, c.minAltitude);
        EXPECT_FLOAT_EQ(camera->AltitudeMax, c.maxAltitude);
        EXPECT_FLOAT_EQ(camera->JUMPMAXDISTANCE, c.jump);
        EXPECT_EQ(camera->FOLLOWGROUND != 0, c.followGround);
        EXPECT_FLOAT_EQ(camera->GROUND_HEIGHT, c.groundHeight);
    }
}

// The new file keeps the grid at 20 x 10 and changes only the altitudes, so the level need not be
// built again. The next test asks for 30 x 10, which does force it.
TEST_F(amaSaveGameTest, ReloadedSettingsThatKeepTheGroundOnlyChangeTheCamera)
{
    LoadHarbour();
    WriteFile("Data/Design/Mission/HarbourHigh.mis",
              "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n[CAMERA]\nALTITUDEMIN=3000\nALTITUDEMAX=12000\n");
    EXPECT_TRUE(controller->LoadMissionSettings("Data\\Design\\Mission\\HarbourHigh.mis"));
    EXPECT_FLOAT_EQ(v3CameraManager::s_GetInstance()->GetPlayCamera()->AltitudeMin, 3000.0f);
    // A rebuild would leave this file behind, so its absence shows that none took place.
    EXPECT_FALSE(std::filesystem::exists("temp.level"));
    EXPECT_TRUE(controller->GetCurrentFileName().IsEmpty());
}

// A different grid size means the ground must be made anew. The running level is saved to
// temp.level and loaded again on the new mission file, which is why the crate survives and
// temp.level becomes the current file name.
TEST_F(amaSaveGameTest, ReloadedSettingsWithAnotherGroundRebuildTheLevelThroughALevelFile)
{
    LoadHarbour();
    ASSERT_NE(NewEntity("crate1", "Data\\Design\\Thing.class"), nullptr);
    WriteFile("Data/Design/Mission/HarbourWide.mis", "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=30\nGridSizeY=10\n");
    EXPECT_TRUE(controller->LoadMissionSettings("Data\\Design\\Mission\\HarbourWide.mis"));
    EXPECT_TRUE(std::filesystem::is_regular_file("temp.level"));
    EXPECT_STREQ(controller->GetCurrentFileName().GetText(), "temp.level");
    EXPECT_STREQ(world->GetMission().GetText(), "Data\\Design\\Mission\\HarbourWide.mis");
    EXPECT_NE(Entities()->FindEntityByName(kxString("crate1")), nullptr) << "the level came back";
    EXPECT_EQ(Settings()->GetDifficulty(), 2);
}

// The answer is false, yet the altitude must be the 1500 of the Harbour mission still in force.
TEST_F(amaSaveGameTest, ReloadingSettingsThatCannotBeReadAnswersFalse)
{
    LoadHarbour();
    EXPECT_FALSE(controller->LoadMissionSettings("Data\\Design\\Mission\\Nowhere.mis"));
    EXPECT_FLOAT_EQ(v3CameraManager::s_GetInstance()->GetPlayCamera()->AltitudeMin, 1500.0f)
        << "the settings in force are applied all the same";
}

// Puts other mission names into a valid saved game. Case and the kind of slash do not matter, and
// ".." is resolved before the judgement: Data\..\Save\Slot1.sav begins with Data but ends up in
// Save and is refused. The last row climbs above the game's folder, so its Data is a different
// one.
TEST_F(amaSaveGameTest, ASaveGameNamesOnlyAMissionFileOfTheGamesData)
{
    SaveHarbour();
    const std::string saved = ReadFile("Save/Slot1.sav");
    // The mission file field: after the header, the summary block and the country text.
    amaFileReader reader(saved);
    // Jumps over the header; from here the reads must follow the file's layout exactly.
    reader.at = amaHeaderSize(saved);
    reader.U32(); // BEGIN
    reader.at += 1;
    reader.Text(); // title
    // Five values of 2 bytes and one of 4, 14 bytes in all.
    reader.at += 5 * 2 + 4; // date and time, END
    reader.Text();          // country
    // Noted before the text is read. Afterwards the reader stands just behind the field, so the
    // two positions enclose the part that is exchanged.
    const size_t field = reader.at;
    const std::string mission = reader.Text();
    ASSERT_TRUE(reader.ok);
    // Shows that the walk above landed on the right field; a change in the layout stops the test
    // here instead of letting it cut the file at a wrong place.
    ASSERT_EQ(mission, "Data\\Design\\Mission\\Harbour.mis");
    const std::string here = std::filesystem::current_path().string();
    const struct
    {
        std::string mission;
        bool accepted;
    } cases[] = {{"data/design/mission/harbour.mis", true},
                 {here + "/Data/Design/Mission/Harbour.mis", true},
                 {"Data\\Design\\..\\Design\\Mission\\Harbour.mis", true},
                 {"/etc/hostname", false},
                 {"..\\..\\Harbour.mis", false},
                 {"Data\\..\\Save\\Slot1.sav", false},
                 {"Save\\Slot1.sav", false},
                 {"Data\\..\\..\\Data\\Design\\Mission\\Harbour.mis", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mission);
        // The name is written as a whole field with its own length, so a longer or shorter name
        // leaves the rest of the file readable.
        WriteFile("Save/Edited.sav", saved.substr(0, field) + amaTextField(c.mission) + saved.substr(reader.at));
        capture.Clear();
        controller->ChangeGameStep(amaGAMESTEP_MENU);
        const GameState before = Snapshot();
        const bool loaded = controller->LoadSaveGame("Save\\Edited");
        EXPECT_EQ(loaded, c.accepted);
        if (c.accepted)
            continue;
        const std::vector<std::string> failed = capture.Texts(kxERR_FAILED);
        ASSERT_FALSE(failed.empty());
        // Looking backwards from position 0 can only match at the very start, so this asks whether
        // the text begins with these words.
        EXPECT_EQ(failed.back().rfind("Mission file '", 0), 0u) << failed.back();
        EXPECT_NE(failed.back().find("' is not a file of the game's data: save game refused"), std::string::npos)
            << failed.back();
        // The name is judged before anything is replaced, so a refused save game leaves the state
        // as it was.
        ExpectAsItWas(before);
    }
}
