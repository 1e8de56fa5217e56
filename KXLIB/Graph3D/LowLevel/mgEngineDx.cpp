/*
 * Runs the life of the 3D engine: it lists adapters and display modes, picks one that fits the
 * requested mode, opens the window and device, builds the objects that depend on them and serves
 * the frames. DeviceInit fills the adapter table, Begin3D chooses from it and creates the device,
 * BeginFrame and EndFrame enclose the drawing, CheckDeviceLost recovers a lost device and End3D
 * releases it. The selection kept in m_adapters and m_selectedAdapter links these steps. Frame
 * logic and post effects come in through installed hooks and are tested for before use.
 */
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgGraphErrorHandler.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxScreenLog.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgCameraCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgViewPortCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgDeviceParameters.h"
#include "KXLIB/Graph3D/LowLevel/mgIRenderStates.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineCommands.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDevice.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVBSlotPool.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DHostMemory.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/System/plMessageBox.h"
#include "PLATFORM/Window/plWindow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <new>

namespace
{
constexpr int32_t kHEAP_GRAPH = mgHEAP_GRAPH;
constexpr int32_t kHEAP_GRAPH_MESHES = mgHEAP_GRAPH_MESHES;
constexpr int32_t kHEAP_GRAPH_FONTS = mgHEAP_GRAPH_FONTS;
constexpr int32_t kHEAP_GRAPH_IMAGES = mgHEAP_GRAPH_IMAGES;

// The device's CPU copies of texture levels go on "Graph images" while an engine lives, so the
// memory statistics count texture memory with the textures.
void* AllocateImageBytes(std::size_t bytes)
{
    // Sizes above 4294967280 bytes are refused before the cast to 32 bits, which could otherwise
    // turn a huge request into a small block.
    if (bytes > UINT32_MAX - 15u)
        return nullptr;
    return kxALLOC(static_cast<uint32_t>(bytes), 1, kHEAP_GRAPH_IMAGES, kxMEM_RAW);
}

void ReleaseImageBytes(void* block)
{
    // The block goes back with the same kxMEM_RAW kind it was taken with.
    if (block)
        kxFREE(block, kxMEM_RAW);
}

constexpr pl3DHostMemory kImageBytes{&AllocateImageBytes, &ReleaseImageBytes};

const struct
{
    uint32_t code;
    const char* name;
} kChannels[] = {
    {0x80000100, "Graph Error"},      {0x80000101, "Bad version"},      {0x80000102, "Enum device error"},
    {0x80000103, "Mode error"},       {0x80000104, "Window error"},     {0x80000105, "Init3D error"},
    {0x80000106, "Switch to REF"},    {0x80000107, "Font draw error"},  {0x80000108, "Font init error"},
    {0x80000109, "Font build error"}, {0x8000010A, "Font open file"},   {0x8000010B, "State open file"},
    {0x8000010C, "Device lost error"}, {0x80000120, "Max open file"},   {0x80000121, "Max parsing error"},
    {0x80000140, "Image error"},      {0x80000141, "Image read error"}, {0x80000142, "Image write error"},
    {0x80000143, "Image open error"}, {0x80000144, "Trace"},            {0x80000145, "Shader parsing error"},
};

constexpr uint32_t kLastGraphErrorChannel = 0x80000143; // "Image open error"; the channels after it trace

// The code text of a report: its channel's name, else its code in lower-case hexadecimal.
const char* CodeText(const kxErrorReport* report, char (&buffer)[16])
{
    // The result may point into the caller's buffer, so it must not be kept longer than that
    // buffer or the report's name lives.
    if (report->name)
        return report->name;
    std::snprintf(buffer, sizeof(buffer), "%x", static_cast<uint32_t>(report->code));
    return buffer;
}

// The six back-buffer formats whose display modes are listed, in order.
constexpr uint32_t kModeFormats[] = {pl3DFMT_X8R8G8B8, pl3DFMT_A8R8G8B8, pl3DFMT_A2B10G10R10,
                                     pl3DFMT_X1R5G5B5, pl3DFMT_A1R5G5B5, pl3DFMT_R5G6B5};
constexpr uint32_t kMAX_FORMATS = 20;

// Texture formats listed after device creation: engine id, Direct3D format, usage.
const struct
{
    int32_t id;
    uint32_t format;
    uint32_t usage;
} kTextureFormats[] = {
    {10, pl3DFMT_A8R8G8B8, 0},      {11, pl3DFMT_X8R8G8B8, 0},        {9, pl3DFMT_R8G8B8, 0},
    {7, pl3DFMT_A4R4G4B4, 0},       {8, pl3DFMT_X4R4G4B4, 0},         {5, pl3DFMT_A1R5G5B5, 0},
    {6, pl3DFMT_X1R5G5B5, 0},       {4, pl3DFMT_R5G6B5, 0},           {2, pl3DFMT_A8L8, 0},
    {3, pl3DFMT_A4L4, 0},           {0, pl3DFMT_A8, 0},               {1, pl3DFMT_L8, 0},
    {23, pl3DFMT_DXT1, 0},          {24, pl3DFMT_DXT2, 0},            {25, pl3DFMT_DXT3, 0},
    {26, pl3DFMT_DXT4, 0},          {27, pl3DFMT_DXT5, 0},            {31, pl3DFMT_R16F, 0},
    {32, pl3DFMT_G16R16F, 0},       {33, pl3DFMT_A16B16G16R16F, 0},   {34, pl3DFMT_R32F, 0},
    {35, pl3DFMT_G32R32F, 0},       {36, pl3DFMT_A32B32G32R32F, 0},   {28, pl3DFMT_D24X8, pl3DUSAGE_DEPTHSTENCIL},
    {29, pl3DFMT_D24S8, pl3DUSAGE_DEPTHSTENCIL}, {30, pl3DFMT_D16, pl3DUSAGE_DEPTHSTENCIL},
};

// Every format of the device's format enumeration, in its order, FourCC formats at their place.
const uint32_t kSurfaceFormats[] = {
    pl3DFMT_R8G8B8, pl3DFMT_A8R8G8B8, pl3DFMT_X8R8G8B8, pl3DFMT_R5G6B5, pl3DFMT_X1R5G5B5, pl3DFMT_A1R5G5B5,
    pl3DFMT_A4R4G4B4, pl3DFMT_R3G3B2, pl3DFMT_A8, pl3DFMT_A8R3G3B2, pl3DFMT_X4R4G4B4, pl3DFMT_A2B10G10R10,
    pl3DFMT_A8B8G8R8, pl3DFMT_X8B8G8R8, pl3DFMT_G16R16, pl3DFMT_A2R10G10B10, pl3DFMT_A16B16G16R16, pl3DFMT_A8P8,
    pl3DFMT_P8, pl3DFMT_L8, pl3DFMT_A8L8, pl3DFMT_A4L4, pl3DFMT_V8U8, pl3DFMT_L6V5U5, pl3DFMT_X8L8V8U8,
    pl3DFMT_Q8W8V8U8, pl3DFMT_V16U16, pl3DFMT_A2W10V10U10, pl3DFMT_UYVY, pl3DFMT_R8G8_B8G8, pl3DFMT_YUY2,
    pl3DFMT_G8R8_G8B8, pl3DFMT_DXT1, pl3DFMT_DXT2, pl3DFMT_DXT3, pl3DFMT_DXT4, pl3DFMT_DXT5, pl3DFMT_D16_LOCKABLE,
    pl3DFMT_D32, pl3DFMT_D15S1, pl3DFMT_D24S8, pl3DFMT_D24X8, pl3DFMT_D24X4S4, pl3DFMT_D16, pl3DFMT_D32F_LOCKABLE,
    pl3DFMT_D24FS8, pl3DFMT_L16, pl3DFMT_VERTEXDATA, pl3DFMT_INDEX16, pl3DFMT_INDEX32, pl3DFMT_Q16W16V16U16,
    pl3DFMT_MULTI2_ARGB8, pl3DFMT_R16F, pl3DFMT_G16R16F, pl3DFMT_A16B16G16R16F, pl3DFMT_R32F, pl3DFMT_G32R32F,
    pl3DFMT_A32B32G32R32F, pl3DFMT_CxV8U8,
};

// Rows of the texture-format fallback table: the wanted id, then the ids tried in order.
const std::vector<std::vector<uint8_t>> kFallbacks = {
    {0, 3, 2, 7, 10},
    {1, 2, 4, 6, 5, 3, 8, 7, 9, 11, 10, 13, 12},
    {2, 7, 3, 10},
    {3, 7, 2, 10},
    {4, 6, 5, 8, 7, 9, 11, 10, 13, 12},
    {5, 7, 10, 12},
    {6, 5, 8, 7, 9, 11, 10, 13, 12},
    {7, 10},
    {8, 7, 4, 6, 5, 9, 11, 10, 13, 12},
    {9, 11, 10, 4, 6, 5, 8, 7, 13, 12},
    {10, 7},
    {11, 9, 10, 4, 6, 5, 8, 7, 13, 12},
    {12, 7, 10},
    {13, 4, 6, 5, 8, 7, 9, 11, 10},
};

constexpr uint32_t kSTYLE_WINDOWED = 0x90CE0000;  // popup, visible, border, dialog frame, system menu, sizing, minimise
constexpr uint32_t kSTYLE_FULLSCREEN = 0x90080000; // popup, visible, system menu
} // namespace

