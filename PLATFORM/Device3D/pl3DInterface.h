#pragma once
// The interface object of the 3D device layer: the adapter (the GL driver, named by its renderer;
// device types HAL and REF are both the GL device),
// its display modes, its capabilities, which formats it takes, and device creation. Main thread only.
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <vector>

class pl3DDevice;

class pl3DInterface
{
public:
    // The interface object with one reference; null when OpenGL cannot start (the reason is reported).
    static pl3DInterface* Create();
    uint32_t AddRef();
    uint32_t Release(); // the count left; 0 destroys the object

    uint32_t GetAdapterCount() const;
    pl3DResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, pl3DAdapterIdentifier* out) const;
    // Modes of one of the six back-buffer formats: SDL's modes of the display, or under the offscreen
    // driver the desktop size, 640 x 480, 800 x 600 and 1024 x 768 at 60 Hz. 0 for other formats.
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) const;
    pl3DResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, pl3DDisplayMode* out) const;
    pl3DResult GetAdapterDisplayMode(uint32_t adapter, pl3DDisplayMode* out) const; // desktop, X8R8G8B8
    pl3DResult CheckDeviceType(uint32_t adapter, uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                               bool windowed) const;
    // pl3D_OK when a resource of that type and usage can have the format; pl3DERR_NOTAVAILABLE if not.
    pl3DResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                                 uint32_t resourceType, uint32_t format) const;
    pl3DResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t renderTargetFormat, uint32_t depthStencilFormat) const;
    pl3DResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed,
                                          uint32_t multiSampleType, uint32_t* qualityLevels) const; // type 0 only
    pl3DResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, pl3DCaps* out) const;
    // Video memory in bytes as the driver tells it (0 when it does not).
    uint64_t GetVideoMemory() const;
    // A device drawing into `params->deviceWindow` (or `focusWindow`), a plWindow handle.
    pl3DResult CreateDevice(uint32_t adapter, uint32_t deviceType, uint32_t focusWindow, uint32_t flags,
                            pl3DPresentParameters* params, pl3DDevice** out);

    // What tests (and settings) may make the adapter look like; all process-wide, cleared by
    // ClearOverrides. An adapter count above 1 repeats the one adapter.
    static void SetAdapterCountOverride(uint32_t count);
    // Modes of format UNKNOWN are listed under every back-buffer format, the others under theirs only.
    static void SetModesOverride(const std::vector<pl3DDisplayMode>& modes); // empty: the real ones
    static void SetMaxTextureSizeOverride(uint32_t size);                   // 0: the driver's
    static void WithholdFormat(uint32_t format);                            // CheckDeviceFormat refuses it
    // The shader versions the caps report: what the translator and the effect runtime draw, vertex
    // and pixel shader 2.0 (0xFFFE0200 / 0xFFFF0200), unless set here (0, 0 forces the fixed-function
    // paths; 0xFFFE0101 / 0xFFFF0101 is 1.1). Get gives the set versions and whether they are set.
    static void SetShaderVersionsOverride(uint32_t vertexShader, uint32_t pixelShader);
    static bool GetShaderVersionsOverride(uint32_t& vertexShader, uint32_t& pixelShader);
    static constexpr uint32_t DEVICE_VERTEX_SHADER_VERSION = 0xFFFE0200u;
    static constexpr uint32_t DEVICE_PIXEL_SHADER_VERSION = 0xFFFF0200u;
    static void ClearOverrides();

private:
    pl3DInterface() = default;
    ~pl3DInterface();
    std::vector<pl3DDisplayMode> Modes(uint32_t format) const;
    uint32_t m_refs = 1;
    class pl3DContext* m_context = nullptr;
};
