#pragma once
// The graphics engine: the one device object through which everything graphic reaches the screen.
// It owns the 3D interface and the device (PLATFORM/Device3D), the table of adapters and display
// modes, the requested mode, the window the device draws into, the managers, the engine's frame
// logic (which owns the render-state cache), the frame-rate figures and the per-frame counters. The game derives its own engine from
// it, creates one at start-up and registers it in the library's global object list.
//
// Start-up: CreateManagers, DeviceInit (adapters and modes), the requested mode, Begin3D (the device
// and, in order, the on-screen log, the viewports, the engine's frame logic (mgIEngineFrame: the
// render-state cache, the resource banks with the default shader, the shaders of the drawer and the
// fonts, the shadow-map manager), the vertex-buffer pool of the particles, the font manager's text
// shader, the texture format mode, the vertex buffers' device, the post-effect engine, the drawers
// and the statistics). Each frame: CheckDeviceLost, then while the device is usable BeginFrame, the
// drawing, EndFrame, Present. End3D undoes Begin3D.
//
// The frame logic and the post-effect engine live in modules above this one: each hands the device
// object a factory (s_SetFrameFactory, s_SetEffectsFactory) when the program or a test starts its
// engine, and Begin3D makes one of each with the device. Without a frame factory the device opens
// without a render-state cache, banks or shadow maps.
//
// The core library sits below this module and is linked without it: what it reads here (the global
// pointer and the accessors below) stays inline, and it draws only through the virtual operations
// of the font and the drawer. Those accessors skip the sanitizer's dynamic type check, which would
// make every user need this module's type information at link time.
#include "KXLIB/Core/kxGlobalObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgIEngineFrame.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/LowLevel/mgRequestedMode.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "KXLIB/math/mmMatrix44.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "PLATFORM/Window/plWindowMessage.h"

#include <cstdint>
#include <memory>

class dispDev;
class kxClock;
class kxScreenLog;
class mgFontCtrl;
class mgFontDx;
class mgCamera;
class mgCameraCtrl;
class mgDraw2D;
class mgDraw3D;
class mgEngineBank;
class mgIDrawShaders;
class mgIRenderStates;
class mgViewPortCtrl;
class mgTextureCtrl;
class shdFXBank;
class shdPixelShaderBank;
class shdShader;
class mgVBSlotPool;
class mgShadowMapCtrl;
class mgStats;
class mgVBCtrl;
class pl3DDevice;
class pl3DInterface;
struct mgDeviceParameters;

// Error channels of the graphics layer, and the last-error codes of the device's creation.
enum : uint32_t
{
    mgERR_GRAPH = 0x80000100,        // initial last error
    mgERR_BAD_VERSION = 0x80000101,  // the 3D interface could not be made
    mgERR_ENUM_DEVICE = 0x80000102,  // the enumeration found no usable device
    mgERR_MODE = 0x80000103,         // no mode matches the request
    mgERR_WINDOW = 0x80000104,       // the engine window could not be made
    mgERR_INIT3D = 0x80000105,       // the device could not be made
    mgERR_SWITCH_TO_REF = 0x80000106, // a hardware device was asked for and none exists
};
// Result codes of the enumeration (their texts: mgEngineDx::GetErrorText).
enum : uint32_t
{
    mgRESULT_NO_DIRECT3D = 0x82000001,
    mgRESULT_NO_DEVICE = 0x82000003,
    mgRESULT_NO_WINDOWED_DEVICE = 0x82000004,
    mgRESULT_NO_HARDWARE_DEVICE = 0x82000005,
};

// One display mode a device can run.
struct mgModeRecord
{
    uint32_t width, height;
    uint32_t format;             // Direct3D format
    uint32_t behaviour;          // the vertex-processing flags confirmed for the format
    uint32_t depthStencilFormat; // 0 when no depth buffer is asked for
    uint32_t refreshRate;        // Hz
};

