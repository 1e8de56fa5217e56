#include "KXLIB/Core/kxError.h"

#include "KXLIB/Core/kxGlobals.h"
#include "PLATFORM/System/plDebugOutput.h"
#include "PLATFORM/System/plMessageBox.h"

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Report record

kxErrorReport::kxErrorReport(int32_t code_, const char* name_, const char* file_, int32_t line_,
                             const char* assertion_)
    : code(code_), name(name_), file(file_), line(line_), assertion(assertion_)
{
    // The text is the reporter's to fill; keep it a valid empty string until then.
    text[0] = 0;
    text[sizeof(text) - 1] = 0;
}

void kxErrorReport::Format(const char* format, ...)
{
    if (!format)
        return; // a null format leaves the text as it is
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
}

// ---------------------------------------------------------------------------------------------
// Registry

struct kxErrorRegistry::Map
{
    std::unordered_map<int32_t, kxErrorEntry> entries;
};

kxErrorRegistry::kxErrorRegistry() : m_map(new Map), m_default(nullptr)
{
    kxPublishErrorRegistry(this);
}

kxErrorRegistry::~kxErrorRegistry()
{
    kxWithdrawErrorRegistry(this);
    delete m_map;
    m_map = nullptr;
}

kxErrorHandler kxErrorRegistry::Register(int32_t code, const char* name, kxErrorHandler handler)
{
    kxCriticalSectionScope lock(m_lock);
    auto [it, isNew] = m_map->entries.try_emplace(code, kxErrorEntry{code, name, handler});
    if (isNew)
        return nullptr;
    kxErrorHandler previous = it->second.handler;
    it->second = kxErrorEntry{code, name, handler};
    return previous;
}

bool kxErrorRegistry::Lookup(int32_t code, kxErrorEntry* entry)
{
    kxCriticalSectionScope lock(m_lock);
    auto it = m_map->entries.find(code);
    if (it != m_map->entries.end())
        *entry = it->second;
    else
        *entry = kxErrorEntry{code, "Unregistered error", m_default};
    return true;
}

kxErrorHandler kxErrorRegistry::SetDefaultCallback(kxErrorHandler handler)
{
    kxCriticalSectionScope lock(m_lock);
    kxErrorHandler previous = m_default;
    m_default = handler;
    return previous;
}

void kxErrorRegistry::Enter()
{
    m_lock.Enter();
}

void kxErrorRegistry::Leave()
{
    m_lock.Leave();
}

// ---------------------------------------------------------------------------------------------
// Reporting

bool kxReportError(int32_t code, const char* file, int32_t line, const char* format, ...)
{
    kxErrorRegistry* registry = kxGetErrorRegistry();
    if (!registry)
        return true; // before static start-up or after shut-down: nobody listens
    kxErrorEntry entry;
    registry->Lookup(code, &entry);
    if (!entry.handler)
        return true;
    kxErrorReport report(code, entry.name, file, line, nullptr);
    if (format)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(report.text, sizeof(report.text), format, args);
        va_end(args);
        report.text[sizeof(report.text) - 1] = 0;
    }
    // The registry's lock is not held here: handlers that write take it themselves.
    return entry.handler(&report);
}

const char* kxErrorSourceName(const char* path)
{
    if (!path)
        return nullptr;
    if (const char* back = std::strrchr(path, '\\'))
        return back + 1;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    return path;
}

void kxErrorDebugOutput(const char* file, int32_t line, const char* codeText, const char* message)
{
    char lineText[32];
    std::snprintf(lineText, sizeof(lineText), "(%d) : ", line);
    plDebugOutput(file);
    plDebugOutput(lineText);
    plDebugOutput(codeText);
    plDebugOutput(" ->\n ");
    plDebugOutput(message);
    plDebugOutput("\n");
}

void kxErrorLogAppend(const char*, const char*, int32_t, const char*, const char*)
{
    // Nothing is written: the log file only gets trimmed at start-up.
}

namespace
{
// Writes the debug output of a report under the global registry's lock, so that lines of two threads
// do not interleave.
void LockedDebugOutput(const kxErrorReport* report, const char* codeText)
{
    kxErrorRegistry* registry = kxGetErrorRegistry();
    if (registry)
        registry->Enter();
    kxErrorDebugOutput(report->file, report->line, codeText, report->text);
    if (registry)
        registry->Leave();
}

// Breaks into the debugger when one is attached; without one there is nothing to break into and the
// program carries on (a trap would end it).
void DebugBreak()
{
    if (plIsDebuggerPresent())
        std::raise(SIGTRAP);
}

std::atomic<int32_t> s_limitedCount{0};
} // namespace

bool kxErrorHandlerSilent(kxErrorReport*)
{
    return true;
}

bool kxErrorHandlerDebug(kxErrorReport* report)
{
    LockedDebugOutput(report, report->name);
    return true;
}

bool kxErrorHandlerDebugLimited(kxErrorReport* report)
{
    // One counter for every channel this handler serves, over the whole process.
    if (s_limitedCount.fetch_add(1) >= 10)
        return true;
    LockedDebugOutput(report, report->name);
    return true;
}

bool kxErrorHandlerDialog(kxErrorReport* report)
{
    char codeText[32];
    const char* code = report->name;
    if (!code)
    {
        std::snprintf(codeText, sizeof(codeText), "%x", static_cast<uint32_t>(report->code));
        code = codeText;
    }
    LockedDebugOutput(report, code);

    // The box is shown outside the lock.
    char caption[512];
    char text[1024];
    const char* source = kxErrorSourceName(report->file);
    if (!source)
        source = "";
    if (report->assertion)
    {
        std::snprintf(caption, sizeof(caption), "Assertion failed : %s", report->assertion);
        std::snprintf(text, sizeof(text), "%s(%d):\n%s\nWould you like to debug ? (Cancel for no more)", source,
                      report->line, report->text);
        int answer = plMessageBox(caption, text, plMB_YESNOCANCEL, plMB_ICONINFORMATION, plID_NO);
        if (answer == plID_CANCEL)
            return false;
        if (answer == plID_YES)
            DebugBreak();
        return true;
    }
    std::snprintf(caption, sizeof(caption), "Error %s", report->name ? report->name : code);
    std::snprintf(text, sizeof(text), "%s(%d):\n%s\nPress Retry for Debug", source, report->line, report->text);
    int answer = plMessageBox(caption, text, plMB_ABORTRETRYIGNORE, plMB_ICONERROR, plID_IGNORE);
    if (answer == plID_ABORT)
        std::exit(-1); // the normal exit: static shut-down runs
    if (answer == plID_RETRY)
        DebugBreak();
    return true;
}