// Takes a block from the given heap and constructs T in it. When no block is to be had the result
// is null and no constructor runs, so callers test it. Objects made here must go through
// DeleteOnHeap, which uses the same kxMEM_OBJECT kind, and not through plain delete.
template <typename T, typename... Args>
T* mgEngineDx::NewOnHeap(int32_t heap, Args&&... args)
{
    void* block = kxALLOC(sizeof(T), 1, heap, kxMEM_OBJECT);
    return block ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Destroys the object, frees its block and sets the caller's pointer to null through the
// reference. A second call therefore does nothing, which lets End3D run again from the destructor
// after the device has already been ended.
template <typename T>
void mgEngineDx::DeleteOnHeap(T*& object)
{
    if (!object)
        return;
    object->~T();
    kxFREE(object, kxMEM_OBJECT);
    object = nullptr;
}

namespace
{
// The profiler's display frames and the on-screen log's window mode and font: what the core services
// below the engine ask of it, through the hooks they offer.
uint32_t EngineFrameCount()
{
    // Profiling may go on while no engine exists; the frame count is then 0.
    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetFrameCount() : 0;
}

// Lets the on-screen log draw with the engine's debug font without the log depending on the
// engine. The one object is static and outlives engines, so it keeps no pointer of its own and
// asks for the current engine and font at each call.
class mgScreenLogDisplay final : public kxScreenLogDisplay
{
public:
    bool IsWindowed() override
    {
        const mgEngineDx* engine = mgEngineDx::s_GetEngine();
        return engine && engine->IsWindowed();
    }
    bool CanDraw() override { return Font() != nullptr; }
    void DrawLine(float x, float y, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha,
                  const kxString& text) override
    {
        // The font is looked up again here and not taken over from CanDraw, so a font that went
        // away in between only loses the line.
        if (mgFontDx* font = Font())
            font->DrawString(x, y, 0.0f, mgColor(red, green, blue, alpha), text);
    }

private:
    static mgFontDx* Font()
    {
        const mgEngineDx* engine = mgEngineDx::s_GetEngine();
        return engine ? engine->GetDebugFont() : nullptr;
    }
};

mgScreenLogDisplay s_screenLogDisplay;
} // namespace

// Publishes this object as the current engine before anything else, because the hooks installed
// next look the engine up when they are called. No device exists yet: heaps, matrices and error
// channels are prepared here, while device objects wait for Begin3D.
mgEngineDx::mgEngineDx() : m_adapters(new mgAdapterRecord[MAX_ADAPTERS])
{
    s_engine = this;
    proBase::s_SetDisplayFrameSource(&EngineFrameCount);
    kxScreenLog::s_SetDisplay(&s_screenLogDisplay);
    if (kxMem* mem = kxGetMem())
    {
        mem->SetHeap(kHEAP_GRAPH, "Graph", 256, 64, 0);
        mem->SetHeap(kHEAP_GRAPH_MESHES, "Graph meshes", 0, 64, 64);
        mem->SetHeap(kHEAP_GRAPH_FONTS, "Graph fonts", 0, 64, 64);
        mem->SetHeap(kHEAP_GRAPH_IMAGES, "Graph images", 0, 64, 64);
        // Installed only after the image heap has been set up, since these callbacks allocate from
        // it.
        pl3DSetHostMemory(&kImageBytes);
    }
    // Each entry starts as the end marker, so FindTextureFormat finds no substitute until
    // EnumerateFormats has filled the table.
    std::memset(m_fallback, NO_TEXTURE_FORMAT, sizeof(m_fallback));
    m_world.SetIdentity();
    m_view.SetIdentity();
    m_projection.SetIdentity();
    m_worldViewProj.SetIdentity();
    // There is neither interface nor device yet, so this sets the cached memory figures to 0.
    QueryVideoMemory(nullptr, nullptr, nullptr, true);
    if (kxGlobals* globals = kxGetGlobals())
        globals->CreateClocks();
    // The graphics channels by name, unless a handler is in place already (the game installs its own):
    // the engine's errors go to the graphics handler, its traces (and the shader parser's reports) to
    // the debug output.
    if (kxErrorRegistry* registry = kxGetErrorRegistry())
        for (const auto& channel : kChannels)
        {
            const int32_t code = static_cast<int32_t>(channel.code);
            const kxErrorHandler handler =
                channel.code <= kLastGraphErrorChannel ? mgGraphErrorHandler : kxErrorHandlerDebug;
            // Register returns the handler it replaced. When there was one, the second call puts
            // it back, so the channel gets its name here but keeps the handler installed before.
            if (kxErrorHandler previous = registry->Register(code, channel.name, handler))
                registry->Register(code, channel.name, previous);
        }
}

// End3D comes first because it still calls the font and vertex-buffer managers to let go of their
// device objects. Only then are the managers themselves deleted, then the window, and the
// process-wide hooks last.
mgEngineDx::~mgEngineDx()
{
    End3D();
    if (m_fontCtrl)
    {
        // The debug font is forgotten before its owner goes, or the on-screen log would draw
        // through a dangling pointer. A font owned by someone else is left alone.
        if (m_debugFont && m_fontCtrl->Owns(m_debugFont))
            m_debugFont = nullptr;
        DeleteOnHeap(m_fontCtrl);
    }
    DeleteOnHeap(m_vbCtrl);
    DeleteOnHeap(m_textureCtrl);
    DeleteOnHeap(m_cameraCtrl);
    DeleteOnHeap(m_viewPortCtrl);
    m_fullScreenViewport.reset();
    m_secondViewport.reset();
    // The user may have closed the window already, so the handle is tested before it is destroyed.
    if (m_engineWindow && plIsWindow(m_engineWindow))
        plDestroyWindow(m_engineWindow);
    m_engineWindow = 0;
    // Only the engine that is still the current one withdraws the hooks: if another has been made
    // since, they already serve that one.
    if (s_engine == this)
    {
        s_engine = nullptr;
        pl3DSetHostMemory(nullptr); // blocks already taken go back to the heap they came from
        proBase::s_SetDisplayFrameSource(nullptr);
        kxScreenLog::s_SetDisplay(nullptr);
    }
}

// ---- managers ---------------------------------------------------------------------------------------

void mgEngineDx::CreateManagers()
{
    // Each object is made only when it is missing, so a repeated call keeps what exists. The font
    // manager is not among them: GetFontCtrl makes it at first use.
    if (!m_viewPortCtrl)
        m_viewPortCtrl = NewOnHeap<mgViewPortCtrl>(kHEAP_GRAPH);
    if (!m_fullScreenViewport)
        m_fullScreenViewport = std::make_unique<mgViewport>();
    if (!m_secondViewport)
        m_secondViewport = std::make_unique<mgViewport>();
    if (!m_cameraCtrl)
        m_cameraCtrl = NewOnHeap<mgCameraCtrl>(kHEAP_GRAPH);
    if (!m_textureCtrl)
        m_textureCtrl = NewOnHeap<mgTextureCtrl>(kHEAP_GRAPH_IMAGES);
    // The device may still be null at this point; Begin3D hands the real one over with SetDevice.
    if (!m_vbCtrl)
        m_vbCtrl = NewOnHeap<mgVBCtrl>(kHEAP_GRAPH_MESHES, m_device);
    if (kxInstruction* table = kxInstruction::s_GetInstance())
        mgRegisterEngineCommands(*table);
}

// Writes the report to the log file and the debug output while holding the registry's lock, so
// that two reports do not mix, and then shows a message box if boxes are enabled. An assertion
// gets its failed expression as the caption, other errors get the engine's name. The result is
// true in each case.
bool mgGraphErrorHandler(kxErrorReport* report)
{
    char buffer[16];
    const char* code = CodeText(report, buffer);
    kxErrorRegistry* registry = kxGetErrorRegistry();
    if (registry)
        registry->Enter();
    kxErrorLogAppend("ErrorLog.txt", kxErrorSourceName(report->file), report->line, code, report->text);
    kxErrorDebugOutput(report->file, report->line, code, report->text);
    if (registry)
        registry->Leave();
    // The box is shown outside the lock, and only to someone who answers it: the debug output above is
    // the whole report otherwise.
    if (!plMessageBoxIsShown())
        return true;
    if (report->assertion)
    {
        char caption[512];
        std::snprintf(caption, sizeof(caption), "Assertion failed : %s", report->assertion);
        plMessageBox(caption, report->text, plMB_RETRYCANCEL, plMB_ICONINFORMATION, plID_RETRY);
    }
    else
        plMessageBox(mgEngineDx::s_GetEngineName(), report->text, plMB_OK, plMB_ICONERROR, plID_OK);
    return true;
}

// Keeps its own copy of the name, so the caller's text may go away afterwards. s_engineName points
// into that copy, so a pointer read from it earlier must not be used after the next call. A window
// already open keeps its title, since the name is read when the window is created.
void mgEngineDx::s_SetEngineName(const char* name)
{
    static std::string kept;
    kept = name ? name : "";
    s_engineName = kept.c_str();
}

mgFontCtrl* mgEngineDx::GetFontCtrl()
{
    // Made at first use, so fonts can be asked for before Begin3D. The manager then stays through
    // device changes until the destructor. The result is null if its heap has no block.
    if (!m_fontCtrl)
        m_fontCtrl = NewOnHeap<mgFontCtrl>(kHEAP_GRAPH_FONTS);
    return m_fontCtrl;
}

// ---- requested mode ---------------------------------------------------------------------------------

void mgEngineDx::SetWindowRect(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_requestedMode.windowX = x;
    m_requestedMode.windowY = y;
    m_requestedMode.windowWidth = width;
    m_requestedMode.windowHeight = height;
}

void mgEngineDx::SetFullScreenSize(int32_t width, int32_t height)
{
    m_requestedMode.fullScreenWidth = width;
    m_requestedMode.fullScreenHeight = height;
}

void mgEngineDx::GetScreenSize(int32_t* width, int32_t* height) const
{
    // Either pointer may be null. The figures are the requested full-screen size, also while the
    // engine runs in a window.
    if (width)
        *width = m_requestedMode.fullScreenWidth;
    if (height)
        *height = m_requestedMode.fullScreenHeight;
}

// Stores the request for the next Begin3D. Device type and vertex processing are compared without
// regard to case, and a null or unknown text leaves the earlier choice in place. A colour depth of
// 32 or 16 selects one format; another value such as 24 stores 0, which FindDeviceMode takes as
// any format. A depth buffer is switched on in each case.
void mgEngineDx::Set3D(int32_t adapter, const char* deviceType, const char* vertexProcessing, int32_t colourDepth,
                       int32_t minStencilBits, int32_t minDepthBits)
{
    mgRequestedMode& mode = m_requestedMode;
    mode.adapter = adapter;
    if (deviceType && kxStrICmp(deviceType, "REF") == 0)
        mode.deviceType = pl3DDEVTYPE_REF;
    else if (deviceType && kxStrICmp(deviceType, "HAL") == 0)
        mode.deviceType = pl3DDEVTYPE_HAL;
    if (vertexProcessing && kxStrICmp(vertexProcessing, "SW") == 0)
        mode.vertexProcessing = pl3DCREATE_SOFTWARE_VERTEXPROCESSING;
    else if (vertexProcessing && kxStrICmp(vertexProcessing, "HW") == 0)
        mode.vertexProcessing = pl3DCREATE_HARDWARE_VERTEXPROCESSING;
    else if (vertexProcessing && kxStrICmp(vertexProcessing, "MIX") == 0)
        mode.vertexProcessing = pl3DCREATE_MIXED_VERTEXPROCESSING;
    mode.minStencilBits = minStencilBits;
    mode.minDepthBits = minDepthBits;
    mode.useDepthBuffer = true;
    mode.backBufferFormat = colourDepth == 32   ? uint32_t(mgD3DFMT_X8R8G8B8)
                            : colourDepth == 16 ? uint32_t(mgD3DFMT_R5G6B5)
                                                : 0u;
}

// ---- enumeration ------------------------------------------------------------------------------------

bool mgEngineDx::CreateInterface()
{
    // An interface left open by DeviceInit is used again, so a Begin3D that follows it does not
    // open a second one.
    if (!m_d3d)
        m_d3d = pl3DInterface::Create();
    return m_d3d != nullptr;
}

void mgEngineDx::ReleaseInterface()
{
    if (m_d3d)
        m_d3d->Release();
    m_d3d = nullptr;
}

// Opens the interface and fills the adapter table, which Begin3D later chooses from. On success
// the interface stays open for Begin3D. On failure it is closed, and m_lastError tells whether the
// interface, the listing or the search for hardware failed.
bool mgEngineDx::DeviceInit()
{
    kxERROR(kxERR_TRACE, "Begin3D Start");
    if (!CreateInterface())
    {
        m_lastError = mgERR_BAD_VERSION;
        kxERROR(static_cast<int32_t>(mgERR_BAD_VERSION), "%s", GetErrorText(mgRESULT_NO_DIRECT3D, true).GetText());
        return false;
    }
    // The interface made is OpenGL's (PLATFORM/Device3D): the trace names it, as GetErrorText's texts do.
    kxERROR(kxERR_TRACE, "Begin3D OpenGL 3.3 interface Success");
    const uint32_t result = EnumerateAdapters();
    if (result != 0)
    {
        ReleaseInterface();
        kxERROR(static_cast<int32_t>(mgERR_ENUM_DEVICE), "%s", GetErrorText(result, true).GetText());
        return false;
    }
    return true;
}

// Accepts any device, behaviour and format. EnumerateAdapters offers behaviours in order of
// preference, so the first one offered is the one recorded.
bool mgEngineDx::ConfirmDevice(const pl3DCaps&, uint32_t, uint32_t)
{
    return true;
}

// Takes the first candidate that meets the requested minimum bits and that the interface accepts
// both as a depth surface and together with the colour format. With 16 depth bits and no stencil
// D16 is tried first; with 24 depth and 8 stencil bits only D24S8 qualifies. On false, out is left
// as it was.
bool mgEngineDx::FindDepthStencilFormat(uint32_t adapter, uint32_t deviceType, uint32_t format, uint32_t* out) const
{
    const int32_t d = m_requestedMode.minDepthBits;
    const int32_t s = m_requestedMode.minStencilBits;
    const struct
    {
        uint32_t format;
        bool condition;
    } candidates[] = {
        {pl3DFMT_D16, d <= 16 && s == 0},   {pl3DFMT_D15S1, d <= 15 && s < 2}, {pl3DFMT_D24X8, d <= 24 && s == 0},
        {pl3DFMT_D24S8, d <= 24 && s <= 8}, {pl3DFMT_D24X4S4, d <= 24 && s <= 4}, {pl3DFMT_D32, d <= 32 && s == 0},
    };
    for (const auto& c : candidates)
        if (c.condition &&
            m_d3d->CheckDeviceFormat(adapter, deviceType, format, pl3DUSAGE_DEPTHSTENCIL, pl3DRTYPE_SURFACE, c.format) ==
                pl3D_OK &&
            m_d3d->CheckDepthStencilMatch(adapter, deviceType, format, format, c.format) == pl3D_OK)
        {
            *out = c.format;
            return true;
        }
    return false;
}

// Fills m_adapters, indexed by ordinal. For each adapter it gathers the display modes, then checks
// the HAL and REF types and records which modes each can run, with the vertex-processing behaviour
// and depth format that go with them. The result is 0 or a code for GetErrorText, with m_lastError
// set. The interface must be open.
uint32_t mgEngineDx::EnumerateAdapters()
{
    m_adapterCount = 0;
    const uint32_t d3dAdapters = m_d3d->GetAdapterCount();
    uint32_t first = 0, last = d3dAdapters;
    // A requested adapter of 0 or more narrows the walk to that one ordinal; a negative one lists
    // them all.
    if (m_requestedMode.adapter >= 0)
    {
        first = static_cast<uint32_t>(m_requestedMode.adapter);
        last = first + 1;
    }
    bool haveHal = false;
    char previous[512] = {};
    bool havePrevious = false;
    for (uint32_t ordinal = first; ordinal < last; ++ordinal)
    {
        // The table has room for ten adapters, indexed by ordinal: others are left out.
        if (ordinal >= MAX_ADAPTERS)
            break;
        mgAdapterRecord& adapter = m_adapters[ordinal];
        adapter = mgAdapterRecord();
        if (m_d3d->GetAdapterIdentifier(ordinal, 0, &adapter.identifier) != pl3D_OK)
            continue;
        m_d3d->GetAdapterDisplayMode(ordinal, &adapter.desktop);
        // Identical adapters in a row are told apart by their ordinal.
        char asRead[512];
        // The name as read is kept apart from the stored one, which may gain a number, because the
        // next adapter has to be compared with the plain name. Three cards called "X" at ordinals
        // 0 to 2 are stored as "X", "X #1" and "X #2".
        std::memcpy(asRead, adapter.identifier.description, sizeof(asRead));
        asRead[511] = 0;
        if (havePrevious && kxStrICmp(asRead, previous) == 0)
        {
            // The name and its number; a name that fills the field loses its end, not the number.
            char suffix[16];
            std::snprintf(suffix, sizeof(suffix), " #%u", ordinal);
            const size_t room = sizeof(adapter.identifier.description) - 1 - std::strlen(suffix);
            const size_t name = std::min(std::strlen(asRead), room);
            std::memcpy(adapter.identifier.description, asRead, name);
            std::memcpy(adapter.identifier.description + name, suffix, std::strlen(suffix) + 1);
        }
        std::memcpy(previous, asRead, sizeof(previous));
        havePrevious = true;

        // Display modes of at least 640 x 400 in the six formats; the format list starts with the desktop's.
        std::vector<uint32_t> formats{adapter.desktop.format};
        std::vector<pl3DDisplayMode> modes;
        for (uint32_t format : kModeFormats)
        {
            const uint32_t count = m_d3d->GetAdapterModeCount(ordinal, format);
            for (uint32_t i = 0; i < count; ++i)
            {
                pl3DDisplayMode mode;
                if (m_d3d->EnumAdapterModes(ordinal, format, i, &mode) != pl3D_OK)
                    continue;
                if (mode.width < 640 || mode.height < 400)
                    continue;
                // Once the list is full, a further mode replaces the last entry, so the count
                // stays within what a device record can hold.
                if (modes.size() < mgDeviceRecord::MAX_MODES)
                    modes.push_back(mode);
                else
                    modes.back() = mode;
                // Each format is entered once, in the order it is first met. The desktop's stays
                // in front, which the windowed test further down relies on.
                if (std::find(formats.begin(), formats.end(), mode.format) == formats.end())
                {
                    if (formats.size() < kMAX_FORMATS)
                        formats.push_back(mode.format);
                    else
                        formats.back() = mode.format;
                }
            }
        }
        // Sorts by format code from high to low, then by width and height upwards, and puts the
        // highest refresh rate first among equal sizes. FindDeviceMode relies on the last part: it
        // takes the first mode whose rate is not above the request, so with 85, 75 and 60 Hz
        // listed and 75 asked for, it stops at 75.
        std::stable_sort(modes.begin(), modes.end(), [](const pl3DDisplayMode& a, const pl3DDisplayMode& b) {
            if (a.format != b.format)
                return a.format > b.format;
            if (a.width != b.width)
                return a.width < b.width;
            if (a.height != b.height)
                return a.height < b.height;
            return a.refreshRate > b.refreshRate;
        });

        static const struct
        {
            uint32_t type;
            const char* name;
        } kTypes[] = {{pl3DDEVTYPE_HAL, "HAL"}, {pl3DDEVTYPE_REF, "REF"}};
        for (const auto& type : kTypes)
        {
            // The record is filled in the next free slot but counted only if it ends up with
            // modes. A type without modes thus leaves its slot to the next type, which resets it
            // first.
            mgDeviceRecord& device = adapter.devices[adapter.deviceCount];
            device = mgDeviceRecord();
            device.type = type.type;
            m_d3d->GetDeviceCaps(ordinal, type.type, &device.caps);
            device.name = type.name;
            std::vector<uint32_t> confirmed, behaviours, depths;
            for (uint32_t format : formats)
            {
                // Display and back buffer use the same format in this test, and the last argument
                // asks for full screen.
                if (m_d3d->CheckDeviceType(ordinal, type.type, format, format, false) != pl3D_OK)
                    continue;
                if (type.type == pl3DDEVTYPE_HAL)
                    haveHal = true;
                // The first accepted value wins: 0x50, 0x40 and 0x80 are offered only to a device
                // with hardware transform, 0x50 also needing the pure-device capability, and 0x20
                // is the fallback for the others.
                uint32_t behaviour = 0;
                if (device.caps.devCaps & pl3DDEVCAPS_HWTRANSFORMANDLIGHT)
                {
                    if ((device.caps.devCaps & pl3DDEVCAPS_PUREDEVICE) &&
                        ConfirmDevice(device.caps, 0x50, format))
                        behaviour = 0x50;
                    else if (ConfirmDevice(device.caps, 0x40, format))
                        behaviour = 0x40;
                    else if (ConfirmDevice(device.caps, 0x80, format))
                        behaviour = 0x80;
                }
                if (behaviour == 0 && ConfirmDevice(device.caps, 0x20, format))
                    behaviour = 0x20;
                if (behaviour == 0)
                    continue;
                uint32_t depth = 0;
                // When a depth buffer is wanted, a format without a matching one is dropped, and
                // its display modes with it.
                if (m_requestedMode.useDepthBuffer && !FindDepthStencilFormat(ordinal, type.type, format, &depth))
                    continue;
                // The three lists grow together, so that one index f finds the format, its
                // behaviour and its depth format when the modes are written below.
                confirmed.push_back(format);
                behaviours.push_back(behaviour);
                depths.push_back(depth);
            }
            for (const pl3DDisplayMode& mode : modes)
                for (size_t f = 0; f < confirmed.size(); ++f)
                    if (mode.format == confirmed[f] && device.modeCount < mgDeviceRecord::MAX_MODES)
                        device.modes[device.modeCount++] = {mode.width, mode.height, mode.format, behaviours[f], depths[f],
                                                            mode.refreshRate};
            // The current mode: a 16-bit 640 x 480 one, else the last 640 x 480 one, else the first.
            bool found = false;
            for (uint32_t m = 0; m < device.modeCount && !found; ++m)
            {
                const mgModeRecord& mode = device.modes[m];
                if (mode.width == 640 && mode.height == 480 &&
                    (mode.format == pl3DFMT_R5G6B5 || mode.format == pl3DFMT_X1R5G5B5 || mode.format == pl3DFMT_A1R5G5B5))
                {
                    device.currentMode = m;
                    found = true;
                }
            }
            // This loop leaves found alone, so each later match overwrites the one before and the
            // last one stays. Without a match currentMode keeps its initial value.
            for (uint32_t m = 0; m < device.modeCount && !found; ++m)
                if (device.modes[m].width == 640 && device.modes[m].height == 480)
                    device.currentMode = m;
            // The list of formats begins with the desktop's. If that one was also the first
            // confirmed, the device can draw in a window on the desktop.
            if (!confirmed.empty() && confirmed.front() == formats.front())
                device.canRunWindowed = device.windowed = 1;
            if (device.modeCount > 0)
                ++adapter.deviceCount;
        }
        if (adapter.deviceCount > 0 && m_adapterCount < MAX_ADAPTERS - 1)
            ++m_adapterCount;
    }

    if (m_adapterCount == 0)
    {
        m_lastError = mgERR_ENUM_DEVICE;
        return mgRESULT_NO_DEVICE;
    }
    // A hardware device was asked for and no adapter in the walk confirmed one, which gets its own
    // code so that the user reads about the driver and not about missing devices.
    if (m_requestedMode.deviceType == static_cast<int32_t>(pl3DDEVTYPE_HAL) && !haveHal)
    {
        m_lastError = mgERR_SWITCH_TO_REF;
        return mgRESULT_NO_HARDWARE_DEVICE;
    }
    bool windowed = false;
    // At least one device must be able to run in a window, whatever mode was requested: a
    // full-screen request also fails here when none can.
    for (uint32_t a = first; a < last && a < MAX_ADAPTERS; ++a)
        for (uint32_t d = 0; d < m_adapters[a].deviceCount; ++d)
            windowed = windowed || m_adapters[a].devices[d].windowed;
    if (!windowed)
    {
        m_lastError = mgERR_ENUM_DEVICE;
        return mgRESULT_NO_WINDOWED_DEVICE;
    }
    return 0;
}

int32_t mgEngineDx::FindAdapter(const char* description) const
{
    // The comparison is exact and includes the number given to identical adapters, so a second
    // card is found as "X #1" and not as "X". A null or unknown name gives -1.
    if (!description)
        return -1;
    for (uint32_t a = 0; a < m_adapterCount && a < MAX_ADAPTERS; ++a)
        if (std::strncmp(m_adapters[a].identifier.description, description, 512) == 0)
            return static_cast<int32_t>(a);
    return -1;
}

// Chooses adapter, device and mode from the table that EnumerateAdapters filled and records the
// choice in the indices GetSelectedDevice and GetSelectedMode read. In a window the first device
// able to run windowed wins, whatever its type. Full screen needs the requested type and size, a
// suitable behaviour and the requested colour format if one is set. When nothing fits, the earlier
// selection stays.
bool mgEngineDx::FindDeviceMode()
{
    const mgRequestedMode& request = m_requestedMode;
    uint32_t first = 0, last = m_d3d ? m_d3d->GetAdapterCount() : 0;
    if (request.adapter >= 0)
    {
        first = static_cast<uint32_t>(request.adapter);
        last = first + 1;
    }
    // The table is indexed by ordinal, so a requested adapter beyond its end gives an empty range
    // and the result is false.
    last = std::min(last, MAX_ADAPTERS);
    bool haveCandidate = false;
    uint32_t candidateAdapter = 0, candidateDevice = 0, candidateMode = 0;
    for (uint32_t a = first; a < last; ++a)
    {
        mgAdapterRecord& adapter = m_adapters[a];
        for (uint32_t d = 0; d < adapter.deviceCount; ++d)
        {
            mgDeviceRecord& device = adapter.devices[d];
            if (request.windowed)
            {
                if (!device.windowed)
                    continue;
                // A device without hardware transform cannot honour 0x40. The request itself is
                // changed, because CreateDevice and m_behaviourInUse read the value from there.
                if (request.vertexProcessing == 0x40 && !(device.caps.devCaps & pl3DDEVCAPS_HWTRANSFORMANDLIGHT))
                    m_requestedMode.vertexProcessing = 0x20;
                m_selectedAdapter = a;
                adapter.currentDevice = d;
                device.currentMode = 0;
                m_windowedInUse = true;
                return true;
            }
            if (static_cast<int32_t>(device.type) != request.deviceType)
                continue;
            for (uint32_t m = 0; m < device.modeCount; ++m)
            {
                const mgModeRecord& mode = device.modes[m];
                if (static_cast<int32_t>(mode.width) != request.fullScreenWidth ||
                    static_cast<int32_t>(mode.height) != request.fullScreenHeight)
                    continue;
                // The mode has to share a bit with the requested behaviour, except for 0x20 and
                // 0x80, which any mode may serve. A mode recorded with 0x50 satisfies a request
                // for 0x40, since the two have 0x40 in common.
                if (!(mode.behaviour & request.vertexProcessing) && request.vertexProcessing != 0x20 &&
                    request.vertexProcessing != 0x80)
                    continue;
                if (request.backBufferFormat != 0 && request.backBufferFormat != mode.format)
                    continue;
                // A mode that fits in all but its refresh rate is remembered in case none is slow
                // enough. Later ones replace earlier ones, so with 85 and 60 Hz listed and 50
                // asked for, 60 is taken.
                haveCandidate = true;
                candidateAdapter = a;
                candidateDevice = d;
                candidateMode = m;
                if (request.refreshRate == 0 || mode.refreshRate <= request.refreshRate)
                {
                    m_selectedAdapter = a;
                    adapter.currentDevice = d;
                    device.currentMode = m;
                    m_windowedInUse = request.windowed;
                    return true;
                }
            }
        }
    }
    if (!haveCandidate)
        return false;
    m_selectedAdapter = candidateAdapter;
    m_adapters[candidateAdapter].currentDevice = candidateDevice;
    m_adapters[candidateAdapter].devices[candidateDevice].currentMode = candidateMode;
    m_windowedInUse = request.windowed;
    return true;
}

const mgDeviceRecord* mgEngineDx::GetSelectedDevice() const
{
    // Null as long as enumeration has found no device on the selected adapter, so callers have to
    // test the result.
    const mgAdapterRecord& adapter = m_adapters[m_selectedAdapter];
    return adapter.deviceCount ? &adapter.devices[adapter.currentDevice] : nullptr;
}

const mgModeRecord* mgEngineDx::GetSelectedMode() const
{
    const mgDeviceRecord* device = GetSelectedDevice();
    return device && device->modeCount ? &device->modes[device->currentMode] : nullptr;
}

// ---- the device -------------------------------------------------------------------------------------

kxString mgEngineDx::GetErrorText(uint32_t code, bool exitNote)
{
    // The player reads these in the error box: they name the 3D interface this port really opens
    // (OpenGL 3.3, PLATFORM/Device3D), not Direct3D and DirectX, which a Linux machine does not have.
    const char* text;
    // Error channels and result codes go through the same switch, so a caller may pass m_lastError
    // as well as what EnumerateAdapters returned.
    switch (code)
    {
    case mgERR_WINDOW: text = "Unable to create the main window."; break;
    case mgERR_INIT3D: text = "Unable to create the OpenGL 3.3 device."; break;
    case mgRESULT_NO_DIRECT3D:
        text = "Could not initialize OpenGL 3.3. You may\nwant to check that your graphics driver\nsupports OpenGL 3.3 "
               "and is correctly\ninstalled on your system.";
        break;
    case mgRESULT_NO_DEVICE: text = "Could not find any compatible OpenGL 3.3\ndevices."; break;
    case mgRESULT_NO_WINDOWED_DEVICE:
        text = "This program cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
               "desktop settings to a\n16- or 32-bit display mode and re-run this\nprogram.";
        break;
    case mgRESULT_NO_HARDWARE_DEVICE:
        text = "No hardware-accelerated OpenGL 3.3 devices were found.\nCheck if your videocard driver is up to date "
               "and\nsupports OpenGL 3.3.";
        break;
    default: text = "Generic application error.\n"; break;
    }
    kxString result(text);
    if (exitNote)
        result += "\n\nThis program will now exit.";
    return result;
}

// Creates the device and all that depends on it, from a selection made here. DeviceInit must have
// filled the adapter table before, or no mode is found. Null parameters make the engine open a
// window of its own; otherwise it draws into the window given. When device creation or a required
// object fails, what was made is released and m_lastError is set.
bool mgEngineDx::Begin3D(const mgDeviceParameters* parameters)
{
    // 1.-3. A device made before goes first: nothing of it would be released otherwise.
    if (m_device)
        End3D();
    kxERROR(kxERR_TRACE, "Begin3D Start");
    // End3D closed the interface along with the old device, so it may have to be opened again. The
    // adapter table is still there from DeviceInit and is not rebuilt.
    if (!CreateInterface())
    {
        m_lastError = mgERR_BAD_VERSION;
        return false;
    }
    if (!FindDeviceMode())
    {
        ReleaseInterface();
        m_lastError = mgERR_MODE;
        return false;
    }
    // 4. The window.
    if (!parameters)
    {
        if (!CreateEngineWindow())
        {
            ReleaseInterface();
            kxERROR(static_cast<int32_t>(mgERR_WINDOW), "%s", GetErrorText(m_lastError, true).GetText());
            return false;
        }
    }
    else
    {
        if (parameters->window == 0)
            return false;
        m_deviceWindow = parameters->window;
        // A focus window chosen beforehand is kept; otherwise the device window serves as both.
        if (m_focusWindow == 0)
            m_focusWindow = m_deviceWindow;
        m_windowX = m_requestedMode.windowX;
        m_windowY = m_requestedMode.windowY;
        // If the client area cannot be read, the requested window size takes its place.
        if (!plGetClientSize(m_deviceWindow, &m_clientWidth, &m_clientHeight))
        {
            m_clientWidth = m_requestedMode.windowWidth;
            m_clientHeight = m_requestedMode.windowHeight;
        }
    }
    // 5. The device, then the objects that go with it: a failure of either releases what was made.
    pl3DResult result = pl3D_OK;
    // From here on made tells whether the device exists, and after the block below whether the
    // required objects do as well.
    bool made = CreateDevice(&result);
    if (made)
    {
        kxERROR(kxERR_TRACE, "Begin3D CreateEngineWindow Success");
        mgFontCtrl* fonts = GetFontCtrl();
        fonts->SetCacheSize(1024, 32);
        m_screenLog = NewOnHeap<kxScreenLog>(kHEAP_GRAPH);
        pl3DViewport viewport{};
        // Read from the fresh device, whose viewport covers the whole back buffer. The copy lets
        // ApplyFullScreenViewport return to that area before a clear.
        m_device->GetViewport(&viewport);
        mgViewport full;
        full.Set(float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height), viewport.minZ,
                 viewport.maxZ);
        if (m_fullScreenViewport)
            *m_fullScreenViewport = full;
        if (m_secondViewport)
            *m_secondViewport = full;
        m_textureStageCount = std::min(m_caps.maxSimultaneousTextures + 1, 8u);
        // The render-state cache, the banks with the default shader, the draw shaders and the
        // shadow-map manager: the frame logic above this layer makes them.
        if (s_createFrame)
            m_frame.reset(s_createFrame(*this));
        // The pointers are copied once, so that the accessors and the frame functions need not ask
        // the frame logic each time. End3D clears them in stages as the objects go.
        if (m_frame)
            m_frameObjects = m_frame->GetObjects();
        mgTextureDevice::Set(m_d3d, m_device, m_frameObjects.states); // the image and texture code draws on it
        m_particleSlots = NewOnHeap<mgVBSlotPool>(kHEAP_GRAPH, 1u, 3000u);
        if (m_frameObjects.drawShaders)
            fonts->InitShader(*m_frameObjects.drawShaders);
        // This answer depends on the list of texture formats that CreateDevice has just filled, so
        // it cannot be asked earlier.
        if (m_textureCtrl)
            m_textureCtrl->SetFormatMode(IsDXTSupported() ? 2 : 1);
        if (m_vbCtrl)
            m_vbCtrl->SetDevice(m_device);
        // The post-effect engine makes its layers' quads and programs: after the buffers have their device.
        if (s_createEffects)
            m_effects = s_createEffects();
        m_ownDraw2D = NewOnHeap<mgDraw2D>(kHEAP_GRAPH);
        if (m_ownDraw2D && m_frameObjects.drawShaders && m_vbCtrl)
            m_ownDraw2D->Init(*m_frameObjects.drawShaders, *m_vbCtrl);
        // A 2D drawer installed from outside keeps its place; the engine's own is used only when
        // there is none. End3D compares the two pointers to tell the cases apart.
        if (!m_draw2D)
            m_draw2D = m_ownDraw2D;
        m_draw3D = NewOnHeap<mgDraw3D>(kHEAP_GRAPH, m_device);
        if (m_draw3D && m_frameObjects.drawShaders && m_vbCtrl)
            m_draw3D->Init(*m_frameObjects.drawShaders, *m_vbCtrl);
        m_stats = NewOnHeap<mgStats>(kHEAP_GRAPH);
        if (m_stats)
            m_stats->OnResetDevice();
        // The frame logic counts as made only with all five objects present. They are required
        // only when a frame hook is installed, and the effects only with an effects hook, so the
        // engine can also run without either. A missing statistics object does not stop it.
        const bool frameMade = m_frameObjects.cache && m_frameObjects.states && m_frameObjects.drawShaders &&
                               m_frameObjects.banks && m_frameObjects.shadowMapCtrl;
        made = m_screenLog && (!s_createFrame || frameMade) && m_particleSlots && m_ownDraw2D && m_draw3D &&
               (!s_createEffects || m_effects);
        if (!made)
            End3D();
    }
    if (!made)
    {
        // Needed when CreateDevice itself failed. After End3D the interface is already gone and
        // this call does nothing.
        ReleaseInterface();
        m_lastError = mgERR_INIT3D;
        kxERROR(static_cast<int32_t>(mgERR_INIT3D), "%s", GetErrorText(mgERR_INIT3D, true).GetText());
        return false;
    }
    m_windowed = m_windowedInUse ? 1 : 0;
    m_deviceReady = true;
    kxERROR(kxERR_TRACE, "Begin3D  Success");
    return true;
}

