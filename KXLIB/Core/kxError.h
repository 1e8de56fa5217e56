#pragma once
// Error channels: a 32-bit code registered with a name and a handler. Reporters look the code up,
// fill a report and call the handler; an unregistered code reaches the default handler as
// "Unregistered error". Reporting never throws.
#include "KXLIB/Core/kxCriticalSection.h"

#include <cstdint>

struct kxErrorReport
{
    kxErrorReport(int32_t code, const char* name, const char* file, int32_t line, const char* assertion);
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3))); // at most 255 chars, terminated

    int32_t code;
    const char* name;
    const char* file;
    int32_t line;
    const char* assertion; // failed expression of an assertion, else null
    char text[256];
};

using kxErrorHandler = bool (*)(kxErrorReport* report); // false: no more reports of this kind

struct kxErrorEntry
{
    int32_t code;
    const char* name; // not copied: string constants only
    kxErrorHandler handler;
};

class kxErrorRegistry
{
public:
    // Publishes itself as the global registry when there is none yet (the library's own, built at static
    // start-up, is the first); a registry made later (a test's) stays private to its owner.
    kxErrorRegistry();
    ~kxErrorRegistry(); // clears the global pointer only when it points to this registry
    kxErrorRegistry(const kxErrorRegistry&) = delete;
    kxErrorRegistry& operator=(const kxErrorRegistry&) = delete;
    kxErrorHandler Register(int32_t code, const char* name, kxErrorHandler handler); // previous handler or null
    bool Lookup(int32_t code, kxErrorEntry* entry);                                 // always true
    kxErrorHandler SetDefaultCallback(kxErrorHandler handler);                      // previous default
    void Enter(); // the registry's re-entrant lock, taken by handlers around their output
    void Leave();

private:
    struct Map; // code -> entry, on the C heap: the registry is built before the memory manager
    Map* m_map;
    kxErrorHandler m_default;
    kxCriticalSection m_lock;
};

kxErrorRegistry* kxGetErrorRegistry(); // the global registry

// Reports a printf-formatted message on a channel from the given source file and line; returns the
// handler's answer (true when nothing handled it).
bool kxReportError(int32_t code, const char* file, int32_t line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

#define kxERROR(code, ...) kxReportError((code), __FILE__, __LINE__, __VA_ARGS__)

// General channels.
enum : int32_t
{
    kxERR_ASSERT = -4,
    kxERR_WARNING_SILENT = -3,
    kxERR_TRACE = -2,
    kxERR_FAILED = -1,
    kxERR_WARNING = 0,
};

// Channels of the memory manager and its heaps (KXLIB/Core/Base).
constexpr int32_t kxERR_MEM = static_cast<int32_t>(0x80000000);     // misuse: bad heap, unknown block
constexpr int32_t kxERR_MEM_OUT = static_cast<int32_t>(0x80000001); // no memory could be had

const char* kxErrorSourceName(const char* path); // after the last '\', else '/', else the whole path; null for null
void kxErrorDebugOutput(const char* file, int32_t line, const char* codeText, const char* message);
bool kxErrorHandlerSilent(kxErrorReport* report);
bool kxErrorHandlerDebug(kxErrorReport* report);
bool kxErrorHandlerDebugLimited(kxErrorReport* report); // first 10 reports of the process only
// Debug output, then a message box. Assertion: Yes breaks into an attached debugger, No carries on,
// Cancel returns false (no more reports of this kind). Other reports: Abort ends the process with
// exit code -1 through the normal exit (static shut-down runs), Retry breaks into an attached
// debugger, Ignore carries on. A headless box answers No / Ignore.
bool kxErrorHandlerDialog(kxErrorReport* report);

// Where the on-screen message list and the graphics handler append a report to a log file (they pass
// "ErrorLog.txt"): it writes nothing, on purpose; the file is only trimmed at start-up.
void kxErrorLogAppend(const char* fileName, const char* sourceName, int32_t line, const char* codeText,
                      const char* message);
