/*
 * Implements the rendering device on top of the shared GL context. Setters check their arguments,
 * store the value in the device and raise a dirty mark (GL state, uniforms, program or samplers)
 * instead of calling GL at once; textures are the exception and are bound right away. Entry points
 * pass through Enter, which checks the thread and the window and makes the context current.
 * Operations that change GL state directly, such as Present, Clear and StretchRect, afterwards
 * call ForgetGLState, and InvalidateTargets when they rebind framebuffers. Bound resources are
 * held as plain pointers, which Forget clears when an object goes.
 */
#include "PLATFORM/Device3D/pl3DDevice.h"

#include "PLATFORM/Device3D/pl3DBuffer.h"
#include "PLATFORM/Device3D/pl3DContext.h"
#include "PLATFORM/Device3D/pl3DCubeTexture.h"
#include "PLATFORM/Device3D/pl3DDriverWork.h"
#include "PLATFORM/Device3D/pl3DFormats.h"
#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DProgramCache.h"
#include "PLATFORM/Device3D/pl3DQuery.h"
#include "PLATFORM/Device3D/pl3DReport.h"
#include "PLATFORM/Device3D/pl3DShaderAsm.h"
#include "PLATFORM/Device3D/pl3DStateDefaults.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "PLATFORM/Device3D/pl3DVertexDeclaration.h"
#include "PLATFORM/Window/plInputScript.h"
#include "PLATFORM/Window/plWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

uint32_t pl3DGetMaxTextureSizeLimit(const pl3DGLInfo& info); // pl3DInterface.cpp
uint32_t pl3DGetMaxCubeSizeLimit(const pl3DGLInfo& info);    // pl3DInterface.cpp

