/*
 * Averages four shifted samples of one render target in a single pass. FillQuad puts the shifts
 * into four coordinate sets, and BindInputs binds the source and loads the weights. Source, spread
 * and factor are read at each draw, so one layer can serve a series of passes with growing spread.
 */
#include "KXLIB/Graph3D/Fx/fxBlurLayer.h"

#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

void fxBlurLayer::Init()
{
    if (!s_HasPixelShader11())
        return;
    InitBlur();
}

void fxBlurLayer::InitBlur()
{
    const std::shared_ptr<shdPass> pass = InitProgramQuad(4, PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE);
    if (!pass)
        return;
    // Taps near the border reach outside 0 to 1; clamping repeats the edge texel there instead of
    // bringing in colour from the opposite side.
    for (uint32_t stage = 0; stage < 4; ++stage)
    {
        pass->SetSamplerState(stage, pl3DSAMP_ADDRESSU, pl3DTADDRESS_CLAMP);
        pass->SetSamplerState(stage, pl3DSAMP_ADDRESSV, pl3DTADDRESS_CLAMP);
    }
}

void fxBlurLayer::SourceHalfTexel(float& u, float& v) const
{
    u = v = 0.0f;
    if (m_source)
        m_source->GetHalfTexel(u, v);
}

void fxBlurLayer::FillQuad(float x, float y, float width, float height)
{
    float g = 0, h = 0;
    SourceHalfTexel(g, h);
    // A spread of 2 moves each tap by one whole texel in both directions.
    const float du = g * m_spread, dv = h * m_spread;
    const float offsets[4][2] = {{-du, dv}, {du, dv}, {du, -dv}, {-du, -dv}};
    WriteQuad(x, y, width, height, g, h, offsets, 4, nullptr, 0);
}

void fxBlurLayer::BindSource()
{
    // A ps.1.1 program samples each stage once, so four taps need the same texture on four stages.
    for (uint32_t stage = 0; stage < 4; ++stage)
        if (m_source)
            m_source->SetTexture(stage);
        else if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDevice())
            engine->GetDevice()->SetTexture(stage, nullptr);
}

void fxBlurLayer::BindInputs()
{
    BeginPass0();
    BindSource();
    // ps.1.1 constants reach only from -1 to 1, so the factor goes in divided by 4 and the
    // program's mul_x4 restores it: a factor of 2 is stored as 0.5.
    const float quarter = m_outputFactor / 4.0f;
    const float constants[8] = {0.5f, 0.5f, 0.5f, 0.5f, quarter, quarter, quarter, 1.0f};
    SetConstants(0, constants, 2);
}
