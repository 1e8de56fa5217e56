#pragma once
// Hook for the signals that end the process (faults, aborts): the platform's unhandled-exception
// filter. A handler installed here runs on an alternate signal stack (so a stack overflow reaches it
// too), receives the fault translated to the exception codes below with the x86-64
// register context, and must use only async-signal-safe calls. When it returns, the signal goes on
// to the action that was in place before the hook (a sanitizer's handler, say), or to the default
// action, so that the process dies as it would have without the hook.
#include <cstddef>
#include <cstdint>

// Exception codes of faults, as crash reports and stored logs carry them; a signal without one keeps
// its signal number as code.
enum : uint32_t
{
    plEXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002,
    plEXCEPTION_BREAKPOINT = 0x80000003,
    plEXCEPTION_SINGLE_STEP = 0x80000004,
    plEXCEPTION_ACCESS_VIOLATION = 0xC0000005,
    plEXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D,
    plEXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C,
    plEXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    plEXCEPTION_FLT_INEXACT_RESULT = 0xC000008F,
    plEXCEPTION_FLT_INVALID_OPERATION = 0xC0000090,
    plEXCEPTION_FLT_OVERFLOW = 0xC0000091,
    plEXCEPTION_FLT_UNDERFLOW = 0xC0000093,
    plEXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094,
    plEXCEPTION_INT_OVERFLOW = 0xC0000095,
    plEXCEPTION_PRIV_INSTRUCTION = 0xC0000096,
    plEXCEPTION_STACK_OVERFLOW = 0xC00000FD,
};

// Registers of the context, in report order.
enum plERegister : int
{
    plREG_RAX, plREG_RBX, plREG_RCX, plREG_RDX, plREG_RSI, plREG_RDI,
    plREG_R8, plREG_R9, plREG_R10, plREG_R11, plREG_R12, plREG_R13, plREG_R14, plREG_R15,
    plREG_INTEGER_COUNT, // the integer group ends here
    plREG_RIP = plREG_INTEGER_COUNT, plREG_FLAGS, plREG_RBP, plREG_RSP,
    plREG_COUNT
};

struct plFatalSignal
{
    int signal;                // POSIX signal number
    int signalCode;            // si_code
    uint32_t exceptionCode;    // plEXCEPTION_* or the signal number
    uint64_t exceptionAddress; // instruction that faulted (RIP), 0 when unknown
    uint64_t dataAddress;      // faulting data address of an access violation (si_addr)
    bool writeAccess;          // the access violation was a write (known on x86-64 page faults)
    bool hasIntegerRegisters;  // registers[plREG_RAX..plREG_R15] are valid
    bool hasControlRegisters;  // registers[plREG_RIP..plREG_RSP] are valid
    uint64_t registers[plREG_COUNT];
};

// Called on the alternate stack with the fault; only async-signal-safe calls are allowed.
using plFatalSignalHandler = void (*)(const plFatalSignal* fault);

// Hooks SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGABRT for the process and sets up an alternate
// signal stack for the calling thread (kept when one large enough is already there). Installing again
// only replaces the handler. False when the hook could not be set.
bool plInstallFatalSignalHandler(plFatalSignalHandler handler);

// Puts back the actions that were in place before the hook. Nothing when not installed.
void plRemoveFatalSignalHandler();

// Copies size bytes at address into out when the whole range is readable; false (nothing reliable in
// out) otherwise. Never faults; async-signal-safe.
bool plReadMemorySafe(void* out, const void* address, size_t size);
