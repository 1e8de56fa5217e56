// The brigade program run as a child process, headless (SDL_VIDEODRIVER=offscreen comes from the
// test's environment), in a fresh working folder holding a copy of the game's Data/Config. The test
// closes it the way a desktop session does: SIGTERM, which the program turns into WM_CLOSE of its
// window, so the real close path runs (window procedure, window manager, quick exit).
#include "APPLI/AppliMain/amaEntry.h"
#include "APPLI/AppliMain/amaMainApplication.h"
#include "APPLI/AppliMain/amaMainController.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxPath.h"
#include "PLATFORM/System/plMessageBox.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "tests/support/tsGameFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class brigadeProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/brigade_run_XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_folder = folder;
        fs::create_directories(m_folder / "Data" / "Config");
        fs::create_directories(m_folder / "Data" / "Gfx");
        for (const char* name : {"Start.ini", "UserConfig.ini"})
            fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Config" / name, m_folder / "Data" / "Config" / name);
    }

    void TearDown() override
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stderr >= 0)
            ::close(m_stderr);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    // Starts the program in the folder with the arguments and extra environment settings (over the
    // null sound driver it has by default); its standard output and error are kept for Output.
    void Start(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> environment = {})
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        m_pid = ::fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0)
        {
            ::dup2(fds[1], 1);
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            if (::chdir(m_folder.c_str()) != 0)
                ::_exit(126);
            // Sound through OpenAL's null device, whatever the machine has (no sound card, no server):
            // a run that found no device would say so on the Failed channel.
            ::setenv("ALSOFT_DRIVERS", "null", 1);
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(BRIGADE_PROGRAM));
            for (std::string& a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(BRIGADE_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_stderr = fds[0];
    }

    // Reads the child's standard error until the text appears (true), it closes or the time runs out.
    bool WaitForOutput(const std::string& text, std::chrono::seconds timeout)
    {
        const auto end = Clock::now() + timeout;
        while (m_output.find(text) == std::string::npos)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0 || !ReadSome(static_cast<int>(left)))
                return false;
        }
        return true;
    }

    // Waits for the child to end (reading what it still writes); its wait status, or -1 on timeout.
    int WaitForExit(std::chrono::seconds timeout)
    {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end)
        {
            ReadSome(50);
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                while (ReadSome(0))
                {
                }
                return status;
            }
        }
        return -1;
    }

    bool ReadSome(int milliseconds)
    {
        pollfd p{m_stderr, POLLIN, 0};
        if (::poll(&p, 1, milliseconds) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::read(m_stderr, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        m_output.append(buffer, static_cast<size_t>(n));
        return true;
    }

    const std::string& Output() const { return m_output; }

    // A level file made by the game itself in the folder: the game created in process without a
    // window or a menu (the empty mission), the mission loaded, saved as the level (engine paths).
    void MakeLevel(const char* mission = "Data\\Design\\Mission\\Harbour.mis",
                   const char* level = "Data\\Design\\Mission\\Harbour")
    {
        const fs::path previous = fs::current_path();
        fs::current_path(m_folder);
        {
            amaMainApplication application;
            const char* argv[] = {"brigade"};
            application.LibInit(1, argv);
            application.InitOverlays();
            wbGlobalSettings::s_Get()->Set("UseMenu", "0");
            application.InitMainController();
            amaMainController* controller = application.GetController();
            if (controller && controller->GetWorldManager() &&
                controller->GetWorldManager()->LoadMission(mission, nullptr, nullptr, 18, false))
                controller->SaveLevel(level);
        }
        kxGlobals::RegisterLibraryChannels(kxGetErrorRegistry());
        fs::current_path(previous);
    }

    // The whole of the game's data in the folder, the demo mission without its briefing movie: these
    // runs wait for the mission's script, which runs once the mission is in play.
    void CopyGameData()
    {
        fs::copy(fs::path(BRIGADE_DATA_FOLDER), m_folder / "Data",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        tsGameFixture::s_SkipBriefingMovie(m_folder / "Data");
    }

    fs::path m_folder;
    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_output;
};

TEST_F(brigadeProgram, StartsHeadlessRunsFramesAndEndsThroughTheQuickExitWhenClosed)
{
    Start({});
    ASSERT_TRUE(WaitForOutput("Init moWin32Manager", std::chrono::seconds(150))) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few frames of 16 ms
    ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_NE(status, -1) << "still running\n" << Output();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output();

    // The start-up's traces in order, the quick exit last.
    size_t at = 0;
    for (const char* line : {"----------------- kxLibInit Start -----------", "CommandLine : ", "User Game Setup",
                             "Using MEDIUM quality textures", "Init moWin32Manager", "Quick Exit"})
    {
        SCOPED_TRACE(line);
        const size_t found = Output().find(line, at);
        ASSERT_NE(found, std::string::npos) << Output();
        at = found;
    }
    EXPECT_EQ(Output().find("Code inconnu"), std::string::npos) << Output(); // every line of Start.ini is known
    EXPECT_TRUE(fs::is_directory(m_folder / "Cache" / "Gfx" / "TextureCache" / "Medium")); // never in the data
}

TEST_F(brigadeProgram, TheCommandLineChangesTheTextureQuality)
{
    Start({"-TEXQUALITY", "Low", "-bank"});
    ASSERT_TRUE(WaitForOutput("Init moWin32Manager", std::chrono::seconds(150))) << Output();
    ASSERT_EQ(::kill(m_pid, SIGINT), 0); // Ctrl+C in a terminal closes it the same way
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Output().find("CommandLine : " BRIGADE_PROGRAM " -TEXQUALITY Low -bank"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Using LOW quality textures"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Quick Exit"), std::string::npos) << Output();
    EXPECT_FALSE(fs::exists(m_folder / "Cache" / "Gfx" / "TextureCache")); // a bank run keeps no cache
}

// The program asked for a box shows it and answers through its exit code; with no display (the
// offscreen driver here) the box is logged and its default answered.
TEST_F(brigadeProgram, AskedForABoxItShowsItAndAnswersThroughItsExitCode)
{
    Start({"--message-box", "Exception Handler Error", "Unable to create crash report file", "3", "64", "6"});
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), plID_YES) << Output();
    EXPECT_NE(Output().find("MessageBox [Exception Handler Error] Unable to create crash report file"),
              std::string::npos)
        << Output();
    EXPECT_EQ(Output().find("Init moWin32Manager"), std::string::npos) << "the game did not start";
}

