#pragma once
// The game's frame composer with pixel shaders: the glow image added to the scene, an overlay image
// laid over the result. Per pixel, with texture 0 the scene, 1 the overlay and 2 the glow:
//   base = texture 0 + 4 x texture 2 x k1 (the glow term saturates at 1 before k1 scales it),
//   w = saturate(texture 1 alpha x k0), out = w x texture 1 + (1 - w) x base, saturated.
// Exists only with pixel shader 1.1 or later: below it Init makes nothing and Render draws nothing.
// The display fills the textures and factors before each Render.
#include "KXLIB/Graph3D/Fx/fxLayer.h"

#include <memory>

class fxVN2Composer : public fxLayer
{
  public:
    static constexpr const char* PIXEL_SHADER_NAME = "fxVN2ComposerPixelShader";
    static constexpr const char* PIXEL_SHADER_SOURCE =
        "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nadd_x2 r0, t2, t2\n"
        "mad r0, r0, c1, t0\nmul_sat r1, t1.aaaa, c0\nlrp r0, r1, t1, r0\n";

    // Below pixel shader 1.1 (or without a device) nothing. Else the declaration POSITIONT FLOAT4 and
    // TEXCOORD0 to 3 FLOAT2, the quad, the layer's shader with the composer program, stage n reading
    // coordinate set n.
    void Init() override;
    ~fxVN2Composer() override = default;
    // Sets 0, 1, 2 address textures 0, 1, 2 (each with its own half texel); set 3 the unit square.
    void FillQuad(float x, float y, float width, float height) override;
    // Pass 0; textures 0, 1, 2 on stages 0, 1, 2 (none where a texture is missing), stage 3 empty;
    // c0 = (k0, k0, k0, k0), c1 = (k1, k1, k1, k1).
    void BindInputs() override;

    void SetTexture(uint32_t index,
                    const std::shared_ptr<fxRenderTarget>& texture);         // index 0 to 2, others ignored
    const std::shared_ptr<fxRenderTarget>& GetTexture(uint32_t index) const; // empty beyond 2
    void SetBlendFactor(float k0) { m_blendFactor = k0; }                    // scales the overlay's alpha
    float GetBlendFactor() const { return m_blendFactor; }
    void SetGlowFactor(float k1) { m_glowFactor = k1; } // scales the glow (by 4 x k1)
    float GetGlowFactor() const { return m_glowFactor; }

  private:
    std::shared_ptr<fxRenderTarget> m_textures[3];
    float m_blendFactor = 1.0f;
    float m_glowFactor = 1.0f;
};
