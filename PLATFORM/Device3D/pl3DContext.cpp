/*
 * Starts SDL video and one shared GL context, and hands it out by reference count. The first
 * Acquire runs Start, which opens a hidden probe window, creates the context on it, checks the GL
 * version and fills m_info; later calls just add a reference and must come from the same thread.
 * MakeCurrent moves the context between windows and remembers the last one. The final Release runs
 * Stop, which undoes the steps in reverse.
 */
#include "PLATFORM/Device3D/pl3DContext.h"

#include "PLATFORM/Device3D/pl3DGL.h"
#include "PLATFORM/Device3D/pl3DReport.h"
#include "PLATFORM/Window/plWindow.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace
{
pl3DContext* g_context = nullptr;

// Passes GL errors on to the report log. The key joins the message id and the current entry point,
// so the same error is told again when another entry point causes it.
void GLAPIENTRY OnDebugMessage(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei, const GLchar* message,
                               const void*)
{
    (void)source;
    (void)severity;
    if (type != GL_DEBUG_TYPE_ERROR)
        return;
    const char* entry = pl3DGetEntryPoint();
    pl3DReportOnce("gl:" + std::to_string(id) + ":" + (entry ? entry : ""),
                   std::string("GL error in ") + (entry ? entry : "the layer") + ": " + (message ? message : ""));
}
} // namespace

pl3DContext* pl3DContext::Acquire(std::string* error)
{
    if (!g_context)
    {
        g_context = new pl3DContext;
        if (!g_context->Start(error))
        {
            // Start may have failed halfway. Each step it finished has set its own member, so Stop
            // undoes just those.
            g_context->Stop();
            delete g_context;
            g_context = nullptr;
            return nullptr;
        }
    }
    else if (!g_context->OnOwnerThread())
    {
        if (error)
            *error = "the 3D device is bound to the thread that started it";
        return nullptr;
    }
    ++g_context->m_refs;
    return g_context;
}

void pl3DContext::Release()
{
    // The first test keeps an extra Release from wrapping the unsigned count.
    if (m_refs > 0 && --m_refs == 0)
    {
        Stop();
        g_context = nullptr;
        delete this;
    }
}

// Returns false with the reason in error and leaves the clean-up to Acquire, which calls Stop.
bool pl3DContext::Start(std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what;
        return false;
    };
    m_owner = std::this_thread::get_id();
    // Hints go in before video starts, because SDL decides on its signal handlers while starting
    // up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return fail(std::string("SDL video cannot start: ") + SDL_GetError());
    m_videoStarted = true;
    const char* driver = SDL_GetCurrentVideoDriver();
    m_offscreen = driver && std::strcmp(driver, "offscreen") == 0;

    // Every buffer the device draws into is a framebuffer object: the window's own needs no depth.
    SDL_GL_ResetAttributes();
    // GL attributes take effect at window and context creation, so they must be set before the
    // probe is made.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Windows made from now on can carry a device.
    plEnableOpenGLWindows(true);

    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe)
        return fail(std::string("no OpenGL window: ") + SDL_GetError());
    // Stored at once so that Stop can destroy the window if a later step fails.
    m_probe = probe;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    if (!context)
        return fail(std::string("no OpenGL 3.3 core context: ") + SDL_GetError());
    m_context = context;
    // SDL makes a new context current on the window it was created with.
    m_current = probe;

    int major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Versions are compared as two digits: 3.3 gives 33 and 4.5 gives 45.
    if (major * 10 + minor < 33)
        return fail("OpenGL 3.3 is needed, the driver gives " + std::to_string(major) + "." + std::to_string(minor));
    // Clip control is core from 4.5 on; older drivers must offer the extension, as the last step
    // of Start depends on it.
    if (major * 10 + minor < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control"))
        return fail("the driver lacks GL_ARB_clip_control");

    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return std::string(s ? reinterpret_cast<const char*>(s) : "");
    };
    m_info.renderer = text(GL_RENDERER);
    m_info.vendor = text(GL_VENDOR);
    m_info.version = text(GL_VERSION);
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    m_info.maxTextureSize = static_cast<uint32_t>(size);
    GLint cube = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &cube);
    m_info.maxCubeSize = static_cast<uint32_t>(cube);
    m_info.s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // Without the extension or GL 4.6 the query would be an error, and maxAnisotropy stays at 1.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || major * 10 + minor >= 46)
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_info.maxAnisotropy);
    if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info"))
    {
        GLint kib = 0;
        glGetIntegerv(0x9047 /* dedicated video memory, KiB */, &kib);
        m_info.videoMemoryBytes = uint64_t(kib) * 1024;
    }
    else if (epoxy_has_gl_extension("GL_ATI_meminfo"))
    {
        GLint values[4] = {0, 0, 0, 0};
        glGetIntegerv(0x87FC /* free texture memory, KiB */, values);
        m_info.videoMemoryBytes = uint64_t(values[0]) * 1024;
    }
    // Takes a pending error flag off, so that it is not met by later code.
    glGetError();
    m_info.khrDebug = major * 10 + minor >= 43 || epoxy_has_gl_extension("GL_KHR_debug");
    if (m_info.khrDebug)
    {
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output runs the callback inside the failing GL call, while pl3DGetEntryPoint
        // still names the entry point that made it.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        // First silences every message, then lets errors through again; the other order would
        // silence the errors too.
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        glDebugMessageCallback(OnDebugMessage, nullptr);
    }
    // Puts the clip-space origin at the upper left and maps depth to 0..1, instead of GL's lower
    // left and -1..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    return true;
}

// Safe to run after a partial Start. The context goes before the probe window, and the window
// before the video subsystem that owns it.
void pl3DContext::Stop()
{
    if (m_context)
    {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
        m_context = nullptr;
    }
    if (m_probe)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_probe));
        m_probe = nullptr;
    }
    plEnableOpenGLWindows(false);
    if (m_videoStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        m_videoStarted = false;
    }
}

bool pl3DContext::MakeCurrent(void* sdlWindow)
{
    void* window = sdlWindow ? sdlWindow : m_probe;
    // Nearly every device entry point comes through here, so the SDL call is skipped when the
    // window has not changed.
    if (window == m_current)
        return true;
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), static_cast<SDL_GLContext>(m_context)) != 0)
    {
        pl3DReportOnce("makecurrent", std::string("the device window cannot take the GL context: ") + SDL_GetError());
        return false;
    }
    m_current = window;
    return true;
}