namespace
{
// Bounds the light list, which SetLight and LightEnable grow to the index asked for; 4095 is the
// highest index accepted.
constexpr uint32_t kMaxLights = 4096;
// Counted in registers of four floats, so the vertex constants take 256 * 4 = 1024 floats and the
// pixel constants 224 * 4 = 896.
constexpr uint32_t kVertexConstants = 256;
constexpr uint32_t kPixelConstants = 224;

pl3DMatrix Identity()
{
    pl3DMatrix m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Row-by-column product a * b. With row vectors, a takes effect before b. The result must start at
// zero because the inner loop adds to it.
pl3DMatrix Multiply(const pl3DMatrix& a, const pl3DMatrix& b)
{
    pl3DMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Counts levels down to 1 x 1 by the longer side: for 256 x 64 the OR is 320, which reaches zero
// after 9 shifts, so 9 levels. Sizes of 0 give 1, so callers refuse them first.
uint32_t FullMipCount(uint32_t width, uint32_t height)
{
    uint32_t levels = 1;
    while ((width | height) >> levels)
        ++levels;
    return levels;
}

// Whether a resource of these sizes stays within what one resource may hold; told once per entry
// point when it does not (the sizes of the first refusal).
bool WithinResourceBound(const char* entryPoint, uint32_t format, uint32_t width, uint32_t height, uint32_t levels,
                         uint32_t faces)
{
    // Computed in 64 bits and for the full set of levels and faces, so callers must settle the
    // level count before asking.
    const uint64_t bytes = pl3DTextureBytes(format, width, height, levels, faces);
    if (bytes <= pl3DMAX_RESOURCE_BYTES)
        return true;
    pl3DReportOnce(std::string(entryPoint) + " too large",
                   std::string(entryPoint) + ": " + std::to_string(faces) + " x " + std::to_string(width) + " x " +
                       std::to_string(height) + " " + pl3DFormatName(format) + " in " + std::to_string(levels) +
                       " levels would hold " + std::to_string(bytes >> 20) + " MB, more than one resource may (" +
                       std::to_string(pl3DMAX_RESOURCE_BYTES >> 20) + " MB): refused");
    return false;
}

// Attributes of the default light: a white directional light down +z.
pl3DLight DefaultLight()
{
    pl3DLight light{};
    light.type = pl3DLIGHT_DIRECTIONAL;
    light.diffuse = {1, 1, 1, 0};
    light.direction = {0, 0, 1};
    return light;
}

// Whether two rectangles of a surface are inside it and not empty.
bool Inside(const pl3DRect& r, uint32_t width, uint32_t height)
{
    // Right and bottom are exclusive: 0, 0, 64, 64 fits a 64 x 64 surface. Reversed and empty
    // rectangles are refused, which spares the callers a zero-sized copy.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= int32_t(width) &&
           r.bottom <= int32_t(height);
}
} // namespace

// Each entry point keeps its call counter: counting costs no look-up.
#define PL3D_ENTER(name)                                                                                                \
    if (!Enter(name))                                                                                                   \
        return pl3DERR_INVALIDCALL;

// Builds a device in two steps, since Init can fail. On success params holds the settings in
// force; on failure *out is left untouched.
pl3DResult pl3DDevice::Create(pl3DContext* context, uint32_t focusWindow, uint32_t flags, pl3DPresentParameters* params,
                              pl3DDevice** out)
{
    pl3DDevice* device = new pl3DDevice;
    if (!device->Init(context, focusWindow, flags, params))
    {
        // Brings the count to zero as Release would have done before its own delete.
        device->m_refs = 0;
        delete device;
        return pl3DERR_INVALIDCALL;
    }
    *out = device;
    return pl3D_OK;
}

// Checks the request first and takes resources after that. On false the caller deletes the device,
// and the destructor releases whatever was taken, so members are set as soon as they are owned.
bool pl3DDevice::Init(pl3DContext* context, uint32_t focusWindow, uint32_t flags, pl3DPresentParameters* params)
{
    m_createFlags = flags;
    const uint32_t window = params->deviceWindow ? params->deviceWindow : focusWindow;
    int32_t x = 0, y = 0, w = 0, h = 0;
    void* sdl = nullptr;
    if (!plGetDrawArea(window, &sdl, &x, &y, &w, &h) || !sdl)
    {
        pl3DReportOnce("device:window", "a device needs a window of ours");
        return false;
    }
    // SDL fixes OpenGL support when a window is created, so a window without the flag cannot carry
    // the context later.
    if (!(SDL_GetWindowFlags(static_cast<SDL_Window*>(sdl)) & SDL_WINDOW_OPENGL))
    {
        pl3DReportOnce("device:glwindow", "the device window was made before the 3D layer started");
        return false;
    }
    if (!pl3DIsBackBufferFormat(params->backBufferFormat) && params->backBufferFormat != pl3DFMT_UNKNOWN)
        return false;
    if (params->enableAutoDepthStencil)
    {
        const pl3DFormatInfo* depth = pl3DFindFormat(params->autoDepthStencilFormat);
        if (!depth || !depth->depth)
            return false;
    }
    // From here on the destructor has work to do: it takes a non-null m_context as the sign that a
    // reference is held.
    context->AddRef();
    m_context = context;
    m_window = window;
    m_sdlWindow = sdl;
    // Has to precede the swap interval and the GL calls below, which act on the current context.
    if (!m_context->MakeCurrent(sdl))
        return false;
    m_params = *params;
    // Fills in what the caller left open: an unknown format becomes X8R8G8B8, and a zero size
    // becomes the window's draw area, with at least one pixel. The result is written back to
    // params.
    if (m_params.backBufferFormat == pl3DFMT_UNKNOWN)
        m_params.backBufferFormat = pl3DFMT_X8R8G8B8;
    if (m_params.backBufferWidth == 0)
        m_params.backBufferWidth = uint32_t(std::max(w, 1));
    if (m_params.backBufferHeight == 0)
        m_params.backBufferHeight = uint32_t(std::max(h, 1));
    m_params.deviceWindow = window;
    *params = m_params;
    plSetWindowDrawnByDevice(window, true);
    // Every interval other than IMMEDIATE waits for one vertical retrace.
    SDL_GL_SetSwapInterval(m_params.presentationInterval == pl3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);

    GLuint names[2] = {0, 0};
    glGenFramebuffers(2, names);
    m_drawFbo = names[0];
    m_readFbo = names[1];
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    m_vao = vao;
    // A core profile context cannot draw without a vertex array object; this one is bound here at
    // start.
    glBindVertexArray(vao);
    GLuint buffers[3] = {0, 0, 0};
    glGenBuffers(3, buffers);
    m_upBuffer = buffers[0];
    m_upIndexBuffer = buffers[1];
    m_uniformBuffer = buffers[2];
    glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    // Allocated once at the full size of pl3DUniforms and tied to binding point 0, where the
    // programs' uniform block has to look for it.
    glBufferData(GL_UNIFORM_BUFFER, sizeof(pl3DUniforms), nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_uniformBuffer);
    GLuint samplers[pl3DMAX_SAMPLERS];
    glGenSamplers(pl3DMAX_SAMPLERS, samplers);
    for (uint32_t i = 0; i < pl3DMAX_SAMPLERS; ++i)
    {
        m_samplers[i] = samplers[i];
        // Sampler i goes with texture unit i. A bound sampler object overrides the texture's own
        // parameters, so filtering and wrapping follow the device's sampler states.
        glBindSampler(i, samplers[i]);
    }
    glFrontFace(GL_CW); // GL's front faces are the ones wound clockwise on screen
    m_programs = std::make_unique<pl3DProgramCache>();
    m_vsConstants.assign(kVertexConstants * 4, 0.0f);
    m_psConstants.assign(kPixelConstants * 4, 0.0f);
    // Needs m_params complete, and must come before ResetStates, which takes its targets from the
    // surfaces made here.
    if (!CreateImplicitSurfaces())
        return false;
    ResetStates();
    return true;
}

// Makes the back buffer and, if asked, the automatic depth buffer from m_params, then selects them
// as targets. Init and Reset both use it.
bool pl3DDevice::CreateImplicitSurfaces()
{
    m_backBuffer = pl3DSurface::CreateStandalone(this, m_params.backBufferWidth, m_params.backBufferHeight,
                                                 m_params.backBufferFormat, pl3DUSAGE_RENDERTARGET, pl3DPOOL_DEFAULT, true);
    if (!m_backBuffer)
        return false;
    if (m_params.enableAutoDepthStencil)
        m_autoDepth = pl3DSurface::CreateStandalone(this, m_params.backBufferWidth, m_params.backBufferHeight,
                                                    m_params.autoDepthStencilFormat, pl3DUSAGE_DEPTHSTENCIL,
                                                    pl3DPOOL_DEFAULT, true);
    // The current targets are plain pointers without a reference of their own.
    m_renderTarget = m_backBuffer;
    m_depthStencil = m_autoDepth;
    return true;
}

// Puts the device's record of states back to the defaults and marks everything dirty, so that GL
// is brought in line later. It must run after CreateImplicitSurfaces, because the targets,
// viewport and scissor rectangle come from the back buffer.
void pl3DDevice::ResetStates()
{
    // The default render states depend on whether the device owns a depth buffer.
    const bool autoDepth = m_params.enableAutoDepthStencil != 0;
    for (uint32_t i = 0; i < pl3DRS_COUNT; ++i)
        m_render[i] = pl3DDefaultRenderState(i, autoDepth);
    for (uint32_t s = 0; s < pl3DMAX_STAGES; ++s)
        for (uint32_t i = 0; i < pl3DTSS_COUNT; ++i)
            m_stage[s][i] = pl3DDefaultStageState(s, i);
    for (uint32_t s = 0; s < pl3DMAX_SAMPLERS; ++s)
        for (uint32_t i = 0; i < pl3DSAMP_COUNT; ++i)
            m_sampler[s][i] = pl3DDefaultSamplerState(i);
    m_world[0] = m_view = m_projection = Identity();
    for (pl3DMatrix& m : m_textureMatrix)
        m = Identity();
    m_viewport = {0, 0, m_params.backBufferWidth, m_params.backBufferHeight, 0.0f, 1.0f};
    m_scissor = {0, 0, int32_t(m_params.backBufferWidth), int32_t(m_params.backBufferHeight)};
    m_material = pl3DMaterial{};
    m_lights.clear();
    std::memset(m_clipPlanes, 0, sizeof(m_clipPlanes));
    // Textures, streams and indices are dropped without a release, since binding them took no
    // reference.
    std::fill(std::begin(m_textures), std::end(m_textures), nullptr);
    m_depthStages = 0;
    for (Stream& s : m_streams)
        s = Stream();
    m_indices = nullptr;
    m_declaration = nullptr;
    m_fvf = 0;
    // Shaders differ from the other bindings: the device counts a reference to them, so it has to
    // be given back before the pointer is cleared.
    if (m_pixelShader)
        static_cast<pl3DPixelShader*>(m_pixelShader)->Release();
    if (m_vertexShader)
        static_cast<pl3DVertexShader*>(m_vertexShader)->Release();
    m_vertexShader = m_pixelShader = nullptr;
    std::fill(m_vsConstants.begin(), m_vsConstants.end(), 0.0f);
    std::fill(m_psConstants.begin(), m_psConstants.end(), 0.0f);
    // Clearing the constants counts as a change, as in the constant setters.
    ++m_constantsVersion;
    m_renderTarget = m_backBuffer;
    m_depthStencil = m_autoDepth;
    // The stored values were replaced without comparing them with the old ones, so GL, uniforms
    // and program must be treated as out of date.
    m_glStateDirty = m_uniformsDirty = m_programDirty = true;
    m_samplersDirty = 0xFF;
}

// Gives things back while the context is still current. Shaders are released first, the implicit
// surfaces and GL names next, and the context reference last.
pl3DDevice::~pl3DDevice()
{
    if (m_pixelShader)
        static_cast<pl3DPixelShader*>(m_pixelShader)->Release();
    m_pixelShader = nullptr;
    if (m_vertexShader)
        static_cast<pl3DVertexShader*>(m_vertexShader)->Release();
    m_vertexShader = nullptr;
    // Init failed before it took the context, so no GL object was made.
    if (!m_context)
        return;
    // If the window is already gone, the context moves to the probe window so that the deletes
    // below still work.
    m_context->MakeCurrent(plIsWindow(m_window) ? m_sdlWindow : nullptr);
    if (m_backBuffer)
    {
        // The device owns its implicit surfaces outright: they go with it whatever count callers
        // have left on them.
        m_backBuffer->m_refs = 0;
        delete m_backBuffer;
    }
    if (m_autoDepth)
    {
        m_autoDepth->m_refs = 0;
        delete m_autoDepth;
    }
    // Reset by hand here because the member's own destruction would run after m_context->Release,
    // when the context may be gone.
    m_programs.reset();
    GLuint fbos[2] = {m_drawFbo, m_readFbo};
    glDeleteFramebuffers(2, fbos);
    GLuint buffers[3] = {m_upBuffer, m_upIndexBuffer, m_uniformBuffer};
    glDeleteBuffers(3, buffers);
    GLuint vao = m_vao;
    glDeleteVertexArrays(1, &vao);
    GLuint samplers[pl3DMAX_SAMPLERS];
    std::copy(std::begin(m_samplers), std::end(m_samplers), samplers);
    glDeleteSamplers(pl3DMAX_SAMPLERS, samplers);
    // The window may have been destroyed before the device; it is told just when it still exists.
    if (m_window && plIsWindow(m_window))
        plSetWindowDrawnByDevice(m_window, false);
    // Takes the context off the device's window before the reference is dropped.
    m_context->MakeCurrent(nullptr);
    m_context->Release();
}

uint32_t pl3DDevice::AddRef()
{
    return ++m_refs;
}

// Returns the remaining count, or the unchanged count when the call is refused. The count is
// copied to a local because members cannot be read after the delete.
uint32_t pl3DDevice::Release()
{
    // Uses EnterToRelease rather than Enter, which fails once the window is gone and would then
    // keep the device from ever being released.
    if (m_refs == 0 || !EnterToRelease("pl3DDevice::Release"))
        return m_refs;
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// A milder form of Enter for releases: it still insists on the owner thread but accepts a dead
// window, making the context current on the probe window instead.
bool pl3DDevice::EnterToRelease(const char* entryPoint)
{
    if (!m_context->OnOwnerThread())
    {
        pl3DReportOnce(std::string("thread:") + entryPoint,
                       std::string(entryPoint) + " called from another thread than the device's: refused");
        return false;
    }
    pl3DCountCall(entryPoint);
    return m_context->MakeCurrent(plIsWindow(m_window) ? m_sdlWindow : nullptr);
}

bool pl3DDevice::WindowAlive()
{
    // Asked once per destruction of any window, not on every call.
    const uint32_t destroyed = plGetDestroyedWindowCount();
    // If the count of destroyed windows goes from 3 to 4, the next call asks plIsWindow once, even
    // when it was another window, and the following calls use the stored answer. m_windowKnown
    // forces the first look-up.
    if (destroyed != m_windowCheckedAt || !m_windowKnown)
    {
        m_windowAlive = plIsWindow(m_window);
        m_windowCheckedAt = destroyed;
        m_windowKnown = true;
    }
    return m_windowAlive;
}

// The gate of the public entry points. False means that the call must stop without touching GL;
// PL3D_ENTER turns that into pl3DERR_INVALIDCALL.
bool pl3DDevice::Enter(const char* entryPoint)
{
    // Tested first, since a GL context can be current on one thread at a time and the steps below
    // would move it.
    if (!m_context->OnOwnerThread())
    {
        pl3DReportOnce(std::string("thread:") + entryPoint,
                       std::string(entryPoint) + " called from another thread than the device's: refused");
        return false;
    }
    if (!WindowAlive())
    {
        // The window went first: the device can only be released (on the probe window's surface).
        pl3DReportOnce(std::string("window:") + entryPoint, std::string(entryPoint) + ": the device's window is gone");
        m_context->MakeCurrent(nullptr);
        return false;
    }
    pl3DCountCall(entryPoint);
    // Stored so that OnDebugMessage can name the entry point when GL reports an error.
    pl3DSetEntryPoint(entryPoint);
    return m_context->MakeCurrent(m_sdlWindow);
}

// Keeps the set of living resources that Reset searches. It holds bare pointers, so a resource has
// to be taken out before it is destroyed.
void pl3DDevice::Track(pl3DResource* resource, bool alive)
{
    if (alive)
        m_resources.insert(resource);
    else
        m_resources.erase(resource);
}

// Clears the device's pointers to an object that is about to go. The argument is compared but not
// dereferenced, so a destructor can pass its own address, as pl3DBuffer does. An object bound in
// several places is cleared from each of them.
void pl3DDevice::Forget(const void* object)
{
    for (uint32_t stage = 0; stage < pl3DMAX_SAMPLERS; ++stage)
        if (m_textures[stage] == object)
        {
            m_textures[stage] = nullptr;
            m_programDirty = true;
            // The stage no longer has a depth texture, so its sampler has to go back to ordinary
            // sampling.
            if (m_depthStages & (1u << stage))
            {
                m_depthStages &= ~(1u << stage);
                m_samplersDirty |= 1u << stage;
            }
        }
    // Resetting the whole slot also drops the offset and stride that belonged to the buffer.
    for (Stream& s : m_streams)
        if (s.buffer == object)
            s = Stream();
    if (m_indices == object)
        m_indices = nullptr;
    if (m_declaration == object)
        m_declaration = nullptr;
    // Falls back to the back buffer, because code such as BindTargets and SetViewport reads
    // m_renderTarget without a null check.
    if (m_renderTarget == object)
        m_renderTarget = m_backBuffer;
    // Depth has no such fallback: null is a valid setting and means drawing without depth.
    if (m_depthStencil == object)
        m_depthStencil = nullptr;
    // A deleted buffer's name may come back for another one: the attributes are set again.
    m_attributeCount = 0xFFFFFFFFu;
    if (m_boundColor == object || m_boundDepth == object)
    {
        InvalidateTargets();
        // The framebuffer may still name the texture: detach before GL deletes it.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    }
}

// Loss.

bool pl3DDevice::Lost()
{
    // Loss is detected here when someone asks, and just for full-screen devices: being minimized
    // or losing the input focus counts. Once Lost, the state stays until TestCooperativeLevel and
    // Reset move it on.
    if (m_loss == LossState::Ok && !m_params.windowed && m_sdlWindow)
    {
        const uint32_t flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(m_sdlWindow));
        if ((flags & SDL_WINDOW_MINIMIZED) || !(flags & SDL_WINDOW_INPUT_FOCUS))
            m_loss = LossState::Lost;
    }
    return m_loss != LossState::Ok;
}

// Forces the lost state, for windowed devices too. The extra flag lets TestCooperativeLevel move
// on without looking at the window.
void pl3DDevice::SimulateDeviceLoss()
{
    m_loss = LossState::Lost;
    m_simulatedLoss = true;
}

// Moves a lost device towards Reset in two steps. While the window is away it answers DEVICELOST;
// the call that first finds it back still answers DEVICELOST but sets NotReset, and the calls
// after that answer DEVICENOTRESET.
pl3DResult pl3DDevice::TestCooperativeLevel()
{
    PL3D_ENTER("pl3DDevice::TestCooperativeLevel");
    if (!Lost())
        return pl3D_OK;
    if (m_loss == LossState::Lost)
    {
        bool back = m_simulatedLoss;
        if (!back && m_sdlWindow)
        {
            const uint32_t flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(m_sdlWindow));
            // Coming back takes both conditions, the mirror of the test in Lost.
            back = !(flags & SDL_WINDOW_MINIMIZED) && (flags & SDL_WINDOW_INPUT_FOCUS);
        }
        if (back)
            m_loss = LossState::NotReset;
        return pl3DERR_DEVICELOST;
    }
    return pl3DERR_DEVICENOTRESET;
}

// Rebuilds the back buffer, depth buffer and states with new settings. The requests it can check
// are refused before the old surfaces are touched.
pl3DResult pl3DDevice::Reset(pl3DPresentParameters* params)
{
    PL3D_ENTER("pl3DDevice::Reset");
    if (!params || (!pl3DIsBackBufferFormat(params->backBufferFormat) && params->backBufferFormat != pl3DFMT_UNKNOWN))
        return pl3DERR_INVALIDCALL;
    // Callers must release their DEFAULT-pool resources first. The device's own two surfaces are
    // exempt, as it replaces them itself, and a surface inside a texture is passed over because
    // its container is judged instead.
    for (pl3DResource* r : m_resources)
        if (r->m_pool == pl3DPOOL_DEFAULT && r != m_backBuffer && r != m_autoDepth && r->m_type != 0 &&
            !(r->m_type == pl3DRTYPE_SURFACE && static_cast<pl3DSurface*>(r)->GetContainer()))
        {
            pl3DReportOnce("reset:default", "Reset refused: DEFAULT-pool resources are still alive");
            return pl3DERR_INVALIDCALL;
        }
    if (params->enableAutoDepthStencil)
    {
        const pl3DFormatInfo* depth = pl3DFindFormat(params->autoDepthStencilFormat);
        if (!depth || !depth->depth)
            return pl3DERR_INVALIDCALL;
    }
    // Works on a copy, so params and m_params keep their values if the call is refused above.
    pl3DPresentParameters next = *params;
    int32_t x = 0, y = 0, w = 0, h = 0;
    plGetDrawArea(m_window, nullptr, &x, &y, &w, &h);
    if (next.backBufferFormat == pl3DFMT_UNKNOWN)
        next.backBufferFormat = pl3DFMT_X8R8G8B8;
    if (next.backBufferWidth == 0)
        next.backBufferWidth = uint32_t(std::max(w, 1));
    if (next.backBufferHeight == 0)
        next.backBufferHeight = uint32_t(std::max(h, 1));
    // A reset cannot move the device to another window; the one given in params is overwritten.
    next.deviceWindow = m_window;
    // Clears bindings and framebuffer attachments while the surfaces still exist, so that GL does
    // not keep an attachment to a deleted texture.
    Forget(m_backBuffer);
    if (m_autoDepth)
        Forget(m_autoDepth);
    // As in the destructor, references still held by callers do not keep the surface alive.
    m_backBuffer->m_refs = 0;
    delete m_backBuffer;
    m_backBuffer = nullptr;
    if (m_autoDepth)
    {
        m_autoDepth->m_refs = 0;
        delete m_autoDepth;
        m_autoDepth = nullptr;
    }
    // CreateImplicitSurfaces reads its sizes and formats from m_params, so this must come first.
    m_params = next;
    *params = next;
    if (!CreateImplicitSurfaces())
        return pl3DERR_INVALIDCALL;
    SDL_GL_SetSwapInterval(m_params.presentationInterval == pl3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    ResetStates();
    // Ends both real and simulated loss, now that surfaces and states are new.
    m_loss = LossState::Ok;
    m_simulatedLoss = false;
    return pl3D_OK;
}

// Copies the back buffer into the window's framebuffer by a blit, optionally saves a picture of
// it, and swaps. The caller's bindings in the device stay, but the GL state is disturbed and so
// forgotten at the end.
pl3DResult pl3DDevice::Present(const pl3DRect* source, const pl3DRect* dest, uint32_t window, const void*)
{
    PL3D_ENTER("pl3DDevice::Present");
    if (Lost())
        return pl3DERR_DEVICELOST;
    const uint32_t target = window ? window : m_window;
    void* sdl = nullptr;
    int32_t ax = 0, ay = 0, aw = 0, ah = 0;
    // Another window may be named just if it lies in the same SDL window; its draw area then
    // places the picture.
    if (!plGetDrawArea(target, &sdl, &ax, &ay, &aw, &ah) || sdl != m_sdlWindow)
        return pl3DERR_INVALIDCALL;
    pl3DRect from = source ? *source : pl3DRect{0, 0, int32_t(m_params.backBufferWidth), int32_t(m_params.backBufferHeight)};
    if (!Inside(from, m_params.backBufferWidth, m_params.backBufferHeight))
        return pl3DERR_INVALIDCALL;
    // Without a destination rectangle the picture fills the draw area, stretched if the sizes
    // differ.
    pl3DRect to = dest ? *dest : pl3DRect{0, 0, aw, ah};
    int32_t windowW = 0, windowH = 0;
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(sdl), &windowW, &windowH);
    // The only place rows flip: the window's framebuffer has its row 0 at the bottom.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_backBuffer->GLTexture(), 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    // A scissor test left on by a draw would cut the blit.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const int32_t dx0 = ax + to.left, dx1 = ax + to.right;
    // Counts rows from the bottom: in a window 600 high with ay 0, rows 0 to 100 give dy0 = 600
    // and dy1 = 500. With dy0 above dy1 the blit turns the picture over.
    const int32_t dy0 = windowH - (ay + to.top), dy1 = windowH - (ay + to.bottom);
    // Copies of equal size use nearest sampling to keep pixels exact; linear is for real scaling.
    const bool scaled = (to.right - to.left) != (from.right - from.left) || (to.bottom - to.top) != (from.bottom - from.top);
    {
        pl3DDriverWork driver;
        glBlitFramebuffer(from.left, from.top, from.right, from.bottom, dx0, dy0, dx1, dy1, GL_COLOR_BUFFER_BIT,
                          scaled ? GL_LINEAR : GL_NEAREST);
    }
    // Leaves m_readFbo without a texture, so it does not refer to a back buffer that may be
    // deleted later.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    std::string shot;
    // Must happen before the swap, after which the contents of GL_BACK are undefined.
    if (plTakeInputScriptShot(&shot))
    {
        // A test's input script asked for the frame as the window shows it (the window's rows, top first).
        std::vector<uint8_t> rgb(size_t(windowW) * size_t(windowH) * 3);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        // The vector is tightly packed. With the usual alignment of 4, a row 5 pixels wide would
        // take 16 bytes instead of 15 and overrun it.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        {
            pl3DDriverWork driver;
            glReadPixels(0, 0, windowW, windowH, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        }
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
        std::vector<uint8_t> flipped(rgb.size());
        const size_t row = size_t(windowW) * 3;
        // GL returns the bottom row first, so row y is taken from row windowH - 1 - y: with 600
        // rows, row 0 comes from row 599.
        for (int32_t y = 0; y < windowH; ++y)
            std::memcpy(flipped.data() + size_t(y) * row, rgb.data() + size_t(windowH - 1 - y) * row, row);
        if (!plWriteInputScriptShot(shot, flipped.data(), windowW, windowH, int32_t(row)))
            std::fprintf(stderr, "input script: the frame could not be written to %s\n", shot.c_str());
    }
    {
        pl3DDriverWork driver;
        SDL_GL_SwapWindow(static_cast<SDL_Window*>(sdl));
    }
    // The blit changed the scissor test, the colour mask and the framebuffer bindings behind the
    // device's records, so the next draw has to set them again.
    ForgetGLState();
    InvalidateTargets();
    return pl3D_OK;
}

// There is one swap chain with one back buffer, so just 0 and 0 are accepted. The surface comes
// with a reference for the caller.
pl3DResult pl3DDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t, pl3DSurface** out)
{
    PL3D_ENTER("pl3DDevice::GetBackBuffer");
    if (swapChain != 0 || index != 0 || !out)
        return pl3DERR_INVALIDCALL;
    m_backBuffer->m_refs++;
    *out = m_backBuffer;
    return pl3D_OK;
}

// A windowed device reports the desktop's mode; a full-screen one reports the mode asked for in
// its parameters. A refresh rate of 0, which SDL uses for unknown, becomes 60.
pl3DResult pl3DDevice::GetDisplayMode(uint32_t swapChain, pl3DDisplayMode* out)
{
    PL3D_ENTER("pl3DDevice::GetDisplayMode");
    if (swapChain != 0 || !out)
        return pl3DERR_INVALIDCALL;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return pl3DERR_NOTAVAILABLE;
    *out = {uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate > 0 ? mode.refresh_rate : 60),
            pl3DFMT_X8R8G8B8};
    if (!m_params.windowed)
        *out = {m_params.backBufferWidth, m_params.backBufferHeight,
                m_params.fullScreenRefreshRate ? m_params.fullScreenRefreshRate : 60, m_params.backBufferFormat};
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetDeviceCaps(pl3DCaps* out)
{
    PL3D_ENTER("pl3DDevice::GetDeviceCaps");
    if (!out)
        return pl3DERR_INVALIDCALL;
    // Fields not set below read as zero, which tells callers the ability is absent.
    std::memset(out, 0, sizeof(*out));
    const pl3DGLInfo& info = m_context->Info();
    out->deviceType = pl3DDEVTYPE_HAL;
    out->devCaps = pl3DDEVCAPS_HWTRANSFORMANDLIGHT | pl3DDEVCAPS_PUREDEVICE;
    pl3DInterface::GetShaderVersionsOverride(out->vertexShaderVersion, out->pixelShaderVersion);
    out->textureCaps = pl3DPTEXTURECAPS_CUBEMAP | pl3DPTEXTURECAPS_MIPMAP;
    // One limit serves width, height and aspect ratio, so a texture of the greatest width and
    // height 1 is within the caps.
    out->maxTextureWidth = out->maxTextureHeight = out->maxTextureAspectRatio = pl3DGetMaxTextureSizeLimit(info);
    out->maxCubeTextureSize = pl3DGetMaxCubeSizeLimit(info);
    out->maxAnisotropy = uint32_t(info.maxAnisotropy);
    out->maxTextureBlendStages = pl3DMAX_STAGES;
    out->maxSimultaneousTextures = pl3DMAX_SAMPLERS;
    out->maxActiveLights = 8;
    out->maxPointSize = 64.0f;
    out->maxPrimitiveCount = 0xFFFFFF;
    out->maxVertexIndex = 0xFFFFFF;
    out->maxStreams = pl3DMAX_STREAMS;
    out->maxStreamStride = 255;
    out->numSimultaneousRTs = 1;
    out->presentationIntervals = pl3DPRESENT_INTERVAL_IMMEDIATE | pl3DPRESENT_INTERVAL_ONE;
    return pl3D_OK;
}

// Uses the driver's figure when the context found one. Otherwise it assumes a budget of 512 MB
// less the bytes held: with 100 MB held it answers 412 MB, and 0 once the budget is used up. A
// refused call also gives 0.
uint32_t pl3DDevice::GetAvailableTextureMem()
{
    if (!Enter("pl3DDevice::GetAvailableTextureMem"))
        return 0;
    const uint64_t video = m_context->Info().videoMemoryBytes;
    uint64_t available = video;
    if (available == 0)
    {
        const uint64_t budget = 512ull << 20;
        available = m_heldBytes < budget ? budget - m_heldBytes : 0;
    }
    // Caps the answer at 4095 MB, so that larger amounts do not wrap in 32 bits.
    return uint32_t(std::min<uint64_t>(available, 0xFFF00000ull));
}

// Resources.

pl3DResult pl3DDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                     uint32_t pool, pl3DTexture** out, void*)
{
    // Checks format, size, usage and pool, settles the number of levels and then makes the
    // texture. *out is null after a refusal that comes later than its own null check.
    PL3D_ENTER("pl3DDevice::CreateTexture");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    const uint32_t limit = pl3DGetMaxTextureSizeLimit(m_context->Info());
    if (!info || width == 0 || height == 0 || width > limit || height > limit || pool > pl3DPOOL_SCRATCH)
        return pl3DERR_INVALIDCALL;
    // Compressed formats need driver support, and a depth format and depth usage must come
    // together: one without the other is refused.
    if ((info->block && !m_context->Info().s3tc) || (info->depth && !(usage & pl3DUSAGE_DEPTHSTENCIL)) ||
        ((usage & pl3DUSAGE_DEPTHSTENCIL) && !info->depth) || ((usage & pl3DUSAGE_RENDERTARGET) && !info->renderTarget))
        return pl3DERR_INVALIDCALL;
    // Targets are drawn by GL, so they are limited to the DEFAULT pool.
    if ((usage & (pl3DUSAGE_RENDERTARGET | pl3DUSAGE_DEPTHSTENCIL)) && pool != pl3DPOOL_DEFAULT)
        return pl3DERR_INVALIDCALL;
    const uint32_t full = FullMipCount(width, height);
    // With automatic mipmaps, a request for 1 level stays at 1 and another number becomes the full
    // chain.
    if (usage & pl3DUSAGE_AUTOGENMIPMAP)
        levels = levels == 1 ? 1 : full;
    // 0 asks for the full chain and larger requests are cut to it: 12 levels for a 256 x 256
    // texture become 9.
    if (levels == 0 || levels > full)
        levels = full;
    // Comes after the level count is final, because the lower levels count towards the size. The
    // result differs from INVALIDCALL, so callers can tell a size problem from a bad argument.
    if (!WithinResourceBound("pl3DDevice::CreateTexture", format, width, height, levels, 1))
        return pl3DERR_OUTOFVIDEOMEMORY;
    *out = new pl3DTexture(this, pl3DRTYPE_TEXTURE, 1, width, height, levels, usage, format, pool);
    return pl3D_OK;
}

