#pragma once
// The blur that adds a glow or streak result onto the frame (the post-effect engine sets its blending
// to ONE / ONE). It initialises and binds as the blur layer, so it draws with the blur's program and
// constants: the intensity is kept, and the luminance-weighted program with its constants
// (SetupPixelShader, SetShaderConstants) exists without any drawing path selecting it.
#include "KXLIB/Graph3D/Fx/fxBlurLayer.h"

class fxLuminanceBlurLayer : public fxBlurLayer
{
public:
    static constexpr const char* PIXEL_SHADER_NAME = "fxLuminanceBlurPixelShader";
    static constexpr const char* PIXEL_SHADER_SOURCE = "ps.1.1\ntex t0\ntex t1\ntex t2\ntex t3\nlrp t0, c0, t0, t1\n"
                                                       "lrp t2, c0, t2, t3\nlrp r0, c0, t0, t2\nmul_x4 r0, r0, r0.aaaa\n"
                                                       "mul r0, r0, c1\n";

    // The luminance program on pass 0 (not called by the drawing path).
    void SetupPixelShader() override;
    // c0 = 0.5 in all components, c1 = the intensity in all four (not called by the drawing path).
    void SetShaderConstants() override;

    void SetIntensity(float intensity) { m_intensity = intensity; }
    float GetIntensity() const { return m_intensity; }

private:
    float m_intensity = 1.0f;
};
