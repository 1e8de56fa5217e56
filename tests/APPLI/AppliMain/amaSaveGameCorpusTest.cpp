// Generator of the seed corpus of the fuzz target fuzzSaveGame: save games and level files that the
// game itself writes, each joined with its grid file in the target's input form (u32 size of the
// file, the file, the grid file). Disabled in normal runs; to write the seeds again, from the
// repository's root (one command line):
//   BRIGADE_CORPUS_DIR=$PWD/tests/fuzz/corpus/savegame build/<dir>/tests/APPLI/AppliMain/test_amaAppliMain
//   --gtest_also_run_disabled_tests --gtest_filter='amaSaveGameCorpus.*'
// The mission data is the fixture's, which the fuzz target writes again for itself.
#include "tests/APPLI/AppliMain/amaControllerFixture.h"
#include "tests/APPLI/AppliMain/amaSaveGameFiles.h"

#include "APPLI/AppliEntity/aenEntityGroup.h"
#include "APPLI/AppliEntity/aenEntityManager.h"
#include "APPLI/AppliScript/ascScriptManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbUIDController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class amaSaveGameCorpus : public amaControllerFixture
{
protected:
    void SetUp() override
    {
        const char* folder = std::getenv("BRIGADE_CORPUS_DIR");
        ASSERT_NE(folder, nullptr) << "BRIGADE_CORPUS_DIR names the corpus folder";
        m_corpus = folder;
        amaControllerFixture::SetUp();
        std::filesystem::create_directories("Save");
    }

    // Joins the file and the grid file beside it into one seed.
    void Seed(const char* name, const std::string& file, const std::string& grid)
    {
        const uint32_t size = static_cast<uint32_t>(file.size());
        std::string seed(4, '\0');
        std::memcpy(seed.data(), &size, 4);
        seed += file + grid;
        std::filesystem::create_directories(m_corpus);
        std::ofstream(m_corpus / name, std::ios::binary) << seed;
    }

    std::filesystem::path m_corpus;
};

