#pragma once
// The graphics engine: the one device object through which everything graphic reaches the screen.
// The game derives its own engine from it, creates one at start-up and registers it in the library's
// global object list.
//
// What exists so far is what the core services and the game frame read of it: the windowed-mode
// flag, the frame counter, the debug font and the screen-space drawer. The device, its modes and
// its managers come with the graphics device layer.
//
// The core library sits below this module and is linked without it: what it reads here (the global
// pointer and the accessors below) stays inline, and it draws only through the virtual operations
// of the font and the drawer. Those accessors skip the sanitizer's dynamic type check, which would
// make every user need this module's type information at link time.
#include "KXLIB/Core/kxGlobalObject.h"

#include <cstdint>

#define mgNO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

class mgFontDx;
class mgDraw2D;

class mgEngineDx : public kxGlobalObject
{
public:
    mgEngineDx();           // publishes itself as the global engine
    ~mgEngineDx() override; // clears the global pointer when it points to this engine

    // The global engine; null before one is made and after it is gone.
    static mgEngineDx* s_GetEngine() { return s_engine; }

    // Begins a frame: counts it.
    virtual void BeginFrame();

    // 1 while the program runs in a window, any other value in full screen (the requested mode's
    // windowed flag once the device is made). 0 at construction.
    mgNO_VPTR_CHECK int32_t GetWindowed() const { return m_windowed; }
    mgNO_VPTR_CHECK bool IsWindowed() const { return m_windowed == 1; }
    void SetWindowed(int32_t windowed) { m_windowed = windowed; }

    // Frames begun since construction (BeginFrame); wraps at 2^32.
    mgNO_VPTR_CHECK uint32_t GetFrameCount() const { return m_frameCount; }

    // The engine's debug font, which is its default font: null until the game loads it once the
    // device exists. Not owned here yet: whoever hands it over keeps it alive while it is set.
    mgNO_VPTR_CHECK mgFontDx* GetDebugFont() const { return m_debugFont; }
    void SetDebugFont(mgFontDx* font) { m_debugFont = font; }

    // The screen-space drawer; may be absent (null). Not owned here yet, as the font.
    mgNO_VPTR_CHECK mgDraw2D* GetDraw2D() const { return m_draw2D; }
    void SetDraw2D(mgDraw2D* draw2D) { m_draw2D = draw2D; }

private:
    static inline mgEngineDx* s_engine = nullptr;

    int32_t m_windowed = 0;
    uint32_t m_frameCount = 0;
    mgFontDx* m_debugFont = nullptr;
    mgDraw2D* m_draw2D = nullptr;
};
