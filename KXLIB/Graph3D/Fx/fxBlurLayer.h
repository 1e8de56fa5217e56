#pragma once
// The four-tap blur that the glow and streak procedures of the post-effect engine repeat with
// growing spread: four diagonal taps at `spread` half-texels of its source, averaged, the colour
// scaled by outputFactor and the alpha by four (saturated). With spread 0 the taps coincide and the
// blur is a copy of the colour times outputFactor. Needs pixel shader 1.1: below it Init makes
// nothing and the layer draws nothing (the effects that use it are off on such devices).
#include "KXLIB/Graph3D/Fx/fxLayer.h"

class fxBlurLayer : public fxLayer
{
public:
    static constexpr const char* PIXEL_SHADER_NAME = "fxBlurPixelShader";
    static constexpr const char* PIXEL_SHADER_SOURCE = "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp t0, c0, t0, t1\n"
                                                       "lrp t2, c0, t2, t3\nlrp r0, c0, t0, t2\nmul_x4 r0, r0, c1\n";

    // Below pixel shader 1.1 nothing. Else the 48-byte declaration (POSITIONT FLOAT4, TEXCOORD FLOAT2
    // sets 0 to 3), the quad, the base shader with the blur program, stages 0 to 3 reading their own
    // coordinate set with clamped addressing.
    void Init() override;
    // Base coordinates from the source's half texel; with du, dv = spread half texels, set 0 moves by
    // (-du, +dv), set 1 (+du, +dv), set 2 (+du, -dv), set 3 (-du, -dv).
    void FillQuad(float x, float y, float width, float height) override;
    // Pass 0; the source on stages 0 to 3; c0 = 0.5 (the average), c1 = (f/4, f/4, f/4, 1) for f = outputFactor.
    void BindInputs() override;

    void SetSource(const std::shared_ptr<fxRenderTarget>& source) { m_source = source; }
    const std::shared_ptr<fxRenderTarget>& GetSource() const { return m_source; }
    void SetSpread(float spread) { m_spread = spread; }   // half texels
    float GetSpread() const { return m_spread; }
    void SetOutputFactor(float factor) { m_outputFactor = factor; }
    float GetOutputFactor() const { return m_outputFactor; }

protected:
    // The blur layer's declaration, quad, base shader and four clamped stages (Init's body).
    void InitBlur();
    // Binds the source on stages 0 to 3 after pass 0.
    void BindSource();
    // The source's half texel (0, 0 without a source).
    void SourceHalfTexel(float& u, float& v) const;

    std::shared_ptr<fxRenderTarget> m_source;
    float m_spread = 1.0f;
    float m_outputFactor = 1.0f;
};