TEST_F(amaSaveGameCorpus, DISABLED_WriteTheSeeds)
{
    // The fuzz target's Harbour runs the mission script Watch every half second.
    WriteFile("Data/Design/Mission/Harbour.mis",
              "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n"
              "[CAMERA]\nALTITUDEMIN=1500\nALTITUDEMAX=9000\nJUMPMAXDISTANCE=250\nFOLLOWGROUND=1\n"
              "GROUND_HEIGHT=40\n[FIRESTATION]\nInitialDispatch=Alpha\nInitialDispatchSpawnPoint=1\n"
              "[SCRIPT]\nMissionScript1=Watch\nMissionScript1Delay=0.5\n");
    WriteFile("Data/Script/Mission/harbour/corpus.scp",
              "void Pump(s32 a, f32 b, kxString c)\n{\n}\nvoid Watch()\n{\n}\n");
    WriteClass("Data/Design/Group.class", "GROUP");

    // The empty mission, as a save game and as a level.
    ASSERT_TRUE(controller->SaveGame("Save\\empty"));
    Seed("save_empty", ReadFile("Save/empty.sav"), ReadFile("Save/empty.grid"));
    ASSERT_TRUE(controller->SaveLevel("empty"));
    Seed("level_empty", ReadFile("empty.level"), ReadFile("empty.grid"));

    // Harbour with items, an objective, the characters' counter and the station's units (hidden).
    LoadHarbour();
    controller->InitMission(false);
    ASSERT_NE(NewEntity("crate1", "Data\\Design\\Thing.class"), nullptr);
    ASSERT_NE(NewEntity("cam_startpos", "Data\\Design\\Camera.class"), nullptr);
    wbUIDController::s_Get()->NewUID(1, nullptr);
    world->GetSimuManager()->GetCampaignManager()->GetMission()->AddObjective(2, "&Harbour", 0.0f, 1.0f, 1);
    ASSERT_TRUE(controller->SaveGame("Save\\harbour"));
    Seed("save_harbour", ReadFile("Save/harbour.sav"), ReadFile("Save/harbour.grid"));
    ASSERT_TRUE(controller->SaveLevel("harbour"));
    Seed("level_harbour", ReadFile("harbour.level"), ReadFile("harbour.grid"));

    // The layouts of older versions.
    for (uint32_t version : {4u, 13u, 17u})
    {
        const std::string name = "Save/v" + std::to_string(version) + ".sav";
        ASSERT_TRUE(amaWriteSaveGame(name.c_str(), version, *world, *Interface(), *controller->GetScriptManager()));
        Seed(("save_v" + std::to_string(version)).c_str(), ReadFile(name),
             ReadFile("Save/v" + std::to_string(version) + ".grid"));
    }

    // Harbour's script state: a delayed call with arguments, a paused mission script and persistent
    // variables of the three kinds (the script is the one the fuzz target writes too).
    controller->InitMission(false);
    ascScriptManager* scripts = controller->GetScriptManager();
    ASSERT_TRUE(scripts->IsScriptRunning(kxString("Watch")));
    scripts->PauseScript(kxString("Watch"), true);
    kxVector<int32_t> ints;
    ints.push_back(4);
    kxVector<float> floats;
    floats.push_back(1.5f);
    kxVString texts;
    texts.push_back(kxString("hose"));
    ASSERT_TRUE(scripts->RunDelayed(kxString("Pump"), 2.5f, &ints, &floats, &texts, 0));
    ascScriptScriptAPI::s_Get()->SetS32(kxString("Count"), 3);
    ascScriptScriptAPI::s_Get()->SetF32(kxString("Heat"), 0.5f);
    ascScriptScriptAPI::s_Get()->SetString(kxString("Who"), kxString("chief"));
    ASSERT_TRUE(controller->SaveGame("Save\\scripts"));
    Seed("save_scripts", ReadFile("Save/scripts.sav"), ReadFile("Save/scripts.grid"));

    // A save whose mission scripts name the periodic Watch thousands of times, far into the mission:
    // its load restores Watch once and counts its countdown once.
    for (int i = 0; i < 2500; ++i)
        ASSERT_TRUE(scripts->AddMissionScript(kxString("Watch"), 0.5f, 0));
    controller->GetScheduler()->SetTotalTimes(1000.0f, 600000.0f);
    ASSERT_TRUE(controller->SaveGame("Save\\often"));
    Seed("mission_script_listed_often", ReadFile("Save/often.sav"), ReadFile("Save/often.grid"));

    // Hostile files made from Harbour's save. A group holding itself and a second group holding the
    // first, which holds it: the load refuses both memberships.
    LoadHarbour();
    controller->InitMission(false);
    controller->GetScheduler()->SetTotalTimes(0.0f, 0.0f);
    auto* alpha = static_cast<aenEntityGroup*>(Entities()->NewEntity({"Data\\Design\\Group.class", sbENTITY_GROUP, 0, 0xFFFF, true}));
    auto* bravo = static_cast<aenEntityGroup*>(Entities()->NewEntity({"Data\\Design\\Group.class", sbENTITY_GROUP, 0, 0xFFFF, true}));
    ASSERT_TRUE(Entities()->SetupEntity("alpha", alpha, sbLEVEL_LEVEL, false, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(Entities()->SetupEntity("bravo", bravo, sbLEVEL_LEVEL, false, 0, 0, 0, 0, 0, 0));
    ASSERT_NE(NewEntity("crate1", "Data\\Design\\Thing.class"), nullptr);
    ASSERT_TRUE(Entities()->AddToGroup(alpha, alpha));
    ASSERT_TRUE(Entities()->AddToGroup(alpha, bravo));
    ASSERT_TRUE(Entities()->AddToGroup(bravo, alpha));
    ASSERT_TRUE(controller->SaveGame("Save\\groups"));
    Seed("groups_holding_themselves", ReadFile("Save/groups.sav"), ReadFile("Save/groups.grid"));
    Entities()->ClearGroup(alpha);
    Entities()->ClearGroup(bravo);

    // An entity list that announces 0x7FFFFFFF records, followed by thousands of records of an empty
    // class path: refused before any entity is made.
    std::string flood = ReadFile("Save/groups.sav");
    const std::string list("\xAA\xAA\xFF\xFF\x01\xAA\xAA\xFF\xFF\x06", 10);
    const size_t at = flood.find(list);
    ASSERT_NE(at, std::string::npos);
    std::string records;
    for (int i = 0; i < 3000; ++i)
        records += std::string("\x01\0\0\0\0\x02\0\0\0\0\0\0\0\0\0", 15);
    flood = flood.substr(0, at + 10) + std::string("\xFF\xFF\xFF\x7F", 4) + records + flood.substr(at + 14);
    Seed("entity_list_flood", flood, ReadFile("Save/groups.grid"));

    // A crate whose footprint announces 0x7FFFFFFF cells in a file of a few kilobytes: the footprint
    // reader refuses the count before it makes room for the cells. The crate's picking distance and
    // number, written just before the count, mark the place.
    LoadHarbour();
    controller->InitMission(false);
    aenEntity* crate = NewEntity("crate1", "Data\\Design\\Thing.class");
    ASSERT_NE(crate, nullptr);
    auto* position = static_cast<sbCoEntityPosition*>(crate->GetComponent(weCOMP_SB_ENTITY_POSITION));
    ASSERT_NE(position, nullptr);
    position->SetPickDistance(4096.0f);
    position->SetPickNumber(0x0BADF00D);
    ASSERT_TRUE(controller->SaveGame("Save\\footprint"));
    std::string footprint = ReadFile("Save/footprint.sav");
    const std::string mark("\x00\x00\x80\x45\x0D\xF0\xAD\x0B", 8);
    const size_t picked = footprint.find(mark);
    ASSERT_NE(picked, std::string::npos);
    ASSERT_EQ(picked, footprint.rfind(mark)) << "the mark must be the crate's position block alone";
    ASSERT_LE(picked + 12, footprint.size());
    footprint.replace(picked + 8, 4, std::string("\xFF\xFF\xFF\x7F", 4));
    Seed("footprint_count_beyond_file", footprint, ReadFile("Save/footprint.grid"));
}

// The seeds of fuzzSaveGame are save games and levels as the game writes them: each one must load
// through to its end with today's readers, so that fuzzing starts from files that reach every block.
// A seed that stops at a tag or version error means a block's layout changed without its version.
class amaSaveGameSeeds : public amaControllerFixture
{
protected:
    void SetUp() override
    {
        amaControllerFixture::SetUp();
        std::filesystem::create_directories("Save");
        // The fuzz target's own mission data over the fixture's.
        WriteFile("Data/Design/Mission/Harbour.mis",
                  "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n"
                  "[CAMERA]\nALTITUDEMIN=1500\nALTITUDEMAX=9000\nJUMPMAXDISTANCE=250\nFOLLOWGROUND=1\n"
                  "GROUND_HEIGHT=40\n[FIRESTATION]\nInitialDispatch=Alpha\nInitialDispatchSpawnPoint=1\n"
                  "[SCRIPT]\nMissionScript1=Watch\nMissionScript1Delay=0.5\n");
        WriteFile("Data/Script/Mission/harbour/corpus.scp",
                  "void Pump(s32 a, f32 b, kxString c)\n{\n}\nvoid Watch()\n{\n}\n");
    }
};

TEST_F(amaSaveGameSeeds, EveryCommittedSeedLoadsThroughToItsEnd)
{
    const std::filesystem::path corpus =
        std::filesystem::path(BRIGADE_DATA_FOLDER).parent_path() / "tests" / "fuzz" / "corpus" / "savegame";
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("save_", 0) == 0 || name.rfind("level_", 0) == 0)
            seeds.push_back(entry.path());
    }
    std::sort(seeds.begin(), seeds.end());
    ASSERT_GE(seeds.size(), 8u);
    for (const std::filesystem::path& seed : seeds)
    {
        const std::string name = seed.filename().string();
        SCOPED_TRACE(name);
        const std::string bytes = ReadFile(seed.string());
        ASSERT_GE(bytes.size(), 4u);
        uint32_t size = 0;
        std::memcpy(&size, bytes.data(), 4);
        ASSERT_LE(size, bytes.size() - 4);
        const bool level = name.rfind("level_", 0) == 0;
        WriteFile(level ? "Save/seed.level" : "Save/seed.sav", bytes.substr(4, size));
        WriteFile("Save/seed.grid", bytes.substr(4 + size));
        controller->ChangeGameStep(amaGAMESTEP_MENU);
        capture.Clear();
        const bool loaded = level ? controller->LoadLevel("Save\\seed", 1) : controller->LoadSaveGame("Save\\seed");
        EXPECT_TRUE(loaded);
        for (const std::string& text : capture.Texts(kxERR_FAILED))
            for (const char* broken : {"Invalid BEGIN Tag", "Invalid END Tag", "Incompatible file version",
                                       "Unexpected end of file", "Unable to load"})
                EXPECT_EQ(text.find(broken), std::string::npos) << text;
    }
}