// With boxes on, a crash whose report cannot be written (its folder is gone) says so in a box drawn by a
// fresh run of the program, then the program dies of its fault as before.
TEST_F(brigadeProgram, ACrashWhoseReportCannotBeWrittenIsSaidInABox)
{
    Start({}, {{"BRIGADE_MESSAGE_BOXES", "1"}});
    ASSERT_TRUE(WaitForOutput("Init moWin32Manager", std::chrono::seconds(150))) << Output();
    // The program may still be writing its cache into the folder: removal is tried until it holds (a
    // removed folder takes no new files).
    std::error_code ec;
    for (int i = 0; i < 100 && fs::exists(m_folder); ++i)
        fs::remove_all(m_folder, ec);
    ASSERT_FALSE(fs::exists(m_folder)) << ec.message();
    ASSERT_EQ(::kill(m_pid, SIGSEGV), 0);
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_NE(status, -1) << Output();
    // It dies of the fault, or the sanitizer's own handler ends it.
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Output();
    EXPECT_NE(Output().find("Exception Handler Error: Unable to create crash report file"), std::string::npos)
        << Output();
    EXPECT_NE(Output().find("MessageBox [Exception Handler Error] Unable to create crash report file"),
              std::string::npos)
        << Output();
}

// The program turns boxes on unless the environment says "0" (as every test's does).
TEST(brigadeProgramBoxes, BoxesAreOnUnlessTheEnvironmentTurnsThemOff)
{
    ASSERT_STREQ(std::getenv("BRIGADE_MESSAGE_BOXES"), "0");
    EXPECT_FALSE(amaTurnOnMessageBoxes());
    EXPECT_EQ(plGetMessageBoxPolicy(), plMESSAGEBOX_HEADLESS);
    for (const char* setting : {"1", ""})
    {
        ::setenv("BRIGADE_MESSAGE_BOXES", setting, 1);
        EXPECT_TRUE(amaTurnOnMessageBoxes()) << setting;
        EXPECT_EQ(plSetMessageBoxPolicy(plMESSAGEBOX_HEADLESS), plMESSAGEBOX_INTERACTIVE) << setting;
    }
    ::unsetenv("BRIGADE_MESSAGE_BOXES");
    EXPECT_TRUE(amaTurnOnMessageBoxes());
    EXPECT_EQ(plSetMessageBoxPolicy(plMESSAGEBOX_HEADLESS), plMESSAGEBOX_INTERACTIVE);
    plSetMessageBoxProgram(nullptr);
    ::setenv("BRIGADE_MESSAGE_BOXES", "0", 1);
}