pl3DResult pl3DDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                         pl3DCubeTexture** out, void*)
{
    // Follows CreateTexture with one edge length for both sides, but takes no depth formats and
    // checks against the cube limit, which GL reports separately.
    PL3D_ENTER("pl3DDevice::CreateCubeTexture");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    const uint32_t limit = pl3DGetMaxCubeSizeLimit(m_context->Info());
    // Tested apart from the other arguments so that an oversized cube leaves a message.
    if (edge > limit)
    {
        pl3DReportOnce("pl3DDevice::CreateCubeTexture edge",
                       "pl3DDevice::CreateCubeTexture: edge " + std::to_string(edge) + " above the largest cube the device takes (" +
                           std::to_string(limit) + "): refused");
        return pl3DERR_INVALIDCALL;
    }
    if (!info || info->depth || edge == 0 || pool > pl3DPOOL_SCRATCH || (info->block && !m_context->Info().s3tc))
        return pl3DERR_INVALIDCALL;
    if ((usage & pl3DUSAGE_DEPTHSTENCIL) || ((usage & pl3DUSAGE_RENDERTARGET) && (!info->renderTarget || pool != pl3DPOOL_DEFAULT)))
        return pl3DERR_INVALIDCALL;
    const uint32_t full = FullMipCount(edge, edge);
    // Unlike CreateTexture, automatic mipmaps give the full chain here even when 1 level was asked
    // for.
    if (levels == 0 || levels > full || (usage & pl3DUSAGE_AUTOGENMIPMAP))
        levels = full;
    // Six faces count: an edge that passes for a plain texture may be refused for a cube.
    if (!WithinResourceBound("pl3DDevice::CreateCubeTexture", format, edge, edge, levels, 6))
        return pl3DERR_OUTOFVIDEOMEMORY;
    *out = new pl3DCubeTexture(this, pl3DRTYPE_CUBETEXTURE, 6, edge, edge, levels, usage, format, pool);
    return pl3D_OK;
}

