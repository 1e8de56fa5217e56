// Mission settings files read through the property layer, with their script callbacks run by the real
// script compiler and machine.
#include "CORE/CoreScript/cscScript.h"
#include "KXLIB/script/mscInit.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weConfig.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// Binary mode keeps the line ends as given. The temporary stream closes at the end of the
// statement, so the file is complete before a following Load reads it.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<int32_t> g_listened;
void Listen(bool value, void* user)
{
    *static_cast<int32_t*>(user) += 1;
    // The value goes to the global list while the number of calls goes to the counter behind the
    // user pointer.
    g_listened.push_back(value ? 1 : 0);
}
} // namespace

// Starts the property statics and the script system before the settings object that works with
// them. The tests write small files, load them through the settings and judge the outcome by field
// values and by the error texts captured.
class sbMissionSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        mscInit();
        script = cscScript::s_Create("Data\\Script");
        script->Reset();
        settings = new sbMissionSettings();
        g_listened.clear();
        capture.Clear(); // the console commands report when no console table exists
    }
    void TearDown() override
    {
        // Teardown runs backwards: the settings go while the property statics they use still
        // exist. sbSimuSettings is destroyed here for the one test that creates it, so a failing
        // assertion there cannot leave it behind.
        delete settings;
        sbSimuSettings::s_Destroy();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }
    std::vector<std::string> Reports(int32_t code) const
    {
        return capture.Texts(code);
    }

    // A member, so capturing already runs during SetUp; that is why SetUp ends by clearing it.
    kxErrorCapture capture{kxERR_TRACE, kxERR_FAILED, kxERR_WARNING};
    cscScript* script = nullptr;
    sbMissionSettings* settings = nullptr;
};

TEST_F(sbMissionSettingsTest, AFileSettingOnlyGridSizeXKeepsTheEarlierGridSizeY)
{
    WriteFile("both.mis", "[SIMU]\nGridSizeX=120\nGridSizeY=80\n");
    WriteFile("onlyx.mis", "[SIMU]\nGridSizeX=64\n");
    EXPECT_TRUE(settings->Load("both.mis"));
    EXPECT_EQ(settings->gridSizeX, 120u);
    EXPECT_EQ(settings->gridSizeY, 80u);
    // Loading assigns the values the file names and leaves the others alone, so 80 survives from
    // the first file while 120 becomes 64.
    EXPECT_TRUE(settings->Load("onlyx.mis"));
    EXPECT_EQ(settings->gridSizeX, 64u);
    EXPECT_EQ(settings->gridSizeY, 80u);
    ASSERT_NE(settings->GetPropertySet(), nullptr);
    // Neither file mentions this section. The set holds the known properties whether or not a file
    // gives them a value.
    EXPECT_NE(settings->GetPropertySet()->GetProperty("FIRESTATION", "Reinforcement5SpawnPoint"), nullptr);
}

TEST_F(sbMissionSettingsTest, AMissingFileReportsAndLeavesAnEmptyConfiguration)
{
    // A value no file supplies, to show that the failed load does not reset fields.
    settings->gridSizeY = 77;
    EXPECT_TRUE(settings->Load("nowhere.mis"));
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"File 'nowhere.mis' not found"});
    EXPECT_EQ(settings->gridSizeY, 77u);
    kxString text;
    settings->GetPropertySet()->GetProperty("MISSION", "Minimap")->ToString(&text);
    EXPECT_TRUE(text.IsEmpty());
    // An empty name also succeeds but leaves no property set at all, unlike a missing file, whose
    // set exists with empty values.
    EXPECT_TRUE(settings->Load(""));
    EXPECT_EQ(settings->GetPropertySet(), nullptr);
}

TEST_F(sbMissionSettingsTest, TheTwoMetreGridListenerHearsTheLoadedValue)
{
    int32_t calls = 0;
    // Registered before Load, because the notice is sent while the file is being applied.
    settings->SetGridListener(&Listen, &calls);
    WriteFile("grid.mis", "[PATH]\n2MetersGrid = 1\n");
    (void)settings->Load("grid.mis");
    EXPECT_TRUE(settings->twoMetersGrid);
    EXPECT_EQ(g_listened, std::vector<int32_t>{1});
}

TEST_F(sbMissionSettingsTest, DifficultyTablesComeFromTheFileAndTheIndexSelectsOne)
{
    WriteFile("diff.mis", "[DIFFICULTY_EASY]\nTempo=0.5\n[DIFFICULTY_HARD]\nTempo=2.0\n");
    (void)settings->Load("diff.mis");
    // The index is 2 without having been set, and it selects the hard table with tempo 2.0. Index
    // 0 selects the easy one with 0.5.
    EXPECT_EQ(settings->GetDifficulty(), 2);
    EXPECT_EQ(settings->GetCurrentDifficulty().tempo, 2.0f);
    settings->SetDifficulty(0);
    EXPECT_EQ(settings->GetCurrentDifficulty().tempo, 0.5f);
    sbMissionSettings copy(*settings);
    EXPECT_EQ(copy.GetCurrentDifficulty().tempo, 0.5f);
    ASSERT_NE(copy.GetPropertySet(), nullptr);
    // The copy has a property set object of its own, so the two settings objects do not depend on
    // one another's set.
    EXPECT_NE(copy.GetPropertySet(), settings->GetPropertySet());
}

