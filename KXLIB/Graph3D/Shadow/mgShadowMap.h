#pragma once
// One shadow map of the shadow-map manager's pool (mgShadowMapCtrl): a one-level texture of its size
// that a shadow-casting light renders its depth into, R32F (a render target) in float mode, D24X8 (a
// depth texture) otherwise. BeginRender and EndRender bracket the drawing: the map (or, for a depth
// map, the manager's colour target) becomes the target, the depth is cleared to 1, a float map is
// filled with the square root of the largest float, and the viewport is inset by one texel so the
// border keeps the cleared value. A map whose texture could not be made renders nothing. In use from
// the moment the manager hands it out until the user clears the flag or the manager's ResetUsage.
#include "PLATFORM/Device3D/pl3DTypes.h"

#include <cstdint>

class mgShadowMapCtrl;
class pl3DSurface;
class pl3DTexture;

class mgShadowMap
{
public:
    static constexpr float FLOAT_CLEAR = 1.8446743e19f; // the square root of the largest float

    explicit mgShadowMap(mgShadowMapCtrl* ctrl = nullptr); // 0 x 0, not in use, no texture
    virtual ~mgShadowMap();                                 // Release
    mgShadowMap(const mgShadowMap&) = delete;
    mgShadowMap& operator=(const mgShadowMap&) = delete;

    void Create(int32_t width, int32_t height); // stores the size (texels), then Restore
    // Makes the texture again (after a device reset); reported, no texture, when the device refuses.
    void Restore();
    void Release(); // the surface and the texture

    void BeginRender();
    void EndRender();

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsInUse() const { return m_inUse; }
    void SetInUse(bool inUse) { m_inUse = inUse; }
    pl3DTexture* GetTexture() const { return m_texture; }
    pl3DSurface* GetSurface() const { return m_surface; }
    const pl3DSurfaceDesc& GetDesc() const { return m_desc; }

private:
    bool IsFloatFormat() const;
    bool IsDepthFormat() const;

    mgShadowMapCtrl* m_ctrl;
    bool m_inUse = false;
    pl3DTexture* m_texture = nullptr;
    pl3DSurface* m_surface = nullptr;
    pl3DSurfaceDesc m_desc{};
    int32_t m_width = 0;
    int32_t m_height = 0;
    // Saved by BeginRender for EndRender.
    bool m_rendering = false;
    pl3DViewport m_savedViewport{};
    pl3DSurface* m_savedTarget = nullptr;
    pl3DSurface* m_savedDepth = nullptr;
};
