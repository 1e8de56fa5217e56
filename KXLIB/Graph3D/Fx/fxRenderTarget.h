#pragma once
// An off-screen render target that full-screen effects draw into and read from, pooled by the
// post-effect engine (fxEngine). It is in use from fxEngine::GetRenderTarget until Release. Its
// render texture belongs to the GL device, which the software device does not have: the target keeps
// its size, format and flags. Main thread only.
#include <cstdint>

class fxRenderTarget
{
public:
    fxRenderTarget() = default; // 0 × 0, not in use
    virtual ~fxRenderTarget() = default;

    // Stores the size (pixels), the engine texture-format id and the depth flags.
    void Create(int32_t width, int32_t height, int32_t format, int32_t depthFlag, int32_t depthKind);
    // Create at scale × the graphics engine's back-buffer size (each truncated), keeping the scale
    // (0 × 0 without an engine).
    void CreateScaled(float scale, int32_t format, int32_t depthFlag, int32_t depthKind);
    void Release() { m_inUse = false; } // back to the pool
    // Drawing into the target: Begin with the clear flags of colour, depth and stencil, End after.
    // Without a GL render texture it only records that drawing is under way.
    void Begin(uint8_t clearColour, uint8_t clearDepth, uint8_t clearStencil)
    {
        m_rendering = true;
        m_clearFlags = uint8_t((clearColour ? 1 : 0) | (clearDepth ? 2 : 0) | (clearStencil ? 4 : 0));
    }
    void End() { m_rendering = false; }
    bool IsRendering() const { return m_rendering; }
    uint8_t GetClearFlags() const { return m_clearFlags; } // of the last Begin: 1 colour, 2 depth, 4 stencil

    bool IsInUse() const { return m_inUse; }
    void SetInUse(bool inUse) { m_inUse = inUse; }
    float GetScale() const { return m_scale; } // 0 for a target made by size
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetFormat() const { return m_format; }
    int32_t GetDepthFlag() const { return m_depthFlag; }
    int32_t GetDepthKind() const { return m_depthKind; }

private:
    float m_scale = 0.0f;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_format = 0;
    int32_t m_depthFlag = 0;
    int32_t m_depthKind = 0;
    bool m_inUse = false;
    bool m_rendering = false;
    uint8_t m_clearFlags = 0;
};