// Fits the window to the mode, fills the presentation parameters and creates the device from the
// current selection. The parameters stay in a member because CheckDeviceLost resets the device
// with them. On false m_device is null and result holds an error code.
bool mgEngineDx::CreateDevice(pl3DResult* result)
{
    const mgAdapterRecord& adapter = m_adapters[m_selectedAdapter];
    const mgDeviceRecord* device = GetSelectedDevice();
    const mgModeRecord* mode = GetSelectedMode();
    if (!device || !mode)
    {
        *result = pl3DERR_NOTAVAILABLE;
        return false;
    }
    // Done before the client size is read, since a change of border or leaving full screen changes
    // that size.
    SetWindowStyleForMode();
    if (m_windowedInUse)
        plGetClientSize(m_deviceWindow, &m_clientWidth, &m_clientHeight); // back from full screen
    pl3DPresentParameters& p = m_presentParameters;
    p = pl3DPresentParameters();
    p.backBufferCount = 1;
    p.multiSampleType = device->multiSampleType;
    p.multiSampleQuality = 0;
    p.swapEffect = pl3DSWAPEFFECT_DISCARD;
    p.deviceWindow = m_deviceWindow;
    p.windowed = m_windowedInUse ? 1 : 0;
    p.enableAutoDepthStencil = m_requestedMode.useDepthBuffer ? 1 : 0;
    p.autoDepthStencilFormat = mode->depthStencilFormat;
    p.flags = pl3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    p.fullScreenRefreshRate = 0;
    if (m_windowedInUse)
    {
        // An empty client area still gets a buffer of 1 x 1.
        p.backBufferWidth = static_cast<uint32_t>(std::max(m_clientWidth, 1));
        p.backBufferHeight = static_cast<uint32_t>(std::max(m_clientHeight, 1));
        // In a window the buffer follows the desktop's format; the format of the selected mode
        // counts only in full screen.
        p.backBufferFormat = adapter.desktop.format;
        p.presentationInterval = pl3DPRESENT_INTERVAL_IMMEDIATE;
    }
    else
    {
        p.backBufferWidth = mode->width;
        p.backBufferHeight = mode->height;
        p.backBufferFormat = mode->format;
        p.presentationInterval = pl3DPRESENT_INTERVAL_DEFAULT;
        // Full screen waits for the display unless vsync was turned off and the device offers
        // immediate presentation. A window presents immediately whatever the vsync setting is.
        if (!m_requestedMode.vsync && (device->caps.presentationIntervals & pl3DPRESENT_INTERVAL_IMMEDIATE))
            p.presentationInterval = pl3DPRESENT_INTERVAL_IMMEDIATE;
    }
    *result = m_d3d->CreateDevice(m_selectedAdapter, device->type, m_focusWindow,
                                  m_requestedMode.vertexProcessing | pl3DCREATE_FPU_PRESERVE | pl3DCREATE_MULTITHREADED,
                                  &p, &m_device);
    if (*result != pl3D_OK || !m_device)
    {
        m_device = nullptr;
        // Success without a device is turned into an error, so that result never says OK when
        // false is returned.
        if (*result == pl3D_OK)
            *result = pl3DERR_NOTAVAILABLE;
        return false;
    }
    kxERROR(kxERR_TRACE, "Begin3D CreateDevice Success");
    // The starting point for GetUsedTextureMem, so it is read before the engine's own textures are
    // made.
    m_textureMemoryAtCreation = m_device->GetAvailableTextureMem();
    m_device->GetDeviceCaps(&m_caps);
    m_behaviourInUse = m_requestedMode.vertexProcessing;
    LogDeviceInfo();
    pl3DSurface* back = nullptr;
    // Only the description is kept. GetBackBuffer hands out a reference, which is given back at
    // once.
    if (m_device->GetBackBuffer(0, 0, 0, &back) == pl3D_OK && back)
    {
        back->GetDesc(&m_backBufferDesc);
        back->Release();
    }
    EnumerateFormats();
    m_deviceActive = true;
    return true;
}

