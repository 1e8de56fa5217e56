#include "KXLIB/Core/kxScreenLog.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "PLATFORM/System/plDebugOutput.h"
#include "PLATFORM/System/plMessageBox.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// The graphics engine is reached only through its inline accessors and the font's virtual drawing, so
// this library links without the graphics module, which sits above it. The sanitizer's dynamic type
// check is left out where the engine and its font are used: it would need their type information,
// which only the graphics module defines.
#define kxNO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

kxScreenLog::kxScreenLog() : m_previousHandler(nullptr), m_writePos(0)
{
    for (int32_t i = 0; i < LINES; ++i)
    {
        m_texts[i] = " ";
        m_expiry[i] = 0;
    }
    s_instance = this;
    if (kxErrorRegistry* registry = kxGetErrorRegistry())
    {
        m_previousHandler = registry->SetDefaultCallback(kxScreenLogHandler);
        if (m_previousHandler != kxErrorHandlerDialog)
            registry->SetDefaultCallback(m_previousHandler); // only the dialog handler is taken over
    }
}

kxScreenLog::~kxScreenLog()
{
    if (kxErrorRegistry* registry = kxGetErrorRegistry())
        registry->SetDefaultCallback(m_previousHandler);
    if (s_instance == this)
        s_instance = nullptr;
}

uint64_t kxScreenLog::GetTime()
{
    const int64_t now = m_clock.GetTime();
    return now > 0 ? static_cast<uint64_t>(now) : 0;
}

void kxScreenLog::AddLine(const char* text, uint64_t duration)
{
    if (!text || !*text)
        return;
    kxCriticalSectionScope lock(m_lock);
    const uint64_t now = GetTime();
    // A duration beyond the clock's range stays "forever" rather than wrapping into the past.
    const uint64_t room = std::numeric_limits<uint64_t>::max() - now;
    m_texts[m_writePos] = text;
    m_expiry[m_writePos] = now + (duration < room ? duration : room);
    m_writePos = (m_writePos + 1) % LINES;
}

kxNO_VPTR_CHECK void kxScreenLog::Draw()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgFontDx* font = engine ? engine->GetDebugFont() : nullptr;
    if (!font)
        return;
    kxCriticalSectionScope lock(m_lock);
    const uint64_t now = GetTime();
    const int32_t newest = (m_writePos + LINES - 1) % LINES;
    const mgColor white(255, 255, 255, 255);
    const mgColor green(0, 255, 0, 255);
    for (int32_t i = 0; i < LINES; ++i)
    {
        if (i == m_writePos || m_expiry[i] <= now)
            continue;
        font->DrawString(X, Y + LINE_HEIGHT * static_cast<float>(i), 0.0f, i == newest ? white : green, m_texts[i]);
    }
}

kxNO_VPTR_CHECK bool kxScreenLogHandler(kxErrorReport* report)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const bool windowed = engine && engine->IsWindowed();

    char codeText[16];
    std::snprintf(codeText, sizeof(codeText), "%d", report->code);
    kxErrorRegistry* registry = kxGetErrorRegistry();
    if (registry)
        registry->Enter();
    kxErrorDebugOutput(report->file, report->line, codeText, report->text);
    kxErrorLogAppend("ErrorLog.txt", report->file, report->line, codeText, report->text);
    if (!windowed)
    {
        if (kxScreenLog* log = kxScreenLog::s_GetInstance())
            log->AddLine(report->text, kxScreenLog::HANDLER_DURATION);
    }
    if (registry)
        registry->Leave();
    if (!windowed)
        return true;

    // The box is shown outside the lock.
    char caption[512];
    char text[1024];
    if (report->assertion)
        std::snprintf(caption, sizeof(caption), "Assertion failed : %s", report->assertion);
    else
        std::snprintf(caption, sizeof(caption), "Error %d", report->code);
    const char* source = kxErrorSourceName(report->file);
    std::snprintf(text, sizeof(text), "%s(%d):\n%s", source ? source : "", report->line, report->text);
    const int answer = plMessageBox(caption, text, plMB_ABORTRETRYIGNORE, plMB_ICONERROR, plID_IGNORE);
    if (answer == plID_ABORT)
        std::exit(-1); // the normal exit: static shut-down runs
    if (answer == plID_RETRY && plIsDebuggerPresent())
        std::raise(SIGTRAP); // without a debugger there is nothing to break into
    return true;
}
