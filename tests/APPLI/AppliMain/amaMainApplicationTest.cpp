/*
 * Drives the application object from its command line to its end: words become options, options
 * and settings configure the texture manager, start-up opens the main window, and the window
 * procedure, the frame loop and the quick exit then act on that window. The configuration files
 * have to be written before LibInit or Startup runs, because their contents steer both. The
 * engine, the console, the global settings and the progress record are reached through static
 * accessors, so what one test leaves there meets the next one; the fixtures' TearDown clears part
 * of it. The last tests take the progress record, the file-name constants and the crash version on
 * their own.
 */
#include "APPLI/AppliMain/amaMainApplication.h"

#include "APPLI/AppliMain/amaConstants.h"
#include "APPLI/AppliMain/amaEntry.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliMain/amaProgress.h"
#include "KXLIB/Overlay/moWin32Window.h"
#include "CORE/CoreConsole/ccConsole.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "DISPLAY/DisplayWorld/dwMouseCursor.h"
#include "PLATFORM/Window/plWindowCursor.h"
#include "KXLIB/Core/kxCrashWriter.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/Mesh/mshLoadParams.h"
#include "KXLIB/Graph3D/Mesh/mshModifier.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "PLATFORM/System/plKeyboard.h"
#include "PLATFORM/Window/plWindowKeys.h"
#include "SIMU/SimuActor/sacActorStatics.h"
#include "SIMU/SimuPath/spCellAStar.h"
#include "VIEW/ViewWorld/vwMainInterface.h"
#include "tests/APPLI/AppliMain/amaTestApplication.h"
#include "tests/support/tsMessageBoxes.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using amaMainApplicationTest = amaTestApplication;

// A copy of one parsed option in standard strings, so that whole lists can be compared with
// EXPECT_EQ. The defaulted comparison is case-sensitive in both members, so an expected row must
// spell its words as the command line does.
struct Option
{
    std::string name;
    std::string value;
    bool operator==(const Option&) const = default;
};

// Keeps the order of the parsed list, so a comparison with an expected vector checks the order of
// the options as well as their text.
std::vector<Option> OptionsOf(const amaMainApplication& application)
{
    std::vector<Option> out;
    for (const amaCommandLine& o : application.GetOptions())
        out.push_back({o.name.GetText(), o.value.GetText()});
    return out;
}

// Used by gtest when a comparison of options fails, and found because it stands in the same
// namespace as Option. The pair level and Harbour prints as "-level=Harbour"; an option without a
// value ends at the equals sign.
std::ostream& operator<<(std::ostream& out, const Option& o)
{
    return out << "-" << o.name << "=" << o.value;
}

// The first word is the program and gives no option, even when it is a path. A word with a leading
// dash opens an option, and the word after it becomes the value unless it has a dash too: "-bank
// -level x" gives bank without a value and level with x. "Chief One" is one argv word and so stays
// one value.
TEST(amaCommandLine, EachOptionTakesAtMostTheOneWordAfterIt)
{
    const struct
    {
        std::vector<const char*> argv;
        std::vector<Option> options;
    } cases[] = {
        {{"brigade", "-level", "Harbour", "-name", "Chief One"}, {{"level", "Harbour"}, {"name", "Chief One"}}},
        {{"brigade", "-texquality"}, {{"texquality", ""}}},
        {{"brigade", "Harbour"}, {}},                                    // a value without option
        {{"brigade", "-server", "1.2.3.4", "extra"}, {{"server", "1.2.3.4"}}}, // the last word is dropped
        {{"brigade", "-bank", "-level", "x"}, {{"bank", ""}, {"level", "x"}}},
        // Separators of both kinds in the line no longer hide the options.
        {{"C:\\Games\\game.exe", "-load", "Save/a.sav"}, {{"load", "Save/a.sav"}}},
        {{"/usr/games/brigade", "-load", "Save\\a.sav"}, {{"load", "Save\\a.sav"}}},
        {{"brigade"}, {}},
    };
    for (const auto& c : cases)
    {
        // The size check is needed for the row that holds just the program name, where argv[1]
        // would lie past the end of the vector.
        SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
        // A new application for each row, so no row depends on what ParseArguments does with
        // options that are already held.
        amaMainApplication application;
        application.ParseArguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(OptionsOf(application), c.options);
    }
}

