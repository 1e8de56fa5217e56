/*
 * Raises real faults in forked children, so that the test process survives them, and checks what
 * the fatal signal hook sees. A child stores the pipe's write end in g_reportFd, installs the hook
 * and faults; the hook sends its report through the pipe as raw bytes. The parent reads the report
 * first, then reaps the child and judges how it ended. Two tests need no child: one compares
 * signal actions around installation and removal, the other copies memory next to an unreadable
 * page.
 */
#include "PLATFORM/System/plFatalSignal.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <ctime>
#include <unistd.h>

namespace
{
// Faults raised for real in a child process. Sanitizer checks are off here so that the processor,
// not a sanitizer, meets the fault.
#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

// Being volatile, these globals hide the address and the divisor from the optimizer, so it can
// neither fold the faulting operation at compile time nor drop it as unused.
volatile uintptr_t g_address;
volatile int g_zero = 0;
volatile int g_sink;

NO_SANITIZE void WriteAt(uintptr_t address)
{
    g_address = address;
    *reinterpret_cast<volatile int*>(g_address) = 1;
}
NO_SANITIZE void ReadAt(uintptr_t address)
{
    g_address = address;
    g_sink = *reinterpret_cast<volatile int*>(g_address);
}
NO_SANITIZE void DivideByZero()
{
    g_sink = 10 / g_zero;
}
NO_SANITIZE void IllegalInstruction()
{
    __builtin_trap(); // ud2
}
NO_SANITIZE void BreakPoint()
{
    asm volatile("int3");
}
// Each call takes at least 1 KiB of stack through the volatile array, so an 8 MiB stack is gone in
// fewer than 8192 calls. Reading frame[0] after the inner call returns rules out a tail call,
// which would turn the recursion into a loop that uses no stack.
NO_SANITIZE int Recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == -1) // never: keeps the recursion finite in the compiler's eyes
        return 0;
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

// Set in the child after the fork. It stays -1 in the parent, which also installs SendFault in one
// test but raises no fault.
int g_reportFd = -1;

// Runs inside the signal handler, so it calls only write(), which is async-signal-safe. Sending
// the struct as raw bytes works because the reader is the same program, with the same layout.
void SendFault(const plFatalSignal* fault)
{
    ssize_t n = write(g_reportFd, fault, sizeof(*fault));
    (void)n;
}

// reported is true only if a whole plFatalSignal arrived, so check it before trusting fault.
// status is the raw value from waitpid and needs the WIFEXITED and WIFSIGNALED family of macros.
struct Outcome
{
    bool reported = false;
    plFatalSignal fault{};
    int status = 0;
};

// Runs fault() in a child with the hook installed; returns what the hook saw and how the child ended.
Outcome RunInChild(void (*fault)(), void (*before)() = nullptr)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        // A core limit of zero keeps these deliberate crashes from leaving core files behind.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        close(fds[0]);
        g_reportFd = fds[1];
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 2); // a sanitizer's report of the fault would only be noise here
        if (before)
            before();
        if (!plInstallFatalSignalHandler(SendFault))
            _exit(3);
        fault();
        // Reached only if the fault did not end the child; ExpectDiedOf treats the 0 as a failure.
        // _exit skips the exit handlers and stream buffers that the child inherited from the test
        // program.
        _exit(0);
    }
    // The parent must drop its own write end before reading. Otherwise a child that dies without a
    // report would leave read() waiting forever instead of returning 0 at end of file.
    close(fds[1]);
    Outcome outcome;
    outcome.reported = read(fds[0], &outcome.fault, sizeof(outcome.fault)) == sizeof(outcome.fault);
    close(fds[0]);
    waitpid(pid, &outcome.status, 0);
    return outcome;
}

