#pragma once
// The one OpenGL context of the process, behind every interface object and device: SDL2's core
// profile 3.3 or later (Mesa's llvmpipe gives 4.5 under SDL_VIDEODRIVER=offscreen, through EGL),
// with a hidden probe window of its own so the driver can be asked about itself before a device
// window exists. A device makes it current on its window. Bound to the thread that made it.
#include <cstdint>
#include <string>
#include <thread>

struct pl3DGLInfo
{
    std::string renderer;      // GL_RENDERER: the adapter's name
    std::string vendor;
    std::string version;
    uint32_t maxTextureSize = 0;
    uint32_t maxCubeSize = 0;  // GL_MAX_CUBE_MAP_TEXTURE_SIZE: the largest cube face edge
    float maxAnisotropy = 1.0f;
    bool s3tc = false;          // DXT formats
    bool khrDebug = false;
    uint64_t videoMemoryBytes = 0; // from the driver where it says, else 0
};

class pl3DContext
{
public:
    // The context, made on first use; null when SDL's video or OpenGL 3.3 core with clip control
    // cannot start (error says why). Each successful call takes a reference.
    static pl3DContext* Acquire(std::string* error);
    void AddRef() { ++m_refs; }
    void Release();                       // the last release destroys the context and probe window

    bool MakeCurrent(void* sdlWindow);    // null: the probe window; false when SDL refuses
    void* GetCurrentWindow() const { return m_current; }
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    const pl3DGLInfo& Info() const { return m_info; }
    bool IsOffscreenDriver() const { return m_offscreen; }

private:
    pl3DContext() = default;
    bool Start(std::string* error);
    void Stop();

    uint32_t m_refs = 0;
    void* m_probe = nullptr;   // SDL_Window
    void* m_context = nullptr; // SDL_GLContext
    void* m_current = nullptr;
    bool m_videoStarted = false;
    bool m_offscreen = false;
    std::thread::id m_owner;
    pl3DGLInfo m_info;
};