struct mgDeviceRecord
{
    static constexpr uint32_t MAX_MODES = 250;
    uint32_t type = 0; // 1 HAL, 2 REF
    pl3DCaps caps{};
    const char* name = "";
    uint32_t canRunWindowed = 0;
    uint32_t modeCount = 0;
    mgModeRecord modes[MAX_MODES]{};
    uint32_t currentMode = 0;
    uint32_t windowed = 0;
    uint32_t multiSampleType = 0;
};

struct mgAdapterRecord
{
    static constexpr uint32_t MAX_DEVICES = 5;
    pl3DAdapterIdentifier identifier{}; // description made unique among identical adapters
    pl3DDisplayMode desktop{};
    uint32_t deviceCount = 0;
    mgDeviceRecord devices[MAX_DEVICES];
    uint32_t currentDevice = 0;
};

class mgEngineDx : public kxGlobalObject
{
public:
    static constexpr uint32_t MAX_ADAPTERS = 10;
    static constexpr int32_t NO_TEXTURE_FORMAT = 37;

    // Publishes itself as the global engine; registers the heaps 21-24 and the error channels.
    mgEngineDx();
    ~mgEngineDx() override; // End3D, then the managers; clears the global pointer when it points to this engine

    // The global engine; null before one is made and after it is gone.
    static mgEngineDx* s_GetEngine() { return s_engine; }

    // ---- construction and managers ----
    // Creates the texture, vertex-buffer and font managers and the two viewports. Called once at
    // start-up, before the device exists; a second call keeps the managers made.
    void CreateManagers();
    mgTextureCtrl* GetTextureCtrl() const { return m_textureCtrl; } // null before CreateManagers
    mgVBCtrl* GetVBCtrl() const { return m_vbCtrl; }                // null before CreateManagers
    mgFontCtrl* GetFontCtrl();                                      // created on first use, owned

    // ---- modes and adapters ----
    void SetRequestedMode(const mgRequestedMode& mode) { m_requestedMode = mode; }
    const mgRequestedMode& GetRequestedMode() const { return m_requestedMode; }
    void SetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetFullScreenSize(int32_t width, int32_t height);
    void GetScreenSize(int32_t* width, int32_t* height) const; // the requested full-screen size
    // Adapter, device type ("REF", "HAL"), vertex processing ("SW", "HW", "MIX"), colour depth (32,
    // 16, else any), minimum stencil and depth bits; texts compared ignoring case, others ignored.
    void Set3D(int32_t adapter, const char* deviceType, const char* vertexProcessing, int32_t colourDepth,
               int32_t minStencilBits, int32_t minDepthBits);

    // Makes the 3D interface (when none exists yet) and enumerates the adapters; reports and answers
    // false when either fails. The interface must exist before the window the device draws into is
    // made (CreateInterface lets the game make it first).
    bool DeviceInit();
    bool CreateInterface();
    uint32_t EnumerateAdapters(); // 0, or one of the mgRESULT_* codes
    // The adapter whose description equals the text in its first 512 characters; -1 when none.
    int32_t FindAdapter(const char* description) const;
    bool FindDeviceMode(); // picks adapter, device and mode for the requested mode
    uint32_t GetAdapterCount() const { return m_adapterCount; }
    const mgAdapterRecord& GetAdapter(uint32_t index) const { return m_adapters[index < MAX_ADAPTERS ? index : 0]; }
    uint32_t GetSelectedAdapter() const { return m_selectedAdapter; }
    const mgDeviceRecord* GetSelectedDevice() const;
    const mgModeRecord* GetSelectedMode() const;
    bool GetWindowedInUse() const { return m_windowedInUse; }
    // Asked by the enumeration whether a device and format may run with the behaviour flags.
    virtual bool ConfirmDevice(const pl3DCaps& caps, uint32_t behaviour, uint32_t format);

