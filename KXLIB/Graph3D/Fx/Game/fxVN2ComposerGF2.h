#pragma once
// The game's frame composer for cards without pixel shaders (and the one that exists at every pixel
// shader version): texture 0 blended over the current target by its alpha, texels of alpha 8 or less
// (of 255) left out by the alpha test. The display fills the texture before each Render.
#include "KXLIB/Graph3D/Fx/fxLayer.h"

#include <memory>

class fxVN2ComposerGF2 : public fxLayer
{
  public:
    static constexpr uint32_t ALPHA_REFERENCE = 8; // texels of this alpha or less are discarded

    // Declaration POSITIONT FLOAT4, TEXCOORD0 FLOAT2; the quad; a fixed-function pass: no culling,
    // stage 0 colour and alpha SELECTARG1 TEXTURE, no depth test or write, blending SRCALPHA /
    // INVSRCALPHA, alpha test GREATER than 8, no lighting or specular. Nothing without a device.
    void Init() override;
    ~fxVN2ComposerGF2() override = default;
    // One coordinate set: texture 0 texel for pixel (its half texel).
    void FillQuad(float x, float y, float width, float height) override;
    // Pass 0, texture 0 on stage 0 (none without one).
    void BindInputs() override;

    void SetTexture0(const std::shared_ptr<fxRenderTarget>& texture) { m_texture0 = texture; }
    const std::shared_ptr<fxRenderTarget>& GetTexture0() const { return m_texture0; }
    // Two factors the display may fill; the blend does not read them. 1.0 each.
    void SetFactors(float first, float second) { m_factor0 = first, m_factor1 = second; }
    float GetFactor0() const { return m_factor0; }
    float GetFactor1() const { return m_factor1; }

  private:
    std::shared_ptr<fxRenderTarget> m_texture0;
    float m_factor0 = 1.0f;
    float m_factor1 = 1.0f;
};