// Both spellings on the line name the same option, and the search returns the earlier one: "low"
// is found and "high" is not. A name that was not given yields null, which callers must check
// before they read a value.
TEST(amaCommandLine, OptionsAreFoundWithoutRegardToCaseFirstMatchOnly)
{
    const char* argv[] = {"brigade", "-TexQuality", "low", "-texquality", "high"};
    amaMainApplication application;
    application.ParseArguments(5, argv);
    // A third spelling, equal to neither word in argv, so an exact comparison could not find it.
    const amaCommandLine* option = application.FindOption("TEXQUALITY");
    ASSERT_NE(option, nullptr);
    EXPECT_STREQ(option->value.GetText(), "low");
    EXPECT_EQ(application.FindOption("bank"), nullptr);
}

// The texture options need the global settings (the user options' texture quality), the graphics
// engine and its texture manager.
class amaTextureOptionsTest : public amaTestApplication
{
protected:
    // The settings and the engine objects must exist before the quality is written and the options
    // are applied. The stored quality starts at 2, so a test can tell an override from no change:
    // "-texquality low" leaves 0, and a line without the option leaves 2.
    void Apply(std::vector<std::string> words)
    {
        PrepareSettings();
        amaMainApplication::CreateEngineObjects();
        wbGlobalSettings::s_Get()->options.textureQuality = 2; // as "UserConfig.ini" had it
        Arguments args(std::move(words));
        m_application->ParseArguments(args.argc(), args.argv.data());
        m_application->ApplyTextureOptions();
    }

    // Reads the texture manager's live settings, so call it after Apply: the engine pointer is
    // followed without a check.
    static const mgTextureSettings& Settings()
    {
        return mgEngineDx::s_GetEngine()->GetTextureCtrl()->GetSettings();
    }
};

// Each row follows one choice through to its effects: the stored quality, the trace line, the size
// scale and the folder name. Low gives 0 and a quarter, medium 1 and a half, high 2 and full size.
// The name and the value match in either case, "med" and "medium" mean the same, and without a
// value the stored 2 stands.
TEST_F(amaTextureOptionsTest, TheCommandLineChoosesTheTextureQualityAndItsCacheFolder)
{
    const struct
    {
        std::vector<std::string> words;
        int32_t quality;
        float scale;
        const char* name;
        const char* report;
    } cases[] = {
        {{"-TEXQUALITY", "Low"}, 0, 0.25f, "Low", "Using LOW quality textures"},
        {{"-texquality", "med"}, 1, 0.5f, "Medium", "Using MEDIUM quality textures"},
        {{"-texquality", "MEDIUM"}, 1, 0.5f, "Medium", "Using MEDIUM quality textures"},
        {{"-texquality", "high"}, 2, 1.0f, "High", "Using HIGH quality textures"},
        {{"-texquality"}, 2, 1.0f, "High", "Using HIGH quality textures"}, // no value: the user options'
        {{}, 2, 1.0f, "High", "Using HIGH quality textures"},
    };
    // Makes "Data/Gfx" exist beforehand, so the later check that no cache appeared in it does not
    // pass merely because the parent folder is missing.
    WriteFile("Data/Gfx/.keep", "");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.words.empty() ? "(none)" : c.words.back());
        // The assignment builds the new application first and destroys the old one afterwards. The
        // destructor can release the global settings, which is why Apply has to prepare them again
        // after this line and not before it.
        m_application = std::make_unique<amaMainApplication>();
        // Must exist before Apply runs, because the reports it is asked about are made during that
        // call.
        kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
        Apply(c.words);
        EXPECT_EQ(wbGlobalSettings::s_Get()->options.textureQuality, c.quality);
        EXPECT_TRUE(Reported(capture, kxERR_TRACE, c.report));
        // An exact comparison is enough here: 0.25, 0.5 and 1 have exact float representations.
        EXPECT_EQ(Settings().sizeScale, c.scale);
        // The setting keeps the backslash form below "Data", while the directory on disk is looked
        // for below "Cache" with forward slashes: "Data\Gfx\TextureCache\Low\" corresponds to
        // "Cache/Gfx/TextureCache/Low".
        const std::string folder = std::string("Data\\Gfx\\TextureCache\\") + c.name + "\\";
        EXPECT_EQ(Settings().cacheFolder.GetText(), folder);
        // The cache lives below "Cache", never in the data.
        EXPECT_TRUE(std::filesystem::is_directory(std::string("Cache/Gfx/TextureCache/") + c.name));
        EXPECT_FALSE(std::filesystem::exists("Data/Gfx/TextureCache"));
        EXPECT_EQ(Settings().minimumSize, 32u);
        EXPECT_EQ(Settings().formatMode, 2);
        EXPECT_TRUE(Settings().saveToCache);
        EXPECT_TRUE(Settings().useCache);
    }
}

