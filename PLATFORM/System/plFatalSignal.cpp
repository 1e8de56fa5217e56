#include "PLATFORM/System/plFatalSignal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// Room for our report and for a sanitizer's handler that we chain to.
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this close to the stack pointer is the stack running into its guard page.
constexpr uint64_t kStackOverflowReach = 64 * 1024;

struct sigaction s_previous[kSignalCount];
std::atomic<plFatalSignalHandler> s_handler{nullptr};
std::atomic<bool> s_installed{false};
std::atomic<bool> s_reporting{false};
std::atomic<bool> s_reported{false};
void* s_altStack = nullptr;
stack_t s_previousAltStack;
bool s_replacedAltStack = false;

int IndexOf(int sig)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig)
            return i;
    return -1;
}

uint32_t ExceptionCodeOf(int sig, int code, bool stackOverflow)
{
    switch (sig)
    {
    case SIGSEGV:
        return stackOverflow ? plEXCEPTION_STACK_OVERFLOW : plEXCEPTION_ACCESS_VIOLATION;
    case SIGBUS:
        if (stackOverflow)
            return plEXCEPTION_STACK_OVERFLOW;
        return code == BUS_ADRALN ? plEXCEPTION_DATATYPE_MISALIGNMENT : plEXCEPTION_ACCESS_VIOLATION;
    case SIGFPE:
        switch (code)
        {
        case FPE_INTDIV: return plEXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return plEXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return plEXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return plEXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return plEXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return plEXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTINV: return plEXCEPTION_FLT_INVALID_OPERATION;
        case FPE_FLTSUB: return plEXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return static_cast<uint32_t>(sig);
        }
    case SIGILL:
        return (code == ILL_PRVOPC || code == ILL_PRVREG) ? plEXCEPTION_PRIV_INSTRUCTION
                                                         : plEXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGTRAP:
        return code == TRAP_TRACE ? plEXCEPTION_SINGLE_STEP : plEXCEPTION_BREAKPOINT;
    default:
        return static_cast<uint32_t>(sig);
    }
}

void Describe(int sig, const siginfo_t* info, const void* context, plFatalSignal* out)
{
    std::memset(out, 0, sizeof(*out));
    out->signal = sig;
    out->signalCode = info ? info->si_code : 0;
    bool isFault = info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS);
    if (isFault)
        out->dataAddress = reinterpret_cast<uint64_t>(info->si_addr);
    bool stackOverflow = false;
#if defined(__x86_64__)
    if (context)
    {
        const mcontext_t& mc = static_cast<const ucontext_t*>(context)->uc_mcontext;
        static constexpr int kGreg[plREG_COUNT] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI,
                                                   REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13,
                                                   REG_R14, REG_R15, REG_RIP, REG_EFL, REG_RBP, REG_RSP};
        for (int i = 0; i < plREG_COUNT; ++i)
            out->registers[i] = static_cast<uint64_t>(mc.gregs[kGreg[i]]);
        out->hasIntegerRegisters = true;
        out->hasControlRegisters = true;
        out->exceptionAddress = out->registers[plREG_RIP];
        // Page fault (trap 14): bit 1 of the error code tells a write from a read.
        if (isFault && mc.gregs[REG_TRAPNO] == 14)
            out->writeAccess = (mc.gregs[REG_ERR] & 2) != 0;
        uint64_t sp = out->registers[plREG_RSP];
        uint64_t addr = out->dataAddress;
        if (isFault && addr + kStackOverflowReach >= sp && addr < sp + kStackOverflowReach)
            stackOverflow = true;
    }
#else
    (void)context;
#endif
    out->exceptionCode = ExceptionCodeOf(sig, out->signalCode, stackOverflow);
}