pl3DResult pl3DDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                          pl3DVertexBuffer** out, void*)
{
    // The length is in bytes. The vertex format is handed on to the buffer unchecked.
    PL3D_ENTER("pl3DDevice::CreateVertexBuffer");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || pool > pl3DPOOL_SCRATCH)
        return pl3DERR_INVALIDCALL;
    // Kept apart from the argument test because it has its own result and message.
    if (length > pl3DMAX_RESOURCE_BYTES)
    {
        pl3DReportOnce("pl3DDevice::CreateVertexBuffer too large", "pl3DDevice::CreateVertexBuffer: " + std::to_string(length >> 20) +
                                                          " MB, more than one resource may hold (" +
                                                          std::to_string(pl3DMAX_RESOURCE_BYTES >> 20) + " MB): refused");
        return pl3DERR_OUTOFVIDEOMEMORY;
    }
    *out = new pl3DVertexBuffer(this, length, usage, fvf, pool);
    return pl3D_OK;
}

pl3DResult pl3DDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                         pl3DIndexBuffer** out, void*)
{
    // Like CreateVertexBuffer, but the format must be one of the two index formats, as IndexSize
    // treats whatever is not INDEX32 as two bytes wide.
    PL3D_ENTER("pl3DDevice::CreateIndexBuffer");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || pool > pl3DPOOL_SCRATCH || (format != pl3DFMT_INDEX16 && format != pl3DFMT_INDEX32))
        return pl3DERR_INVALIDCALL;
    if (length > pl3DMAX_RESOURCE_BYTES)
    {
        pl3DReportOnce("pl3DDevice::CreateIndexBuffer too large", "pl3DDevice::CreateIndexBuffer: " + std::to_string(length >> 20) +
                                                          " MB, more than one resource may hold (" +
                                                          std::to_string(pl3DMAX_RESOURCE_BYTES >> 20) + " MB): refused");
        return pl3DERR_OUTOFVIDEOMEMORY;
    }
    *out = new pl3DIndexBuffer(this, length, usage, format, pool);
    return pl3D_OK;
}

pl3DResult pl3DDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                          uint32_t, bool, pl3DSurface** out, void*)
{
    // Makes a single-level colour surface that is not part of a texture. Multisampling is refused
    // rather than ignored.
    PL3D_ENTER("pl3DDevice::CreateRenderTarget");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    const uint32_t limit = pl3DGetMaxTextureSizeLimit(m_context->Info());
    if (!info || !info->renderTarget || multiSample != 0 || width == 0 || height == 0 || width > limit || height > limit)
        return pl3DERR_INVALIDCALL;
    if (!WithinResourceBound("pl3DDevice::CreateRenderTarget", format, width, height, 1, 1))
        return pl3DERR_OUTOFVIDEOMEMORY;
    *out = pl3DSurface::CreateStandalone(this, width, height, format, pl3DUSAGE_RENDERTARGET, pl3DPOOL_DEFAULT, false);
    return *out ? pl3D_OK : pl3DERR_INVALIDCALL;
}

pl3DResult pl3DDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                                 uint32_t, bool, pl3DSurface** out, void*)
{
    // The depth counterpart of CreateRenderTarget: it asks for a depth format where that one asks
    // for a format GL can render to.
    PL3D_ENTER("pl3DDevice::CreateDepthStencilSurface");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    const uint32_t limit = pl3DGetMaxTextureSizeLimit(m_context->Info());
    if (!info || !info->depth || multiSample != 0 || width == 0 || height == 0 || width > limit || height > limit)
        return pl3DERR_INVALIDCALL;
    if (!WithinResourceBound("pl3DDevice::CreateDepthStencilSurface", format, width, height, 1, 1))
        return pl3DERR_OUTOFVIDEOMEMORY;
    *out = pl3DSurface::CreateStandalone(this, width, height, format, pl3DUSAGE_DEPTHSTENCIL, pl3DPOOL_DEFAULT, false);
    return *out ? pl3D_OK : pl3DERR_INVALIDCALL;
}

pl3DResult pl3DDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                   pl3DSurface** out, void*)
{
    // Makes a surface with no usage flags, so SetRenderTarget will not accept it. The MANAGED pool
    // is refused, as are depth formats.
    PL3D_ENTER("pl3DDevice::CreateOffscreenPlainSurface");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    const pl3DFormatInfo* info = pl3DFindFormat(format);
    const uint32_t limit = pl3DGetMaxTextureSizeLimit(m_context->Info());
    if (!info || info->depth || width == 0 || height == 0 || width > limit || height > limit || pool == pl3DPOOL_MANAGED ||
        pool > pl3DPOOL_SCRATCH || (info->block && !m_context->Info().s3tc))
        return pl3DERR_INVALIDCALL;
    if (!WithinResourceBound("pl3DDevice::CreateOffscreenPlainSurface", format, width, height, 1, 1))
        return pl3DERR_OUTOFVIDEOMEMORY;
    *out = pl3DSurface::CreateStandalone(this, width, height, format, 0, pool, false);
    // CreateStandalone can return null; that becomes an error here, and *out is null then.
    return *out ? pl3D_OK : pl3DERR_INVALIDCALL;
}

pl3DResult pl3DDevice::CreateVertexDeclaration(const pl3DVertexElement* elements, pl3DVertexDeclaration** out)
{
    // Copies the caller's elements up to the end mark, a stream of 0xFF, and checks them on the
    // way. The caller's array is not needed afterwards.
    PL3D_ENTER("pl3DDevice::CreateVertexDeclaration");
    if (!elements || !out)
        return pl3DERR_INVALIDCALL;
    *out = nullptr;
    std::vector<pl3DVertexElement> list;
    for (uint32_t i = 0; elements[i].stream != 0xFF; ++i)
    {
        const pl3DVertexElement& e = elements[i];
        // At most 64 elements are taken, which also stops the loop on a list without an end mark.
        // Types of size 0 are unknown to TypeSize and refused.
        if (i >= 64 || e.stream >= pl3DMAX_STREAMS || pl3DVertexDeclaration::TypeSize(e.type) == 0 ||
            e.usage > pl3DDECLUSAGE_SAMPLE || e.usageIndex >= 16)
            return pl3DERR_INVALIDCALL;
        list.push_back(e);
    }
    *out = new pl3DVertexDeclaration(this, std::move(list));
    return pl3D_OK;
}

pl3DResult pl3DDevice::CreateQuery(uint32_t type, pl3DQuery** out)
{
    // The type is checked before out, so a null out just asks whether the query type is supported.
    PL3D_ENTER("pl3DDevice::CreateQuery");
    if (type != pl3DQUERYTYPE_EVENT && type != pl3DQUERYTYPE_OCCLUSION)
        return pl3DERR_NOTAVAILABLE;
    if (!out)
        return pl3D_OK;
    *out = new pl3DQuery(this, type);
    return pl3D_OK;
}