// The report quotes the rejected word and lists the allowed ones. Processing then goes on with the
// stored quality 2, which is why the HIGH trace line still appears after the failure.
TEST_F(amaTextureOptionsTest, AWrongQualityIsReportedAndChangesNothing)
{
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    Apply({"-texquality", "ultra"});
    EXPECT_TRUE(Reported(capture, kxERR_FAILED, "Invalid -texquality parameter : 'ultra'\nAllowed : 'high','med','low'"));
    EXPECT_EQ(wbGlobalSettings::s_Get()->options.textureQuality, 2);
    EXPECT_TRUE(Reported(capture, kxERR_TRACE, "Using HIGH quality textures"));
}

// Two runs with the same message in view: without "-texquality" it must appear, with it it must
// not. In the second run "-GenerateCommon" stands before the quality, so the check may not depend
// on the order of the words.
TEST_F(amaTextureOptionsTest, GenerateCommonNeedsATextureQuality)
{
    const char* missing = "-generatecommon command ERROR. missing command -texquality";
    {
        kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
        Apply({"-generatecommon"});
        EXPECT_TRUE(Reported(capture, kxERR_FAILED, missing));
    }
    // The first application still holds the options of the first run, so the second run gets a new
    // one.
    m_application = std::make_unique<amaMainApplication>();
    kxErrorCapture capture({kxERR_TRACE, kxERR_FAILED});
    Apply({"-GenerateCommon", "-texquality", "low"});
    EXPECT_FALSE(Reported(capture, kxERR_FAILED, missing));
}

// With "-bank" the chosen quality still sets the size scale, 0.25 for low, but no cache directory
// is created.
TEST_F(amaTextureOptionsTest, ATextureBankRunKeepsNoCache)
{
    WriteFile("Data/Gfx/.keep", "");
    Apply({"-texquality", "low", "-bank"});
    EXPECT_STREQ(Settings().cacheFolder.GetText(), "");
    EXPECT_EQ(Settings().sizeScale, 0.25f);
    EXPECT_FALSE(std::filesystem::exists("Cache/Gfx/TextureCache"));
}

// An archive left read-only by its file mode must gain the owner's write permission when the
// options are applied.
TEST_F(amaTextureOptionsTest, TheCacheArchiveIsMadeWritable)
{
    WriteFile("Cache/Gfx/TextureCache/Low/Cache.pak", "PK");
    // Asserted, because if the file had stayed writable the final check would pass without the
    // application doing anything.
    ASSERT_EQ(::chmod("Cache/Gfx/TextureCache/Low/Cache.pak", 0444), 0);
    Apply({"-texquality", "low"});
    struct stat info = {};
    ASSERT_EQ(::stat("Cache/Gfx/TextureCache/Low/Cache.pak", &info), 0);
    // Looks at the mode bit and does not try to open the file, since a privileged user could write
    // to it even with mode 0444.
    EXPECT_NE(info.st_mode & S_IWUSR, 0u);
}

