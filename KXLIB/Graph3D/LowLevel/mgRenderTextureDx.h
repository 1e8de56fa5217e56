#pragma once
// A texture that can be drawn into: its level 0 is a render target with, when asked, a depth-stencil
// surface of its own. BeginRender and EndRender bracket the drawing (they push and pop the render
// target, the depth-stencil surface and the viewport through the render-state cache). Device loss
// releases it; the reset makes it again at the size of its first creation.
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

class mgRenderTextureDx : public mgTextureDx
{
public:
    mgRenderTextureDx();
    ~mgRenderTextureDx() override;

    // Name "***Render***"; format 37: the display mode's format. Tried in order: a render-target
    // texture, the same through the image helpers, a plain default-pool texture. Depth id 0: none.
    void Create(uint32_t width, uint32_t height, int32_t format, int32_t depthFormat) override;
    // Viewport null: the whole texture. Without a depth-stencil surface of its own the texture keeps
    // the device's while that one is at least as large as the texture, and is drawn without any
    // otherwise (EndRender binds the device's again). Clears what the flags ask with the stored clear
    // values (depth only when a depth-stencil surface is bound, stencil only when it has stencil bits).
    void BeginRender(const mgViewport* viewport, bool clearColour, bool clearDepth, bool clearStencil) override;
    void EndRender() override;
    void SetClearColor(uint32_t colour) override { m_clearColour = colour; }
    void SetClearZ(float depth) override { m_clearZ = depth; }
    void SetClearStencil(uint32_t value) override { m_clearStencil = value; }
    bool SaveSurfaceBMP(const kxString& fileName, const pl3DRect* rect, uint32_t level) override;
    bool SaveSurfaceDDS(const kxString& fileName, const pl3DRect* rect, uint32_t level) override;
    bool SaveSurface(const kxString& fileName, const pl3DRect* rect); // type from the extension
    // The render surface (or a rectangle) into a rectangle of a level of another texture.
    bool CopyToTexture(mgTextureDx* destination, const pl3DRect* sourceRect, const pl3DRect* destinationRect,
                       uint32_t level, uint32_t colourKey);
    void OnLostDevice() override;
    void OnResetDevice() override;
    void Destroy() override;
    void Release(); // the depth-stencil surface, the render surface and the texture

    pl3DSurface* GetRenderSurface() const { return m_renderSurface; }
    pl3DSurface* GetDepthSurface() const { return m_depthSurface; }

private:
    pl3DSurface* m_renderSurface = nullptr;
    pl3DSurface* m_depthSurface = nullptr;
    uint32_t m_clearColour = 0;
    float m_clearZ = 1.0f;
    uint32_t m_clearStencil = 0;
    int32_t m_depthFormat = 0;
    bool m_pushedDepth = false;
};