// Hands the signal on to what was there before the hook: a faulting instruction simply runs again
// under the restored action; a signal that will not come back by itself is raised again (it stays
// pending until this handler returns).
void Forward(int sig, const siginfo_t* info)
{
    int i = IndexOf(sig);
    struct sigaction next = s_previous[i];
    if (!(next.sa_flags & SA_SIGINFO) && next.sa_handler == SIG_IGN)
        next.sa_handler = SIG_DFL; // an ignored fault would loop: let it kill the process
    sigaction(sig, &next, nullptr);
    bool comesBack = info && info->si_code > 0 && sig != SIGTRAP && sig != SIGABRT;
    if (!comesBack)
        raise(sig);
}

void OnSignal(int sig, siginfo_t* info, void* context)
{
    int savedErrno = errno;
    plFatalSignalHandler handler = s_handler.load();
    // One report per process. The fatal signals are blocked while the hook runs, so only another
    // thread can fault meanwhile: it waits (a few seconds at most) for the report to be complete
    // before its own fault ends the process.
    if (handler && !s_reporting.exchange(true))
    {
        plFatalSignal fault;
        Describe(sig, info, context, &fault);
        handler(&fault);
        s_reported.store(true);
    }
    else if (handler)
    {
        timespec pause{0, 1000000};
        for (int i = 0; i < 5000 && !s_reported.load(); ++i)
            nanosleep(&pause, nullptr);
    }
    Forward(sig, info);
    errno = savedErrno;
}

bool SetAltStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) && current.ss_size >= kAltStackSize)
        return true;
    if (!s_altStack)
    {
        void* p = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        s_altStack = p;
    }
    stack_t ours{};
    ours.ss_sp = s_altStack;
    ours.ss_size = kAltStackSize;
    ours.ss_flags = 0;
    if (sigaltstack(&ours, &s_previousAltStack) != 0)
        return false;
    s_replacedAltStack = true;
    return true;
}
} // namespace

bool plInstallFatalSignalHandler(plFatalSignalHandler handler)
{
    s_handler.store(handler);
    if (s_installed.load())
        return true;
    if (!SetAltStack())
        return false;
    struct sigaction act{};
    act.sa_sigaction = OnSignal;
    act.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&act.sa_mask);
    for (int sig : kSignals)
        sigaddset(&act.sa_mask, sig); // no other fatal signal cuts into a report
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &act, &s_previous[i]);
    s_reporting.store(false);
    s_reported.store(false);
    s_installed.store(true);
    return true;
}

void plRemoveFatalSignalHandler()
{
    if (!s_installed.exchange(false))
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &s_previous[i], nullptr);
    s_handler.store(nullptr);
    if (s_replacedAltStack)
    {
        stack_t current;
        // Only put the old stack back while ours is still the thread's alternate stack.
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == s_altStack && !(current.ss_flags & SS_ONSTACK))
        {
            sigaltstack(&s_previousAltStack, nullptr);
            munmap(s_altStack, kAltStackSize);
            s_altStack = nullptr;
        }
        s_replacedAltStack = false;
    }
}

bool plReadMemorySafe(void* out, const void* address, size_t size)
{
    if (size == 0)
        return true;
    if (!out || !address)
        return false;
    int savedErrno = errno;
    iovec local{out, size};
    iovec remote{const_cast<void*>(address), size};
    ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    bool ok = n == static_cast<ssize_t>(size);
    if (n < 0 && (errno == ENOSYS || errno == EPERM))
    {
        // No cross-memory reads here (kernel or sandbox): a pipe write of the range fails with
        // EFAULT instead of faulting when any byte is unreadable.
        int fds[2];
        ok = false;
        if (pipe2(fds, O_CLOEXEC) == 0)
        {
            ok = true;
            const char* src = static_cast<const char*>(address);
            char* dst = static_cast<char*>(out);
            size_t left = size;
            while (ok && left > 0)
            {
                size_t chunk = left < 4096 ? left : 4096;
                ok = write(fds[1], src, chunk) == static_cast<ssize_t>(chunk) &&
                     read(fds[0], dst, chunk) == static_cast<ssize_t>(chunk);
                src += chunk;
                dst += chunk;
                left -= chunk;
            }
            close(fds[0]);
            close(fds[1]);
        }
    }
    errno = savedErrno;
    return ok;
}