// Builds a text such as "HAL (hw vp): " followed by the adapter's name, or "REF (simulated hw
// vp)", keeps it as the device description and traces it with the screen data. It reads
// m_presentParameters, so it must run after CreateDevice has filled them.
void mgEngineDx::LogDeviceInfo()
{
    const mgDeviceRecord* device = GetSelectedDevice();
    const uint32_t type = device ? device->type : 0;
    kxString description(type == pl3DDEVTYPE_HAL ? "HAL" : type == pl3DDEVTYPE_REF ? "REF" : "SW");
    const uint32_t vp = m_requestedMode.vertexProcessing;
    const char* simulated = type == pl3DDEVTYPE_HAL ? "" : "simulated ";
    char part[64] = {};
    // Tested before plain hardware processing, because a pure device has the hardware bit set too
    // and would match that case first.
    if ((vp & pl3DCREATE_HARDWARE_VERTEXPROCESSING) && (vp & pl3DCREATE_PUREDEVICE))
        std::snprintf(part, sizeof(part), " (%spure hw vp)", simulated);
    else if (vp & pl3DCREATE_HARDWARE_VERTEXPROCESSING)
        std::snprintf(part, sizeof(part), " (%shw vp)", simulated);
    else if (vp & pl3DCREATE_MIXED_VERTEXPROCESSING)
        std::snprintf(part, sizeof(part), " (%smixed vp)", simulated);
    else if (vp & pl3DCREATE_SOFTWARE_VERTEXPROCESSING)
        std::snprintf(part, sizeof(part), " (sw vp)");
    description += part;
    if (type == pl3DDEVTYPE_HAL)
    {
        description += ": ";
        description += m_adapters[m_selectedAdapter].identifier.description;
    }
    m_deviceDescription = description;
    kxERROR(kxERR_TRACE, "Device = %s", description.GetText());
    kxERROR(kxERR_TRACE, "Adapter = %d, Screen = %dx%d %d Hz, ScreenFormat = %s, DepthBufferFormat = %s",
            static_cast<int32_t>(m_selectedAdapter), static_cast<int32_t>(m_presentParameters.backBufferWidth),
            static_cast<int32_t>(m_presentParameters.backBufferHeight),
            static_cast<int32_t>(m_presentParameters.fullScreenRefreshRate),
            mgColorTypeDx::GetFormatName(m_presentParameters.backBufferFormat),
            mgColorTypeDx::GetFormatName(m_presentParameters.autoDepthStencilFormat));
}