// The footprint reproducer is a save the game wrote with one field changed: it loads through every
// block before the crate's footprint, whose count the reader refuses before making room for the cells.
TEST_F(amaSaveGameSeeds, AFootprintCountBeyondTheFileIsRefusedByTheFootprintReader)
{
    const std::filesystem::path seed = std::filesystem::path(BRIGADE_DATA_FOLDER).parent_path() / "tests" /
                                       "fuzz" / "corpus" / "savegame" / "footprint_count_beyond_file";
    const std::string bytes = ReadFile(seed.string());
    ASSERT_GE(bytes.size(), 4u);
    uint32_t size = 0;
    std::memcpy(&size, bytes.data(), 4);
    ASSERT_LE(size, bytes.size() - 4);
    WriteFile("Save/seed.sav", bytes.substr(4, size));
    WriteFile("Save/seed.grid", bytes.substr(4 + size));
    controller->ChangeGameStep(amaGAMESTEP_MENU);
    capture.Clear();
    controller->LoadSaveGame("Save\\seed");

    // The first report of a broken file is the footprint reader's; no tag or version error comes before.
    bool refused = false;
    for (const kxCapturedReport& report : capture.Reports())
    {
        if (report.text.find("<footprint cells> announces 21474836470 bytes") != std::string::npos)
        {
            refused = true;
            break;
        }
        for (const char* broken : {"Invalid BEGIN Tag", "Invalid END Tag", "Incompatible file version",
                                   "Unexpected end of file", "Unable to load", "announces"})
            EXPECT_EQ(report.text.find(broken), std::string::npos) << report.text;
    }
    EXPECT_TRUE(refused) << "the load did not reach the footprint reader";
}

