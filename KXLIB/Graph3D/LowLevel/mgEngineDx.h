#pragma once
// The graphics engine: the one device object through which everything graphic reaches the screen.
// The game derives its own engine from it, creates one at start-up and registers it in the library's
// global object list.
//
// What exists so far is what the core services and the game frame read of it: the windowed-mode
// flag, the frame counter, the debug font and the screen-space drawer, the requested display mode,
// the texture manager's settings and the statistics switches. The device itself and the other
// managers come with the graphics device layer.
//
// The core library sits below this module and is linked without it: what it reads here (the global
// pointer and the accessors below) stays inline, and it draws only through the virtual operations
// of the font and the drawer. Those accessors skip the sanitizer's dynamic type check, which would
// make every user need this module's type information at link time.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Graph3D/LowLevel/mgRequestedMode.h"

#include <cstdint>

#define mgNO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

class mgFontDx;
class mgDraw2D;
class mgTextureCtrl;

class mgEngineDx : public kxGlobalObject
{
public:
    mgEngineDx();           // publishes itself as the global engine
    ~mgEngineDx() override; // deletes its managers; clears the global pointer when it points to this engine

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

    // Creates the engine's managers: so far the texture manager (heap 6). Called once at start-up,
    // before the device exists; a second call keeps the managers made.
    void CreateManagers();
    mgTextureCtrl* GetTextureCtrl() const { return m_textureCtrl; } // null before CreateManagers

    // The requested display mode: copied in whole; the screen size is its full-screen size.
    void SetRequestedMode(const mgRequestedMode& mode) { m_requestedMode = mode; }
    const mgRequestedMode& GetRequestedMode() const { return m_requestedMode; }
    void GetScreenSize(int32_t* width, int32_t* height) const;

    // Once per frame, before drawing: checks that the device can draw and restores a lost one. No
    // device exists yet: what the frame loop draws on (the window's own surface) cannot be lost, so
    // the device stays usable.
    void CheckDeviceLost();
    bool IsDeviceUsable() const { return m_deviceUsable; }

    // Statistics switches. SetStatsFPS sets or clears statistics flag 1 and, when on, also turns the
    // statistics display on (it never turns it off); ShowStats sets the display switch.
    enum : uint32_t
    {
        STATS_FPS = 0x01,
    };
    void SetStatsFPS(bool on);
    void ShowStats(bool show) { m_showStats = show; }
    uint32_t GetStatsFlags() const { return m_statsFlags; }
    bool IsShowingStats() const { return m_showStats; }

private:
    static inline mgEngineDx* s_engine = nullptr;

    int32_t m_windowed = 0;
    uint32_t m_frameCount = 0;
    mgFontDx* m_debugFont = nullptr;
    mgDraw2D* m_draw2D = nullptr;
    mgTextureCtrl* m_textureCtrl = nullptr; // owned
    mgRequestedMode m_requestedMode;
    bool m_deviceUsable = true;
    uint32_t m_statsFlags = 0;
    bool m_showStats = false;
};
