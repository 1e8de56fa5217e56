/*
 * Puts the luminance program on pass 0 where pixel shader 1.1 runs; c0's halves make its three lrp
 * steps average four taps, and c1 scales the result.
 */
#include "KXLIB/Graph3D/Fx/fxLuminanceBlurLayer.h"

#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"

void fxLuminanceBlurLayer::SetupPixelShader()
{
    if (m_shader && m_shader->GetPass(0) && s_HasPixelShader11())
        m_shader->GetPass(0)->SetPixelShader(PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE);
}

void fxLuminanceBlurLayer::SetShaderConstants()
{
    const float constants[8] = {0.5f, 0.5f, 0.5f, 0.5f, m_intensity, m_intensity, m_intensity, m_intensity};
    SetConstants(0, constants, 2);
}
