#pragma once
// The 3D device on a window of its own, for every test, benchmark and fuzz target that draws: Mesa's
// llvmpipe under SDL's offscreen driver when the machine has no display. Not a GoogleTest fixture, so
// that benchmarks and fuzz targets hold one too; a test holds it as a member and opens it in SetUp.
// It creates the 3D interface first and the window after it, as the game does. Destroying it closes
// it.
// tsEngineFixture (tsEngineFixture.h) opens the graphics engine on the same window instead.
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"

#include <cstdint>
#include <string>
#include <vector>

struct tsDeviceOptions
{
    int32_t width = 64; // pixels, of the window and of the back buffer
    int32_t height = 64;
    const char* title = ""; // the window's
    // The shader versions the device reports (pl3DInterface::SetShaderVersionsOverride, set before
    // the device is made); 0 and 0: the device's own, or an override the caller set.
    uint32_t vertexShaderVersion = 0;
    uint32_t pixelShaderVersion = 0;

    // The device's presentation (OpenDevice); the engine chooses its own from its requested mode.
    uint32_t backBufferFormat = pl3DFMT_X8R8G8B8;                 // pl3DFMT_*
    uint32_t depthFormat = pl3DFMT_UNKNOWN;                       // pl3DFMT_UNKNOWN: no depth-stencil buffer
    uint32_t presentFlags = 0;                                    // pl3DPRESENTFLAG_*
    uint32_t presentationInterval = pl3DPRESENT_INTERVAL_DEFAULT; // pl3DPRESENT_INTERVAL_*
    uint32_t behaviour = pl3DCREATE_HARDWARE_VERTEXPROCESSING;    // pl3DCREATE_*

    // The engine's requested mode (tsEngineFixture): its back-buffer format (the engine's format
    // numbers, X8R8G8B8 by default) and the stencil bits it asks for.
    uint32_t engineBackBufferFormat = pl3DFMT_X8R8G8B8;
    int32_t minStencilBits = 8;
};

// Sets SDL's video driver to the offscreen one when the machine has no display and the environment
// names no driver of its own.
void tsUseOffscreenVideo();

class tsDeviceFixture
{
public:
    tsDeviceFixture() = default;
    virtual ~tsDeviceFixture();
    tsDeviceFixture(const tsDeviceFixture&) = delete;
    tsDeviceFixture& operator=(const tsDeviceFixture&) = delete;

    // The 3D interface, the window and the device made on it with the options' presentation. False
    // when a step fails (GetError says which); what was made stays until Close.
    bool OpenDevice(const tsDeviceOptions& options = {});
    // The window alone, of the options' size (for a device or engine made by the caller); 0 when it
    // cannot be made. The shader-version override is set as by OpenDevice.
    uint32_t OpenWindow(const tsDeviceOptions& options = {});
    // Releases the device and the interface, destroys the window and clears the layer's overrides
    // (adapters, modes, shader versions). The references left on the device after its own release
    // (0 when it is gone, or when no device was open).
    virtual uint32_t Close();
    // Lets go of the device, the window and the interface without ending them: for a test that ends
    // them itself (to see what a device does without its window, for one).
    void Detach();

    pl3DInterface* GetInterface() const { return m_interface; } // null before OpenDevice
    virtual pl3DDevice* GetDevice() const { return m_device; }  // null when not open
    uint32_t GetWindow() const { return m_window; }             // 0 when not open
    const pl3DPresentParameters& GetPresentParameters() const { return m_present; }
    const tsDeviceOptions& GetOptions() const { return m_options; }
    const std::string& GetError() const { return m_error; } // what the last Open failed at; empty after one

    // One pixel of back buffer 0, read through its lock: 0xAARRGGBB, or 0xDEADBEEF when it cannot
    // be read.
    uint32_t Pixel(int32_t x, int32_t y) const;
    // The whole back buffer 0 (the options' size), row 0 at the top: 0xAARRGGBB; every pixel
    // 0xDEADBEEF when it cannot be read.
    std::vector<uint32_t> Read() const;

protected:
    // Keeps the options, sets the video driver and the shader-version override (before the 3D
    // interface is made).
    void Prepare(const tsDeviceOptions& options);
    bool Fail(const std::string& what);

    tsDeviceOptions m_options;
    std::string m_error;

private:
    pl3DInterface* m_interface = nullptr;
    pl3DDevice* m_device = nullptr;
    uint32_t m_window = 0;
    pl3DPresentParameters m_present;
};
