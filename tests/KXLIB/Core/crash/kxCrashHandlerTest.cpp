/*
 * The crash tests fork a child that works in a fresh temporary folder, installs the handler and
 * faults on purpose, while the parent survives to read the wait status, the numbered report file
 * and the captured standard error. The fixture supplies the folder and the fork, and the small
 * fault functions supply one real failure each. Report numbers come from a scan of the working
 * folder at installation, so earlier reports must lie there before the child installs. Expected
 * numbers go through Base, since the parent may already hold a higher one that the child inherits.
 */
#include "KXLIB/Core/kxCrashHandler.h"
#include "KXLIB/Core/kxCrashWriter.h"
#include "PLATFORM/System/plMessageBox.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Sanitizer checks would catch these faults first and report them in their own way, and inlining
// would let the optimiser see through them; both are turned off so that the bare fault reaches the
// signal handler.
#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

// Volatile makes the compiler load the address at run time; a constant null dereference is
// undefined behaviour that it could remove or replace.
volatile uintptr_t g_address;
volatile int g_zero = 0;
volatile int g_sink;

NO_SANITIZE void WriteNull()
{
    g_address = 0;
    *reinterpret_cast<volatile int*>(g_address) = 1;
}
NO_SANITIZE void ReadLow()
{
    g_address = 0x10;
    g_sink = *reinterpret_cast<volatile int*>(g_address);
}
NO_SANITIZE void DivideByZero()
{
    g_sink = 10 / g_zero;
}
NO_SANITIZE void IllegalInstruction()
{
    __builtin_trap();
}
NO_SANITIZE int Recurse(int depth)
{
    // The volatile kilobyte makes each call use real stack: 8 MB would be gone after about 8000
    // calls. Depth counts up from 0, so the exit at -1 is not reached before that.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == -1)
        return 0;
    // Adding after the call keeps it from being a tail call, which could be turned into a loop
    // that uses no stack.
    return Recurse(depth + 1) + frame[0];
}
void StackOverflow()
{
    g_sink = Recurse(0);
}
void Abort()
{
    abort();
}

// The handler passes back the user pointer given at installation, here the version text, and the
// line lands in the report's application details.
void AppendVersion(void* user, kxCrashWriter* out)
{
    out->Text("Version ");
    out->Text(static_cast<const char*>(user));
    out->Char('\n');
}