// Without a handler of its own (a sanitizer's) in place, the child dies of the signal itself.
void ExpectDiedOf(int status, int sig)
{
    // A fork copies the signal actions, so the parent's current action is also the one the child
    // had before it installed the hook.
    struct sigaction current;
    sigaction(sig, nullptr, &current);
    bool defaultAction = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
    if (defaultAction)
    {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
    }
    else
    {
        // A foreign handler may end the process by a signal or by an exit code of its choice, so
        // only a normal exit with 0 is ruled out.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

void WriteNull() { WriteAt(0); }
void ReadLow() { ReadAt(0x10); }

// One row of the fault table. When checkData is false, dataAddress and write are only fillers and
// are not compared.
struct FaultCase
{
    const char* name;
    void (*fault)();
    int signal;
    uint32_t code;
    bool checkData;
    uint64_t dataAddress;
    bool write;
};
} // namespace

TEST(plFatalSignal, FaultsReachTheHookWithTheirCodeAndTheProcessStillDies)
{
    // Three rows share SIGSEGV and differ in the code or in the data fields. The address 0x10
    // shows that dataAddress is really filled in, which a zero alone could not. The abort row
    // expects the signal number itself as its code.
    const FaultCase cases[] = {
        {"null write", WriteNull, SIGSEGV, plEXCEPTION_ACCESS_VIOLATION, true, 0, true},
        {"low read", ReadLow, SIGSEGV, plEXCEPTION_ACCESS_VIOLATION, true, 0x10, false},
        {"integer division by zero", DivideByZero, SIGFPE, plEXCEPTION_INT_DIVIDE_BY_ZERO, false, 0, false},
        {"illegal instruction", IllegalInstruction, SIGILL, plEXCEPTION_ILLEGAL_INSTRUCTION, false, 0, false},
        {"breakpoint", BreakPoint, SIGTRAP, plEXCEPTION_BREAKPOINT, false, 0, false},
        {"abort", Abort, SIGABRT, SIGABRT, false, 0, false},
        {"stack overflow", StackOverflow, SIGSEGV, plEXCEPTION_STACK_OVERFLOW, false, 0, false},
    };
    for (const FaultCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunInChild(c.fault);
        ASSERT_TRUE(outcome.reported);
        EXPECT_EQ(outcome.fault.signal, c.signal);
        EXPECT_EQ(outcome.fault.exceptionCode, c.code);
        if (c.checkData)
        {
            EXPECT_EQ(outcome.fault.dataAddress, c.dataAddress);
            EXPECT_EQ(outcome.fault.writeAccess, c.write);
        }
        EXPECT_TRUE(outcome.fault.hasIntegerRegisters);
        EXPECT_TRUE(outcome.fault.hasControlRegisters);
        // Both fields must agree in every row, the breakpoint included, so an adjustment of the
        // reported address has to be made to the saved RIP as well.
        EXPECT_EQ(outcome.fault.exceptionAddress, outcome.fault.registers[plREG_RIP]);
        EXPECT_NE(outcome.fault.exceptionAddress, 0u);
        ExpectDiedOf(outcome.status, c.signal);
    }
}

namespace
{
void PreviousHandler(int, siginfo_t*, void*)
{
    const char mark[] = "previous";
    ssize_t n = write(g_reportFd, mark, sizeof(mark));
    (void)n;
    // The value 42 differs from the 0 at the end of the child's code, so the parent can tell that
    // this handler ended the process.
    _exit(42);
}
void InstallPreviousHandler()
{
    struct sigaction act{};
    act.sa_sigaction = PreviousHandler;
    act.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &act, nullptr);
}
} // namespace

TEST(plFatalSignal, TheHandlerThatWasThereBeforeRunsAfterTheHook)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        g_reportFd = fds[1];
        // Has to come before the hook's installation, so that the hook finds this handler as the
        // previous action. In the reverse order it would simply replace the hook.
        InstallPreviousHandler();
        plInstallFatalSignalHandler(SendFault);
        WriteNull();
        _exit(0);
    }
    close(fds[1]);
    plFatalSignal fault{};
    // A pipe keeps no message borders. Asking for exactly one struct leaves the mark for the next
    // read, and getting the struct first proves that the hook ran before the older handler.
    ASSERT_EQ(read(fds[0], &fault, sizeof(fault)), static_cast<ssize_t>(sizeof(fault)));
    char mark[16] = {};
    // Nine bytes are the eight letters of "previous" and the terminating zero, which makes the
    // buffer a valid string for the next check.
    EXPECT_EQ(read(fds[0], mark, sizeof(mark)), 9);
    EXPECT_STREQ(mark, "previous");
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_EQ(fault.exceptionCode, plEXCEPTION_ACCESS_VIOLATION);
}