// Asks the interface which formats of the two tables the selected device supports and rebuilds
// both lists from the answers, in table order. IsTextureFormatSupported, IsDXTSupported and
// FindTextureFormat answer from the texture list, so they are meaningful only after this has run.
void mgEngineDx::EnumerateFormats()
{
    const mgDeviceRecord* device = GetSelectedDevice();
    const mgModeRecord* mode = GetSelectedMode();
    const uint32_t type = device ? device->type : pl3DDEVTYPE_HAL;
    const uint32_t adapterFormat = mode ? mode->format : pl3DFMT_X8R8G8B8;
    m_textureFormats.clear();
    for (const auto& f : kTextureFormats)
        if (m_d3d->CheckDeviceFormat(m_selectedAdapter, type, adapterFormat, f.usage, pl3DRTYPE_TEXTURE, f.format) ==
            pl3D_OK)
            m_textureFormats.push_back(f.id);
    m_surfaceFormats.clear();
    for (uint32_t format : kSurfaceFormats)
        if (m_d3d->CheckDeviceFormat(m_selectedAdapter, type, adapterFormat, 0, pl3DRTYPE_SURFACE, format) == pl3D_OK)
            m_surfaceFormats.push_back(format);
    std::memset(m_fallback, NO_TEXTURE_FORMAT, sizeof(m_fallback));
    for (const std::vector<uint8_t>& row : kFallbacks)
        for (size_t i = 1; i < row.size(); ++i)
            m_fallback[row[0]][i - 1] = row[i];
}