    // ---- the device ----
    // The device on the parameters' window, or on an engine window of its own when `parameters` is
    // null. True on success, else GetLastError says why (a null window answers false at once).
    virtual bool Begin3D(const mgDeviceParameters* parameters);
    void End3D();
    uint32_t GetLastError() const { return m_lastError; }
    // The text of an error or result code, with "\n\nThis program will now exit." when asked.
    static kxString GetErrorText(uint32_t code, bool exitNote);
    bool HasDevice() const { return m_device != nullptr; }
    pl3DDevice* GetDevice() const { return m_device; }
    pl3DInterface* GetInterface() const { return m_d3d; }
    // The render-state cache, made with the device by the frame logic; null before and without one.
    dispDev* GetDispDev() const { return m_frameObjects.cache; }
    mgIRenderStates* GetRenderStates() const { return m_frameObjects.states; } // the same cache
    const pl3DPresentParameters& GetPresentParameters() const { return m_presentParameters; }
    const pl3DSurfaceDesc& GetBackBufferDesc() const { return m_backBufferDesc; }
    const kxString& GetDeviceDescription() const { return m_deviceDescription; }
    uint32_t GetDeviceWindow() const { return m_deviceWindow; }
    uint32_t GetFocusWindow() const { return m_focusWindow; }
    uint32_t GetEngineWindow() const { return m_engineWindow; } // the window the engine made; 0: none

    // ---- each frame ----
    virtual void BeginFrame();
    virtual void EndFrame();
    // Set by BeginFrame and by a render texture that starts rendering (mgTextureDevice::SetRendering),
    // cleared by EndFrame and when the render texture ends. While set, BlitImageToBackBuffer does nothing.
    bool IsInFrame() const { return m_inFrame; }
    void SetInFrame(bool inFrame) { m_inFrame = inFrame; }
    // Once per turn of the main loop: tests the device and resets a lost one (see the source).
    void CheckDeviceLost();
    bool IsDeviceReady() const { return m_deviceReady; }
    bool IsDeviceActive() const { return m_deviceActive; }
    bool IsDeviceUsable() const { return m_deviceReady && m_deviceActive; }
    virtual void OnLostDevice();
    virtual void OnResetDevice();

    struct PresentRect // a rectangle of Present: pixels
    {
        float x, y, width, height;
    };
    // Shows the back buffer in the override window when one is given, else in the device's window.
    // The device's result; pl3DERR_INVALIDCALL without a device.
    pl3DResult Present(const PresentRect* source, const PresentRect* destination, const uint32_t* overrideWindow);
    bool ClearBackBuffer();         // the full-screen viewport to the clear colour (depth 1, stencil 0)
    bool ClearZBuffer(float depth); // the full-screen viewport's depth
    uint32_t GetClearColor() const { return m_clearColor; } // 0xAARRGGBB; 0xFF808080 at construction
    void SetClearColor(uint32_t colour) { m_clearColor = colour; }
    // Converts the image in place to the back buffer's format; false (reported) when it cannot be.
    bool ConvertImageToBackBufferFormat(mgImageClass& image);
    // Copies the image into back buffer 0 through its lock, top-left pixel at (x, y), clipped.
    // Nothing while a frame is begun, when the image is not in the back buffer's format, when (x, y)
    // lies at or beyond the right or bottom edge, or when the image lies wholly left of or above it.
    void BlitImageToBackBuffer(const mgImageClass& image, int32_t x, int32_t y);
    int32_t GetBackBufferWidth() const { return int32_t(m_backBufferDesc.width); } // 0 without a device
    int32_t GetBackBufferHeight() const { return int32_t(m_backBufferDesc.height); }