TEST(plFatalSignal, RemovingTheHookPutsBackThePreviousActions)
{
    struct sigaction before[2];
    sigaction(SIGSEGV, nullptr, &before[0]);
    sigaction(SIGABRT, nullptr, &before[1]);
    ASSERT_TRUE(plInstallFatalSignalHandler(SendFault));
    ASSERT_TRUE(plInstallFatalSignalHandler(SendFault)); // a second installation keeps the first saved actions
    struct sigaction during;
    sigaction(SIGSEGV, nullptr, &during);
    EXPECT_NE(reinterpret_cast<void*>(during.sa_sigaction), reinterpret_cast<void*>(before[0].sa_sigaction));
    // After a stack overflow the normal stack has no room for a handler. Without this flag and an
    // enabled alternate stack, the kernel would kill the process before the hook could run.
    EXPECT_TRUE(during.sa_flags & SA_ONSTACK);
    stack_t alt;
    sigaltstack(nullptr, &alt);
    EXPECT_FALSE(alt.ss_flags & SS_DISABLE);
    EXPECT_GE(alt.ss_size, 64u * 1024u);
    plRemoveFatalSignalHandler();
    struct sigaction after[2];
    sigaction(SIGSEGV, nullptr, &after[0]);
    sigaction(SIGABRT, nullptr, &after[1]);
    for (int i = 0; i < 2; ++i)
    {
        // On Linux sa_handler and sa_sigaction share storage, so this comparison also covers plain
        // handlers and SIG_DFL.
        EXPECT_EQ(reinterpret_cast<void*>(after[i].sa_sigaction), reinterpret_cast<void*>(before[i].sa_sigaction));
        constexpr int kRestorer = 0x04000000; // added by the C library on its own
        EXPECT_EQ(after[i].sa_flags & ~kRestorer, before[i].sa_flags & ~kRestorer);
    }
    plRemoveFatalSignalHandler(); // nothing when not installed
}

TEST(plFatalSignal, SafeReadCopiesReadableMemoryAndRefusesTheRest)
{
    long page = sysconf(_SC_PAGESIZE);
    // One mapping of two pages puts the unreadable page directly behind the readable one, so a
    // read can be made to cross the border.
    char* pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    for (long i = 0; i < page; ++i)
        pages[i] = static_cast<char>(i * 7);
    ASSERT_EQ(mprotect(pages + page, page, PROT_NONE), 0);

    char copy[64];
    EXPECT_TRUE(plReadMemorySafe(copy, pages + 100, sizeof(copy)));
    EXPECT_EQ(std::memcmp(copy, pages + 100, sizeof(copy)), 0);
    EXPECT_FALSE(plReadMemorySafe(copy, pages + page, sizeof(copy)));      // unreadable page
    // Of the 64 bytes asked for, 8 are readable and 56 are not; a partly readable range counts as
    // a failure.
    EXPECT_FALSE(plReadMemorySafe(copy, pages + page - 8, sizeof(copy)));  // runs into it
    EXPECT_FALSE(plReadMemorySafe(copy, nullptr, sizeof(copy)));
    EXPECT_TRUE(plReadMemorySafe(copy, pages, 0));
    munmap(pages, 2 * page);
}

namespace
{
void SlowReport(const plFatalSignal*)
{
    timespec pause{0, 300 * 1000000};
    nanosleep(&pause, nullptr); // long enough for the other thread to fault meanwhile
    const char done[] = "done";
    ssize_t n = write(g_reportFd, done, sizeof(done));
    (void)n;
}
} // namespace

// The main thread faults at once and spends 300 ms in its report, while the other thread faults
// after about 50 ms. If that second fault could end the process by itself, the report would be cut
// off and the parent would read end of file instead of the text.
TEST(plFatalSignal, AFaultOnAnotherThreadWaitsForTheReportToComplete)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        g_reportFd = fds[1];
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 2);
        plInstallFatalSignalHandler(SlowReport);
        std::thread other([] {
            timespec pause{0, 50 * 1000000};
            nanosleep(&pause, nullptr);
            WriteNull();
        });
        ReadLow();
        other.join();
        _exit(0);
    }
    close(fds[1]);
    char text[8] = {};
    // Five bytes are "done" with its terminating zero.
    EXPECT_EQ(read(fds[0], text, sizeof(text)), 5);
    EXPECT_STREQ(text, "done");
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
