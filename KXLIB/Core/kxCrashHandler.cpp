/*
 * Turns a fatal signal into a numbered text file in the working directory. Installation does
 * beforehand what does not belong in a signal handler: it scans for earlier reports, stores the
 * callback, copies the module name and prepares the local time, and only then hooks the signals.
 * When a fault arrives, OnFault works from these stored values, builds the path on its stack and
 * sends the report through a kxCrashWriter to a file descriptor.
 */
#include "KXLIB/Core/kxCrashHandler.h"

#include "KXLIB/Core/kxCrashWriter.h"
#include "PLATFORM/System/plDebugOutput.h"
#include "PLATFORM/System/plFatalSignal.h"
#include "PLATFORM/System/plListDirectory.h"
#include "PLATFORM/System/plLocalTime.h"
#include "PLATFORM/System/plMessageBox.h"
#include "PLATFORM/System/plModule.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace
{
constexpr const char kReportPrefix[] = "BugReport";
// sizeof counts the terminator, hence the - 1: the prefix is 9 characters long.
constexpr int kPrefixLength = sizeof(kReportPrefix) - 1;

struct ExceptionName
{
    uint32_t code;
    const char* name;
};

// A code missing from this list is no error: kxGetExceptionName returns null and the report prints
// the number instead.
constexpr ExceptionName kExceptionNames[] = {
    {0x80000002u, "Misalignment"},
    {0x80000003u, "BreakPoint"},
    {0x80000004u, "Single Step"},
    {0xC0000005u, "Access Violation"},
    {0xC0000006u, "Page fault"},
    {0xC000001Du, "Illegal Operation"},
    {0xC0000025u, "Noncontinuable Exception"},
    {0xC0000026u, "Invalid Disposition"},
    {0xC000008Cu, "Array Bounds Exceeded"},
    {0xC000008Du, "Denormal"},
    {0xC000008Eu, "Float Divide By Zero"},
    {0xC000008Fu, "Inexact Float Result"},
    {0xC0000090u, "Invalid Float Operation"},
    {0xC0000091u, "Float Overflow"},
    {0xC0000092u, "Float Stack Check"},
    {0xC0000093u, "Float Underflow"},
    {0xC0000094u, "Divide By Zero"},
    {0xC0000095u, "Overflow"},
    {0xC0000096u, "Priviliged Instruction"},
    {0xC00000FDu, "Stack Overflow"},
};

// State handed from the installer to the signal handler. The atomics let the handler read it
// without a lock.
std::atomic<int32_t> s_nextReport{0};
std::atomic<kxCrashCallback> s_callback{nullptr};
std::atomic<void*> s_user{nullptr};
char s_moduleName[64] = "";

// Scan of the working directory: every "BugReportNN*.txt" raises the next number to NN + 1.
bool VisitReport(const char* name, void* user)
{
    int32_t* next = static_cast<int32_t*>(user);
    size_t length = std::strlen(name);
    // The search pattern "BugReport*.txt" (letter case aside, as the Windows file search).
    if (length < static_cast<size_t>(kPrefixLength) + 4 || strncasecmp(name, kReportPrefix, kPrefixLength) != 0 ||
        strcasecmp(name + length - 4, ".txt") != 0)
        return true;
    const char* word = std::strstr(name, kReportPrefix);
    if (!word)
        return true;
    // A dot is certain to exist, since the name ends in ".txt". The count of characters before it
    // is 11 for "BugReport07.txt" and 10 for "BugReport5.txt", which is why the limit is 10.
    const char* dot = std::strchr(name, '.');
    size_t kept = static_cast<size_t>(dot - name);
    if (kept <= 10)
        return true; // "BugReport.txt" and "BugReport5.txt" are not numbered reports
    // Every digit up to the cut is read, so that the numbering goes on past 99.
    int64_t number = 0;
    // Stopping at nine digits keeps number + 1 within int32_t: the largest result is 1000000000.
    int digits = 0;
    for (const char* p = word + kPrefixLength; p < dot && *p >= '0' && *p <= '9' && digits < 9; ++p, ++digits)
        number = number * 10 + (*p - '0');
    if (digits == 0)
        return true;
    // Keeps the maximum, so the listing order does not matter: reports 07 and 03 give 8 either way
    // round.
    if (number + 1 > *next)
        *next = static_cast<int32_t>(number + 1);
    return true;
}

void WriteAddressLine(kxCrashWriter& out, uint64_t from, uint64_t to)
{
    out.Text("from ");
    out.Hex(from, 16);
    out.Text(" to ");
    out.Hex(to, 16);
    out.Text(" :\n");
}

void WriteReport(kxCrashWriter& out, const plFatalSignal* fault)
{
    out.Text("BugReport Version 1\n");

    plSystemTime now;
    plGetLocalTimeSignalSafe(&now);
    // Two digits of the year: 2024 is written as "24".
    out.Dec(now.year % 100, 2);
    out.Char('/');
    out.Dec(now.month, 2);
    out.Char('/');
    out.Dec(now.day, 2);
    out.Char(' ');
    out.Dec(now.hour, 2);
    out.Char(':');
    out.Dec(now.minute, 2);
    out.Char(':');
    out.Dec(now.second, 2);
    out.Char('\n');

    out.Text("\n--- Application Details ---\n");
    out.Text(s_moduleName);
    out.Char('\n');
    if (kxCrashCallback callback = s_callback.load())
    {
        out.Flush(); // the application's lines follow ours even when it writes to the fd itself
        callback(s_user.load(), &out);
        out.Flush();
    }

    out.Text("\n--- Error Description ---\n");
    out.Text("Exception \"");
    if (const char* name = kxGetExceptionName(fault->exceptionCode))
        out.Text(name);
    else
    {
        // Padded with spaces, not zeros: code 0x1234 appears as "0x" followed by four spaces and
        // "1234".
        out.Text("Exception 0x");
        out.Hex(fault->exceptionCode, 8, false, ' ');
    }
    out.Char('"');
    if (fault->exceptionCode == 0xC0000005u)
    {
        out.Text(" (address ");
        out.Hex(fault->dataAddress, 16);
        out.Text(fault->writeAccess ? " is unwritable)" : " is unreadable)");
    }
    out.Text(" at :\n");
    out.Hex(fault->exceptionAddress, 16);
    out.Char('\n');

    // Indexed by the plREG_ values, so the order must follow that enumeration. The two loops below
    // split it at plREG_RIP because the integer and control registers can be present
    // independently.
    static const char* const kNames[plREG_COUNT] = {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI", "R8",  "R9",  "R10",
                                                   "R11", "R12", "R13", "R14", "R15", "RIP", "FLG", "RBP", "RSP"};
    if (fault->hasIntegerRegisters)
    {
        out.Text("\n--- Registers ---\n");
        for (int i = plREG_RAX; i < plREG_INTEGER_COUNT; ++i)
        {
            out.Text(kNames[i]);
            out.Char(' ');
            out.Hex(fault->registers[i], 16);
            out.Char('\n');
        }
    }
    // Without the instruction and stack pointers there is no address to dump, so the report ends
    // here.
    if (!fault->hasControlRegisters)
        return;
    for (int i = plREG_RIP; i < plREG_COUNT; ++i)
    {
        out.Text(kNames[i]);
        out.Char(' ');
        out.Hex(fault->registers[i], 16);
        out.Char('\n');
    }

    uint64_t ip = fault->registers[plREG_RIP];
    uint8_t code[32];
    // The instruction pointer may itself be the bad address, after a jump to unmapped memory for
    // instance. The bytes are therefore fetched by a read that can fail, and the section is left
    // out when it does.
    if (plReadMemorySafe(code, reinterpret_cast<const void*>(ip), sizeof(code)))
    {
        out.Text("\n--- Bytes at CS:RIP ---\n");
        // The end address is exclusive: 32 bytes from 0x1000 are shown as 0x1000 to 0x1020.
        WriteAddressLine(out, ip, ip + sizeof(code));
        for (int line = 0; line < 2; ++line)
        {
            for (int i = 0; i < 16; ++i)
            {
                out.Hex(code[line * 16 + i], 2);
                out.Char(' ');
            }
            out.Char('\n');
        }
    }

    uint64_t sp = fault->registers[plREG_RSP];
    uint64_t stack[32]; // 256 bytes, shown as 64-bit words
    if (plReadMemorySafe(stack, reinterpret_cast<const void*>(sp), sizeof(stack)))
    {
        out.Text("\n--- Stack dump ---\n");
        WriteAddressLine(out, sp, sp + sizeof(stack));
        for (int line = 0; line < 16; ++line)
        {
            for (int i = 0; i < 2; ++i)
            {
                // Printed as 64-bit values, so on x86-64 the lowest-addressed byte of each word is
                // its rightmost pair of digits.
                out.Hex(stack[line * 2 + i], 16);
                out.Char(' ');
            }
            out.Char('\n');
        }
    }
}

// The report writer, run by the fatal-signal hook on its alternate stack.
void OnFault(const plFatalSignal* fault)
{
    // Number 7 gives "./BugReport07.txt". The 48 bytes are ample: 11 characters of prefix, at most
    // 11 for an int32_t with its sign, and 5 for the extension with its terminator.
    int32_t number = s_nextReport.load();
    char path[48] = "./BugReport";
    size_t used = std::strlen(path);
    used += static_cast<size_t>(kxCrashWriter::s_FormatDec(path + used, static_cast<int>(sizeof(path) - used), number, 2));
    std::memcpy(path + used, ".txt", 5);

    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        // The debug output always has it; the box, when boxes are on, is drawn by a fresh process since
        // nothing can be drawn from a signal handler. The process waits for the answer, as it would
        // behind a modal box.
        plDebugOutput("Exception Handler Error: Unable to create crash report file\n");
        plMessageBoxFromSignal("Exception Handler Error", "Unable to create crash report file",
                               plMB_YESNOCANCEL, plMB_ICONINFORMATION, plID_YES);
        return;
    }
    {
        // The inner block ends the writer's life before close: its destructor flushes the last
        // buffered bytes and needs the descriptor still open.
        kxCrashWriter out(fd);
        WriteReport(out, fault);
    }
    close(fd);
    // Advanced only after a report was written, so a failed open keeps the number and a further
    // fault in the same process gets a new file.
    s_nextReport.store(number + 1);
}
} // namespace

void kxInstallCrashHandler(kxCrashCallback callback, void* user)
{
    // Starting from the kept number means that a rescan can raise it but never lower it.
    int32_t next = s_nextReport.load();
    plListDirectory(".", VisitReport, &next);
    s_nextReport.store(next);

    s_user.store(user);
    s_callback.store(callback);

    char path[4096];
    plGetModuleFileName(path, sizeof(path));
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    std::strncpy(s_moduleName, base, sizeof(s_moduleName) - 1);
    // strncpy writes no terminator when the name has 63 characters or more.
    s_moduleName[sizeof(s_moduleName) - 1] = '\0';

    plPrepareLocalTimeSignalSafe();
    // Hooked last, so that on a first installation no fault can reach OnFault before its state is
    // ready.
    plInstallFatalSignalHandler(OnFault);
}

void kxRemoveCrashHandler()
{
    // The callback, its user value and the next number stay stored.
    plRemoveFatalSignalHandler();
}

int32_t kxGetNextCrashReportNumber()
{
    return s_nextReport.load();
}

const char* kxGetExceptionName(uint32_t code)
{
    for (const ExceptionName& entry : kExceptionNames)
        if (entry.code == code)
            return entry.name;
    return nullptr;
}