// Releases what Begin3D made, dependents before the things they use, with the device and its
// interface last. Each step accepts a missing object, so it also cleans up after a Begin3D that
// stopped halfway. The font, texture, camera and vertex-buffer managers stay for the next device.
void mgEngineDx::End3D()
{
    // Withdrawn first, so that image and texture code no longer reaches a device that is about to
    // go.
    mgTextureDevice::Set(nullptr, nullptr, nullptr);
    m_deviceActive = false;
    m_inFrame = false;
    DeleteOnHeap(m_screenLog);
    // Only a pointer to the engine's own drawer is dropped, as that object is deleted next. One
    // installed from outside stays for the next device.
    if (m_draw2D == m_ownDraw2D)
        m_draw2D = nullptr;
    DeleteOnHeap(m_ownDraw2D);
    DeleteOnHeap(m_draw3D);
    DeleteOnHeap(m_stats);
    // The shaders made for this device go with its render-state cache, whose defaults their passes read.
    if (m_fontCtrl)
        m_fontCtrl->ReleaseShader();
    // The default shader and the pointers to the banks are let go before ReleaseBanks, so that
    // nobody can reach a bank through them once it has been released.
    m_frameObjects.defaultShader.reset();
    m_frameObjects.banks = nullptr;
    m_frameObjects.pixelShaderBank = nullptr;
    m_frameObjects.fxBank = nullptr;
    if (m_frame)
        m_frame->ReleaseBanks();
    if (m_effects && s_destroyEffects)
        s_destroyEffects(m_effects);
    m_effects = nullptr;
    DeleteOnHeap(m_particleSlots);
    // The cache, then the shadow maps. The accessors still answer while they go: a light released
    // with the cache gives its slot back to it.
    m_frame.reset();
    m_frameObjects = mgIEngineFrame::Objects();
    if (m_vbCtrl)
    {
        // The buffer manager hears of the loss while the device still exists and then carries on
        // without one until Begin3D gives it the next.
        m_vbCtrl->OnLostDevice();
        m_vbCtrl->SetDevice(nullptr);
    }
    if (m_device)
        m_device->Release();
    m_device = nullptr;
    // The description and capabilities of the old device are cleared, so that they are not read as
    // those of a live one.
    m_backBufferDesc = pl3DSurfaceDesc{};
    m_caps = pl3DCaps{};
    ReleaseInterface();
}

// ---- frames -----------------------------------------------------------------------------------------

kxClock* mgEngineDx::GetClock() const
{
    // A clock set on the engine goes before the global one. The result is null when there is
    // neither, and EndFrame then counts the time as 0.
    if (m_clock)
        return m_clock;
    kxGlobals* globals = kxGetGlobals();
    return globals ? globals->GetClock() : nullptr;
}

// Opens the scene and starts the frame's counting. The scene flag lives in the render-state
// object, so a scene that is already open is not opened twice, and without that object no scene is
// begun here at all. From here to EndFrame m_inFrame is set, during which BlitImageToBackBuffer
// refuses to write.
void mgEngineDx::BeginFrame()
{
    mgIRenderStates* states = m_frameObjects.states;
    if (states && m_device && !states->IsInScene())
    {
        m_device->BeginScene();
        states->SetInScene(true);
    }
    // This one counts frames for the engine's whole life; the next is set back each time EndFrame
    // works out the rate.
    ++m_frameCount;
    ++m_windowFrames;
    m_inFrame = true;
    if (m_fontCtrl)
        m_fontCtrl->ResetFontPools();
    if (m_particleSlots)
        m_particleSlots->BeginFrame();
}

// Closes what BeginFrame opened. The order matters: the statistics are drawn while the scene is
// open and the counters still hold this frame's values, the capture runs once the scene is closed,
// and the counters are cleared after that.
void mgEngineDx::EndFrame()
{
    kxClock* clock = GetClock();
    const uint64_t now = clock ? static_cast<uint64_t>(clock->GetTime()) : 0;
    m_elapsed = static_cast<float>(now - m_windowStart);
    // The rates are worked out afresh once more than 1000 ms have passed since the last time. With
    // 90 frames in 1500 ms this gives 60 frames per second and about 16.7 ms per frame.
    if (m_elapsed > 1000.0f)
    {
        m_framesPerSecond = static_cast<float>(m_windowFrames) * 1000.0f / m_elapsed;
        m_millisecondsPerFrame = m_windowFrames ? m_elapsed / static_cast<float>(m_windowFrames) : 0.0f;
        m_windowStart = now;
        m_windowFrames = 0;
    }
    if (m_showStats && m_stats)
        m_stats->Draw();
    m_inFrame = false;
    mgIRenderStates* states = m_frameObjects.states;
    if (states && m_device && states->IsInScene())
    {
        m_device->EndScene();
        states->SetInScene(false);
    }
    // A second timer beside the one for the rates. The first frame only starts it; after that the
    // font manager is asked to expire its cached texts at most once in 1000 ms.
    if (!m_secondStarted)
    {
        m_secondStarted = true;
        m_secondStart = now;
    }
    else if (now - m_secondStart > 1000)
    {
        m_secondStart = now;
        if (m_fontCtrl)
            m_fontCtrl->ExpireCachedTexts();
    }
    if (m_captureMode != CAPTURE_NONE)
    {
        if (s_captureRoutine)
            s_captureRoutine(this); // reports its own failures and clears the mode
        else
        {
            // Without a routine the request is cleared here, or it would be reported again at each
            // frame.
            kxERROR(kxERR_TRACE, "Frame capture dropped: no capture routine");
            m_captureMode = CAPTURE_NONE;
        }
    }
    m_primitiveCount = 0;
    m_drawCount = 0;
    if (m_particleSlots)
        m_particleSlots->EndFrame();
}

// A clear without rectangles reaches only the current viewport, so the whole buffer is selected
// before it. A stored viewport of zero width or height is not applied.
void mgEngineDx::ApplyFullScreenViewport()
{
    if (m_fullScreenViewport && m_fullScreenViewport->Width && m_fullScreenViewport->Height)
        SetViewport(*m_fullScreenViewport);
}

