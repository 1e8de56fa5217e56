#include "KXLIB/Graph3D/LowLevel/mgFontCtrl.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"

#include <algorithm>

mgFontDx* mgGlobalDebugFont = nullptr;

mgFontCtrl::~mgFontCtrl()
{
    for (mgTextureFont* font : m_fonts)
    {
        if (mgGlobalDebugFont == font)
            mgGlobalDebugFont = nullptr;
        delete font;
    }
    m_fonts.clear();
}

mgFontDx* mgFontCtrl::LoadFont(const char* path, int32_t glyphCount, int32_t pages, int32_t style)
{
    if (!path || !*path)
        return nullptr;
    auto* font = new mgTextureFont(path, glyphCount, pages, style);
    m_fonts.push_back(font);
    return font;
}

bool mgFontCtrl::Owns(const mgFontDx* font) const
{
    for (const mgTextureFont* own : m_fonts)
        if (own == font)
            return true;
    return false;
}

void mgFontCtrl::SetCacheSize(uint32_t width, uint32_t height)
{
    const mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->HasDevice())
    {
        width = std::min(width, engine->GetMaxTextureWidth());
        height = std::min(height, engine->GetMaxTextureHeight());
    }
    m_cacheWidth = width;
    m_cacheHeight = height;
}

void mgFontCtrl::InitShader(shdBank& bank)
{
    kxString name("DefaultShaderObject");
    shdBank::MakeUniqueName(name);
    auto shader = std::make_shared<shdShader>(bank.GetStateTable());
    auto pass = std::make_shared<shdPass>(bank.GetStateTable());
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_MODULATE);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
    pass->SetSamplerState(0, pl3DSAMP_MAGFILTER, pl3DTEXF_POINT);
    pass->SetSamplerState(0, pl3DSAMP_MINFILTER, pl3DTEXF_POINT);
    pass->SetRenderState(pl3DRS_ZWRITEENABLE, 1);
    pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
    pass->SetRenderState(pl3DRS_ALPHAREF, 1);
    pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
    pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    shader->AddPass(pass);
    bank[name] = shader;
    m_shader = shader;
}