TEST_F(sbMissionSettingsTest, TheGenericCallbackGetsTheCommandNameInLowerCase)
{
    // The script keeps the name and the sum of both numbers in globals. Seen returns the sum when
    // the name arrived in lower case and -1 otherwise, so one number checks all the arguments.
    WriteFile("cb.scp", "kxString g_seen;\ns32 g_actor;\n"
                        "void OnAnyCommand(kxString n, s32 a, s32 t)\n{\n  g_seen = n;\n  g_actor = a + t;\n}\n"
                        "s32 Seen()\n{\n  if (g_seen == \"cmdmoveto\")\n    return g_actor;\n  return -1;\n}\n");
    ASSERT_TRUE(script->Compile("cb.scp"));
    WriteFile("cb.mis", "[COMMAND_CALLBACKS]\nGeneric=OnAnyCommand\n");
    (void)settings->Load("cb.mis");
    settings->CallCommandCallback("CmdMoveTo", 5000001, 2);
    int32_t seen = 0;
    const int32_t index = script->GetFunction("Seen");
    // A negative index means the function was not found, so it is checked before the call.
    ASSERT_GE(index, 0);
    script->CallFunction(index, &seen);
    // 5000001 + 2, which needs the callback to have run with both arguments and the lower-case
    // name; the initial 0 would show that Seen did not answer.
    EXPECT_EQ(seen, 5000003);
    EXPECT_FALSE(script->IsRunning());
}

TEST_F(sbMissionSettingsTest, AMissingPreCommandFunctionReportsAndAllowsTheCommand)
{
    WriteFile("pre.mis", "[PRE_COMMAND_CALLBACKS]\nCmdWalk=NoSuchFunction\n");
    // The command name is registered before the file is read, whereas the Generic entry in the
    // test above needed no such call.
    settings->RegisterCommandCallbacks("CmdWalk");
    (void)settings->Load("pre.mis");
    capture.Clear();
    // True lets the command go ahead. A broken script name therefore costs a report and does not
    // block the order.
    EXPECT_TRUE(settings->CallPreCommandCallback("CmdWalk", 1, 2));
    EXPECT_EQ(Reports(kxERR_FAILED),
              std::vector<std::string>{"Script function 'NoSuchFunction' not found for command CB CmdWalk"});
    capture.Clear();
    EXPECT_TRUE(settings->CallPreCommandCallback("CmdOther", 1, 2)); // no entry, no Generic: allowed silently
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

// A mission's command callbacks end with it: the next mission, whose file names none and whose scripts
// no longer hold the first one's functions, calls nothing and reports nothing on its orders.
TEST_F(sbMissionSettingsTest, AMissionsCommandCallbacksDoNotCarryIntoTheNextMission)
{
    // Neither function exists in a compiled script, so a report is the sign that a callback was
    // looked up, and silence the sign that none was.
    WriteFile("first.mis", "[PRE_COMMAND_CALLBACKS]\nCmdMoveTo=FirstMoveOrder\n[COMMAND_CALLBACKS]\nCmdMoveTo=FirstMoved\n");
    WriteFile("next.mis", "[SIMU]\nGridSizeX=64\n");
    settings->RegisterCommandCallbacks("CmdMoveTo");
    (void)settings->Load("first.mis");
    capture.Clear();
    EXPECT_TRUE(settings->CallPreCommandCallback("CmdMoveTo", 1, 2));
    EXPECT_EQ(Reports(kxERR_FAILED).size(), 1u) << "the first mission's own callback is asked for";
    (void)settings->Load("next.mis");
    capture.Clear();
    // The command is still registered, but loading the second file has dropped the function names
    // the first one gave.
    EXPECT_TRUE(settings->CallPreCommandCallback("CmdMoveTo", 1, 2));
    settings->CallCommandCallback("CmdMoveTo", 1, 2);
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
}

TEST_F(sbMissionSettingsTest, InterfaceCallbacksWaitForTheScriptsBitOfTheRunGate)
{
    WriteFile("ui.mis", "[INTERFACE_SCRIPT]\nOnCameraZoom=Missing\n");
    (void)settings->Load("ui.mis");
    sbSimuSettings::s_Create();
    sbSimuSettings::s_Get()->runMode = 1;
    // With no flag set the callback is left out before its function is looked up, so even the
    // missing name causes no report. Setting sbRUN_SCRIPTS lets the lookup happen and fail.
    sbSimuSettings::s_Get()->runFlags = 0;
    capture.Clear();
    settings->OnCameraZoom();
    EXPECT_TRUE(Reports(kxERR_FAILED).empty());
    sbSimuSettings::s_Get()->runFlags = sbRUN_SCRIPTS;
    settings->OnCameraZoom();
    EXPECT_EQ(Reports(kxERR_FAILED),
              std::vector<std::string>{"Script function 'Missing' not found for camera zoom callback"});
}