    // Frame rate: figures of the last window of more than 1000 ms of the engine clock.
    float GetFramesPerSecond() const { return m_framesPerSecond; }
    float GetMillisecondsPerFrame() const { return m_millisecondsPerFrame; }
    // The engine clock: the globals' clock unless one is given (tests); not owned.
    void SetClock(kxClock* clock) { m_clock = clock; }
    kxClock* GetClock() const;
    // Counters of the frame, cleared by EndFrame; the buffers add to them as they draw.
    void AddPrimitives(uint32_t primitives) { m_primitiveCount += primitives, ++m_drawCount; }
    uint32_t GetPrimitiveCount() const { return m_primitiveCount; }
    uint32_t GetDrawCount() const { return m_drawCount; }

    // 1 while the program runs in a window, any other value in full screen. 0 at construction.
    int32_t GetWindowed() const { return m_windowed; }
    bool IsWindowed() const { return m_windowed == 1; }
    void SetWindowed(int32_t windowed) { m_windowed = windowed; }
    // Frames begun since construction (BeginFrame); wraps at 2^32.
    uint32_t GetFrameCount() const { return m_frameCount; }

    // The engine's debug font: null until the game loads it once the device exists. Not owned here
    // yet: whoever hands it over keeps it alive while it is set.
    mgFontDx* GetDebugFont() const { return m_debugFont; }
    void SetDebugFont(mgFontDx* font) { m_debugFont = font; }
    // The screen-space drawer: the one Begin3D makes (owned, deleted by End3D), unless another was
    // handed over (not owned); null without either.
    mgDraw2D* GetDraw2D() const { return m_draw2D; }
    void SetDraw2D(mgDraw2D* draw2D) { m_draw2D = draw2D; }
    // The world-space debug drawer, made by Begin3D; null before and after End3D.
    mgDraw3D* GetDraw3D() const { return m_draw3D; }

    // ---- transforms and viewport ----
    // The world matrix; set on the device as well when `apply`.
    void SetWorldMatrix(const mmMatrix44& world, bool apply);
    // The camera's view and projection, kept and set on the device.
    void SetCamera(const mgCamera& camera);
    const mmMatrix44& GetWorldMatrix() const { return m_world; }
    const mmMatrix44& GetViewMatrix() const { return m_view; }
    const mmMatrix44& GetProjectionMatrix() const { return m_projection; }
    // world x view x projection, computed again only after one of them changed.
    const mmMatrix44& GetWorldViewProjMatrix();
    mgCameraCtrl* GetCameraCtrl() const { return m_cameraCtrl; }       // null before CreateManagers
    mgViewPortCtrl* GetViewPortCtrl() const { return m_viewPortCtrl; } // null before CreateManagers
    void SetViewport(const mgViewport& viewport);
    const mgViewport& GetViewport(); // read back from the device
    mgViewport* GetFullScreenViewport() { return m_fullScreenViewport.get(); } // null before CreateManagers
    mgViewport* GetSecondViewport() { return m_secondViewport.get(); }

