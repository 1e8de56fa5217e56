// Generator of the seed corpus of the fuzz target fuzzSaveGame: save games and level files that the
// game itself writes, each joined with its grid file in the target's input form (u32 size of the
// file, the file, the grid file). Disabled in normal runs; to write the seeds again, from the
// repository's root (one command line):
//   BRIGADE_CORPUS_DIR=$PWD/tests/fuzz/corpus/savegame build/<dir>/tests/APPLI/AppliMain/test_amaAppliMain
//   --gtest_also_run_disabled_tests --gtest_filter='amaSaveGameCorpus.*'
// The mission data is the fixture's, which the fuzz target writes again for itself.
#include "tests/APPLI/AppliMain/amaControllerFixture.h"
#include "tests/APPLI/AppliMain/amaSaveGameFiles.h"

#include "APPLI/AppliScript/ascScriptManager.h"
#include "APPLI/AppliScript/ascScriptScriptAPI.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbUIDController.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
    WriteFile("Data/Script/Mission/harbour/corpus.scp",
              "void Pump(s32 a, f32 b, kxString c)\n{\n}\nvoid Watch()\n{\n}\n");
    controller->InitMission(false);
    ascScriptManager* scripts = controller->GetScriptManager();
    ASSERT_TRUE(scripts->AddMissionScript(kxString("Watch"), 1.0f, 1));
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
}
