/*
 * Checks how the settings table becomes global settings and console variables, how the start-up
 * file and the user options reach them, and how a window size is fitted to a screen. The fixture
 * declares the settings for one application. From then on a console line goes through the
 * instruction table to amaOnSettingCommand, which stores the text and, for some names, also
 * updates that application. Tests therefore look at both ends, the stored text and the
 * application's value. The window size tests at the end need no application: they call the
 * function directly and compare its warnings.
 */
#include "APPLI/AppliMain/amaSettings.h"

#include "APPLI/AppliMain/amaMainApplication.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "WORLD/WorldBase/wbStringPropertySet.h"
#include "tests/APPLI/AppliMain/amaTestApplication.h"

#include <gtest/gtest.h>

namespace
{
// Settings and instruction table are reached through global instances, so what a test runs on the
// console is seen by each later line of that test. Declaring comes after PrepareSettings; if it
// fails, the ASSERT in SetUp keeps the test body from running.
class amaSettingsTest : public amaTestApplication
{
protected:
    void SetUp() override
    {
        amaTestApplication::SetUp();
        PrepareSettings();
        ASSERT_TRUE(amaDeclareSettings(m_application.get()));
    }

    // Answers what the instruction table answers: false, for instance, when the number of values
    // is wrong.
    static bool Run(const char* line) { return kxInstruction::s_GetInstance()->Execute(line); }
    static wbGlobalSettings* Settings() { return wbGlobalSettings::s_Get(); }
};

TEST_F(amaSettingsTest, EverySettingIsDeclaredWithItsDefaultAndAllButTheFirstTwoAreConsoleVariables)
{
    EXPECT_EQ(Settings()->GetStrings()->GetCount(), static_cast<uint32_t>(amaSETTING_COUNT));
    const struct
    {
        const char* name;
        const char* value;
    } samples[] = {{"UseMenu", "1"},       {"UseInterface", "1"},          {"AutoSaveDelay", "0"},
                   {"LimitFPS", "0"},      {"Language", "ENG"},            {"Country", "_us"},
                   {"sndListenerCoeff", "0.75"}, {"FxMipMapBias", "0.0"},  {"NetworkAddress", "127.0.0.1:28999"},
                   {"NetworkPlayers", "16"}, {"NetworkCheckSynchro", "0"}, {"NetworkStallSeconds", "30"}};
    for (const auto& s : samples)
    {
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(Settings()->GetString(s.name), s.value);
    }
    kxInstruction* table = kxInstruction::s_GetInstance();
    // The first two settings exist but are unknown to the console, so no console line can change
    // them.
    EXPECT_EQ(table->Find("UseMenu"), nullptr);
    EXPECT_EQ(table->Find("UseInterface"), nullptr);
    for (int32_t i = amaFIRST_CONSOLE_VARIABLE; i < amaSETTING_COUNT; ++i)
    {
        SCOPED_TRACE(amaSettings[i].name);
        const kxInstructionDesc* desc = table->Find(amaSettings[i].name);
        // An ASSERT, because the lines below read through the pointer.
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(desc->callbackWithData, &amaOnSettingCommand);
        EXPECT_EQ(desc->minParams, 1);
        EXPECT_EQ(desc->maxParams, 1);
        // The callback gets this pointer back and compares it with the live application before it
        // changes more than the setting.
        EXPECT_EQ(desc->userData, m_application.get());
        EXPECT_STREQ(desc->help, amaSettings[i].name);
    }
}

// The limit is the time of one frame in milliseconds, 1000 divided by the rate: 20 gives 50. Zero
// and negative rates mean no limit, but the text is stored as typed, so -5 stays "-5". The
// variable's name is found whatever its case.
TEST_F(amaSettingsTest, LimitFpsGivesTheMenuItemAndTheFrameTimeLimit)
{
    const struct
    {
        const char* line;
        const char* stored;
        // The menu item that matches the rate, or 0 when the menu has none, as for 7 and 100; the
        // limit is applied all the same.
        uint32_t item;
        float limit;
    } cases[] = {
        {"LimitFPS 30", "30", 40024, 1000.0f / 30.0f},
        {"LimitFPS 100", "100", 0, 10.0f},
        {"LimitFPS -5", "-5", 40026, 0.0f},
        {"LimitFPS 0", "0", 40026, 0.0f},
        {"LimitFPS 1", "1", 40027, 1000.0f},
        {"LimitFPS 5", "5", 40020, 200.0f},
        {"LimitFPS 10", "10", 40021, 100.0f},
        {"limitfps 20", "20", 40023, 50.0f},
        {"LimitFPS 60", "60", 40025, 1000.0f / 60.0f},
        {"LimitFPS 7", "7", 0, 1000.0f / 7.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Run(c.line));
        EXPECT_STREQ(Settings()->GetString("LimitFPS"), c.stored);
        EXPECT_EQ(m_application->GetFpsLimitMenuItem(), c.item);
        EXPECT_FLOAT_EQ(m_application->GetFrameTimeLimit(), c.limit);
    }
}

// The console takes minutes and the application keeps seconds: 2.5 becomes 150. A negative delay
// becomes 0.
TEST_F(amaSettingsTest, AutoSaveDelayIsStoredInSecondsAndNeverNegative)
{
    const struct
    {
        const char* line;
        float seconds;
    } cases[] = {{"AutoSaveDelay 2.5", 150.0f}, {"AutoSaveDelay -1", 0.0f}, {"AUTOSAVEDELAY 1", 60.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Run(c.line));
        EXPECT_FLOAT_EQ(m_application->GetAutoSaveDelay(), c.seconds);
    }
    // The setting keeps the typed minutes, not the 60 seconds, and is stored under its declared
    // name although the line was in capitals.
    EXPECT_STREQ(Settings()->GetString("AutoSaveDelay"), "1");
}

TEST_F(amaSettingsTest, OtherVariablesStoreTheirValueAndTheConsoleChecksTheValueCount)
{
    ASSERT_TRUE(Run("sndMasterVolume 50"));
    EXPECT_STREQ(Settings()->GetString("sndMasterVolume"), "50");
    ASSERT_TRUE(Run("networkname Chief"));
    EXPECT_STREQ(Settings()->GetString("NetworkName"), "Chief");

    // The table refuses a wrong number of values before the callback is called, so neither the
    // setting nor the menu item changes.
    EXPECT_FALSE(Run("LimitFPS"));
    EXPECT_FALSE(Run("LimitFPS 30 60"));
    EXPECT_STREQ(Settings()->GetString("LimitFPS"), "0");
    EXPECT_EQ(m_application->GetFpsLimitMenuItem(), static_cast<uint32_t>(amaMainApplication::MENU_FPS_NO_LIMIT));
}

TEST_F(amaSettingsTest, AVariableOfAGoneApplicationOnlyChangesTheSetting)
{
    // The callback must look at the number of words before it reads the first one.
    amaOnSettingCommand(kxVString(), m_application.get()); // no words: nothing
    kxVString words;
    words.push_back("LimitFPS");
    words.push_back("30");
    // An address just behind the object may be formed and compared but not read through. The
    // callback must therefore settle by comparison alone that this is not the live application.
    amaMainApplication* stale = m_application.get() + 1; // not the live application
    amaOnSettingCommand(words, stale);
    EXPECT_STREQ(Settings()->GetString("LimitFPS"), "30");
    EXPECT_EQ(m_application->GetFpsLimitMenuItem(), static_cast<uint32_t>(amaMainApplication::MENU_FPS_NO_LIMIT));
}

// The lines of Start.ini are run as console lines. UseMenu is not a console variable, so its line
// is reported as unknown and the default 1 stays, and the lines after it are still carried out.
TEST_F(amaSettingsTest, StartIniSetsConsoleVariablesButNeverTheMenuSwitch)
{
    WriteFile("Data/Config/Start.ini", "// start-up\nUseMenu 0\nsndMasterVolume 50\nLimitFPS 30\n");
    WriteUserConfig(32, 1);
    amaMainApplication::CreateEngineObjects();
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    EXPECT_TRUE(amaReadSettingsFiles());
    EXPECT_STREQ(Settings()->GetString("UseMenu"), "1");
    EXPECT_TRUE(Reported(capture, kxERR_TRACE, "Code inconnu: UseMenu 0")); // no such console variable
    EXPECT_STREQ(Settings()->GetString("sndMasterVolume"), "50");
    EXPECT_EQ(m_application->GetFpsLimitMenuItem(), static_cast<uint32_t>(amaMainApplication::MENU_FPS_30));
    EXPECT_TRUE(Reported(capture, kxERR_TRACE, "User Game Setup"));
}

// A missing Start.ini makes the answer false but does not end the reading: the user options are
// still taken.
TEST_F(amaSettingsTest, AMissingStartIniIsReportedAndTheDefaultsStay)
{
    WriteUserConfig(32, 1);
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    EXPECT_FALSE(amaReadSettingsFiles());
    EXPECT_TRUE(Reported(capture, kxERR_FAILED, "Can't read Data\\Config\\Start.ini"));
    EXPECT_STREQ(Settings()->GetString("sndMasterVolume"), "100");
    EXPECT_STREQ(Settings()->GetString("UseMenu"), "1");
    EXPECT_EQ(Settings()->options.displayWidth, 640); // the user options are read all the same
}

// Only depths 32 and 16 have a back buffer format; 24 and 8 give 0. One configured size is used
// for the window and for the full screen.
TEST_F(amaSettingsTest, TheUserOptionsGiveTheRequestedModeAndJoinTheGlobalSettings)
{
    WriteFile("Data/Config/Start.ini", "");
    amaMainApplication::CreateEngineObjects();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const struct
    {
        int depth;
        uint32_t format;
    } cases[] = {{32, 22}, {16, 23}, {24, 0}, {8, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.depth);
        WriteUserConfig(c.depth, 0);
        EXPECT_EQ(amaBackBufferFormat(c.depth), c.format);
        mgRequestedMode mode;
        // A value that no row expects, so a result of 0 shows that the field was really written
        // and not just left alone.
        mode.backBufferFormat = 99;
        mode.minStencilBits = 5; // fields the options do not name stay as they were
        engine->SetRequestedMode(mode);
        amaReadSettingsFiles();
        const mgRequestedMode& got = engine->GetRequestedMode();
        EXPECT_EQ(got.backBufferFormat, c.format);
        EXPECT_EQ(got.windowWidth, 640);
        EXPECT_EQ(got.windowHeight, 480);
        EXPECT_EQ(got.fullScreenWidth, 640);
        EXPECT_EQ(got.fullScreenHeight, 480);
        EXPECT_EQ(got.minStencilBits, 5);
        EXPECT_EQ(Settings()->options.displayDepth, c.depth);
        EXPECT_EQ(Settings()->options.textureQuality, 0);
    }
}

// The name a player finds in the lobby's name field (the shipped default alias) is the player name of
// the settings, so that one name stands for the player wherever it shows.
TEST_F(amaSettingsTest, TheShippedDefaultAliasIsTheSettingsPlayerName)
{
    // Reads the shipped text file itself, so a change of the alias there without the same change
    // in the settings fails here.
    moWidgetManager texts;
    ASSERT_TRUE(texts.LoadTexts(BRIGADE_DATA_FOLDER "/Localize/Lang_ENG/GameTraductionDB_ENG.loc"));
    kxWString alias;
    texts.GetText("&DefaultAlias", alias);
    EXPECT_STREQ(kxToNarrowString(alias).GetText(), Settings()->GetString("NetworkName"));
}
} // namespace