// Copies.

pl3DResult pl3DDevice::UpdateSurface(pl3DSurface* source, const pl3DRect* sourceRect, pl3DSurface* dest,
                                     const int32_t* destPoint)
{
    // Copies a rectangle from a surface with a CPU copy to one with a GL texture. Formats must
    // match and there is no scaling, since the target rectangle takes its size from the source.
    PL3D_ENTER("pl3DDevice::UpdateSurface");
    if (!source || !dest || source->Format() != dest->Format() || !source->CPU() || !dest->GLTexture() ||
        source->IsLocked() || dest->IsLocked())
        return pl3DERR_INVALIDCALL;
    const pl3DRect from = sourceRect ? *sourceRect : pl3DRect{0, 0, int32_t(source->Width()), int32_t(source->Height())};
    const int32_t x = destPoint ? destPoint[0] : 0, y = destPoint ? destPoint[1] : 0;
    const pl3DRect to = {x, y, x + from.right - from.left, y + from.bottom - from.top};
    // Both ends are checked, because a rectangle inside the source may still hang over the edge of
    // the destination.
    if (!Inside(from, source->Width(), source->Height()) || !Inside(to, dest->Width(), dest->Height()))
        return pl3DERR_INVALIDCALL;
    const pl3DFormatInfo* info = pl3DFindFormat(source->Format());
    // Compressed data moves in 4 x 4 blocks. The OR gathers the low bits of the four positions: 8
    // and 4 pass, while a 6 among them fails.
    if (info->block && ((from.left | from.top | to.left | to.top) & 3))
        return pl3DERR_INVALIDCALL;
    const uint32_t blockRow = info->block ? 4 : 1;
    // Address of the first row. In a compressed format with 8 bytes per block, left 8 is block 2,
    // so 16 bytes into the row.
    const uint8_t* bits = source->CPU() + size_t(from.top / blockRow) * source->Pitch() + size_t(from.left / blockRow) * info->bytes;
    // A destination with its own CPU copy gets the bytes there too, so the copy and GL do not
    // drift apart.
    if (uint8_t* cpu = dest->CPU())
    {
        const uint32_t rowBytes = pl3DRowPitch(source->Format(), uint32_t(from.right - from.left));
        for (uint32_t r = 0; r < pl3DRowCount(source->Format(), uint32_t(from.bottom - from.top)); ++r)
            std::memcpy(cpu + size_t(to.top / blockRow + r) * dest->Pitch() + size_t(to.left / blockRow) * info->bytes,
                        bits + size_t(r) * source->Pitch(), rowBytes);
    }
    dest->WriteToGL(to, bits, source->Pitch());
    return pl3D_OK;
}

// Uploads a SYSTEMMEM texture into a DEFAULT one of the same format and kind, for the levels both
// have.
pl3DResult pl3DDevice::UpdateTexture(pl3DBaseTexture* source, pl3DBaseTexture* dest)
{
    PL3D_ENTER("pl3DDevice::UpdateTexture");
    if (!source || !dest || source->GetFormat() != dest->GetFormat() || source->IsCube() != dest->IsCube() ||
        source->GetPool() != pl3DPOOL_SYSTEMMEM || dest->GetPool() != pl3DPOOL_DEFAULT)
        return pl3DERR_INVALIDCALL;
    const uint32_t faces = source->IsCube() ? 6 : 1;
    // Levels are matched from the top-level sizes down.
    uint32_t offset = 0;
    // Skips source levels larger than the destination: from a width of 256 to one of 64 it passes
    // 256 and 128, and the offset becomes 2.
    while (offset < source->GetLevelCount() && source->LevelWidth(offset) > dest->LevelWidth(0))
        ++offset;
    // A level of equal width must exist and its height must agree, or the chains do not match.
    if (offset >= source->GetLevelCount() || source->LevelWidth(offset) != dest->LevelWidth(0) ||
        source->LevelHeight(offset) != dest->LevelHeight(0))
        return pl3DERR_INVALIDCALL;
    for (uint32_t f = 0; f < faces; ++f)
        for (uint32_t l = 0; l < dest->GetLevelCount() && l + offset < source->GetLevelCount(); ++l)
        {
            pl3DSurface* s = source->Surface(f, l + offset);
            pl3DSurface* d = dest->Surface(f, l);
            d->WriteToGL({0, 0, int32_t(d->Width()), int32_t(d->Height())}, s->CPU(), s->Pitch());
        }
    return pl3D_OK;
}

// Reads a target back into a surface's CPU copy. Format and size must be equal because the read
// neither converts nor scales.
pl3DResult pl3DDevice::GetRenderTargetData(pl3DSurface* renderTarget, pl3DSurface* dest)
{
    PL3D_ENTER("pl3DDevice::GetRenderTargetData");
    if (!renderTarget || !dest || !renderTarget->GLTexture() || !dest->CPU() || dest->IsLocked() ||
        renderTarget->Format() != dest->Format() || renderTarget->Width() != dest->Width() ||
        renderTarget->Height() != dest->Height())
        return pl3DERR_INVALIDCALL;
    const pl3DRect all = {0, 0, int32_t(dest->Width()), int32_t(dest->Height())};
    return renderTarget->ReadFromGL(all, dest->CPU(), dest->Pitch()) ? pl3D_OK : pl3DERR_INVALIDCALL;
}

pl3DResult pl3DDevice::StretchRect(pl3DSurface* source, const pl3DRect* sourceRect, pl3DSurface* dest,
                                   const pl3DRect* destRect, uint32_t filter)
{
    // Blits between two GL surfaces on the GPU, with scaling for colour. Depth surfaces are copied
    // whole, so a rectangle with one of them is refused.
    PL3D_ENTER("pl3DDevice::StretchRect");
    if (!source || !dest || !source->GLTexture() || !dest->GLTexture() || source->IsLocked() || dest->IsLocked())
        return pl3DERR_INVALIDCALL;
    const pl3DFormatInfo* si = pl3DFindFormat(source->Format());
    const pl3DFormatInfo* di = pl3DFindFormat(dest->Format());
    // Compressed surfaces cannot be framebuffer attachments, and a blit cannot turn depth into
    // colour.
    if (si->block || di->block || si->depth != di->depth || (si->depth && (sourceRect || destRect)))
        return pl3DERR_INVALIDCALL;
    const pl3DRect from = sourceRect ? *sourceRect : pl3DRect{0, 0, int32_t(source->Width()), int32_t(source->Height())};
    const pl3DRect to = destRect ? *destRect : pl3DRect{0, 0, int32_t(dest->Width()), int32_t(dest->Height())};
    if (!Inside(from, source->Width(), source->Height()) || !Inside(to, dest->Width(), dest->Height()))
        return pl3DERR_INVALIDCALL;
    const GLenum attachment = si->depth ? (si->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT) : GL_COLOR_ATTACHMENT0;
    // The source uses m_readFbo, and a temporary framebuffer takes the destination, which leaves
    // the attachments of m_drawFbo as they are.
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, source->GLTarget(), source->GLTexture(), source->Level());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, attachment, dest->GLTarget(), dest->GLTexture(), dest->Level());
    // GL applies the scissor test to blits, so one left over from drawing would clip the copy.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLbitfield mask = si->depth ? (GL_DEPTH_BUFFER_BIT | (si->stencil && di->stencil ? GL_STENCIL_BUFFER_BIT : 0))
                                      : GL_COLOR_BUFFER_BIT;
    {
        pl3DDriverWork driver;
        // GL accepts nothing but nearest sampling when depth or stencil is blitted.
        glBlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, mask,
                          filter == pl3DTEXF_LINEAR && !si->depth ? GL_LINEAR : GL_NEAREST);
    }
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
    // Deleting a bound framebuffer puts the binding back to 0, so InvalidateTargets must follow to
    // have m_drawFbo bound again.
    glDeleteFramebuffers(1, &fbo);
    ForgetGLState();
    InvalidateTargets();
    // The blit changed GL alone; the destination's CPU copy is read back so that later locks see
    // the new pixels.
    if (uint8_t* cpu = dest->CPU())
        dest->ReadFromGL(to, cpu + size_t(to.top) * dest->Pitch() + size_t(to.left) * di->bytes, dest->Pitch());
    return pl3D_OK;
}

// Fills a rectangle with a clear instead of a draw, so shaders and blending play no part. The
// surface must be in the DEFAULT pool and have a format GL can render to.
pl3DResult pl3DDevice::ColorFill(pl3DSurface* surface, const pl3DRect* rect, pl3DColor color)
{
    PL3D_ENTER("pl3DDevice::ColorFill");
    if (!surface || !surface->GLTexture() || surface->IsLocked() || surface->GetPool() != pl3DPOOL_DEFAULT)
        return pl3DERR_INVALIDCALL;
    const pl3DFormatInfo* info = pl3DFindFormat(surface->Format());
    if (info->depth || info->block || !info->renderTarget)
        return pl3DERR_INVALIDCALL;
    const pl3DRect r = rect ? *rect : pl3DRect{0, 0, int32_t(surface->Width()), int32_t(surface->Height())};
    if (!Inside(r, surface->Width(), surface->Height()))
        return pl3DERR_INVALIDCALL;
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, surface->GLTarget(), surface->GLTexture(),
                           surface->Level());
    // A clear covers the whole attachment unless the scissor test limits it; this is what keeps
    // the fill within the rectangle.
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Splits the packed colour, with alpha on top, into red, green, blue, alpha: 0xFF804000 gives
    // about 0.50, 0.25, 0 and 1.
    const float c[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                        (color >> 24) / 255.0f};
    {
        pl3DDriverWork driver;
        glClearBufferfv(GL_COLOR, 0, c);
    }
    glDeleteFramebuffers(1, &fbo);
    // The scissor and colour mask were changed, and the framebuffer binding is gone with the
    // deleted object.
    ForgetGLState();
    InvalidateTargets();
    return pl3D_OK;
}

// Targets and scenes.

