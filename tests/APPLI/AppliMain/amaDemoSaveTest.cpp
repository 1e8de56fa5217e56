// A game of the demo mission saved at mid-mission, committed beside the tests: every later build must
// load it through to its end, so that a block whose layout changes without a new version (which would
// make the players' saves end in a tag error) is caught at once. To write it again (from the
// repository's root, one command line, then commit both files):
//   BRIGADE_DEMO_SAVE_DIR=$PWD/tests/data/saves build/<dir>/tests/APPLI/AppliMain/test_amaAppliMain
//   --gtest_also_run_disabled_tests --gtest_filter='amaDemoSave.DISABLED_*'
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/support/tsGameFixture.h"

#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbSimUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The committed files: the save game and its grid file.
fs::path FixtureFolder()
{
    return fs::path(BRIGADE_DATA_FOLDER).parent_path() / "tests" / "data" / "saves";
}
constexpr const char* kSaveName = "demo_mid_mission";
constexpr float kMidMission = 90.0f; // game seconds played before saving
} // namespace

class amaDemoSave : public tsGameFixture
{
protected:
    void TearDown() override
    {
        tsGameFixture::TearDown();
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
    }
};

TEST_F(amaDemoSave, DISABLED_WriteTheDemoSave)
{
    const char* folder = std::getenv("BRIGADE_DEMO_SAVE_DIR");
    ASSERT_NE(folder, nullptr) << "BRIGADE_DEMO_SAVE_DIR names the folder of the committed save";
    amaMainApplication application;
    sbSimUtil::s_SetSeed(1234);
    amaMainController* controller = StartLevel(application, 1);
    ASSERT_NE(controller, nullptr);
    RunUntil(*controller, kMidMission);
    ASSERT_TRUE(controller->SaveGame((std::string("Save\\") + kSaveName).c_str()));
    fs::create_directories(folder);
    for (const char* extension : {".sav", ".grid"})
        fs::copy_file(fs::path("Save") / (std::string(kSaveName) + extension),
                      fs::path(folder) / (std::string(kSaveName) + extension), fs::copy_options::overwrite_existing);
}

TEST_F(amaDemoSave, TheDemoSavedAtMidMissionLoadsThroughToItsEnd)
{
    for (const char* extension : {".sav", ".grid"})
        fs::copy_file(FixtureFolder() / (std::string(kSaveName) + extension),
                      fs::path("Save") / (std::string(kSaveName) + extension));
    amaMainApplication application;
    amaMainController* controller = StartLevel(application, 1);
    ASSERT_NE(controller, nullptr);
    kxErrorCapture capture{kxERR_FAILED};
    ASSERT_TRUE(controller->LoadSaveGame((std::string("Save\\") + kSaveName).c_str()));
    for (const std::string& text : capture.Texts(kxERR_FAILED))
        for (const char* broken :
             {"Invalid BEGIN Tag", "Invalid END Tag", "Incompatible file version", "Unexpected end of file"})
            EXPECT_EQ(text.find(broken), std::string::npos) << text;
    EXPECT_GE(controller->GetScheduler()->GetSimulatedTime(), kMidMission) << "the mission time it was saved at";
}