    // ---- capabilities and formats ----
    uint32_t GetMaxSimultaneousTextures() const { return m_caps.maxSimultaneousTextures; }
    uint32_t GetVertexShaderVersion() const { return m_caps.vertexShaderVersion; }
    // The pixel-shader version word of the device (0xFFFF0101 is version 1.1); 0: none.
    uint32_t GetPixelShaderVersion() const { return m_caps.pixelShaderVersion; }
    // Tests and the shader-version setting: which programmable paths the shaders take.
    void SetPixelShaderVersion(uint32_t version) { m_caps.pixelShaderVersion = version; }
    uint32_t GetMaxTextureWidth() const { return m_caps.maxTextureWidth; }
    uint32_t GetMaxTextureHeight() const { return m_caps.maxTextureHeight; }
    uint32_t GetAvailableTextureMem() const;
    uint32_t GetUsedTextureMem() const;
    // Free video memory, bytes: local, non-local and texture memory. With `refresh` asks the 3D
    // interface (local: the driver's figure) and the device (texture memory) again; a figure that
    // cannot be had is 0. Without, the figures of the last refresh. Any output may be null.
    void QueryVideoMemory(uint32_t* local, uint32_t* nonLocal, uint32_t* texture, bool refresh);
    // Texture stages the state cache resets: the device's simultaneous textures plus one, at most 8.
    uint32_t GetTextureStageCount() const { return m_textureStageCount; }
    bool IsTextureFormatSupported(int32_t id) const;
    bool IsDXTSupported() const; // ids 23, 25 and 27
    int32_t FindTextureFormat(int32_t id) const; // the first supported fallback; 37 when none
    const kxVector<int32_t>& GetTextureFormats() const { return m_textureFormats; }
    const kxVector<uint32_t>& GetSurfaceFormats() const { return m_surfaceFormats; }
    // When true, every pass makes the stencil count the pixels drawn (state cache). False here.
    virtual bool IsPixelCountMode() const { return false; }
    // The shadow-map manager, made with the device; null before.
    mgShadowMapCtrl* GetShadowMapCtrl() const { return m_frameObjects.shadowMapCtrl; }
    kxScreenLog* GetScreenLog() const { return m_screenLog; }
    // The engine's banks, made with the device; null before.
    mgEngineBank* GetEngineBank() const { return m_frameObjects.banks; }
    // Two of them, for the shader passes and effects below the bank container; null before.
    shdPixelShaderBank* GetPixelShaderBank() const { return m_frameObjects.pixelShaderBank; }
    shdFXBank* GetFXBank() const { return m_frameObjects.fxBank; }
    // The default shader: empty, stored in the shader bank as "DefaultShaderObject<N>".
    const std::shared_ptr<shdShader>& GetDefaultShader() const { return m_frameObjects.defaultShader; }
    const kxString& GetDefaultShaderName() const { return m_frameObjects.defaultShaderName; }
    // The shaders of the drawer and the fonts, made and run by the frame logic; null before.
    mgIDrawShaders* GetDrawShaders() const { return m_frameObjects.drawShaders; }
    // Drops the resources nobody else holds: the banks', the texture manager's and the vertex-buffer
    // manager's.
    void FlushAllBank();

    // ---- statistics switches ----
    enum : uint32_t
    {
        STATS_FPS = 0x01,
        STATS_MEMORY = 0x08,
        STATS_ALLOC = 0x20,
        STATS_NODES = 0x40,
    };
    void SetStatsFPS(bool on) { SetStatsFlag(STATS_FPS, on); }
    void SetStatsMemory(bool on) { SetStatsFlag(STATS_MEMORY, on); }
    void SetStatsAlloc(bool on) { SetStatsFlag(STATS_ALLOC, on); }
    void SetStatsNodes(bool on) { SetStatsFlag(STATS_NODES, on); }
    void ShowStats(bool show) { m_showStats = show; }
    // The statistics text drawn at the end of each frame while shown; made with the device, null before.
    mgStats* GetStats() const { return m_stats; }
    // Set by the console's mgDebugDraw; nothing in the engine reads it.
    void SetImmediateMode(bool on) { m_immediateMode = on; }
    bool GetImmediateMode() const { return m_immediateMode; }
    static void s_SetEngineName(const char* name); // the title of the next engine window (kept, copied)
    uint32_t GetStatsFlags() const { return m_statsFlags; }
    bool IsShowingStats() const { return m_showStats; }