pl3DResult pl3DDevice::SetRenderTarget(uint32_t index, pl3DSurface* surface)
{
    // Accepts just target 0, which cannot be null. The surface is not referenced; Forget switches
    // back to the back buffer when it is destroyed. The framebuffer itself is changed later, in
    // BindTargets.
    PL3D_ENTER("pl3DDevice::SetRenderTarget");
    if (index != 0 || !surface || !surface->GLTexture() || !(surface->GetUsage() & pl3DUSAGE_RENDERTARGET))
        return pl3DERR_INVALIDCALL;
    m_renderTarget = surface;
    // A new target brings a viewport and scissor rectangle of its size.
    m_viewport = {0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
    m_scissor = {0, 0, int32_t(surface->Width()), int32_t(surface->Height())};
    m_glStateDirty = m_uniformsDirty = true;
    return pl3D_OK;
}

// The returned surface carries a new reference, so callers can restore the target later and must
// release it.
pl3DResult pl3DDevice::GetRenderTarget(uint32_t index, pl3DSurface** out)
{
    PL3D_ENTER("pl3DDevice::GetRenderTarget");
    if (index != 0 || !out)
        return pl3DERR_INVALIDCALL;
    m_renderTarget->AddRef();
    *out = m_renderTarget;
    return pl3D_OK;
}

// Null is allowed and turns depth off. The surface's size is not compared with the target here, as
// the target may still change; BindTargets does that.
pl3DResult pl3DDevice::SetDepthStencilSurface(pl3DSurface* surface)
{
    PL3D_ENTER("pl3DDevice::SetDepthStencilSurface");
    if (surface && (!surface->GLTexture() || !pl3DFindFormat(surface->Format())->depth))
        return pl3DERR_INVALIDCALL;
    m_depthStencil = surface;
    m_glStateDirty = true;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetDepthStencilSurface(pl3DSurface** out)
{
    PL3D_ENTER("pl3DDevice::GetDepthStencilSurface");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_depthStencil;
    // Having no depth buffer is reported as NOTFOUND, with *out set to null.
    if (!m_depthStencil)
        return pl3DERR_NOTFOUND;
    m_depthStencil->AddRef();
    return pl3D_OK;
}

// Scenes do not nest: a second BeginScene before EndScene is refused, and so is an EndScene
// without a BeginScene.
pl3DResult pl3DDevice::BeginScene()
{
    PL3D_ENTER("pl3DDevice::BeginScene");
    if (m_inScene)
        return pl3DERR_INVALIDCALL;
    m_inScene = true;
    return pl3D_OK;
}

pl3DResult pl3DDevice::EndScene()
{
    PL3D_ENTER("pl3DDevice::EndScene");
    if (!m_inScene)
        return pl3DERR_INVALIDCALL;
    m_inScene = false;
    pl3DDriverWork driver;
    // Hands the queued commands to the driver without waiting for them to finish.
    glFlush();
    return pl3D_OK;
}

// Forgets what is attached to m_drawFbo and whether it is bound, so that BindTargets sets it up
// anew. Depth needs its own flag, since a null m_boundDepth is also the record of having no depth.
void pl3DDevice::InvalidateTargets()
{
    m_boundColor = m_boundDepth = nullptr;
    m_depthAttached = false;
    m_drawFboBound = false;
}

// Brings m_drawFbo in line with the chosen targets and skips the parts already in place. The
// records it compares are correct just as long as code that touches the framebuffer calls
// InvalidateTargets.
bool pl3DDevice::BindTargets()
{
    if (!m_drawFboBound)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        m_drawFboBound = true;
    }
    if (m_boundColor != m_renderTarget)
    {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_renderTarget->GLTarget(),
                               m_renderTarget->GLTexture(), m_renderTarget->Level());
        m_boundColor = m_renderTarget;
    }
    // GL draws only where every attachment reaches: a depth buffer smaller than the target would leave
    // the rest of the target undrawn, so the target is drawn without depth (told once per pairing).
    pl3DSurface* depth = m_depthStencil;
    // One smaller side is enough: 1024 x 512 under a 800 x 600 target is left out, because 512 <
    // 600.
    if (depth && (depth->Width() < m_renderTarget->Width() || depth->Height() < m_renderTarget->Height()))
    {
        const std::string sizes = std::to_string(depth->Width()) + " x " + std::to_string(depth->Height()) +
                                  " is smaller than the render target of " + std::to_string(m_renderTarget->Width()) +
                                  " x " + std::to_string(m_renderTarget->Height());
        pl3DReportOnce("device:depth " + sizes, "the depth buffer of " + sizes + ": the target is drawn without depth");
        depth = nullptr;
    }
    if (m_boundDepth != depth || !m_depthAttached)
    {
        // Empties both depth and stencil first; attaching a format without stencil would otherwise
        // leave the old stencil in place.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
        if (depth)
        {
            const bool stencil = pl3DFindFormat(depth->Format())->stencil;
            glFramebufferTexture2D(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                   GL_TEXTURE_2D, depth->GLTexture(), 0);
        }
        // Records the surface really attached, which is null when the chosen one was too small, so
        // the test above does not repeat the work.
        m_boundDepth = depth;
        m_depthAttached = true;
    }
    return true;
}

pl3DResult pl3DDevice::Clear(uint32_t count, const pl3DRect* rects, uint32_t flags, pl3DColor color, float z,
                             uint32_t stencil)
{
    // Clears colour, depth and stencil within the viewport, in one pass or once per rectangle.
    // Missing depth or stencil is an error rather than skipped.
    PL3D_ENTER("pl3DDevice::Clear");
    if ((count > 0 && !rects) || !(flags & (pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL)))
        return pl3DERR_INVALIDCALL;
    if ((flags & (pl3DCLEAR_ZBUFFER | pl3DCLEAR_STENCIL)) && !m_depthStencil)
        return pl3DERR_INVALIDCALL;
    if ((flags & pl3DCLEAR_STENCIL) && !pl3DFindFormat(m_depthStencil->Format())->stencil)
        return pl3DERR_INVALIDCALL;
    // A lost device accepts the call and does nothing, so a frame loop can run on until Present
    // reports the loss.
    if (Lost())
        return pl3D_OK;
    BindTargets();
    glEnable(GL_SCISSOR_TEST);
    // GL clears obey the colour, depth and stencil write masks, so masks left by the last draw
    // would hold parts of the clear back.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    const float c[4] = {((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                        (color >> 24) / 255.0f};
    // The viewport, narrowed by the scissor rectangle when it is on, and by each rectangle given.
    pl3DRect area = {int32_t(m_viewport.x), int32_t(m_viewport.y), int32_t(m_viewport.x + m_viewport.width),
                     int32_t(m_viewport.y + m_viewport.height)};
    if (m_render[pl3DRS_SCISSORTESTENABLE])
        area = {std::max(area.left, m_scissor.left), std::max(area.top, m_scissor.top),
                std::min(area.right, m_scissor.right), std::min(area.bottom, m_scissor.bottom)};
    // With no rectangles the loop still runs once, for the whole area.
    const uint32_t n = count ? count : 1;
    for (uint32_t i = 0; i < n; ++i)
    {
        pl3DRect r = area;
        // Intersects the area with the rectangle: a viewport from 0 to 640 and a rectangle from
        // 600 to 700 leave 600 to 640.
        if (count)
            r = {std::max(area.left, rects[i].left), std::max(area.top, rects[i].top),
                 std::min(area.right, rects[i].right), std::min(area.bottom, rects[i].bottom)};
        // Rectangles that miss the area come out empty or reversed; glScissor would reject a
        // negative size.
        if (r.right <= r.left || r.bottom <= r.top)
            continue;
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        pl3DDriverWork driver;
        if (flags & pl3DCLEAR_TARGET)
            glClearBufferfv(GL_COLOR, 0, c);
        const bool depth = flags & pl3DCLEAR_ZBUFFER, sten = flags & pl3DCLEAR_STENCIL;
        // Depth and stencil asked for together are cleared in one call. Depth is held to 0..1 and
        // stencil to its low 8 bits, so 0x1FF becomes 0xFF.
        if (depth && sten)
            glClearBufferfi(GL_DEPTH_STENCIL, 0, std::clamp(z, 0.0f, 1.0f), GLint(stencil & 0xFF));
        else if (depth)
        {
            const float value = std::clamp(z, 0.0f, 1.0f);
            glClearBufferfv(GL_DEPTH, 0, &value);
        }
        else if (sten)
        {
            const GLint value = GLint(stencil & 0xFF);
            glClearBufferiv(GL_STENCIL, 0, &value);
        }
    }
    ForgetGLState();
    return pl3D_OK;
}

// Clears the colour target with floats passed on as they are, for values a packed colour cannot
// hold. It covers the viewport and, unlike Clear, takes no notice of the device's scissor
// rectangle.
pl3DResult pl3DDevice::ClearFloat(const float colour[4])
{
    PL3D_ENTER("pl3DDevice::ClearFloat");
    if (!colour)
        return pl3DERR_INVALIDCALL;
    if (Lost())
        return pl3D_OK;
    BindTargets();
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glScissor(GLint(m_viewport.x), GLint(m_viewport.y), GLsizei(m_viewport.width), GLsizei(m_viewport.height));
    {
        pl3DDriverWork driver;
        glClearBufferfv(GL_COLOR, 0, colour);
    }
    ForgetGLState();
    return pl3D_OK;
}

// Transforms, viewport, material and lights.

pl3DResult pl3DDevice::SetTransform(uint32_t state, const pl3DMatrix* matrix)
{
    // Stores a matrix by its state number and leaves the combining to the uniform upload. Texture
    // matrices take pl3DMAX_STAGES consecutive numbers, so the stage is the distance from
    // pl3DTS_TEXTURE0.
    PL3D_ENTER("pl3DDevice::SetTransform");
    if (!matrix)
        return pl3DERR_INVALIDCALL;
    if (state == pl3DTS_VIEW)
        m_view = *matrix;
    else if (state == pl3DTS_PROJECTION)
        m_projection = *matrix;
    else if (state >= pl3DTS_TEXTURE0 && state < pl3DTS_TEXTURE0 + pl3DMAX_STAGES)
        m_textureMatrix[state - pl3DTS_TEXTURE0] = *matrix;
    else if (state == pl3DTS_WORLD)
        m_world[0] = *matrix;
    else if (state > pl3DTS_WORLD && state < pl3DTS_WORLD + 256)
    {
        pl3DReportOnce("unsupported:worldmatrix", "world matrices above 0 (vertex blending) are kept but not drawn");
        return pl3D_OK;
    }
    else
        return pl3DERR_INVALIDCALL;
    m_uniformsDirty = true;
    return pl3D_OK;
}

// Returns the stored matrix; world matrices above 0 are refused here, although SetTransform
// answers OK for them.
pl3DResult pl3DDevice::GetTransform(uint32_t state, pl3DMatrix* out)
{
    PL3D_ENTER("pl3DDevice::GetTransform");
    if (!out)
        return pl3DERR_INVALIDCALL;
    if (state == pl3DTS_VIEW)
        *out = m_view;
    else if (state == pl3DTS_PROJECTION)
        *out = m_projection;
    else if (state >= pl3DTS_TEXTURE0 && state < pl3DTS_TEXTURE0 + pl3DMAX_STAGES)
        *out = m_textureMatrix[state - pl3DTS_TEXTURE0];
    else if (state == pl3DTS_WORLD)
        *out = m_world[0];
    else
        return pl3DERR_INVALIDCALL;
    return pl3D_OK;
}

// Puts the new matrix to the left of the current one, so with row vectors it takes effect first.
// The thread and window checks are made by GetTransform and SetTransform.
pl3DResult pl3DDevice::MultiplyTransform(uint32_t state, const pl3DMatrix* matrix)
{
    pl3DMatrix current;
    if (!matrix)
        return pl3DERR_INVALIDCALL;
    const pl3DResult r = GetTransform(state, &current);
    if (r != pl3D_OK)
        return r;
    // Kept in a local because SetTransform takes its matrix by pointer.
    const pl3DMatrix product = Multiply(*matrix, current);
    return SetTransform(state, &product);
}

