/*
 * Spreads the quad's four coordinate sets along the streak's direction, and turns the tap weights
 * into constants for the weighted program.
 */
#include "KXLIB/Graph3D/Fx/fxStreaksLayer.h"

#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"

void fxStreaksLayer::FillQuad(float x, float y, float width, float height)
{
    float g = 0, h = 0;
    SourceHalfTexel(g, h);
    // An offset of 4 half texels is 2 texels, so the taps fall at 0, 0.66, 1.32 and 2 texels.
    const float m = g * m_offset[0], k = h * m_offset[1];
    const float offsets[4][2] = {{0.0f, 0.0f}, {0.33f * m, 0.33f * k}, {0.66f * m, 0.66f * k}, {m, k}};
    WriteQuad(x, y, width, height, g, h, offsets, 4, nullptr, 0);
}

void fxStreaksLayer::SetWeights(const float weights[4])
{
    for (int i = 0; i < 4; ++i)
        m_weights[i] = weights[i];
}

void fxStreaksLayer::SetupPixelShader()
{
    if (m_shader && m_shader->GetPass(0) && s_HasPixelShader11())
        m_shader->GetPass(0)->SetPixelShader(PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE);
}

void fxStreaksLayer::SetShaderConstants()
{
    const float sum = m_weights[0] + m_weights[1] + m_weights[2] + m_weights[3];
    float constants[16] = {};
    // Weights 30, 15, 10, 5 sum to 60 and give 0.5, 0.25, 0.167, 0.083; a zero sum gives zeros
    // instead of a division by zero.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            constants[i * 4 + c] = sum != 0.0f ? m_weights[i] / sum : 0.0f;
    SetConstants(0, constants, 4);
}
