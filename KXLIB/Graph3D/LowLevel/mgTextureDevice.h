#pragma once
// What the image and texture code asks of the graphics device: the device and its render-state
// cache, the texture size limits, and which engine texture formats the device takes with their
// fallbacks. The device object hands them over once its device is open (Set) and takes them back
// (Set with nulls) before it closes; until then every texture operation fails cleanly (null device).
// Main thread only.
#include <cstdint>

class mgIRenderStates;
class pl3DDevice;
class pl3DInterface;

class mgTextureDevice
{
public:
    static void Set(pl3DInterface* d3d, pl3DDevice* device, mgIRenderStates* states);
    static pl3DDevice* GetDevice() { return s_device; }
    static mgIRenderStates* GetStates() { return s_states; }

    // Device capabilities, texels; 0 without a device.
    static uint32_t GetMaxTextureWidth();
    static uint32_t GetMaxTextureHeight();
    // Whether the device makes textures of the engine format id 0..36 (depth ids as depth-stencil
    // textures); false for 12, 13 and 37 and without a device.
    static bool IsTextureFormatSupported(int32_t id);
    // The first supported entry of the id's fallback row, or 37 when none is.
    static int32_t FindTextureFormat(int32_t id);
    static bool IsDXTSupported(); // DXT1, DXT3 and DXT5 all supported

    // While a render texture is drawn into. Setting it sets the global engine's in-frame flag to the
    // same value.
    static bool IsRendering() { return s_rendering; }
    static void SetRendering(bool rendering);

private:
    static inline pl3DInterface* s_d3d = nullptr;
    static inline pl3DDevice* s_device = nullptr;
    static inline mgIRenderStates* s_states = nullptr;
    static inline bool s_rendering = false;
};
