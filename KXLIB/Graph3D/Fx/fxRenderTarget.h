#pragma once
// An off-screen render target that full-screen effects draw into and read from, pooled by the
// post-effect engine (fxEngine). It is in use from fxEngine::GetRenderTarget until Release. Its
// surface is a render texture of the texture manager (a framebuffer object on the GL device); without
// a device the target keeps its size, format and flags only. The texture is dropped at device loss
// (Begin, End and SetTexture then do nothing) and made again at the reset. Main thread only.
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

#include <cstdint>
#include <memory>

class fxRenderTarget
{
public:
    fxRenderTarget() = default; // 0 × 0, not in use, no texture
    virtual ~fxRenderTarget();
    fxRenderTarget(const fxRenderTarget&) = delete;
    fxRenderTarget& operator=(const fxRenderTarget&) = delete;

    // Stores size (pixels), engine texture-format id and depth flags, then makes a new render texture
    // of that size (depth-stencil id 0 when depthFlag is 0, else 5 with depthKind set, 6 without). A
    // previous texture is handed back to the texture manager first. Without a texture manager only
    // the fields are stored.
    void Create(int32_t width, int32_t height, int32_t format, int32_t depthFlag, int32_t depthKind);
    // Create at scale × the back buffer (each side truncated; the requested full-screen size while no
    // device exists), keeping the scale.
    void CreateScaled(float scale, int32_t format, int32_t depthFlag, int32_t depthKind);
    void Release() { m_inUse = false; } // back to the pool

    // Drawing into the target: Begin with the clear flags of colour, depth and stencil (every effect
    // passes 1, 1, 1), End after. Begin unbinds every texture stage of the device, then renders into
    // the texture over its whole surface; without a texture (no device, or dropped at loss) it only
    // records the flags, and the matching End does nothing.
    void Begin(uint8_t clearColour, uint8_t clearDepth, uint8_t clearStencil);
    void End();
    bool IsRendering() const { return m_rendering; }
    uint8_t GetClearFlags() const { return m_clearFlags; } // of the last Begin: 1 colour, 2 depth, 4 stencil
    // Binds the texture to a stage (no texture: the stage gets none).
    void SetTexture(uint32_t stage) const;
    // Size of the texture when it exists, else the stored size.
    void GetSize(uint32_t& width, uint32_t& height) const;
    // (0.5 / width, 0.5 / height) of GetSize; 0 for a side of 0.
    void GetHalfTexel(float& u, float& v) const;

    // Device loss: the texture leaves the texture manager and is dropped. Reset: made again, at the
    // stored size for a target made by size, else at scale × the new back buffer; format and flags kept.
    void OnLostDevice();
    void OnResetDevice();

    bool IsInUse() const { return m_inUse; }
    void SetInUse(bool inUse) { m_inUse = inUse; }
    float GetScale() const { return m_scale; } // 0 for a target made by size
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetFormat() const { return m_format; }
    int32_t GetDepthFlag() const { return m_depthFlag; }
    int32_t GetDepthKind() const { return m_depthKind; }
    const mgTextureDxPtr& GetTexture() const { return m_texture; } // empty without a device or after loss
    // Whether Begin draws into it: its texture exists on the device.
    bool IsDrawable() const { return m_texture && m_texture->GetD3DTexture(); }

private:
    void DropTexture();

    bool m_inUse = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_scale = 0.0f;
    int32_t m_depthFlag = 0;
    int32_t m_depthKind = 0;
    mgTextureDxPtr m_texture;
    int32_t m_format = 0;
    bool m_rendering = false;
    bool m_began = false; // the texture was begun by the last Begin
    uint8_t m_clearFlags = 0;
};