// LibInit alone, without a window. The user options hold quality 1, so the texture manager ends
// with the "Medium" folder and scale 0.5, and the volume read back shows that the line in
// "Start.ini" was carried out.
TEST_F(amaMainApplicationTest, LibInitMakesTheEngineObjectsTheSettingsAndTheClocks)
{
    WriteFile("Data/Config/Start.ini", "sndMasterVolume 50\n");
    WriteUserConfig(32, 1);
    Arguments args({"-level", "Harbour"});
    EXPECT_TRUE(m_application->LibInit(args.argc(), args.argv.data())); // "Start.ini" ran

    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_NE(engine->GetTextureCtrl(), nullptr);
    EXPECT_FALSE(engine->IsShowingStats());
    EXPECT_EQ(mshGetModifiersAlwaysUpdate(), 1);
    EXPECT_FALSE(mshIsUniqueShadersForAll());
    EXPECT_EQ(mgEngineDx::s_GetCaptureRoutine(), &CaptureFrame) << "the frame end can capture";
    EXPECT_NE(ccConsole::s_GetConsole(), nullptr);
    EXPECT_NE(kxInstruction::s_GetInstance(), nullptr);
    EXPECT_NE(kxGetGlobals()->GetClock(), nullptr);
    ASSERT_NE(wbGlobalSettings::s_Get(), nullptr);
    EXPECT_STREQ(wbGlobalSettings::s_Get()->GetString("sndMasterVolume"), "50");
    EXPECT_EQ(wbGlobalSettings::s_Get()->options.textureQuality, 1);
    EXPECT_EQ(OptionsOf(*m_application), (std::vector<Option>{{"level", "Harbour"}}));
    EXPECT_STREQ(engine->GetTextureCtrl()->GetSettings().cacheFolder.GetText(), "Data\\Gfx\\TextureCache\\Medium\\");
    EXPECT_EQ(engine->GetTextureCtrl()->GetSettings().sizeScale, 0.5f);
    // LibInit opens no window; that is left to InitWindow, which has to come after it.
    EXPECT_EQ(moWin32Manager::s_GetMainWindowHandle(), 0u);

    // Every channel of the game now reports without a dialog, the default one included.
    kxErrorEntry entry;
    // A braced list in a range loop needs one element type, hence the casts: 0x80000145 does not
    // fit a signed int and would otherwise be unsigned. As int32_t it becomes a negative code, and
    // Lookup has to find it in that form.
    for (int32_t code : {static_cast<int32_t>(kxERR_ASSERT), static_cast<int32_t>(kxERR_FAILED), static_cast<int32_t>(kxERR_TRACE), static_cast<int32_t>(0x80000145),
                         static_cast<int32_t>(0x12345)})
    {
        SCOPED_TRACE(code);
        kxGetErrorRegistry()->Lookup(code, &entry);
        EXPECT_EQ(entry.handler, &kxErrorHandlerDebug);
    }
    kxGetErrorRegistry()->Lookup(static_cast<int32_t>(0x80000145), &entry);
    EXPECT_STREQ(entry.name, "Shader parsing error");

    // The application's destructor releases what the start-up made for the world.
    m_application.reset();
    EXPECT_EQ(wbGlobalSettings::s_Get(), nullptr);
    EXPECT_EQ(ccConsole::s_GetConsole(), nullptr);
}