// Save games and levels an earlier build of the game wrote (tests/data/saves/old, fuzzSaveGame's seeds
// of that build): each block whose layout changed since either reads the older layout or refuses it,
// so that such a file loads through to its end or stops at that block with the version report and a
// false result. No tag error of a later block, read out of step, comes before; none follows. That
// build's simulation level block lacks the actors' block, which the next builds wrote before the AI
// and sound managers had level blocks: each file with that block put in loads through to its end.
TEST_F(amaSaveGameSeeds, AnOlderBuildsSeedLoadsOrStopsAtItsFirstChangedBlock)
{
    const std::filesystem::path folder =
        std::filesystem::path(BRIGADE_DATA_FOLDER).parent_path() / "tests" / "data" / "saves" / "old";
    std::vector<std::filesystem::path> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        seeds.push_back(entry.path());
    std::sort(seeds.begin(), seeds.end());
    ASSERT_EQ(seeds.size(), 8u);
    const std::string begin("\xAA\xAA\xFF\xFF", 4);
    const std::string end("\xCC\xCC\xBB\xBB", 4);
    for (const std::filesystem::path& seed : seeds)
        for (const bool withActors : {false, true})
        {
            const std::string name = seed.filename().string();
            SCOPED_TRACE(name + (withActors ? " with the actors' block" : ""));
            // The fuzz target's input form.
            const std::string bytes = ReadFile(seed.string());
            ASSERT_GE(bytes.size(), 14u);
            uint32_t size = 0;
            std::memcpy(&size, bytes.data(), 4);
            ASSERT_LE(size, bytes.size() - 4);
            std::string file = bytes.substr(4, size);
            if (withActors)
            {
                // In the hub's block (version 4), the simulation's (version 5): after the fire's block,
                // the campaign's (version 1) holds the mission's (version 3) in a save, nothing in a
                // level. An empty actors' block (version 3, the two damage totals) goes before it.
                const size_t simu = file.find(begin + '\x04' + begin + '\x05');
                ASSERT_NE(simu, std::string::npos);
                size_t campaign = simu;
                do
                    campaign = file.find(begin + '\x01', campaign + 1);
                while (campaign != std::string::npos && file.compare(campaign + 5, 5, begin + '\x03') != 0 &&
                       file.compare(campaign + 5, 8, end + end) != 0);
                ASSERT_NE(campaign, std::string::npos);
                file.insert(campaign, begin + '\x03' + std::string(8, '\0') + end);
            }
            const bool level = bytes.compare(8, 6, std::string("LEVEL\0", 6)) == 0;
            WriteFile(level ? "Save/seed.level" : "Save/seed.sav", file);
            WriteFile("Save/seed.grid", bytes.substr(4 + size));
            controller->ChangeGameStep(amaGAMESTEP_MENU);
            capture.Clear();
            const bool loaded =
                level ? controller->LoadLevel("Save\\seed", 1) : controller->LoadSaveGame("Save\\seed");

            size_t refused = 0;
            for (const kxCapturedReport& report : capture.Reports())
            {
                if (report.text == "Incompatible file version. Unable to load file")
                    ++refused;
                for (const char* broken : {"Invalid BEGIN Tag", "Invalid END Tag", "Unexpected end of file"})
                    EXPECT_EQ(report.text.find(broken), std::string::npos) << report.text;
            }
            EXPECT_LE(refused, 1u);
            EXPECT_EQ(loaded, refused == 0);
            if (withActors)
                EXPECT_TRUE(loaded);
        }
}