    // ---- the engine window and its input ----
    bool CreateEngineWindow();
    // Windowed: the device window gets back the style it had when the engine first styled it and
    // leaves full screen; full screen: the window becomes a borderless popup (0x90080000) in full
    // screen at the selected mode's size. A change the window layer refuses is reported on
    // channel mgERR_WINDOW and the device is made all the same.
    void SetWindowStyleForMode();
    static plLRESULT s_WindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
    plLRESULT HandleWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam);
    int32_t GetMouseX() const { return m_mouseX; }
    int32_t GetMouseY() const { return m_mouseY; }
    int32_t GetWheelDelta() const { return m_wheelDelta; }
    bool IsApplicationActive() const { return m_applicationActive; }
    void SetActivateCallbacks(void (*onActivate)(), void (*onDeactivate)())
    {
        m_onActivate = onActivate;
        m_onDeactivate = onDeactivate;
    }
    static const char* s_GetEngineName() { return s_engineName; }

    // The post-effect engine lives in a module above this one: it hands the engine how to make and
    // delete it, and Begin3D makes one with the device; device loss and reset reach it through the two
    // optional hooks (loss before the device resets, reset once the new back buffer is known).
    using EffectsFactory = void* (*)();
    using EffectsDeleter = void (*)(void*);
    using EffectsHook = void (*)(void*);
    static void s_SetEffectsFactory(EffectsFactory create, EffectsDeleter destroy, EffectsHook onLost = nullptr,
                                    EffectsHook onReset = nullptr)
    {
        s_createEffects = create;
        s_destroyEffects = destroy;
        s_effectsLost = onLost;
        s_effectsReset = onReset;
    }
    void* GetEffects() const { return m_effects; }
    // The engine's frame logic (see mgIEngineFrame) hands over how to make it; Begin3D makes one with
    // the device and End3D deletes it. Null: none is made.
    using FrameFactory = mgIEngineFrame* (*)(mgEngineDx& engine);
    static void s_SetFrameFactory(FrameFactory create) { s_createFrame = create; }
    // The particle vertex-buffer slot pool, made with the device; null before.
    mgVBSlotPool* GetParticleSlots() const { return m_particleSlots; }

    // ---- frame capture ----
    // A pending capture is done by EndFrame through the capture routine (CaptureFrame of the scene
    // graph, which hands itself over here): the rectangle of the back buffer (pixels, right and
    // bottom excluded) is saved to the file (mode 1) or appended to the captured frames (any other
    // mode but 0). The mode is 0 again after every attempt; without a routine the request is dropped.
    enum : int32_t
    {
        CAPTURE_NONE = 0,
        CAPTURE_FILE = 1,
        CAPTURE_LIST = 2,
    };
    void SetCaptureMode(int32_t mode) { m_captureMode = mode; }
    int32_t GetCaptureMode() const { return m_captureMode; }
    void SetCaptureFileName(const kxString& name) { m_captureFileName = name; }
    const kxString& GetCaptureFileName() const { return m_captureFileName; }
    void SetCaptureRect(const pl3DRect& rect) { m_captureRect = rect; }
    const pl3DRect& GetCaptureRect() const { return m_captureRect; }
    // Kept until their owner clears them.
    kxVector<mgImageClass>& GetCapturedFrames() { return m_capturedFrames; }
    using CaptureRoutine = pl3DResult (*)(mgEngineDx* engine);
    static void s_SetCaptureRoutine(CaptureRoutine routine) { s_captureRoutine = routine; }
    static CaptureRoutine s_GetCaptureRoutine() { return s_captureRoutine; }

