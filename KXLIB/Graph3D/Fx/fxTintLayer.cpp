/*
 * Turns the input into a tinted grayscale, by pixel program where the device runs 1.1 and by
 * texture stages elsewhere. Both routes take the luminance weights from the vertices, which is why
 * the layer declares its own format with two colours. SetupPixelShader fetches both programs once,
 * and BindInputs picks one at each draw, so a new colour or inverse flag needs no rebuilt shader.
 */
#include "KXLIB/Graph3D/Fx/fxTintLayer.h"

#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdPixelShader.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

void fxTintLayer::Init()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice())
        return;
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 0);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR, 1);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD);
    // The declaration must be complete here, since the quad's vertices take their size from it.
    CreateQuad();
    CreateShader();
    SetupPixelShader();
}

void fxTintLayer::CreateShader()
{
    fxLayer::CreateShader();
    const std::shared_ptr<shdPass> pass = m_shader->GetPass(0);
    // The quad's output multiplies what the target already holds: 0.5 over 0.8 leaves 0.4.
    if (!s_HasPixelShader11())
        pass->SetBlend(pl3DBLEND_DESTCOLOR, pl3DBLEND_ZERO);
    pass->SetRenderState(pl3DRS_SPECULARENABLE, 0);
    // The half grey in COLOR 1 lifts a texel of 0.4 to about 0.5 + 0.4 × 0.5 = 0.7. DOTPRODUCT3 in
    // stage 1 takes 0.5 as zero, so without this bias dark texels would count as negative.
    pass->SetColorOp(0, pl3DTA_TEXTURE, pl3DTOP_MULTIPLYADD, pl3DTA_SPECULAR, pl3DTA_SPECULAR);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
    pass->SetColorOp(1, pl3DTA_CURRENT, pl3DTOP_DOTPRODUCT3, pl3DTA_DIFFUSE);
    pass->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(1, pl3DTSS_ALPHAARG1, pl3DTA_CURRENT);
    pass->SetRenderState(pl3DRS_TEXTUREFACTOR, m_colour);
}

void fxTintLayer::SetupPixelShader()
{
    if (!s_HasPixelShader11())
        return;
    // The bank keeps one program per name: a scratch pass fetches (or assembles) each.
    shdPass scratch;
    scratch.SetPixelShader(TINT_NAME, TINT_SOURCE);
    m_tint = scratch.GetPixelShader();
    scratch.SetPixelShader(INVERSE_NAME, INVERSE_SOURCE);
    m_tintInverse = scratch.GetPixelShader();
}

void fxTintLayer::FillQuad(float x, float y, float width, float height)
{
    float u = 0, v = 0;
    if (m_input)
        m_input->GetHalfTexel(u, v);
    const uint32_t colours[2] = {LUMINANCE_WEIGHTS, HALF_GREY};
    WriteQuad(x, y, width, height, u, v, nullptr, 0, colours, 2);
}

void fxTintLayer::BindInputs()
{
    // Written into the pass before the base binding begins it, so that the current colour goes out
    // with the pass's states.
    if (m_shader && m_shader->GetPass(0))
        m_shader->GetPass(0)->SetRenderState(pl3DRS_TEXTUREFACTOR, m_colour);
    fxLayer::BindInputs();
    if (!s_HasPixelShader11())
        return;
    // The default 0xFF404040 gives about 0.251 per colour channel, which the programs' factor of
    // four brings back to about 1.
    const float colour[4] = {float((m_colour >> 16) & 0xFF) / 255.0f, float((m_colour >> 8) & 0xFF) / 255.0f,
                             float(m_colour & 0xFF) / 255.0f, float((m_colour >> 24) & 0xFF) / 255.0f};
    SetConstants(0, colour, 1);
    // Set after the base binding, because beginning the pass sets the pass's own program.
    const std::shared_ptr<shdPixelShader>& program = m_inverse ? m_tintInverse : m_tint;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (program && engine && engine->GetDevice())
        engine->GetDevice()->SetPixelShader(program->GetD3DShader());
}
