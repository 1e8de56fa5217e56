#pragma once
// The shadow-map manager: decides once which kind of shadow map the device can use and keeps a pool
// of maps reused from frame to frame. The graphics engine makes it with the device's answer
// (mgEngineDx::GetShadowMapCtrl); users test IsSupported before any other call. A shadow pass: take
// a map per light (GetShadowMap), render into it, hand it to the light; at the end ResetUsage.
//
// The maps of the pool share one device object: in depth mode an A8R8G8B8 colour target bound while
// a depth map renders, in float mode a D24X8 depth surface; it grows with the first request that
// exceeds it. Device loss releases every device object; reset makes them again at their sizes.
// Maps live as long as the pool and their last holder; the pool never shrinks. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMap.h"

#include <cstdint>
#include <memory>

class pl3DSurface;
class pl3DTexture;

class mgShadowMapCtrl
{
public:
    enum EMode : int32_t
    {
        MODE_FLOAT = 0, // floating-point colour maps: the pixel shaders write depth as colour
        MODE_DEPTH = 1, // depth-texture maps
        MODE_NONE = 2,  // the device has neither: no shadow maps
    };

    explicit mgShadowMapCtrl(int32_t mode); // empty pool, depth offset -0.002, depth bias 1.015
    virtual ~mgShadowMapCtrl();             // releases the device objects and the maps' textures

    int32_t GetMode() const { return m_mode; }
    bool IsSupported() const { return m_mode != MODE_NONE; }
    bool IsFloatMode() const { return m_mode == MODE_FLOAT; }
    bool IsDepthMode() const { return m_mode == MODE_DEPTH; }

    // The first pooled map not in use of exactly that size (texels), else a new one appended to the
    // pool; either way now in use. When a new map is wider or taller than the shared surface the maps
    // render with, that surface is made again at the new map's size.
    std::shared_ptr<mgShadowMap> GetShadowMap(int32_t width, int32_t height);
    void ResetUsage(); // every pooled map not in use
    // Called by mgShadowMap::BeginRender and EndRender: the shared object becomes (and stops being)
    // the depth surface (float mode, cleared to 1) or render target 0 (depth mode).
    void BeginShadowPass();
    void EndShadowPass();
    void OnLostDevice();
    void OnResetDevice();
    pl3DSurface* GetDepthSurface() const { return m_depthSurface; }
    pl3DTexture* GetColorTarget() const { return m_colorTarget; }

    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    void SetDepthOffset(float offset) { m_depthOffset = offset; }
    float GetDepthOffset() const { return m_depthOffset; }
    void SetDepthBias(float bias) { m_depthBias = bias; }
    float GetDepthBias() const { return m_depthBias; }

    const kxVector<std::shared_ptr<mgShadowMap>>& GetPool() const { return m_pool; } // in order of creation
    int32_t GetSharedWidth() const { return m_width; }  // size of the surface every map renders with;
    int32_t GetSharedHeight() const { return m_height; } // 0 until the first map is made

private:
    std::shared_ptr<mgShadowMap> TakeFree(int32_t width, int32_t height);
    void CreateShared();
    void ReleaseShared();

    int32_t m_mode;
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_active = false;
    float m_depthOffset = -0.002f;
    float m_depthBias = 1.015f;
    kxVector<std::shared_ptr<mgShadowMap>> m_pool;
    pl3DSurface* m_depthSurface = nullptr;
    pl3DTexture* m_colorTarget = nullptr;
    pl3DSurface* m_saved = nullptr;
};
