// The brigade program run as a child process, headless (SDL_VIDEODRIVER=offscreen comes from the
// test's environment), in a fresh working folder holding a copy of the game's Data/Config. The test
// closes it the way a desktop session does: SIGTERM, which the program turns into WM_CLOSE of its
// window, so the real close path runs (window procedure, window manager, quick exit).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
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

    // Starts the program in the folder with the arguments and extra environment settings; its
    // standard error is kept for Output.
    void Start(std::vector<std::string> arguments, std::vector<std::pair<std::string, std::string>> environment = {})
    {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        m_pid = ::fork();
        ASSERT_GE(m_pid, 0);
        if (m_pid == 0)
        {
            ::dup2(fds[1], 2);
            ::close(fds[0]);
            ::close(fds[1]);
            if (::chdir(m_folder.c_str()) != 0)
                ::_exit(126);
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

    fs::path m_folder;
    pid_t m_pid = -1;
    int m_stderr = -1;
    std::string m_output;
};

TEST_F(brigadeProgram, StartsHeadlessRunsFramesAndEndsThroughTheQuickExitWhenClosed)
{
    Start({});
    ASSERT_TRUE(WaitForOutput("Init moWin32Manager", std::chrono::seconds(60))) << Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // a few frames of 16 ms
    ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
    const int status = WaitForExit(std::chrono::seconds(60));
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
    EXPECT_TRUE(fs::is_directory(m_folder / "Data" / "Gfx" / "TextureCache" / "Medium"));
}

TEST_F(brigadeProgram, TheCommandLineChangesTheTextureQuality)
{
    Start({"-TEXQUALITY", "Low", "-bank"});
    ASSERT_TRUE(WaitForOutput("Init moWin32Manager", std::chrono::seconds(60))) << Output();
    ASSERT_EQ(::kill(m_pid, SIGINT), 0); // Ctrl+C in a terminal closes it the same way
    const int status = WaitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(Output().find("CommandLine : " BRIGADE_PROGRAM " -TEXQUALITY Low -bank"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Using LOW quality textures"), std::string::npos) << Output();
    EXPECT_NE(Output().find("Quick Exit"), std::string::npos) << Output();
    EXPECT_FALSE(fs::exists(m_folder / "Data" / "Gfx" / "TextureCache")); // a bank run keeps no cache
}

TEST_F(brigadeProgram, AFailedStartUpEndsWithANonZeroCodeAndSaysWhy)
{
    Start({}, {{"SDL_VIDEODRIVER", "nosuchdriver"}});
    const int status = WaitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << Output();
    EXPECT_EQ(WEXITSTATUS(status), 1) << Output();
    EXPECT_NE(Output().find("brigade: start-up failed: the main window could not be created: "), std::string::npos)
        << Output();
    EXPECT_NE(Output().find("Quick Exit"), std::string::npos) << Output();
}
} // namespace