namespace
{
// The window's size from the options' size, their minimum (800 x 600 here) and the screen's usable
// area (0: not known), each change said once with the size asked for and the size given.
TEST(amaFitWindowSize, NeverBelowTheMinimumAndNeverLargerThanTheScreen)
{
    // The minimum is applied first and the screen second, each side on its own. 640 x 1024 is
    // raised to 800 x 1024 and then cut to 800 x 768, with a warning for each step. The cut stops
    // at the minimum: on a 640 x 480 screen the window is still 800 x 600.
    const struct
    {
        const char* what;
        int32_t width, height, usableWidth, usableHeight;
        int32_t fittedWidth, fittedHeight;
        std::vector<std::string> said;
    } cases[] = {
        {"fits", 1024, 768, 1280, 1024, 1024, 768, {}},
        {"fills the screen exactly", 1024, 768, 1024, 768, 1024, 768, {}},
        {"larger than the screen", 1024, 768, 800, 600, 800, 600,
         {"Display size 1024 x 768 does not fit the screen's usable area 800 x 600: the window is 800 x 600"}},
        {"higher than the screen's area", 1280, 1024, 1920, 1000, 1280, 1000,
         {"Display size 1280 x 1024 does not fit the screen's usable area 1920 x 1000: the window is 1280 x 1000"}},
        {"below the minimum", 640, 480, 1024, 768, 800, 600,
         {"Display size 640 x 480 is below the minimum 800 x 600: the window is 800 x 600"}},
        {"below the minimum, screen unknown", 640, 480, 0, 0, 800, 600,
         {"Display size 640 x 480 is below the minimum 800 x 600: the window is 800 x 600"}},
        {"larger, screen unknown", 1600, 1200, 0, 0, 1600, 1200, {}},
        {"a screen smaller than the minimum", 1024, 768, 640, 480, 800, 600,
         {"Display size 1024 x 768 does not fit the screen's usable area 640 x 480: the window is 800 x 600"}},
        {"narrow and too high", 640, 1024, 1024, 768, 800, 768,
         {"Display size 640 x 1024 is below the minimum 800 x 600: the window is 800 x 1024",
          "Display size 800 x 1024 does not fit the screen's usable area 1024 x 768: the window is 800 x 768"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture({kxERR_WARNING});
        // The function changes the sizes it is given, so it works on copies and the row keeps what
        // was asked for.
        int32_t width = c.width, height = c.height;
        amaFitWindowSize(width, height, 800, 600, c.usableWidth, c.usableHeight);
        EXPECT_EQ(width, c.fittedWidth);
        EXPECT_EQ(height, c.fittedHeight);
        // Compares the whole list, so a row with no texts also fails when a warning appears that
        // it does not expect.
        EXPECT_EQ(capture.Texts(kxERR_WARNING), c.said);
    }
}
} // namespace