// Clears the colour only; depth has its own call in ClearZBuffer. Both leave the full-screen
// viewport set, so a caller drawing into a smaller one has to set that again afterwards.
bool mgEngineDx::ClearBackBuffer()
{
    if (!m_device)
        return false;
    ApplyFullScreenViewport();
    return m_device->Clear(0, nullptr, pl3DCLEAR_TARGET, m_clearColor, 1.0f, 0) == pl3D_OK;
}

bool mgEngineDx::ClearZBuffer(float depth)
{
    if (!m_device)
        return false;
    ApplyFullScreenViewport();
    return m_device->Clear(0, nullptr, pl3DCLEAR_ZBUFFER, 0, depth, 0) == pl3D_OK;
}

// The engine's rectangles hold position and size, the device's hold two corners: x 10, y 20, width
// 100, height 50 becomes 10, 20, 110, 70. A null rectangle is passed on as null, and without an
// override window 0 is passed.
pl3DResult mgEngineDx::Present(const PresentRect* source, const PresentRect* destination, const uint32_t* overrideWindow)
{
    if (!m_device)
        return pl3DERR_INVALIDCALL;
    auto convert = [](const PresentRect& r) {
        const int32_t x = static_cast<int32_t>(r.x), y = static_cast<int32_t>(r.y);
        return pl3DRect{x, y, x + static_cast<int32_t>(r.width), y + static_cast<int32_t>(r.height)};
    };
    pl3DRect from{}, to{};
    if (source)
        from = convert(*source);
    if (destination)
        to = convert(*destination);
    return m_device->Present(source ? &from : nullptr, destination ? &to : nullptr, overrideWindow ? *overrideWindow : 0,
                             nullptr);
}

bool mgEngineDx::ConvertImageToBackBufferFormat(mgImageClass& image)
{
    // Without a device, id 11 is assumed, which kTextureFormats pairs with X8R8G8B8. The image is
    // both source and target, so it is converted in place and then passes the format test in
    // BlitImageToBackBuffer.
    const int32_t id = m_device ? mgColorTypeDx::FromD3DFormat(m_backBufferDesc.format) : 11;
    return image.ConvertTo(image, id);
}

// Copies an image straight into the locked back buffer, clipped to its edges. Nothing happens
// between BeginFrame and EndFrame, without a device, or when the image's format is not the
// buffer's. The lock relies on the lockable back-buffer flag that CreateDevice sets.
void mgEngineDx::BlitImageToBackBuffer(const mgImageClass& image, int32_t x, int32_t y)
{
    if (m_inFrame || !m_device || image.GetFormat() != mgColorTypeDx::FromD3DFormat(m_backBufferDesc.format))
        return;
    const int32_t bufferWidth = GetBackBufferWidth(), bufferHeight = GetBackBufferHeight();
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    if (x >= bufferWidth || y >= bufferHeight || x + width <= 0 || y + height <= 0)
        return;
    // Bytes per pixel, taken from the row length: a pitch of 256 at a width of 64 gives 4.
    const int32_t bytes = width > 0 ? image.GetPitch() / width : 0;
    // Leading columns and rows that lie left of or above the buffer are skipped.
    const int32_t skipX = x < 0 ? -x : 0;
    const int32_t skipY = y < 0 ? -y : 0;
    // What remains after the skipped part, cut at the far edge. In a buffer 640 wide, an image of
    // 100 columns copies 80 of them at x = -20 and 40 at x = 600.
    const int32_t columns = std::min(width - skipX, bufferWidth - (x + skipX));
    const int32_t rows = std::min(height - skipY, bufferHeight - (y + skipY));
    pl3DSurface* back = nullptr;
    if (m_device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK || !back)
        return;
    const pl3DRect rect{x + skipX, y + skipY, x + skipX + columns, y + skipY + rows};
    pl3DLockedRect locked{};
    // Every pixel of the rectangle is written: what the buffer held there is not read back first.
    if (back->LockRect(&locked, &rect, pl3DLOCK_DISCARD) == pl3D_OK)
    {
        // Copied row by row, because the image and the locked buffer may have different pitches.
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<ptrdiff_t>(row) * locked.pitch,
                        image.GetPixels() + static_cast<size_t>(row + skipY) * static_cast<size_t>(image.GetPitch()) +
                            static_cast<size_t>(skipX) * static_cast<size_t>(bytes),
                        static_cast<size_t>(columns) * static_cast<size_t>(bytes));
        back->UnlockRect();
    }
    back->Release();
}

// ---- loss -------------------------------------------------------------------------------------------

void mgEngineDx::CheckDeviceLost()
{
    // Meant to be called again and again. A healthy device is marked ready, one that is still lost
    // is only marked not ready, and one that can be reset is reset here. After a successful reset
    // m_deviceReady stays false until the next call finds the device in order.
    if (!m_deviceActive || !m_device)
        return;
    const pl3DResult result = m_device->TestCooperativeLevel();
    if (result == pl3D_OK)
    {
        m_deviceReady = true;
        return;
    }
    m_deviceReady = false;
    if (result != pl3DERR_DEVICENOTRESET)
        return;
    if (m_windowedInUse && m_d3d)
    {
        // The desktop's format may have changed while the device was lost, and a windowed buffer
        // has to follow it.
        pl3DDisplayMode desktop{};
        if (m_d3d->GetAdapterDisplayMode(m_selectedAdapter, &desktop) == pl3D_OK)
            m_presentParameters.backBufferFormat = desktop.format;
    }
    // Comes before Reset so that the listeners can let go of their device resources. If Reset
    // fails, OnResetDevice is not called and the next attempt announces the loss again, so
    // listeners must accept several losses in a row.
    OnLostDevice();
    if (m_device->Reset(&m_presentParameters) != pl3D_OK)
        return; // tried again next turn
    // The description is read again before OnResetDevice, so that objects made there find the data
    // of the new buffer.
    pl3DSurface* back = nullptr;
    if (m_device->GetBackBuffer(0, 0, 0, &back) == pl3D_OK && back)
    {
        back->GetDesc(&m_backBufferDesc);
        back->Release();
    }
    OnResetDevice();
}

// The texture manager keeps no device resources of its own yet; it joins the order below when it
// gets some. The post-effect engine drops its targets' surfaces first; the frame logic's shadow maps
// and effects go before the vertex buffers.
void mgEngineDx::OnLostDevice()
{
    if (m_effects && s_effectsLost)
        s_effectsLost(m_effects);
    if (m_stats)
        m_stats->OnLostDevice();
    if (m_frame)
        m_frame->OnLostDevice();
    if (m_vbCtrl)
        m_vbCtrl->OnLostDevice();
}

// The vertex buffers first, then the frame logic (the cache's defaults, the effects, the shadow maps),
// the post-effect engine and the statistics' queries.
void mgEngineDx::OnResetDevice()
{
    if (m_vbCtrl)
        m_vbCtrl->OnResetDevice();
    if (m_frame)
        m_frame->OnResetDevice();
    if (m_effects && s_effectsReset)
        s_effectsReset(m_effects);
    if (m_stats)
        m_stats->OnResetDevice();
}

void mgEngineDx::FlushAllBank()
{
    proScope scope("mgEngineDx::FlushAllBank");
    if (m_frame)
        m_frame->RemoveUnused();
    // After the banks, so that the textures of the shaders and meshes they dropped go too.
    if (m_textureCtrl)
        m_textureCtrl->RemoveUnused();
    if (m_vbCtrl)
        m_vbCtrl->RemoveUnused();
}

// ---- viewport, capabilities, formats ----------------------------------------------------------------

void mgEngineDx::SetViewport(const mgViewport& viewport)
{
    // Goes through the render-state object when there is one, so that its record and the device
    // agree. The device is set directly only while no such object exists.
    if (m_frameObjects.states)
        m_frameObjects.states->SetViewport(viewport);
    else if (m_device)
    {
        const pl3DViewport v{viewport.X, viewport.Y, viewport.Width, viewport.Height, viewport.MinZ, viewport.MaxZ};
        m_device->SetViewport(&v);
    }
}

namespace
{
pl3DMatrix ToDevice(const mmMatrix44& m)
{
    pl3DMatrix out;
    // A plain copy of the 16 elements, without transposing: both matrices must use the same
    // layout.
    std::memcpy(out.m, m.m, sizeof(out.m));
    return out;
}
} // namespace

// Stores the matrix and marks the combined one out of date. With apply false the device's own
// world transform stays as it was, and only users of GetWorldViewProjMatrix see the change.
void mgEngineDx::SetWorldMatrix(const mmMatrix44& world, bool apply)
{
    m_world = world;
    m_worldViewProjDirty = true;
    if (apply && m_device)
    {
        const pl3DMatrix matrix = ToDevice(world);
        m_device->SetTransform(pl3DTS_WORLD, &matrix);
    }
}

// Copies both matrices out of the camera, so later changes to the camera have no effect until it
// is set again. They are stored without a device too, but passed on only when there is one.
void mgEngineDx::SetCamera(const mgCamera& camera)
{
    m_view = camera.view;
    m_projection = camera.projection;
    m_worldViewProjDirty = true;
    if (m_device)
    {
        const pl3DMatrix view = ToDevice(m_view), projection = ToDevice(m_projection);
        m_device->SetTransform(pl3DTS_VIEW, &view);
        m_device->SetTransform(pl3DTS_PROJECTION, &projection);
    }
}

// Multiplies only when the world matrix or the camera has changed since the last call, so several
// changes before a draw cost one calculation. Starting from the projection, the view and then the
// world go in front, which gives world * view * projection.
const mmMatrix44& mgEngineDx::GetWorldViewProjMatrix()
{
    if (m_worldViewProjDirty)
    {
        m_worldViewProj = m_projection;
        m_worldViewProj.PreMultiply(m_view);
        m_worldViewProj.PreMultiply(m_world);
        m_worldViewProjDirty = false;
    }
    return m_worldViewProj;
}

