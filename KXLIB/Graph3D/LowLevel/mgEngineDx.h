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
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgRequestedMode.h"

#include <cstdint>

#define mgNO_VPTR_CHECK __attribute__((no_sanitize("vptr")))

class mgFontCtrl;
class mgFontDx;
class mgDraw2D;
class mgTextureCtrl;
class mgImageClass;
class mgShadowMapCtrl;
struct mgDeviceParameters;

// Error codes of the device's creation (GetLastError).
enum : uint32_t
{
    mgERR_DEVICE_NONE = 0,
    mgERR_DEVICE_NO_ADAPTER = 0x80000101,  // DeviceInit did not run or found no adapter
    mgERR_DEVICE_BAD_FORMAT = 0x80000102,  // the requested back-buffer format is not one of 21 to 25
    mgERR_DEVICE_BAD_SIZE = 0x80000103,    // the requested screen size is not positive
    mgERR_DEVICE_NO_WINDOW = 0x80000104,   // the device parameters name no window
    mgERR_DEVICE_CREATE = 0x80000105,      // the device itself could not be made
};

class mgEngineDx : public kxGlobalObject
{
public:
    mgEngineDx();           // publishes itself as the global engine
    ~mgEngineDx() override; // deletes its managers; clears the global pointer when it points to this engine

    // The global engine; null before one is made and after it is gone.
    static mgEngineDx* s_GetEngine() { return s_engine; }

    // Begins a frame: counts it and sets the in-frame flag, which EndFrame clears.
    virtual void BeginFrame();
    virtual void EndFrame();
    bool IsInFrame() const { return m_inFrame; }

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

    // Device creation. DeviceInit enumerates the adapters (one, "Default", until the GL driver names
    // its own); false when none can be used. FindAdapter: the index of the adapter whose description
    // equals the text (first 512 characters), else the default adapter 0.
    bool DeviceInit();
    int32_t FindAdapter(const char* description) const;
    uint32_t GetAdapterCount() const { return m_adapterCount; }
    // Creates the device in the requested mode on the parameters' window; true on success, else
    // GetLastError says why. No GL device exists yet: the mode is validated (back-buffer format 21 to
    // 25, screen size above 0, a window, DeviceInit done), recorded, and a device is marked as made.
    virtual bool Begin3D(const mgDeviceParameters& parameters);
    uint32_t GetLastError() const { return m_lastError; } // mgERR_DEVICE_*; 0 after a success
    bool HasDevice() const { return m_hasDevice; }
    const mgRequestedMode& GetDeviceMode() const { return m_deviceMode; } // the mode of the device made
    // The font manager (created on first use, owned; heap 6).
    mgFontCtrl* GetFontCtrl();

    // The device's surfaces. Until the GL device comes, a device made by Begin3D is a software one:
    // a back buffer of 32-bit pixels (bytes blue, green, red, unused; engine format X8R8G8B8) and a
    // depth plane, both of the requested mode's size, drawn into by the operations below and shown
    // in the device's window by Present. It runs no pixel shaders (version 0) and has neither depth
    // textures nor float targets (its shadow-map manager is not supported). Without a device every
    // operation below does nothing and answers false.
    static constexpr int32_t BACK_BUFFER_FORMAT = 11; // engine format id of the back buffer: X8R8G8B8
    struct PresentRect // a rectangle of Present: pixels
    {
        float x, y, width, height;
    };
    bool ClearBackBuffer();              // the whole back buffer to the clear colour
    bool ClearZBuffer(float depth);      // the whole depth plane to the depth (0 near .. 1 far)
    uint32_t GetClearColor() const { return m_clearColor; } // 0xAARRGGBB; 0 (black) at construction
    void SetClearColor(uint32_t colour) { m_clearColor = colour; }
    // Converts the image in place to the back buffer's format; false (reported) when it cannot be.
    bool ConvertImageToBackBufferFormat(mgImageClass& image);
    // Copies the image into the back buffer with its top-left pixel at (x, y), clipped. Nothing while
    // a frame is begun, when the image is not in the back buffer's format, when (x, y) lies at or
    // beyond the right or bottom edge, or when the image lies wholly left of or above the buffer.
    void BlitImageToBackBuffer(const mgImageClass& image, int32_t x, int32_t y);
    // Shows the back buffer in the override window when one is given, else in the device's window.
    // The software device presents the whole buffer: source and destination rectangles must be null
    // (a rectangle is reported and refused). False when there is no device or the window cannot show it.
    bool Present(const PresentRect* source, const PresentRect* destination, const uint32_t* overrideWindow);
    int32_t GetBackBufferWidth() const { return m_backBufferWidth; }   // pixels; 0 without a device
    int32_t GetBackBufferHeight() const { return m_backBufferHeight; }
    const uint32_t* GetBackBufferPixels() const { return m_backBuffer.data(); } // rows top first; 0xXXRRGGBB
    float GetDepth(int32_t x, int32_t y) const; // the depth plane at a pixel; 1.0 outside it
    uint32_t GetDeviceWindow() const { return m_deviceWindow; } // the window Begin3D was given
    // The pixel-shader version word of the device (0xFFFF0101 is version 1.1); 0: none.
    uint32_t GetPixelShaderVersion() const { return m_pixelShaderVersion; }
    // Texture stages the state cache resets: the device's simultaneous textures plus one, at most 8.
    uint32_t GetTextureStageCount() const { return m_textureStageCount; }
    // When true, every pass makes the stencil count the pixels drawn (state cache). False here.
    virtual bool IsPixelCountMode() const { return false; }
    // The shadow-map manager, made with the device; null before.
    mgShadowMapCtrl* GetShadowMapCtrl() const { return m_shadowMapCtrl; }

private:
    // The software device's surfaces and managers at that size (Begin3D); the old ones go.
    void CreateSoftwareDevice(int32_t width, int32_t height, uint32_t window);
    void ReleaseSoftwareDevice();

    static inline mgEngineDx* s_engine = nullptr;

    uint32_t m_adapterCount = 0;
    uint32_t m_lastError = mgERR_DEVICE_NONE;
    bool m_hasDevice = false;
    mgRequestedMode m_deviceMode;
    mgFontCtrl* m_fontCtrl = nullptr; // owned

    int32_t m_windowed = 0;
    uint32_t m_frameCount = 0;
    mgFontDx* m_debugFont = nullptr;
    mgDraw2D* m_draw2D = nullptr;
    mgTextureCtrl* m_textureCtrl = nullptr; // owned
    mgRequestedMode m_requestedMode;
    bool m_deviceUsable = true;
    uint32_t m_statsFlags = 0;
    bool m_showStats = false;

    bool m_inFrame = false;
    uint32_t m_clearColor = 0;
    uint32_t m_deviceWindow = 0;
    uint32_t m_pixelShaderVersion = 0;
    uint32_t m_textureStageCount = 8;
    int32_t m_backBufferWidth = 0;
    int32_t m_backBufferHeight = 0;
    kxVector<uint32_t> m_backBuffer;
    kxVector<float> m_depthPlane;
    mgShadowMapCtrl* m_shadowMapCtrl = nullptr; // owned
};
