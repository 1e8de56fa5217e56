/*
 * Opens a window and a 3D device for a test, reads back what was drawn and takes everything down
 * again. OpenDevice builds on OpenWindow, and both go through Prepare, which stores the options
 * and sets up video and shader overrides. After a failure the reason is in m_error, and what was
 * already created stays in the members until Close. Pixel and Read use the stored options and
 * GetDevice, so they need an open device to give real colours.
 */
#include "tests/support/tsDeviceFixture.h"

#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Window/plWindow.h"

#include <cstdlib>
#include <cstring>

// Acts only when neither display variable is set, and the last argument 0 keeps a driver the user
// has chosen. It has to run before the window is created.
void tsUseOffscreenVideo()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

tsDeviceFixture::~tsDeviceFixture()
{
    // Not the virtual Close: a derived fixture closes its own part in its own destructor first.
    tsDeviceFixture::Close();
}

// Returns false so that a caller can store the reason and leave in one statement.
bool tsDeviceFixture::Fail(const std::string& what)
{
    m_error = what;
    return false;
}

void tsDeviceFixture::Prepare(const tsDeviceOptions& options)
{
    m_options = options;
    m_error.clear();
    tsUseOffscreenVideo();
    if (options.vertexShaderVersion || options.pixelShaderVersion)
        pl3DInterface::SetShaderVersionsOverride(options.vertexShaderVersion, options.pixelShaderVersion);
}

uint32_t tsDeviceFixture::OpenWindow(const tsDeviceOptions& options)
{
    Prepare(options);
    plWindowDesc desc;
    desc.title = options.title;
    desc.width = options.width;
    desc.height = options.height;
    if (m_window) // opened again: the window of the last Open goes
        plDestroyWindow(m_window);
    m_window = plCreateWindow(desc);
    if (!m_window)
        m_error = std::string("no window: ") + plGetWindowError();
    return m_window;
}

bool tsDeviceFixture::OpenDevice(const tsDeviceOptions& options)
{
    // Runs before the interface is created, so that the shader overrides are already set;
    // OpenWindow repeats it with the same options.
    Prepare(options);
    m_interface = pl3DInterface::Create();
    if (!m_interface)
        return Fail("no 3D interface");
    if (!OpenWindow(options))
        return false;
    m_present = pl3DPresentParameters();
    m_present.backBufferWidth = uint32_t(options.width);
    m_present.backBufferHeight = uint32_t(options.height);
    m_present.backBufferFormat = options.backBufferFormat;
    m_present.deviceWindow = m_window;
    m_present.enableAutoDepthStencil = options.depthFormat != pl3DFMT_UNKNOWN;
    m_present.autoDepthStencilFormat = options.depthFormat;
    m_present.flags = options.presentFlags;
    m_present.presentationInterval = options.presentationInterval;
    if (m_interface->CreateDevice(0, pl3DDEVTYPE_HAL, m_window, options.behaviour, &m_present, &m_device) !=
            pl3D_OK ||
        !m_device)
        return Fail("no device");
    return true;
}

// Returns the device's remaining reference count: anything but 0 means that a test still holds a
// reference. The members are cleared, so a second call, as from the destructor, releases nothing
// twice.
uint32_t tsDeviceFixture::Close()
{
    const uint32_t left = m_device ? m_device->Release() : 0;
    m_device = nullptr;
    if (m_window)
        plDestroyWindow(m_window);
    m_window = 0;
    if (m_interface)
        m_interface->Release();
    m_interface = nullptr;
    pl3DInterface::ClearOverrides();
    return left;
}

// Forgets the handles without releasing them; whoever took them over must do so, as a later Close
// finds nothing.
void tsDeviceFixture::Detach()
{
    m_device = nullptr;
    m_window = 0;
    m_interface = nullptr;
}

uint32_t tsDeviceFixture::Pixel(int32_t x, int32_t y) const
{
    pl3DDevice* device = GetDevice();
    pl3DSurface* back = nullptr;
    if (!device || device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
        return 0xDEADBEEF;
    pl3DLockedRect locked{};
    // A locked area of one pixel makes locked.bits point at that pixel, so no offset is needed.
    // 0xDEADBEEF marks a failed read.
    const pl3DRect rect{x, y, x + 1, y + 1};
    uint32_t value = 0xDEADBEEF;
    if (back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
    {
        std::memcpy(&value, locked.bits, 4);
        back->UnlockRect();
    }
    back->Release();
    return value;
}

std::vector<uint32_t> tsDeviceFixture::Read() const
{
    const int32_t width = m_options.width, height = m_options.height;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xDEADBEEF);
    pl3DDevice* device = GetDevice();
    pl3DSurface* back = nullptr;
    if (!device || device->GetBackBuffer(0, 0, 0, &back) != pl3D_OK)
        return pixels;
    pl3DLockedRect locked{};
    if (back->LockRect(&locked, nullptr, pl3DLOCK_READONLY) == pl3D_OK)
    {
        // Copied row by row because the pitch may exceed the row: at width 100 and pitch 512, row
        // 2 starts at byte 1024 and goes to pixels[200].
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(width)],
                        static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch,
                        size_t(width) * 4);
        back->UnlockRect();
    }
    back->Release();
    return pixels;
}