// Asks the device at each call and stores the answer in a member, so the reference returned
// changes with the next call and must be copied to be kept. Without a device it gives the last
// viewport read.
const mgViewport& mgEngineDx::GetViewport()
{
    if (m_device)
    {
        pl3DViewport v{};
        m_device->GetViewport(&v);
        m_readViewport.Set(float(v.x), float(v.y), float(v.width), float(v.height), v.minZ, v.maxZ);
    }
    return m_readViewport;
}

uint32_t mgEngineDx::GetAvailableTextureMem() const
{
    return m_device ? m_device->GetAvailableTextureMem() : 0;
}

// Without refresh the figures of the last refresh are returned and the driver is not asked. The
// driver's 64-bit figure is cut to 32 bits, so a card with 8 GB reports 4294967295 bytes. Each
// pointer may be null.
void mgEngineDx::QueryVideoMemory(uint32_t* local, uint32_t* nonLocal, uint32_t* texture, bool refresh)
{
    if (refresh)
    {
        // The layer knows the driver's dedicated memory only: no non-local figure.
        m_freeLocalVideoMemory = m_d3d ? uint32_t(std::min<uint64_t>(m_d3d->GetVideoMemory(), 0xFFFFFFFFull)) : 0;
        m_freeNonLocalVideoMemory = 0;
        m_freeTextureMemory = GetAvailableTextureMem();
    }
    if (local)
        *local = m_freeLocalVideoMemory;
    if (nonLocal)
        *nonLocal = m_freeNonLocalVideoMemory;
    if (texture)
        *texture = m_freeTextureMemory;
}

uint32_t mgEngineDx::GetUsedTextureMem() const
{
    // Worked out, not counted: how far the free texture memory has fallen since CreateDevice noted
    // it. With 512 MB noted and 400 MB free now, the result is 112 MB.
    return m_textureMemoryAtCreation - GetAvailableTextureMem();
}

bool mgEngineDx::IsTextureFormatSupported(int32_t id) const
{
    return std::find(m_textureFormats.begin(), m_textureFormats.end(), id) != m_textureFormats.end();
}

bool mgEngineDx::IsDXTSupported() const
{
    // In kTextureFormats these ids stand for DXT1, DXT3 and DXT5; the other two DXT formats are
    // not asked for.
    return IsTextureFormatSupported(23) && IsTextureFormatSupported(25) && IsTextureFormatSupported(27);
}

// Gives the first supported substitute for a format, not the format itself, so a caller tests the
// wanted id with IsTextureFormatSupported beforehand. For id 2 it tries 7, 3 and then 10. An id
// outside the table, or a line with no supported entry, gives NO_TEXTURE_FORMAT.
int32_t mgEngineDx::FindTextureFormat(int32_t id) const
{
    if (id < 0 || id >= NO_TEXTURE_FORMAT)
        return NO_TEXTURE_FORMAT;
    for (int32_t i = 0; i < NO_TEXTURE_FORMAT && m_fallback[id][i] != NO_TEXTURE_FORMAT; ++i)
        if (IsTextureFormatSupported(m_fallback[id][i]))
            return m_fallback[id][i];
    return NO_TEXTURE_FORMAT;
}

// Switching on any flag also turns the display on. Switching one off leaves the display on, even
// when no flag is left. The flags are recorded here even while no statistics object exists.
void mgEngineDx::SetStatsFlag(uint32_t flag, bool on)
{
    if (m_stats)
        m_stats->SetFlag(flag, on);
    if (on)
    {
        m_statsFlags |= flag;
        m_showStats = true;
    }
    else
        m_statsFlags &= ~flag;
}

// ---- the engine window ------------------------------------------------------------------------------

void mgEngineDx::SetWindowStyleForMode()
{
    const uint32_t window = m_deviceWindow;
    if (!plIsWindow(window) || plGetParentWindow(window) != 0)
        return; // no window, or a child drawing into its parent's: nothing of its own to style
    // The window's own style is read once, before it is first changed. Read later, it would be the
    // full-screen style, and going back to a window would not restore the border.
    if (m_styledWindow != window)
    {
        m_styledWindow = window;
        m_windowStyle = plGetWindowStyle(window);
    }
    bool done = true;
    // Back to a window, the saved style is set before full screen is left; into full screen, the
    // style is likewise set first. The second call runs only if the first succeeded.
    if (m_windowedInUse)
        done = plSetWindowStyle(window, m_windowStyle) && plSetWindowFullScreen(window, false, 0, 0);
    else
    {
        const mgModeRecord* mode = GetSelectedMode();
        const int32_t width = mode ? static_cast<int32_t>(mode->width) : m_requestedMode.fullScreenWidth;
        const int32_t height = mode ? static_cast<int32_t>(mode->height) : m_requestedMode.fullScreenHeight;
        done = plSetWindowStyle(window, kSTYLE_FULLSCREEN) && plSetWindowFullScreen(window, true, width, height);
    }
    // A failure is reported but does not stop the caller: CreateDevice goes on with the window as
    // it is.
    if (!done)
        kxERROR(static_cast<int32_t>(mgERR_WINDOW), "%s", plGetWindowError());
}

// Opens the engine's own window in the form that FindDeviceMode decided through m_windowedInUse,
// so it has to run after that. On false m_lastError is set and the stored window handles are
// unchanged.
bool mgEngineDx::CreateEngineWindow()
{
    const mgRequestedMode& mode = m_requestedMode;
    plWindowDesc desc;
    desc.title = s_engineName;
    desc.classStyle = plCS_CLASSDC;
    desc.procedure = s_WindowProc;
    if (m_windowedInUse)
    {
        desc.style = kSTYLE_WINDOWED;
        desc.x = mode.windowX;
        desc.y = mode.windowY;
        desc.width = mode.windowWidth;
        desc.height = mode.windowHeight;
    }
    else
    {
        desc.style = kSTYLE_FULLSCREEN;
        desc.width = mode.fullScreenWidth;
        desc.height = mode.fullScreenHeight;
    }
    const uint32_t window = plCreateWindow(desc);
    if (window == 0)
    {
        m_lastError = mgERR_WINDOW;
        return false;
    }
    m_engineWindow = window;
    m_deviceWindow = window;
    if (m_focusWindow == 0)
        m_focusWindow = window;
    m_windowX = desc.x;
    m_windowY = desc.y;
    // Border and caption make the client area smaller than the window, so it is asked for. The
    // full size serves only if that fails.
    if (!plGetClientSize(window, &m_clientWidth, &m_clientHeight))
    {
        m_clientWidth = desc.width;
        m_clientHeight = desc.height;
    }
    return true;
}

// The window system calls a plain function, so this static one passes each message to the current
// engine. Messages that arrive when there is none, as after the engine's destructor, get the
// default handling.
plLRESULT mgEngineDx::s_WindowProc(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    if (mgEngineDx* engine = s_engine)
        return engine->HandleWindowMessage(window, message, wParam, lParam);
    return plDefWindowProc(window, message, wParam, lParam);
}

// Follows activation, minimising, mouse and wheel from the window's messages. Nearly all of them
// still go on to the default handling; only the destroy message and the system commands blocked in
// full screen return early.
plLRESULT mgEngineDx::HandleWindowMessage(uint32_t window, uint32_t message, plWPARAM wParam, plLPARAM lParam)
{
    // The callbacks run only when the state really changes. Several messages can announce one
    // activation, such as WM_NCACTIVATE followed by WM_SETFOCUS, and m_onActivate is then called
    // once.
    auto activate = [this] {
        if (!m_applicationActive)
        {
            m_applicationActive = true;
            if (m_onActivate)
                m_onActivate();
        }
    };
    auto deactivate = [this] {
        if (m_applicationActive)
        {
            m_applicationActive = false;
            if (m_onDeactivate)
                m_onDeactivate();
        }
    };
    switch (message)
    {
    case plWM_DESTROY:
        plPostQuitMessage(0);
        return 0;
    case plWM_SIZE:
        // Each size message first marks the device active, and minimising or MAXHIDE takes that
        // back. CheckDeviceLost does nothing while the flag is off, so a minimised window causes
        // no resets.
        m_deviceActive = true;
        switch (wParam)
        {
        case plSIZE_RESTORED: break;
        case plSIZE_MINIMIZED:
            deactivate();
            m_deviceActive = false;
            break;
        case plSIZE_MAXIMIZED: activate(); break;
        case plSIZE_MAXSHOW: break;
        case plSIZE_MAXHIDE: m_deviceActive = false; break;
        default: kxERROR(kxERR_FAILED, "Mais c koi donc ce message WM_SIZE a la con"); break;
        }
        break;
    case plWM_SETFOCUS: activate(); break;
    // -1 marks the position as unknown until the next mouse move.
    case plWM_KILLFOCUS: m_mouseX = -1; break;
    case plWM_CANCELMODE: deactivate(); break;
    case plWM_NCACTIVATE:
        if (wParam)
            activate();
        else
            deactivate();
        break;
    case plWM_SYSCOMMAND:
        // In full screen these commands would move, resize or blank the display, so they are
        // answered here and not passed on. The low four bits of wParam are used by the system
        // itself and are masked off before the comparison.
        if (!m_windowedInUse)
            switch (wParam & 0xFFF0)
            {
            case plSC_SIZE:
            case plSC_MOVE:
            case plSC_MAXIMIZE:
            case plSC_KEYMENU:
            case plSC_MONITORPOWER: return 1;
            default: break;
            }
        break;
    case plWM_MOUSEMOVE:
        // The position is packed in one value, x in the low and y in the high 16 bits: 0x00640032
        // means x 50, y 100.
        m_mouseX = static_cast<int32_t>(lParam & 0xFFFF);
        m_mouseY = static_cast<int32_t>((lParam >> 16) & 0xFFFF);
        break;
    // The high word is signed, hence the cast: 0xFF88 is -120. The member holds the delta of the
    // latest message, not a sum.
    case plWM_MOUSEWHEEL: m_wheelDelta = static_cast<int16_t>((wParam >> 16) & 0xFFFF); break;
    default: break;
    }
    return plDefWindowProc(window, message, wParam, lParam);
}