// A fresh working folder per test, removed afterwards.
class kxCrashHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable array.
        char pattern[] = "/tmp/kxCrashHandlerXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Touch(const char* name) { std::ofstream(m_dir / name) << "old report\n"; }

    // Runs body in a child process working in the folder, with core dumps off and standard error
    // kept in "stderr.log"; returns the child's wait status.
    template <class Body>
    int InChild(Body body)
    {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0)
        {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            if (chdir(m_dir.c_str()) != 0)
                _exit(100);
            // Opened after chdir, so the log lands in the test's folder; its descriptor stays
            // valid even when a test later removes the child's working folder.
            int log = open("stderr.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(log, 2);
            close(log);
            // _exit skips exit handlers and destructors, so the child does not run the fixture's
            // TearDown on the folder the parent still needs. Only the low 8 bits of the result
            // reach the parent.
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }

    // Next report number found by an installation in the folder (the child's exit code).
    int NextNumberAfterInstall()
    {
        int status = InChild([] {
            kxInstallCrashHandler(nullptr);
            return kxGetNextCrashReportNumber();
        });
        EXPECT_TRUE(WIFEXITED(status));
        return WEXITSTATUS(status);
    }

    // The number a report in an empty folder would carry: an installation made by the library at
    // start-up keeps what it found in the program's own folder.
    static int Base(int n) { return std::max(kxGetNextCrashReportNumber(), n); }
    static std::string NameOf(int number)
    {
        char name[32];
        snprintf(name, sizeof(name), "BugReport%02d.txt", number);
        return name;
    }
    static std::string ReportName(int n) { return NameOf(Base(n)); }

    // A file that does not exist gives an empty list, which the callers' size checks turn into a
    // failure.
    std::vector<std::string> ReadLines(const std::string& name)
    {
        std::vector<std::string> lines;
        std::ifstream in(m_dir / name);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string ReadAll(const std::string& name)
    {
        std::ifstream in(m_dir / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_dir;
};

// Without a sanitizer's handler in place, the child ends by its own signal, as without a report.
void ExpectDiedOf(int status, int sig)
{
    // The parent's own disposition stands for the child's, which inherited it at the fork. Another
    // handler may finish the process with an exit code, so in that case anything but an exit with
    // 0 is accepted.
    struct sigaction current;
    sigaction(sig, nullptr, &current);
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
    {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
    }
    else
    {
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Gives the line count when the line is missing, so a check such as index + 18 < size fails for a
// missing heading as well as for a short report.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    return lines.size();
}

const std::regex kHex16("[0-9A-F]{16}");
} // namespace

TEST_F(kxCrashHandlerTest, NextReportFollowsTheHighestNumberedReport)
{
    Touch("BugReport03.txt");
    Touch("BugReport07.txt");
    Touch("BugReport.txt");    // nothing after the word: does not count
    Touch("BugReport5.txt");   // one character after the word: does not count
    Touch("BugReport09.log");  // not a text report
    Touch("bugreport12.txt");  // the word is spelled with capitals
    Touch("Notes.txt");
    EXPECT_EQ(NextNumberAfterInstall(), Base(8));
}

TEST_F(kxCrashHandlerTest, NumberingCases)
{
    const struct
    {
        std::vector<const char*> files;
        int next;
    } cases[] = {
        {{}, 0},
        {{"BugReport.txt"}, 0},
        {{"BugReport00.txt"}, 1},
        {{"BugReport41.old.txt"}, 42},   // the name is cut at its first '.'
        {{"BugReport99.txt"}, 100},
        {{"BugReport99.txt", "BugReport100.txt"}, 101}, // past 99, every digit counts
        {{"BugReportAB.txt"}, 0},
        {{"BugReport08.TXT"}, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.next);
        for (const fs::directory_entry& e : fs::directory_iterator(m_dir))
            fs::remove(e.path());
        for (const char* f : c.files)
            Touch(f);
        EXPECT_EQ(NextNumberAfterInstall(), Base(c.next));
    }
}

TEST_F(kxCrashHandlerTest, ASecondInstallationRescansAndKeepsTheHighestNumber)
{
    Touch("BugReport07.txt");
    // Worked out in the parent before the fork. If the parent already holds 30, Base gives 30 for
    // both and the child has to stay at 30 throughout.
    const int after07 = Base(8);
    const int after20 = Base(21);
    int status = InChild([&] {
        kxInstallCrashHandler(nullptr);
        int first = kxGetNextCrashReportNumber();
        // With only 02 left, a scan alone would give 3; the second installation must still answer
        // 8, and the third moves to 21 once 20 exists.
        fs::remove(m_dir / "BugReport07.txt");
        std::ofstream(m_dir / "BugReport02.txt") << "x";
        kxInstallCrashHandler(nullptr);
        int second = kxGetNextCrashReportNumber();
        std::ofstream(m_dir / "BugReport20.txt") << "x";
        kxInstallCrashHandler(nullptr);
        int third = kxGetNextCrashReportNumber();
        return first == after07 && second == after07 && third == after20 ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(kxCrashHandlerTest, AnAccessViolationWritesTheFullReportNextToTheEarlierOnes)
{
    Touch("BugReport03.txt");
    Touch("BugReport07.txt");
    int status = InChild([] {
        static const char version[] = "1.0 test";
        kxInstallCrashHandler(AppendVersion, const_cast<char*>(version));
        WriteNull();
        return 0;
    });
    ExpectDiedOf(status, SIGSEGV);
    EXPECT_EQ(ReadAll("BugReport07.txt"), "old report\n");
    std::vector<std::string> lines = ReadLines(ReportName(8));
    ASSERT_GE(lines.size(), 30u) << ReadAll("stderr.log");

    EXPECT_EQ(lines[0], "BugReport Version 1");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"))) << lines[1];
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    char yearAndMonth[32];
    // Only the year and month are compared, as in 06/03/ for March 2006, so the day and time may
    // move on between the crash and this check.
    snprintf(yearAndMonth, sizeof(yearAndMonth), "%02d/%02d/", local.tm_year % 100, local.tm_mon + 1);
    EXPECT_EQ(lines[1].substr(0, 6), yearAndMonth);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "--- Application Details ---");
    EXPECT_EQ(lines[4], "test_kxCrashHandler");
    EXPECT_EQ(lines[5], "Version 1.0 test");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "--- Error Description ---");
    EXPECT_EQ(lines[8], "Exception \"Access Violation\" (address 0000000000000000 is unwritable) at :");
    EXPECT_TRUE(std::regex_match(lines[9], kHex16)) << lines[9];

    size_t regs = IndexOf(lines, "--- Registers ---");
    ASSERT_LT(regs + 18, lines.size());
    EXPECT_EQ(lines[regs - 1], "");
    const char* names[] = {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI", "R8",  "R9",  "R10",
                           "R11", "R12", "R13", "R14", "R15", "RIP", "FLG", "RBP", "RSP"};
    for (int i = 0; i < 18; ++i)
    {
        SCOPED_TRACE(names[i]);
        const std::string& line = lines[regs + 1 + i];
        EXPECT_EQ(line.substr(0, line.find(' ')), names[i]);
        EXPECT_TRUE(std::regex_match(line.substr(line.find(' ') + 1), kHex16)) << line;
    }
    EXPECT_EQ(lines[regs + 15].substr(4), lines[9]); // RIP is the exception address

    size_t code = IndexOf(lines, "--- Bytes at CS:RIP ---");
    ASSERT_LT(code + 3, lines.size());
    uint64_t rip = std::stoull(lines[9], nullptr, 16);
    char fromTo[64];
    // Two rows of 16 bytes make the 32 in the range.
    snprintf(fromTo, sizeof(fromTo), "from %016llX to %016llX :", static_cast<unsigned long long>(rip),
             static_cast<unsigned long long>(rip + 32));
    EXPECT_EQ(lines[code + 1], fromTo);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(std::regex_match(lines[code + 2 + i], std::regex("([0-9A-F]{2} ){16}"))) << lines[code + 2 + i];

    size_t stack = IndexOf(lines, "--- Stack dump ---");
    // Heading, range line and 16 rows make 18 lines, and the equality also proves that the report
    // ends there.
    ASSERT_EQ(stack + 18, lines.size());
    EXPECT_EQ(lines[stack - 1], "");
    uint64_t rsp = std::stoull(lines[regs + 18].substr(4), nullptr, 16);
    // Each row shows two 8-byte words, so 16 rows cover 16 * 2 * 8 = 256 bytes upwards from RSP.
    snprintf(fromTo, sizeof(fromTo), "from %016llX to %016llX :", static_cast<unsigned long long>(rsp),
             static_cast<unsigned long long>(rsp + 256));
    EXPECT_EQ(lines[stack + 1], fromTo);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::regex_match(lines[stack + 2 + i], std::regex("([0-9A-F]{16} ){2}"))) << lines[stack + 2 + i];
}

TEST_F(kxCrashHandlerTest, EachKindOfFaultIsNamed)
{
    // ReadLow and StackOverflow both arrive as SIGSEGV, so the handler must tell them apart
    // itself, and it has to run on a stack other than the exhausted one to report the second.
    // Abort is no processor exception: its description carries the signal number, 6 on Linux, in
    // place of a name.
    const struct
    {
        const char* description;
        void (*fault)();
        int signal;
    } cases[] = {
        {"Exception \"Access Violation\" (address 0000000000000010 is unreadable) at :", ReadLow, SIGSEGV},
        {"Exception \"Divide By Zero\" at :", DivideByZero, SIGFPE},
        {"Exception \"Illegal Operation\" at :", IllegalInstruction, SIGILL},
        {"Exception \"Stack Overflow\" at :", StackOverflow, SIGSEGV},
        {"Exception \"Exception 0x       6\" at :", Abort, SIGABRT},
    };
    int number = Base(0); // each child finds the report of the one before
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        int status = InChild([&c] {
            kxInstallCrashHandler(nullptr);
            c.fault();
            return 0;
        });
        ExpectDiedOf(status, c.signal);
        // The reports stay in the folder, so the expected number goes up by one per case: starting
        // from 0, the fifth child writes BugReport04.txt.
        std::vector<std::string> lines = ReadLines(NameOf(number++));
        ASSERT_GE(lines.size(), 7u) << ReadAll("stderr.log");
        EXPECT_EQ(lines[3], "--- Application Details ---");
        EXPECT_EQ(lines[5], "");                      // no callback: nothing between the two groups
        EXPECT_EQ(lines[6], "--- Error Description ---");
        EXPECT_EQ(lines[7], c.description);
        EXPECT_NE(IndexOf(lines, "--- Registers ---"), lines.size());
    }
}

TEST_F(kxCrashHandlerTest, BytesAtTheInstructionPointerShowTheFaultingInstruction)
{
    int status = InChild([] {
        kxInstallCrashHandler(nullptr);
        IllegalInstruction();
        return 0;
    });
    ExpectDiedOf(status, SIGILL);
    std::vector<std::string> lines = ReadLines(ReportName(0));
    size_t code = IndexOf(lines, "--- Bytes at CS:RIP ---");
    ASSERT_LT(code + 2, lines.size());
    // The saved RIP of this fault points at the instruction itself, not behind it, so its two
    // bytes open the first row.
    EXPECT_EQ(lines[code + 2].substr(0, 6), "0F 0B "); // ud2
}

TEST_F(kxCrashHandlerTest, AReportThatCannotBeCreatedIsSaidOnTheDebugOutput)
{
    int status = InChild([this] {
        kxInstallCrashHandler(nullptr);
        // The working folder disappears: the report file cannot be created in it.
        fs::create_directory(m_dir / "gone");
        if (chdir((m_dir / "gone").c_str()) != 0)
            return 100;
        // On Linux a process may keep a removed folder as its working folder, but no file can be
        // created in it.
        fs::remove(m_dir / "gone");
        WriteNull();
        return 0;
    });
    ExpectDiedOf(status, SIGSEGV);
    EXPECT_NE(ReadAll("stderr.log").find("Exception Handler Error: Unable to create crash report file"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / ReportName(0)));
}

// With boxes on, the failure is also put in a box, drawn by the box program run afresh (a script here
// that writes down the box it was asked for); the crashed process waits for it, then dies as before.
TEST_F(kxCrashHandlerTest, WithBoxesOnAReportThatCannotBeCreatedIsSaidInABox)
{
    const fs::path program = m_dir / "box.sh";
    // printf repeats its format for each argument, so the arguments come out each followed by a
    // bar. The output path is absolute because the script starts in a folder that no longer
    // exists.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << (m_dir / "box.txt").string()
                           << "\nexit 6\n";
    fs::permissions(program, fs::perms::owner_all);
    int status = InChild([this, &program] {
        kxInstallCrashHandler(nullptr);
        plSetMessageBoxProgram(program.c_str());
        fs::create_directory(m_dir / "gone");
        if (chdir((m_dir / "gone").c_str()) != 0)
            return 100;
        fs::remove(m_dir / "gone");
        WriteNull();
        return 0;
    });
    ExpectDiedOf(status, SIGSEGV);
    EXPECT_EQ(ReadAll("box.txt"),
              "--message-box|Exception Handler Error|Unable to create crash report file|3|64|6|");
    EXPECT_NE(ReadAll("stderr.log").find("Exception Handler Error: Unable to create crash report file"),
              std::string::npos);
}

TEST_F(kxCrashHandlerTest, RemovingTheHandlerLeavesFaultsUnreported)
{
    int status = InChild([] {
        kxInstallCrashHandler(nullptr);
        kxRemoveCrashHandler();
        WriteNull();
        return 0;
    });
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(fs::exists(m_dir / ReportName(0)));
}

TEST(kxCrashHandler, ExceptionNamesFollowTheCodesOfTheOriginalPlatform)
{
    // These are Windows status codes; the text is compared exactly, spelling and capitals
    // included. A code without a name gives null, which is why an abort is described by its
    // number.
    EXPECT_STREQ(kxGetExceptionName(0xC0000005u), "Access Violation");
    EXPECT_STREQ(kxGetExceptionName(0xC0000094u), "Divide By Zero");
    EXPECT_STREQ(kxGetExceptionName(0xC000008Eu), "Float Divide By Zero");
    EXPECT_STREQ(kxGetExceptionName(0xC0000096u), "Priviliged Instruction");
    EXPECT_STREQ(kxGetExceptionName(0xC00000FDu), "Stack Overflow");
    EXPECT_STREQ(kxGetExceptionName(0x80000003u), "BreakPoint");
    EXPECT_EQ(kxGetExceptionName(6), nullptr);
}