// Refuses a viewport that is empty or leaves the current target, so the target has to be set
// first; SetRenderTarget replaces the viewport anyway.
pl3DResult pl3DDevice::SetViewport(const pl3DViewport* viewport)
{
    PL3D_ENTER("pl3DDevice::SetViewport");
    // The 64-bit sums keep a huge x or y from wrapping into range, and the negated comparisons
    // also refuse NaN depths.
    if (!viewport || viewport->width == 0 || viewport->height == 0 ||
        uint64_t(viewport->x) + viewport->width > m_renderTarget->Width() ||
        uint64_t(viewport->y) + viewport->height > m_renderTarget->Height() || !(viewport->minZ >= 0.0f) ||
        !(viewport->maxZ <= 1.0f) || viewport->minZ > viewport->maxZ)
        return pl3DERR_INVALIDCALL;
    m_viewport = *viewport;
    m_glStateDirty = m_uniformsDirty = true;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetViewport(pl3DViewport* out)
{
    PL3D_ENTER("pl3DDevice::GetViewport");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_viewport;
    return pl3D_OK;
}

pl3DResult pl3DDevice::SetMaterial(const pl3DMaterial* material)
{
    PL3D_ENTER("pl3DDevice::SetMaterial");
    if (!material)
        return pl3DERR_INVALIDCALL;
    m_material = *material;
    // Material values travel as uniforms, so no other program is needed.
    m_uniformsDirty = true;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetMaterial(pl3DMaterial* out)
{
    PL3D_ENTER("pl3DDevice::GetMaterial");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_material;
    return pl3D_OK;
}

// Stores a light without switching it on; LightEnable does that, in either order.
pl3DResult pl3DDevice::SetLight(uint32_t index, const pl3DLight* light)
{
    PL3D_ENTER("pl3DDevice::SetLight");
    if (!light || index >= kMaxLights || light->type < pl3DLIGHT_POINT || light->type > pl3DLIGHT_DIRECTIONAL)
        return pl3DERR_INVALIDCALL;
    // The negated test refuses a NaN range as well as a negative one. Directional lights have no
    // use for a range, so theirs is not checked.
    if (light->type != pl3DLIGHT_DIRECTIONAL && !(light->range >= 0.0f))
        return pl3DERR_INVALIDCALL;
    // Indices may come in with gaps: setting light 5 in an empty list makes 6 slots, the first
    // five holding the default light switched off.
    if (index >= m_lights.size())
        m_lights.resize(index + 1, LightSlot{DefaultLight(), false});
    // Compared before the slot is overwritten. The kinds of the enabled lights shape the program,
    // while their other values are uniforms.
    const bool kindChanged = m_lights[index].light.type != light->type;
    m_lights[index].light = *light;
    m_uniformsDirty = true;
    if (kindChanged && m_lights[index].enabled)
        m_programDirty = true;
    return pl3D_OK;
}

// An index beyond the list is an error, but a slot filled in by a higher index returns the default
// light.
pl3DResult pl3DDevice::GetLight(uint32_t index, pl3DLight* out)
{
    PL3D_ENTER("pl3DDevice::GetLight");
    if (!out || index >= m_lights.size())
        return pl3DERR_INVALIDCALL;
    *out = m_lights[index].light;
    return pl3D_OK;
}

// Enabling a light that was not set is allowed and gives the default directional light.
pl3DResult pl3DDevice::LightEnable(uint32_t index, bool enable)
{
    PL3D_ENTER("pl3DDevice::LightEnable");
    if (index >= kMaxLights)
        return pl3DERR_INVALIDCALL;
    if (index >= m_lights.size())
        m_lights.resize(index + 1, LightSlot{DefaultLight(), false});
    // Returning early here avoids choosing a program again when nothing has changed.
    if (m_lights[index].enabled == enable)
        return pl3D_OK;
    m_lights[index].enabled = enable;
    m_uniformsDirty = m_programDirty = true;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetLightEnable(uint32_t index, int32_t* out)
{
    PL3D_ENTER("pl3DDevice::GetLightEnable");
    if (!out || index >= m_lights.size())
        return pl3DERR_INVALIDCALL;
    *out = m_lights[index].enabled ? 1 : 0;
    return pl3D_OK;
}

// Keeps the four coefficients for GetClipPlane. Nothing is marked dirty, as this device does not
// draw with clip planes.
pl3DResult pl3DDevice::SetClipPlane(uint32_t index, const float* plane)
{
    PL3D_ENTER("pl3DDevice::SetClipPlane");
    if (!plane || index >= 6)
        return pl3DERR_INVALIDCALL;
    std::copy(plane, plane + 4, m_clipPlanes[index]);
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetClipPlane(uint32_t index, float* out)
{
    PL3D_ENTER("pl3DDevice::GetClipPlane");
    if (!out || index >= 6)
        return pl3DERR_INVALIDCALL;
    std::copy(m_clipPlanes[index], m_clipPlanes[index] + 4, out);
    return pl3D_OK;
}

// States.

void pl3DDevice::ReportUnsupportedStates(uint32_t state, uint32_t value)
{
    // Maps the states of features the device does not draw to a common name, so that two states of
    // one feature give a single message.
    const char* what = nullptr;
    switch (state)
    {
    case pl3DRS_VERTEXBLEND: case pl3DRS_INDEXEDVERTEXBLENDENABLE: what = "vertex blending"; break;
    case pl3DRS_POINTSPRITEENABLE: case pl3DRS_POINTSCALEENABLE: what = "point sprites"; break;
    case pl3DRS_CLIPPLANEENABLE: what = "user clip planes"; break;
    case pl3DRS_PATCHEDGESTYLE: case pl3DRS_ENABLEADAPTIVETESSELLATION: what = "N-patches"; break;
    default: return;
    }
    // Setting such a state to its default asks for nothing, so it goes without a message.
    if (value != pl3DDefaultRenderState(state, false))
        pl3DReportOnce(std::string("unsupported:") + what, std::string(what) + ": not drawn by this device");
}

// Stores a state and picks the cheapest update that will make it visible. Equal values return
// early, so repeated settings cost no upload.
pl3DResult pl3DDevice::SetRenderState(uint32_t state, uint32_t value)
{
    PL3D_ENTER("pl3DDevice::SetRenderState");
    if (state >= pl3DRS_COUNT)
        return pl3DERR_INVALIDCALL;
    if (m_render[state] == value)
        return pl3D_OK;
    m_render[state] = value;
    ReportUnsupportedStates(state, value);
    switch (state)
    {
    case pl3DRS_LIGHTING: case pl3DRS_DIFFUSEMATERIALSOURCE: case pl3DRS_AMBIENTMATERIALSOURCE:
    case pl3DRS_SPECULARMATERIALSOURCE: case pl3DRS_EMISSIVEMATERIALSOURCE: case pl3DRS_COLORVERTEX:
    case pl3DRS_SPECULARENABLE: case pl3DRS_LOCALVIEWER: case pl3DRS_NORMALIZENORMALS: case pl3DRS_FOGENABLE:
    case pl3DRS_FOGTABLEMODE: case pl3DRS_FOGVERTEXMODE: case pl3DRS_RANGEFOGENABLE: case pl3DRS_ALPHATESTENABLE:
    case pl3DRS_ALPHAFUNC:
        // These states decide which program is generated, so another one has to be looked up.
        m_programDirty = true;
        break;
    case pl3DRS_TEXTUREFACTOR: case pl3DRS_FOGCOLOR: case pl3DRS_FOGSTART: case pl3DRS_FOGEND: case pl3DRS_FOGDENSITY:
    case pl3DRS_ALPHAREF: case pl3DRS_AMBIENT:
        // These are numbers the program reads. The alpha reference, for one, is a uniform, while
        // the alpha comparison above is built into the program.
        m_uniformsDirty = true;
        break;
    default:
        // The rest is taken as plain GL state, so a new state that affects the program or the
        // uniforms needs a case of its own above.
        m_glStateDirty = true;
        break;
    }
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetRenderState(uint32_t state, uint32_t* out)
{
    PL3D_ENTER("pl3DDevice::GetRenderState");
    if (state >= pl3DRS_COUNT || !out)
        return pl3DERR_INVALIDCALL;
    *out = m_render[state];
    return pl3D_OK;
}

// Most stage states shape the fixed-function program; the stage constant is a uniform, and the
// bump matrix is counted with the shader constants.
pl3DResult pl3DDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    PL3D_ENTER("pl3DDevice::SetTextureStageState");
    if (stage >= pl3DMAX_STAGES || state >= pl3DTSS_COUNT)
        return pl3DERR_INVALIDCALL;
    if (m_stage[stage][state] == value)
        return pl3D_OK;
    m_stage[stage][state] = value;
    if (state == pl3DTSS_CONSTANT)
        m_uniformsDirty = true;
    else if (state >= pl3DTSS_BUMPENVMAT00 && state <= pl3DTSS_BUMPENVMAT11)
    {
        // Raises the version as the shader constant setters do, without looking for another
        // program.
        ++m_constantsVersion;
        return pl3D_OK;
    }
    else
        m_programDirty = true;
    if ((state == pl3DTSS_COLOROP || state == pl3DTSS_ALPHAOP) &&
        (value == pl3DTOP_BUMPENVMAP || value == pl3DTOP_BUMPENVMAPLUMINANCE))
        pl3DReportOnce("unsupported:bumpenv", "bump-environment operations are not drawn by this device");
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* out)
{
    PL3D_ENTER("pl3DDevice::GetTextureStageState");
    if (stage >= pl3DMAX_STAGES || state >= pl3DTSS_COUNT || !out)
        return pl3DERR_INVALIDCALL;
    *out = m_stage[stage][state];
    return pl3D_OK;
}

// Records the value and marks that one sampler in a bit mask: sampler 3 sets bit 8.
pl3DResult pl3DDevice::SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value)
{
    PL3D_ENTER("pl3DDevice::SetSamplerState");
    if (sampler >= pl3DMAX_SAMPLERS || state >= pl3DSAMP_COUNT)
        return pl3DERR_INVALIDCALL;
    if (m_sampler[sampler][state] != value)
    {
        m_sampler[sampler][state] = value;
        m_samplersDirty |= 1u << sampler;
    }
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetSamplerState(uint32_t sampler, uint32_t state, uint32_t* out)
{
    PL3D_ENTER("pl3DDevice::GetSamplerState");
    if (sampler >= pl3DMAX_SAMPLERS || state >= pl3DSAMP_COUNT || !out)
        return pl3DERR_INVALIDCALL;
    *out = m_sampler[sampler][state];
    return pl3D_OK;
}

// Binds a texture to a stage without taking a reference; Forget empties the stage when the texture
// is destroyed. A texture without a GL object is refused, since it cannot be drawn from.
pl3DResult pl3DDevice::SetTexture(uint32_t stage, pl3DBaseTexture* texture)
{
    PL3D_ENTER("pl3DDevice::SetTexture");
    if (stage >= pl3DMAX_SAMPLERS || (texture && !texture->GLTexture()))
        return pl3DERR_INVALIDCALL;
    pl3DBaseTexture* old = m_textures[stage];
    if (old == texture)
        return pl3D_OK;
    // The program depends on whether a stage has a texture and on its being a cube or not, so
    // swapping two plain textures keeps the program.
    if (!old || !texture || old->IsCube() != texture->IsCube())
        m_programDirty = true;
    m_textures[stage] = texture;
    const uint32_t bit = 1u << stage;
    // Sets or clears the stage's bit: binding a depth texture at stage 2 turns a mask of 1 into 5.
    const uint32_t depthStages = texture && texture->IsDepth() ? m_depthStages | bit : m_depthStages & ~bit;
    if (depthStages != m_depthStages)
    {
        // The sampler's compare mode and the fixed function's sampler type follow the texture.
        m_depthStages = depthStages;
        m_samplersDirty |= bit;
        m_programDirty = true;
    }
    glActiveTexture(GL_TEXTURE0 + stage);
    // For null the old GL binding stays; the stage counts as empty through m_textures, from which
    // the program is chosen.
    if (texture)
        glBindTexture(texture->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, texture->GLTexture());
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetTexture(uint32_t stage, pl3DBaseTexture** out)
{
    PL3D_ENTER("pl3DDevice::GetTexture");
    if (stage >= pl3DMAX_SAMPLERS || !out)
        return pl3DERR_INVALIDCALL;
    *out = m_textures[stage];
    if (*out)
        (*out)->AddRef();
    return pl3D_OK;
}

// Accepts an empty rectangle, which then hides everything, but not a reversed one. The size is not
// compared with the target.
pl3DResult pl3DDevice::SetScissorRect(const pl3DRect* rect)
{
    PL3D_ENTER("pl3DDevice::SetScissorRect");
    if (!rect || rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top)
        return pl3DERR_INVALIDCALL;
    m_scissor = *rect;
    m_glStateDirty = true;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetScissorRect(pl3DRect* out)
{
    PL3D_ENTER("pl3DDevice::GetScissorRect");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_scissor;
    return pl3D_OK;
}

// Just remembers the choice; neither the program nor the GL state depends on it here.
pl3DResult pl3DDevice::SetSoftwareVertexProcessing(bool software)
{
    PL3D_ENTER("pl3DDevice::SetSoftwareVertexProcessing");
    m_softwareVertexProcessing = software;
    return pl3D_OK;
}

// The value is kept, and a count above 0 leaves a message that it has no effect on drawing.
pl3DResult pl3DDevice::SetNPatchMode(float segments)
{
    PL3D_ENTER("pl3DDevice::SetNPatchMode");
    if (segments > 0.0f)
        pl3DReportOnce("unsupported:N-patches", "N-patches are not drawn by this device");
    m_nPatchSegments = segments;
    return pl3D_OK;
}

// A declaration and an FVF code exclude each other: setting one clears the other. The declaration
// is not referenced, and Forget clears it when it is destroyed.
pl3DResult pl3DDevice::SetVertexDeclaration(pl3DVertexDeclaration* declaration)
{
    PL3D_ENTER("pl3DDevice::SetVertexDeclaration");
    if (declaration != m_declaration)
        m_programDirty = true;
    m_declaration = declaration;
    m_fvf = 0;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetVertexDeclaration(pl3DVertexDeclaration** out)
{
    PL3D_ENTER("pl3DDevice::GetVertexDeclaration");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_declaration;
    if (*out)
        (*out)->AddRef();
    return pl3D_OK;
}

// The code is tried out with FromFVF, and one that yields no elements is refused. 0 is allowed and
// clears the format.
pl3DResult pl3DDevice::SetFVF(uint32_t fvf)
{
    PL3D_ENTER("pl3DDevice::SetFVF");
    if (fvf != 0 && pl3DVertexDeclaration::FromFVF(fvf).empty())
        return pl3DERR_INVALIDCALL;
    // Also true when a declaration was in force, since the vertex layout then changes even if the
    // code stays the same.
    if (fvf != m_fvf || m_declaration)
        m_programDirty = true;
    m_fvf = fvf;
    m_declaration = nullptr;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetFVF(uint32_t* out)
{
    PL3D_ENTER("pl3DDevice::GetFVF");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_fvf;
    return pl3D_OK;
}

// The pointer is untyped but must be a pl3DVertexShader or null, as it is cast without a check.
pl3DResult pl3DDevice::SetVertexShader(void* shader)
{
    PL3D_ENTER("pl3DDevice::SetVertexShader");
    // A GLSL vertex program (pl3DVertexShader); the device holds a reference to it.
    if (shader != m_vertexShader)
    {
        // The reference keeps the shader alive while it is bound, even if the caller releases its
        // own.
        if (shader)
            static_cast<pl3DVertexShader*>(shader)->AddRef();
        if (m_vertexShader)
            static_cast<pl3DVertexShader*>(m_vertexShader)->Release();
        m_vertexShader = shader;
        m_programDirty = true;
    }
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetVertexShader(void** out)
{
    PL3D_ENTER("pl3DDevice::GetVertexShader");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_vertexShader;
    return pl3D_OK;
}

// Works as SetVertexShader does, with a pl3DPixelShader.
pl3DResult pl3DDevice::SetPixelShader(void* shader)
{
    PL3D_ENTER("pl3DDevice::SetPixelShader");
    // The device holds a reference to the program it draws with.
    if (shader != m_pixelShader)
    {
        if (shader)
            static_cast<pl3DPixelShader*>(shader)->AddRef();
        if (m_pixelShader)
            static_cast<pl3DPixelShader*>(m_pixelShader)->Release();
        m_pixelShader = shader;
        m_programDirty = true;
    }
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetPixelShader(void** out)
{
    PL3D_ENTER("pl3DDevice::GetPixelShader");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_pixelShader;
    return pl3D_OK;
}

// Start and count are in registers of four floats, so data must hold count * 4 values.
pl3DResult pl3DDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    PL3D_ENTER("pl3DDevice::SetVertexShaderConstantF");
    // Compares the count with the registers left after start, which cannot wrap: start 250 with
    // count 10 fails, as 10 > 6.
    if (!data || start > kVertexConstants || count > kVertexConstants - start)
        return pl3DERR_INVALIDCALL;
    std::copy(data, data + size_t(count) * 4, m_vsConstants.begin() + size_t(start) * 4);
    // The version number shows that the constants have changed, without comparing their values.
    ++m_constantsVersion;
    return pl3D_OK;
}

// Reads the device's own copy, so nothing has to be fetched from GL; out needs room for count * 4
// floats.
pl3DResult pl3DDevice::GetVertexShaderConstantF(uint32_t start, float* out, uint32_t count)
{
    PL3D_ENTER("pl3DDevice::GetVertexShaderConstantF");
    if (!out || start > kVertexConstants || count > kVertexConstants - start)
        return pl3DERR_INVALIDCALL;
    std::copy(m_vsConstants.begin() + size_t(start) * 4, m_vsConstants.begin() + size_t(start + count) * 4, out);
    return pl3D_OK;
}

// The pixel constants have a store of their own with 224 registers; start 224 passes just with a
// count of 0.
pl3DResult pl3DDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count)
{
    PL3D_ENTER("pl3DDevice::SetPixelShaderConstantF");
    if (!data || start > kPixelConstants || count > kPixelConstants - start)
        return pl3DERR_INVALIDCALL;
    std::copy(data, data + size_t(count) * 4, m_psConstants.begin() + size_t(start) * 4);
    ++m_constantsVersion;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetPixelShaderConstantF(uint32_t start, float* out, uint32_t count)
{
    PL3D_ENTER("pl3DDevice::GetPixelShaderConstantF");
    if (!out || start > kPixelConstants || count > kPixelConstants - start)
        return pl3DERR_INVALIDCALL;
    std::copy(m_psConstants.begin() + size_t(start) * 4, m_psConstants.begin() + size_t(start + count) * 4, out);
    return pl3D_OK;
}

// Attaches a buffer to a stream without a reference or a dirty mark. The offset may equal the
// buffer's size, and the stride is stored unchecked.
pl3DResult pl3DDevice::SetStreamSource(uint32_t stream, pl3DVertexBuffer* buffer, uint32_t offset, uint32_t stride)
{
    PL3D_ENTER("pl3DDevice::SetStreamSource");
    if (stream >= pl3DMAX_STREAMS || (buffer && (offset > buffer->Size() || (buffer->GLBuffer() == 0))))
        return pl3DERR_INVALIDCALL;
    m_streams[stream] = {buffer, offset, stride};
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetStreamSource(uint32_t stream, pl3DVertexBuffer** out, uint32_t* offset, uint32_t* stride)
{
    PL3D_ENTER("pl3DDevice::GetStreamSource");
    if (stream >= pl3DMAX_STREAMS || !out || !offset || !stride)
        return pl3DERR_INVALIDCALL;
    *out = m_streams[stream].buffer;
    // Null is a valid answer for an empty stream, so the reference is conditional.
    if (*out)
        (*out)->AddRef();
    *offset = m_streams[stream].offset;
    *stride = m_streams[stream].stride;
    return pl3D_OK;
}

// Accepts the call so that callers can go on, but keeps no value; a divider other than 1 leaves a
// message.
pl3DResult pl3DDevice::SetStreamSourceFreq(uint32_t stream, uint32_t divider)
{
    PL3D_ENTER("pl3DDevice::SetStreamSourceFreq");
    if (stream >= pl3DMAX_STREAMS)
        return pl3DERR_INVALIDCALL;
    if (divider != 1)
        pl3DReportOnce("unsupported:instancing", "stream frequencies (instancing) are not drawn by this device");
    return pl3D_OK;
}

// Null unbinds. A SCRATCH buffer is refused because its constructor made no GL buffer. As with
// streams, no reference is taken.
pl3DResult pl3DDevice::SetIndices(pl3DIndexBuffer* buffer)
{
    PL3D_ENTER("pl3DDevice::SetIndices");
    if (buffer && !buffer->GLBuffer())
        return pl3DERR_INVALIDCALL;
    m_indices = buffer;
    return pl3D_OK;
}

pl3DResult pl3DDevice::GetIndices(pl3DIndexBuffer** out)
{
    PL3D_ENTER("pl3DDevice::GetIndices");
    if (!out)
        return pl3DERR_INVALIDCALL;
    *out = m_indices;
    if (*out)
        (*out)->AddRef();
    return pl3D_OK;
}

// The cache exists from late in Init until the destructor, so outside that span the answer is 0.
uint64_t pl3DDevice::GetProgramCacheMisses() const
{
    return m_programs ? m_programs->Misses() : 0;
}

uint32_t pl3DDevice::GetProgramCount() const
{
    return m_programs ? m_programs->Count() : 0;
}
