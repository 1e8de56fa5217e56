#pragma once
// The on-screen message list: the last 20 lines of the program, drawn over the 3D view with the
// graphics engine's debug font, each for its own duration. The graphics engine makes one when its
// device opens; the console, the application and the error channels add lines. The list reaches the
// display only through kxScreenLogDisplay, which the graphics engine installs while it exists.
//
// Its error handler can serve as the error registry's default handler: reports then appear as lines
// in full screen and in a message box in windowed mode. It takes over the default only from the
// library's dialog handler.
//
// Lines are kept in 20 slots written in turn; the slot the next line goes to is never drawn. Lines are
// drawn in slot order, so after the write position wraps newer lines can appear above older ones; the
// newest is drawn white, the others green. Adding and drawing take the list's own lock: the error
// handler may add lines from the loading thread.
#include "KXLIB/Core/kxCriticalSection.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPerformanceClock.h"
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

// What the list asks of the display: whether the program runs windowed and how a line is drawn.
class kxScreenLogDisplay
{
public:
    virtual ~kxScreenLogDisplay() = default;
    virtual bool IsWindowed() = 0;
    virtual bool CanDraw() = 0; // whether a font is there to draw lines with
    // Draws one line at screen pixels (x, y) in the colour (red, green, blue, alpha).
    virtual void DrawLine(float x, float y, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                          const kxString& text) = 0;
};

class kxScreenLog
{
public:
    static constexpr int32_t LINES = 20;
    static constexpr uint64_t HANDLER_DURATION = 5000; // milliseconds a reported error stays
    static constexpr float X = 25.0f;                  // screen pixels of the first line
    static constexpr float Y = 100.0f;
    static constexpr float LINE_HEIGHT = 18.0f;

    // Publishes the list and makes kxScreenLogHandler the registry's default handler, unless the
    // default in place is not the library's dialog handler: that one is then kept.
    kxScreenLog();
    // Re-installs the default handler found at construction; clears the global pointer when it is
    // this list.
    ~kxScreenLog();
    kxScreenLog(const kxScreenLog&) = delete;
    kxScreenLog& operator=(const kxScreenLog&) = delete;

    static kxScreenLog* s_GetInstance() { return s_instance; } // null when there is none
    // The display the lines go to; null (no display) draws nothing and reports as in full screen.
    static void s_SetDisplay(kxScreenLogDisplay* display) { s_display = display; }
    static kxScreenLogDisplay* s_GetDisplay() { return s_display; }

    // Puts text into the slot at the write position, visible for duration milliseconds from now, and
    // advances the write position (the oldest line is overwritten). A null or empty text adds nothing.
    void AddLine(const char* text, uint64_t duration);
    // Draws every unexpired line but the one at the write position, at x = 25, y = 100 + 18 x slot, with
    // the graphics engine's debug font: white (255, 255, 255, 255) for the newest, green (0, 255, 0, 255)
    // for the others. Nothing without an engine or while it has no font.
    void Draw();

    int32_t GetWritePosition() const { return m_writePos; }
    const kxString& GetText(int32_t slot) const { return m_texts[slot]; } // slot in [0, 20)
    uint64_t GetExpiry(int32_t slot) const { return m_expiry[slot]; }    // milliseconds of the list's clock
    uint64_t GetTime();                                                   // now, on the list's clock

private:
    static inline kxScreenLog* s_instance = nullptr;
    static inline kxScreenLogDisplay* s_display = nullptr;

    kxErrorHandler m_previousHandler; // the default found at construction
    int32_t m_writePos;
    kxString m_texts[LINES];
    uint64_t m_expiry[LINES];
    kxPerformanceClock m_clock;
    kxCriticalSection m_lock;
};

// The list's error handler: under the registry's lock writes the debug output (the code in decimal,
// the report's source and line, its text) and hands the same to the log-append hook with
// "ErrorLog.txt"; unless the graphics engine runs windowed, adds the text as a line for 5000 ms. In
// windowed mode it then shows an Abort/Retry/Ignore box: Abort ends the process with exit code -1
// through the normal exit, Retry breaks into an attached debugger, Ignore carries on. Returns true.
bool kxScreenLogHandler(kxErrorReport* report);