private:
    bool CreateDevice(pl3DResult* result);
    void LogDeviceInfo();
    void EnumerateFormats();
    bool FindDepthStencilFormat(uint32_t adapter, uint32_t deviceType, uint32_t format, uint32_t* out) const;
    void ReleaseInterface();
    void ApplyFullScreenViewport();
    void SetStatsFlag(uint32_t flag, bool on);
    template <typename T, typename... Args>
    T* NewOnHeap(int32_t heap, Args&&... args);
    template <typename T>
    void DeleteOnHeap(T*& object);

    static inline mgEngineDx* s_engine = nullptr;
    static inline const char* s_engineName = "Engine";
    static inline EffectsFactory s_createEffects = nullptr;
    static inline EffectsDeleter s_destroyEffects = nullptr;
    static inline CaptureRoutine s_captureRoutine = nullptr;
    static inline EffectsHook s_effectsLost = nullptr;
    static inline EffectsHook s_effectsReset = nullptr;
    static inline FrameFactory s_createFrame = nullptr;

    // Input and activation.
    int32_t m_mouseX = 0, m_mouseY = 0, m_wheelDelta = 0;
    void (*m_onActivate)() = nullptr;
    void (*m_onDeactivate)() = nullptr;
    bool m_applicationActive = true;

    // Frame state.
    bool m_inFrame = false;
    bool m_deviceReady = true;
    bool m_deviceActive = false;
    uint64_t m_windowStart = 0;
    uint32_t m_windowFrames = 0;
    float m_framesPerSecond = 0, m_millisecondsPerFrame = 0, m_elapsed = 0;
    bool m_secondStarted = false;
    uint64_t m_secondStart = 0;
    uint32_t m_primitiveCount = 0, m_drawCount = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_statsFlags = 0;
    bool m_showStats = false;
    bool m_immediateMode = false;
    uint32_t m_textureMemoryAtCreation = 0;
    kxClock* m_clock = nullptr;

    // Matrices.
    mmMatrix44 m_world, m_view, m_projection, m_worldViewProj;
    bool m_worldViewProjDirty = true;

    // Owned objects.
    mgCameraCtrl* m_cameraCtrl = nullptr;
    mgViewPortCtrl* m_viewPortCtrl = nullptr;
    mgTextureCtrl* m_textureCtrl = nullptr;
    mgVBCtrl* m_vbCtrl = nullptr;
    mgFontCtrl* m_fontCtrl = nullptr;
    std::unique_ptr<mgViewport> m_fullScreenViewport, m_secondViewport;
    mgViewport m_readViewport;
    std::unique_ptr<mgIEngineFrame> m_frame;
    mgIEngineFrame::Objects m_frameObjects; // what m_frame made; empty without it
    kxScreenLog* m_screenLog = nullptr;
    void* m_effects = nullptr;
    mgVBSlotPool* m_particleSlots = nullptr;
    mgFontDx* m_debugFont = nullptr;
    mgDraw2D* m_draw2D = nullptr;
    mgDraw2D* m_ownDraw2D = nullptr;
    mgDraw3D* m_draw3D = nullptr;
    mgStats* m_stats = nullptr;

    // Device and display.
    uint32_t m_lastError = mgERR_GRAPH;
    uint32_t m_clearColor = 0xFF808080;
    std::unique_ptr<mgAdapterRecord[]> m_adapters;
    uint32_t m_adapterCount = 0;
    uint32_t m_selectedAdapter = 0;
    bool m_windowedInUse = false;
    int32_t m_windowed = 0;
    uint32_t m_behaviourInUse = 0;
    int32_t m_windowX = 0, m_windowY = 0, m_clientWidth = 0, m_clientHeight = 0;
    pl3DSurfaceDesc m_backBufferDesc{};
    kxVector<int32_t> m_textureFormats;
    kxVector<uint32_t> m_surfaceFormats;
    uint8_t m_fallback[37][37];
    mgRequestedMode m_requestedMode;
    pl3DInterface* m_d3d = nullptr;
    pl3DDevice* m_device = nullptr;
    pl3DCaps m_caps{};
    pl3DPresentParameters m_presentParameters;
    uint32_t m_deviceWindow = 0, m_focusWindow = 0, m_engineWindow = 0;
    uint32_t m_styledWindow = 0; // the window whose own style m_windowStyle keeps
    uint32_t m_windowStyle = 0;
    uint32_t m_textureStageCount = 8;
    uint32_t m_freeLocalVideoMemory = 0, m_freeNonLocalVideoMemory = 0, m_freeTextureMemory = 0;
    kxString m_deviceDescription;

    // Frame capture.
    int32_t m_captureMode = CAPTURE_NONE;
    kxString m_captureFileName;
    pl3DRect m_captureRect{0, 0, 0, 0};
    kxVector<mgImageClass> m_capturedFrames;
};
