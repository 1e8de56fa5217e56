#pragma once
// The crash report. When the process dies of a fault (access violation, division by zero, stack
// overflow, illegal instruction, abort...), a numbered text report "BugReportNN.txt" is written in
// the working directory before the fault takes its course (a sanitizer's handler that was in place
// before still runs, then the process dies as it would have). Earlier reports stay: the number is one
// more than the highest found at installation.
//
// Report, line by line: "BugReport Version 1"; the local date and time "YY/MM/DD hh:mm:ss"; the
// application details (module name, then the application callback's lines); the error description
// (exception name and address, the faulting data address of an access violation); the x86-64
// registers; the 32 bytes at the instruction pointer and 256 bytes of stack, when readable.
#include <cstdint>

class kxCrashWriter;

// Writes the application's own lines into the report. Runs inside the fatal-signal handler: use only
// the writer (no allocation, no stdio, no locks).
using kxCrashCallback = void (*)(void* user, kxCrashWriter* out);

// Scans the working directory for earlier reports ("BugReport" followed by at least two digits,
// ".txt"), keeps the next number (at least the one already kept), stores the callback (null for
// none) and its user value, takes the program's file name and hooks the fatal signals. Calling it
// again rescans and replaces the callback.
void kxInstallCrashHandler(kxCrashCallback callback, void* user = nullptr);

// Unhooks the fatal signals (the actions in place before the installation come back).
void kxRemoveCrashHandler();

// Number the next report will carry ("BugReport%02d.txt"); 0 before any installation.
int32_t kxGetNextCrashReportNumber();
// Name of an exception code as the report writes it; null for a code without a name.
const char* kxGetExceptionName(uint32_t code);
