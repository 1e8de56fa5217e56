#pragma once
// The game's heat haze: the scene seen through rising hot air. A scrolling noise texture perturbs the
// lookup of the distorted image horizontally (the bump matrix of stage 1 is (s, 0, s, 0): the lookup
// moves by s x (noise red + noise green) in u, never in v); the heat mask's alpha mixes it with the
// plain image. With texture 0 the plain image, 1 the image to distort and 2 the heat mask:
//   out = mask.a x texture 1 (distorted) + (1 - mask.a) x texture 0.
// The noise repeats twice across the screen and scrolls down its v by 0.1 a second of the engine
// clock. Exists only with pixel shader 1.1 or later: below it Init makes nothing and Render draws
// nothing. The display fills the textures and the strength before each Render.
#include "KXLIB/Graph3D/Fx/fxLayer.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"

#include <memory>

class fxVN2HeatComposer : public fxLayer
{
  public:
    static constexpr const char* PIXEL_SHADER_NAME = "fxVN2HeatComposerPixelShader";
    static constexpr const char* PIXEL_SHADER_SOURCE =
        "ps.1.1\ntex t0\ntexbem t1,t0\ntex t2\ntex t3\nmov r1, t3.aaaa\n"
        "lrp r0, r1, t1, t2\n";
    static constexpr const char* NOISE_FILE = "Data/Gfx/Effect/Textures/heatnoise.tga";
    static constexpr float START_STRENGTH = 0.01f;
    static constexpr double SCROLL_PER_MS = 0.0001; // noise v per millisecond (0.1 a second)

    // Below pixel shader 1.1 (or without a device) nothing. Else the declaration POSITIONT FLOAT4 and
    // TEXCOORD0 to 3 FLOAT2, the quad, the layer's shader with the heat program, stage n reading set n,
    // the noise texture loaded, and the strength START_STRENGTH.
    void Init() override;
    ~fxVN2HeatComposer() override = default;
    // Set 0 the noise: u 0 to 2 and v 0 to 1 across the rectangle from the half texel of texture 0,
    // v moved by the scroll of the engine clock's time; sets 1, 2, 3 address the images of stages 1,
    // 2, 3 (textures 1, 0, 2) with their half texels.
    void FillQuad(float x, float y, float width, float height) override;
    // Pass 0; the noise on stage 0, texture 1 on stage 1, texture 0 on stage 2, texture 2 on stage 3
    // (none where one is missing).
    void BindInputs() override;

    // Stage 1's bump matrix (BUMPENVMAT00, 01, 10, 11) = (s, 0, s, 0); kept for a later Init.
    void SetHeatStrength(float s);
    float GetHeatStrength() const { return m_strength; }
    // The noise v offset at a clock time (milliseconds): time x SCROLL_PER_MS without its whole part
    // (the noise repeats), so that the coordinate keeps its precision in long sessions.
    static float s_NoiseScroll(int64_t timeMs);

    void SetTexture(uint32_t index,
                    const std::shared_ptr<fxRenderTarget>& texture);         // index 0 to 2, others ignored
    const std::shared_ptr<fxRenderTarget>& GetTexture(uint32_t index) const; // empty beyond 2
    const mgTextureDxPtr& GetNoiseTexture() const { return m_noise; }        // empty before Init
    void SetNoiseTexture(const mgTextureDxPtr& noise) { m_noise = noise; }   // in place of the file's

  private:
    std::shared_ptr<fxRenderTarget> m_textures[3];
    mgTextureDxPtr m_noise;
    float m_strength = START_STRENGTH;
};
