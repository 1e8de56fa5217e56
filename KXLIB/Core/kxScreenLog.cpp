/*
 * Keeps recent messages in a ring of slots and paints the unexpired ones through the display
 * interface. AddLine stamps each text with an expiry on the list's own clock; Draw compares those
 * stamps with the same clock, both under the list's lock. kxScreenLogHandler feeds error reports
 * in through the published instance: it writes them out under the registry's lock and takes the
 * list's lock inside that.
 */
#include "KXLIB/Core/kxScreenLog.h"

#include "PLATFORM/System/plDebugOutput.h"
#include "PLATFORM/System/plMessageBox.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

kxScreenLog::kxScreenLog() : m_previousHandler(nullptr), m_writePos(0)
{
    for (int32_t i = 0; i < LINES; ++i)
    {
        // Expiry 0 counts as expired at every clock value, so untouched slots are not drawn.
        m_texts[i] = " ";
        m_expiry[i] = 0;
    }
    s_instance = this;
    if (kxErrorRegistry* registry = kxGetErrorRegistry())
    {
        // SetDefaultCallback hands back the handler it replaces, so installing first is how the
        // old one is learnt; a foreign handler is put straight back.
        m_previousHandler = registry->SetDefaultCallback(kxScreenLogHandler);
        if (m_previousHandler != kxErrorHandlerDialog)
            registry->SetDefaultCallback(m_previousHandler); // only the dialog handler is taken over
    }
}

kxScreenLog::~kxScreenLog()
{
    if (kxErrorRegistry* registry = kxGetErrorRegistry())
        registry->SetDefaultCallback(m_previousHandler);
    // A list created later may have published itself meanwhile; its pointer must survive this
    // destructor.
    if (s_instance == this)
        s_instance = nullptr;
}

uint64_t kxScreenLog::GetTime()
{
    const int64_t now = m_clock.GetTime();
    // A negative reading cast to unsigned would become a huge time and expire every line at once.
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
    // At now = 1000 a duration of 5000 expires at 6000; the largest duration is cut to room and
    // gives the maximum value.
    m_expiry[m_writePos] = now + (duration < room ? duration : room);
    m_writePos = (m_writePos + 1) % LINES;
}

void kxScreenLog::Draw()
{
    kxScreenLogDisplay* display = s_display;
    if (!display || !display->CanDraw())
        return;
    kxCriticalSectionScope lock(m_lock);
    const uint64_t now = GetTime();
    // Adding LINES keeps the remainder non-negative: write position 0 gives slot 19.
    const int32_t newest = (m_writePos + LINES - 1) % LINES;
    for (int32_t i = 0; i < LINES; ++i)
    {
        if (i == m_writePos || m_expiry[i] <= now)
            continue;
        const uint8_t redBlue = i == newest ? 255 : 0; // the newest white, the others green
        display->DrawLine(X, Y + LINE_HEIGHT * static_cast<float>(i), redBlue, 255, redBlue, 255, m_texts[i]);
    }
}

bool kxScreenLogHandler(kxErrorReport* report)
{
    kxScreenLogDisplay* display = kxScreenLog::s_GetDisplay();
    // Without a display this is false, so the report takes the full-screen path and no box opens.
    const bool windowed = display && display->IsWindowed();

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
    // In full screen the line added above is the whole answer.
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
    // A null source name is replaced because %s needs a valid string.
    std::snprintf(text, sizeof(text), "%s(%d):\n%s", source ? source : "", report->line, report->text);
    const int answer = plMessageBox(caption, text, plMB_ABORTRETRYIGNORE, plMB_ICONERROR, plID_IGNORE);
    if (answer == plID_ABORT)
        std::exit(-1); // the normal exit: static shut-down runs
    if (answer == plID_RETRY && plIsDebuggerPresent())
        std::raise(SIGTRAP); // without a debugger there is nothing to break into
    return true;
}