// Startup covers LibInit's work and goes on to the static tables, the progress record, the
// controller and the window. Its last argument, 20, comes back as the history depth.
TEST_F(amaMainApplicationTest, StartupFillsTheStaticsAndOpensTheWindowAtTheUserOptionsSize)
{
    WriteFile("Data/Config/Start.ini", "");
    WriteUserConfig(16, 1);
    Arguments args({});
    ASSERT_TRUE(m_application->Startup(args.argc(), args.argv.data(), plSW_SHOWNORMAL, 20))
        << m_application->GetStartupError();
    EXPECT_STREQ(m_application->GetStartupError(), "");
    EXPECT_EQ(m_application->GetHistoryDepth(), 20u);
    EXPECT_STREQ(sacGetTransportText(), "transport");
    EXPECT_EQ(spCellAStar::s_GetStepCost(1, 1), 1.14f);
    kxString text;
    EXPECT_TRUE(amaGetProgress(text, nullptr)); // the progress record exists

    const uint32_t window = m_application->GetMainWindowHandle();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(moWin32Manager::s_GetMainWindowHandle(), window);
    // Messages arrive at the window manager's procedure first; the application's own procedure is
    // kept as the previous one behind it.
    EXPECT_EQ(plGetWindowProc(window), &moWin32Manager::s_ObjectWndProc);
    EXPECT_EQ(m_application->GetMainWindow()->GetPrevWndProc(), &amaMainApplication::s_WindowProc);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plGetClientSize(window, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(mgEngineDx::s_GetEngine()->GetRequestedMode().backBufferFormat, 23u);
    // The record is static and would outlive this test, while the progress test further down
    // expects to start without one.
    amaDestroyProgress();
}

// Forces the failure by naming a video driver that does not exist, then checks both ways the
// reason is told: the start-up error text and a message box.
TEST_F(amaMainApplicationTest, AWindowThatCannotBeMadeFailsTheStartupWithItsReason)
{
    WriteFile("Data/Config/Start.ini", "");
    ASSERT_EQ(plGetWindowCount(), 0u);
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->End3D(); // an engine of an earlier test keeps its 3D interface, and SDL's video with it
    // Copied into a string at once, because the pointer getenv returns may no longer be valid
    // after the setenv that follows.
    const std::string kept = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    ::setenv("SDL_VIDEODRIVER", "nosuchdriver", 1);
    Arguments args({});
    tsMessageBoxes boxes; // the player
    // The result is kept and the driver name put back before the expectations run, so the checks
    // work with the normal driver name in place again.
    const bool started = m_application->Startup(args.argc(), args.argv.data(), plSW_SHOWNORMAL, 20);
    ::setenv("SDL_VIDEODRIVER", kept.c_str(), 1);
    EXPECT_FALSE(started);
    // rfind with position 0 can match at the very beginning or nowhere, which makes it a test for
    // a prefix.
    EXPECT_EQ(std::string(m_application->GetStartupError()).rfind("the main window could not be created: ", 0), 0u)
        << m_application->GetStartupError();
    // Who started the game from a desktop icon sees why, in a box, once (the test's folder has no icon
    // file: that failed load has its own box).
    int windowBoxes = 0;
    for (const tsMessageBoxes::Box& box : boxes.Shown())
        if (box.caption == "FormatErrorMessage" && box.text.find("LoadIcon") == std::string::npos)
        {
            ++windowBoxes;
            EXPECT_EQ(box.text.rfind("SDL video cannot start: ", 0), 0u) << box.text;
            EXPECT_EQ(box.icon, plMB_ICONERROR);
        }
    EXPECT_EQ(windowBoxes, 1);
    amaDestroyProgress();
}

// The window fits SDL's offscreen display (1024 x 768, all of it usable), and is never below the
// options' minimum: the engine's device, and with it the interface, takes the window's size; the
// change is said once, with both sizes.
class amaWindowSizeTest : public amaTestApplication
{
protected:
    // Calls the start-up stages one by one, not through Startup, so that the capture spans
    // InitWindow alone. LibInit must come first because it reads the files written here, and the
    // progress record is made by hand. Of the captured warnings, those that begin with "Display
    // size " are kept in m_said.
    void StartAt(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight)
    {
        WriteFile("Data/Config/Start.ini", "");
        WriteFile("Data/Config/UserConfig.ini",
                  "[GFX]\ngfxQuality = MEDIUM\n[MEDIUM_DISPLAY]\ndispResolutionWidth = " + std::to_string(width) +
                      "\ndispResolutionHeight = " + std::to_string(height) +
                      "\ndispDepth = 32\n[INIT]\nMIN_FULLSCREENSIZEWIDTH = " + std::to_string(minWidth) +
                      "\nMIN_FULLSCREENSIZEHEIGHT = " + std::to_string(minHeight) + "\n");
        Arguments args({});
        m_application->LibInit(args.argc(), args.argv.data());
        amaCreateProgress();
        kxErrorCapture capture({kxERR_WARNING});
        ASSERT_TRUE(m_application->InitWindow(plSW_SHOWNORMAL)) << m_application->GetStartupError();
        for (const std::string& text : capture.Texts(kxERR_WARNING))
            if (text.rfind("Display size ", 0) == 0)
                m_said.push_back(text);
    }
    void TearDown() override
    {
        amaDestroyProgress();
        amaTestApplication::TearDown();
    }
    // Four places must agree on the size: the window's client area, the engine's screen size, and
    // the back buffer's width and height. If the window were adjusted but the device were not, the
    // later checks would show it.
    void ExpectWindow(int32_t width, int32_t height)
    {
        int32_t w = 0, h = 0;
        ASSERT_TRUE(plGetClientSize(m_application->GetMainWindowHandle(), &w, &h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
        int32_t screenWidth = 0, screenHeight = 0;
        mgEngineDx::s_GetEngine()->GetScreenSize(&screenWidth, &screenHeight);
        EXPECT_EQ(screenWidth, width);
        EXPECT_EQ(screenHeight, height);
        EXPECT_EQ(mgEngineDx::s_GetEngine()->GetBackBufferWidth(), width);
        EXPECT_EQ(mgEngineDx::s_GetEngine()->GetBackBufferHeight(), height);
    }
    std::vector<std::string> m_said;
};

TEST_F(amaWindowSizeTest, ALargerSizeThanTheScreenIsLoweredToIt)
{
    // A failed ASSERT inside StartAt leaves just that helper; this wrapper stops the test too, so
    // ExpectWindow does not run without a window.
    ASSERT_NO_FATAL_FAILURE(StartAt(1280, 1024, 800, 600));
    ExpectWindow(1024, 768);
    EXPECT_EQ(m_said, (std::vector<std::string>{"Display size 1280 x 1024 does not fit the screen's usable area "
                                                "1024 x 768: the window is 1024 x 768"}));
}

// 640 x 480 is raised to 800 x 600 on both axes. That still fits the 1024 x 768 display, so the
// minimum is the one limit at work and a single message is expected.
TEST_F(amaWindowSizeTest, ASizeBelowTheMinimumIsRaisedToIt)
{
    ASSERT_NO_FATAL_FAILURE(StartAt(640, 480, 800, 600));
    ExpectWindow(800, 600);
    EXPECT_EQ(m_said,
              (std::vector<std::string>{"Display size 640 x 480 is below the minimum 800 x 600: the window is 800 x 600"}));
}

TEST_F(amaWindowSizeTest, ASizeThatFitsStays)
{
    // Exactly the size of the display: equality counts as fitting, so nothing is changed and
    // nothing is reported.
    ASSERT_NO_FATAL_FAILURE(StartAt(1024, 768, 800, 600));
    ExpectWindow(1024, 768);
    EXPECT_TRUE(m_said.empty());
}

// Runs a complete Startup for each test and keeps the window handle. TearDown removes the state
// that lives outside the application, namely the shader overrides, the progress record and the key
// states, before the base fixture ends.
class amaWindowTest : public amaTestApplication
{
protected:
    void SetUp() override
    {
        amaTestApplication::SetUp();
        WriteFile("Data/Config/Start.ini", "");
        WriteUserConfig(32, 1);
        // Has to come before Startup, which creates the device. The virtual call reaches the
        // derived override because gtest calls SetUp after construction has finished.
        ChooseShaderVersions();
        Arguments args({});
        ASSERT_TRUE(m_application->Startup(args.argc(), args.argv.data(), plSW_SHOWNORMAL, 20));
        m_window = m_application->GetMainWindowHandle();
    }
    void TearDown() override
    {
        pl3DInterface::ClearOverrides();
        amaDestroyProgress();
        plResetKeyboard();
        amaTestApplication::TearDown();
    }
    // The shader versions the device reports: its own (2.0) unless a test sets others.
    virtual void ChooseShaderVersions() {}
    uint32_t m_window = 0;
};

// The device reporting its own shader versions (the frame drawn through the display's targets and
// presented over the back buffer) or none (the frame drawn straight into the back buffer).
struct ShaderVersions
{
    // Becomes the last part of the test's name, so gtest requires it to be unique and made of
    // letters, digits or underscores.
    const char* name;
    uint32_t vertexShader, pixelShader;
};
const ShaderVersions kShaderVersions[] = {
    {"Shader20", pl3DInterface::DEVICE_VERTEX_SHADER_VERSION, pl3DInterface::DEVICE_PIXEL_SHADER_VERSION},
    {"FixedFunction", 0, 0},
};

// Adds just the parameter interface, since the base already derives from testing::Test;
// TestWithParam would bring in a second Test base.
class amaWindowFrameTest : public amaWindowTest, public ::testing::WithParamInterface<ShaderVersions>
{
protected:
    void ChooseShaderVersions() override
    {
        pl3DInterface::SetShaderVersionsOverride(GetParam().vertexShader, GetParam().pixelShader);
    }
};

TEST_F(amaWindowTest, AltAloneOpensNoSystemMenu)
{
    // The answer 1 comes from the application's procedure itself and means the command went no
    // further.
    EXPECT_EQ(amaMainApplication::s_WindowProc(m_window, plWM_SYSCOMMAND, plSC_KEYMENU, 0), 1);
    // Pressed and released alone, Alt asks for the menu through the default procedure.
    plSendMessage(m_window, plWM_SYSKEYDOWN, plVK_MENU, 0x20380001);
    EXPECT_EQ(plSendMessage(m_window, plWM_SYSKEYUP, plVK_MENU, static_cast<plLPARAM>(0xE0380001)), 0);
    EXPECT_TRUE(plIsWindow(m_window));
    // Other system commands keep the default processing: SC_CLOSE closes, which is the quick exit.
    EXPECT_EXIT(amaMainApplication::s_WindowProc(m_window, plWM_SYSCOMMAND, plSC_CLOSE, 0),
                testing::ExitedWithCode(0), "Quick Exit");
}

TEST_F(amaWindowTest, ThePointerOverTheWindowIsTheDisplaysCursor)
{
    // The test's video driver makes no colour cursors: the display draws its own, and the system
    // pointer must not show beside it.
    const amaMainController* controller = m_application->GetController();
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(controller->GetWorldManager(), nullptr);
    const dwDisplayManager* display = controller->GetWorldManager()->GetDisplayManager();
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->GetCursorManager(), nullptr);
    const dwMouseCursor* mouse = display->GetCursorManager()->GetMouseCursor();
    ASSERT_NE(mouse, nullptr);
    ASSERT_FALSE(mouse->IsHardware());
    // Puts the pointer into a known visible state. The call returns the state before it, so the
    // same call below both reports whether the pointer was hidden and shows it again for the
    // second half.
    plShowCursor(true);
    EXPECT_EQ(amaMainApplication::s_WindowProc(m_window, plWM_SETCURSOR, m_window, plMakeLParam(plHTCLIENT, plWM_MOUSEMOVE)), 1);
    EXPECT_FALSE(plShowCursor(true)) << "the system pointer was hidden";

    // The same through the message loop: the pointer moving over the window.
    SDL_Window* sdl = static_cast<SDL_Window*>(plGetSystemWindow(m_window));
    ASSERT_NE(sdl, nullptr);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    // The event must carry this window's SDL identifier, so that the message made from it is
    // addressed to the main window.
    move.motion.windowID = SDL_GetWindowID(sdl);
    move.motion.x = 10;
    move.motion.y = 10;
    ASSERT_EQ(SDL_PushEvent(&move), 1);
    plMessage message;
    while (plPeekMessage(&message, 0, plPM_REMOVE))
        plDispatchMessage(message);
    EXPECT_FALSE(plShowCursor(true)) << "the system pointer was hidden";
}

TEST_F(amaWindowTest, TheMainWindowsKeysReachTheConsole)
{
    ccConsole* console = ccConsole::s_GetConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_FALSE(console->IsVisible());
    // The control key's state is set before the key message is sent, because the message carries
    // the other key alone.
    plSetKeyDown(plVK_LCONTROL, true);
    plSendMessage(m_window, plWM_KEYDOWN, plVK_OEM_3, 0x00290001);
    EXPECT_TRUE(console->IsVisible());
}

// EXPECT_EXIT runs the statement in a child process, so the exit code and the text can be checked
// while this process keeps its window.
TEST_F(amaWindowTest, ClosingTheWindowEndsTheProcessThroughTheQuickExit)
{
    EXPECT_EXIT(plSendMessage(m_window, plWM_CLOSE, 0, 0), testing::ExitedWithCode(0), "Quick Exit");
    EXPECT_TRUE(plIsWindow(m_window)); // only the child process ended
}

TEST_P(amaWindowFrameTest, TheFrameLoopRunsControllerFramesUntilWmQuit)
{
    // Init made the controller, whose menu renders the interface once a frame.
    const amaMainController* controller = m_application->GetController();
    ASSERT_NE(controller, nullptr);
    vwMainInterface* interface = controller->GetMainInterface();
    ASSERT_NE(interface, nullptr);
    const uint32_t renders = interface->GetRenderCount();
    EXPECT_EQ(m_application->GetLastGameStep(), -1); // no frame yet
    // A quit without a close ends the loop after its frame.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->HasDevice());
    const uint32_t frames = engine->GetFrameCount();
    // The quit message is already queued when Run begins, so the loop completes exactly one frame:
    // both counters rise by one, and Run returns the posted code 0.
    plPostQuitMessage(0);
    EXPECT_EQ(m_application->Run(), 0);
    EXPECT_EQ(interface->GetRenderCount(), renders + 1);
    // The frame the display drew, presented (its pixels are the menu's first page: the intro movie).
    EXPECT_EQ(engine->GetFrameCount(), frames + 1);
    EXPECT_EQ(m_application->GetLastGameStep(), controller->GetGameStep());
}

INSTANTIATE_TEST_SUITE_P(Devices, amaWindowFrameTest, ::testing::ValuesIn(kShaderVersions),
                         [](const ::testing::TestParamInfo<ShaderVersions>& info) { return std::string(info.param.name); });

// The child leaves its file open and unflushed, so the text can reach the disk only through the
// exit itself. The parent then reads the file the child wrote, and a second child shows that a
// code other than 0 is passed on.
TEST_F(amaWindowTest, TheQuickExitFlushesWhatWasWrittenAndEndsWithItsCode)
{
    const std::string path = std::filesystem::current_path().string() + "/flushed.txt";
    EXPECT_EXIT(
        {
            FILE* file = std::fopen(path.c_str(), "w");
            std::fputs("kept in the buffer", file); // not flushed by hand
            m_application->QuickExit(0);
        },
        testing::ExitedWithCode(0), "Quick Exit");
    EXPECT_EQ(ReadFile("flushed.txt"), "kept in the buffer");
    EXPECT_EXIT(m_application->QuickExit(1), testing::ExitedWithCode(1), "Quick Exit");
}

// Without a record a report is dropped and a query fails, leaving the text as it was. With a
// record the last report wins, and a null text is stored as an empty one while its percentage
// still counts.
TEST(amaProgress, ReportsAreKeptOnlyWhileTheRecordExists)
{
    kxString text("untouched");
    float percentage = -1.0f;
    amaReportProgress("lost", 10.0f);
    EXPECT_FALSE(amaGetProgress(text, &percentage));
    EXPECT_STREQ(text.GetText(), "untouched");

    amaCreateProgress();
    char buffer[] = "Creating world manager";
    amaReportProgress(buffer, 65.0f);
    buffer[0] = 'X'; // a copy was kept
    ASSERT_TRUE(amaGetProgress(text, &percentage));
    EXPECT_STREQ(text.GetText(), "Creating world manager");
    EXPECT_EQ(percentage, 65.0f);
    amaReportProgress(nullptr, 100.0f);
    ASSERT_TRUE(amaGetProgress(text, &percentage));
    EXPECT_STREQ(text.GetText(), "");
    EXPECT_EQ(percentage, 100.0f);

    amaDestroyProgress();
    amaDestroyProgress(); // nothing left to destroy
    EXPECT_FALSE(amaGetProgress(text, &percentage));
}

// Constructing the application is enough to fill these buffers; no start-up call is needed. The
// row pointers are the buffers themselves, and the same construction makes the object the current
// application.
TEST(amaConstants, TheFileNamesAreFilledByTheApplication)
{
    amaMainApplication application;
    const struct
    {
        const char* buffer;
        const char* text;
    } cases[] = {
        {amaConfigFolder, "Data\\Config\\"},
        {amaStartFile, "Start.ini"},
        {amaUserConfigFile, "UserConfig.ini"},
        {amaAutoSaveFile, "Save\\Autosave.sav"},
        {amaTextureCacheFolder, "Data\\Gfx\\TextureCache\\"},
        {amaTextureDefinitionsFile, "\\Data\\Overlay\\Pages\\TextureDefinitions.dat"},
        {amaLanguageFolderPrefix, "Data\\Localize\\Lang_"},
        {amaDataFolder, "data"},
        {amaDesignFolder, "data\\design"},
        {amaGraphicsFolder, "data\\gfx"},
        {amaMissionFolder, "Data\\Design\\Mission\\"},
        {amaMissionFolderCopy, "Data\\Design\\Mission\\"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.buffer, c.text);
    EXPECT_EQ(amaMainApplication::s_GetApplication(), &application);
}

// The version line goes through a pipe and is read back. It is 15 bytes long, so it fits the
// pipe's buffer and the writer does not block although nobody is reading yet.
TEST(amaEntry, ACrashReportCarriesTheVersion)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    {
        kxCrashWriter writer(fds[1]);
        amaWriteCrashVersion(nullptr, &writer);
    }
    ::close(fds[1]);
    char buffer[64] = {};
    // Reads at most 63 of the 64 bytes; the buffer was zeroed, so the text stays terminated.
    const ssize_t n = ::read(fds[0], buffer, sizeof(buffer) - 1);
    ::close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_STREQ(buffer, "Version V1.04c\n");
}
} // namespace