TEST_F(brigadeProgram, AFailedStartUpEndsWithANonZeroCodeAndSaysWhy)
{
    Start({}, {{"SDL_VIDEODRIVER", "nosuchdriver"}});
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 1) << Output();
    EXPECT_NE(Output().find("brigade: start-up failed: the main window could not be created: "), std::string::npos)
        << Output();
    EXPECT_NE(Output().find("Quick Exit"), std::string::npos) << Output();
}
TEST_F(brigadeProgram, ALevelNamedOnTheCommandLineIsLoadedAndThePlayerReachesTheGame)
{
    fs::create_directories(m_folder / "Data" / "Design" / "Mission");
    fs::create_directories(m_folder / "Data" / "Overlay" / "Textures");
    fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Design" / "Mission" / "mission_empty.mis",
                  m_folder / "Data" / "Design" / "Mission" / "mission_empty.mis");
    fs::copy_file(fs::path(BRIGADE_DATA_FOLDER) / "Overlay" / "Textures" / "splash.png",
                  m_folder / "Data" / "Overlay" / "Textures" / "splash.png");
    std::ofstream(m_folder / "Data" / "Design" / "Mission" / "Harbour.mis")
        << "[MISSION]\nName=harbour\n[SIMU]\nGridSizeX=20\nGridSizeY=10\n";
    MakeLevel();
    ASSERT_TRUE(fs::exists(m_folder / "Data" / "Design" / "Mission" / "Harbour.level"));

    Start({"-load", "Harbour.level"});
    ASSERT_TRUE(WaitForOutput("Loading Step Count", std::chrono::seconds(150))) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // frames of the game
    ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output();

    // The start-up without the menu (the empty mission in the game interface), the interface through the
    // menu to the game again for the load, the level with its mission and its world read, then the close.
    size_t at = 0;
    for (const char* line : {"Init moWin32Manager", "Init PAK files", "Create WorldManager", "StartGameInterface",
                             "StartMenuInterface", "StartGameInterface", "Loading Step Count",
                             "Use Mission Settings : Data\\Design\\Mission\\Harbour.mis", "---Serialize Entity Manager---",
                             "Number of CellProperties", "Quick Exit"})
    {
        SCOPED_TRACE(line);
        const size_t found = Output().find(line, at);
        ASSERT_NE(found, std::string::npos) << Output();
        at = found;
    }
    for (const char* failure : {"Unable to load file", "Unexpected end of file", "Invalid LEVEL file"})
        EXPECT_EQ(Output().find(failure), std::string::npos) << failure << "\n" << Output();
}

// The demo level shipped in the game's data ("scripts/run -load mission_demo.level") loads and plays:
// the mission's station dispatches its units, its script runs and prints its report, and nothing is
// reported missing or damaged.
TEST_F(brigadeProgram, TheDemoLevelLoadsAndItsStationDispatchesItsUnits)
{
    CopyGameData();
    ASSERT_TRUE(fs::exists(m_folder / "Data" / "Design" / "Mission" / "mission_demo.level"));
    Start({"-load", "mission_demo.level"});
    ASSERT_TRUE(WaitForOutput("in FireStation '&FireStationDemo'", std::chrono::seconds(150))) << Output();
    // The mission's script reports once its scout is on site, 3 s of game time in.
    EXPECT_TRUE(WaitForOutput("Demo mission: round 1, crew of 1, scout on site", std::chrono::seconds(150)))
        << Output();
    ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output();
    EXPECT_NE(Output().find("Use Mission Settings : Data\\Design\\Mission\\mission_demo.mis"), std::string::npos)
        << Output();
    for (const char* failure : {"Unable to load file", "Unexpected end of file", "Invalid LEVEL file", "Config file",
                                "Unknown file version", "Invalid BEGIN Tag", "Invalid END Tag", "Compile failed",
                                "inconnu", "Script function '", "ENT_", "SCR_"})
        EXPECT_EQ(Output().find(failure), std::string::npos) << failure << "\n" << Output();
    // Nor a script function of the mission that could not be found.
    for (const char* function : {"Function DemoStart not found", "Function DemoMain not found",
                                 "Function DemoReport not found"})
        EXPECT_EQ(Output().find(function), std::string::npos) << function << "\n" << Output();
}

// The demo started on its own data reports nothing on the error and warning channels: its language
// folder exists, its truck's wheels follow the naming rule, its firemen have their waiting tags.
TEST_F(brigadeProgram, TheDemoStartsOnItsOwnDataWithoutAnErrorOrAWarning)
{
    CopyGameData();
    Start({"-load", "mission_demo.level"});
    ASSERT_TRUE(WaitForOutput("Demo mission: round 1, crew of 1, scout on site", std::chrono::seconds(150)))
        << Output();
    // Play on a while: idle firemen pick a waiting tag several times a second.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
    const int status = WaitForExit(std::chrono::seconds(150));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output();
    // A report reads "<file>(<line>) : <channel> ->" followed by its text.
    for (const char* channel : {") : Failed ->", ") : Warning ->", ") : Assert ->", ") : File Error ->"})
        EXPECT_EQ(Output().find(channel), std::string::npos) << channel << "\n" << Output();
}
} // namespace
