/*
 * Blends one render target over whatever the current target already holds, using only
 * fixed-function states. Init records these states once in a pass of the layer's shader; for a
 * draw, FillQuad writes the corners and BindInputs begins that pass before it touches stage 0. The
 * target is held by shared pointer, so it stays alive until another one is set.
 */
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerGF2.h"

#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerQuad.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

void fxVN2ComposerGF2::Init()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice()) return;
    // Cleared first so that a repeated Init does not append a second position and coordinate set
    // to the vertex layout.
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    CreateQuad();
    // A plain pass of its own: no pixel program at any version, the alpha test does the cut.
    m_shader = kxMakeHeapShared<shdShader>(mgHEAP_GRAPH);
    auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    // SELECTARG1 passes the texel through unchanged. The vertices carry no colour, so the usual
    // modulation with the diffuse colour is left out.
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
    pass->SetRenderState(pl3DRS_ZENABLE, 0);
    pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
    pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_ALWAYS);
    pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
    pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
    pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
    // The comparison is strict: a texel of alpha 8 is dropped, one of alpha 9 is kept and blended
    // at 9/255, about 3.5 percent.
    pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass->SetRenderState(pl3DRS_ALPHAREF, ALPHA_REFERENCE);
    pass->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATER);
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    pass->SetRenderState(pl3DRS_SPECULARENABLE, 0);
    m_shader->AddPass(pass);
}

void fxVN2ComposerGF2::FillQuad(float x, float y, float width, float height)
{
    // Computed anew for each fill, since the half texel depends on the size of the target set at
    // that moment.
    const fxVN2TexSet set = fxVN2TargetSet(m_texture0);
    fxVN2WriteQuad(m_quad.get(), m_declaration, x, y, width, height, &set, 1);
}

void fxVN2ComposerGF2::BindInputs()
{
    BeginPass0();
    if (m_texture0)
        m_texture0->SetTexture(0);
    else if (mgEngineDx* engine = mgEngineDx::s_GetEngine(); engine && engine->GetDevice())
        engine->GetDevice()->SetTexture(0, nullptr);
}
