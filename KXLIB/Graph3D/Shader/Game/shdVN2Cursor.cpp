/*
 * Paints the piece in one constant colour from the texture factor, using two prebuilt passes of
 * which a draw submits one. Build fills the passes, the declaration and the buffers; Begin returns
 * 0 to skip the draw. Begin and RenderPass each ask the loader for the mode again, so nothing is
 * cached between them.
 */
#include "KXLIB/Graph3D/Shader/Game/shdVN2Cursor.h"

#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

uint8_t shdVN2Cursor::s_display = 1;

namespace
{
int32_t CursorPassMode()
{
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    return loader ? loader->GetCursorPassMode() : 0;
}
} // namespace

int32_t shdVN2Cursor::Begin(dispPluginList* context)
{
    if (CursorPassMode() == 0 || !s_display)
        return 0;
    shdShader::Begin(context);
    return 1;
}

void shdVN2Cursor::RenderPass(int32_t)
{
    shdShader::RenderPass(CursorPassMode() == 1 ? 0 : 1);
}

void shdVN2Cursor::Build(void*, shdLoadDesc* desc, void*, void*)
{
    m_flags = 1;
    m_passes.clear();
    for (int i = 0; i < 2; ++i)
    {
        auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH, m_defaults);
        pass->SetColorOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        pass->SetAlphaOp(0, pl3DTA_TFACTOR, pl3DTOP_SELECTARG1, pl3DTA_CURRENT);
        pass->SetRenderState(pl3DRS_TEXTUREFACTOR, 0xFFFFFF00u);
        pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        // Neither pass writes depth. Pass 1 keeps the depth comparison it got from m_defaults.
        if (i == 0)
            pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_ALWAYS);
        AddPass(pass);
    }
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
    if (desc)
        CreateBuffer(*desc);
}
