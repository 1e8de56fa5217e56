#include "KXLIB/Graph3D/Fx/Game/fxVN2Composer.h"

#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerQuad.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

void fxVN2Composer::Init()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!s_HasPixelShader11() || !engine->GetDevice()) return;
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    for (uint8_t set = 0; set < 4; ++set)
        m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, set);
    CreateQuad();
    fxLayer::CreateShader();
    const std::shared_ptr<shdPass> pass = m_shader->GetPass(0);
    pass->SetPixelShader(PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE);
    for (uint32_t stage = 0; stage < 4; ++stage)
        pass->SetTextureStageState(stage, pl3DTSS_TEXCOORDINDEX, stage);
}

void fxVN2Composer::SetTexture(uint32_t index, const std::shared_ptr<fxRenderTarget>& texture)
{
    if (index < 3) m_textures[index] = texture;
}

const std::shared_ptr<fxRenderTarget>& fxVN2Composer::GetTexture(uint32_t index) const
{
    static const std::shared_ptr<fxRenderTarget> none;
    return index < 3 ? m_textures[index] : none;
}

void fxVN2Composer::FillQuad(float x, float y, float width, float height)
{
    const fxVN2TexSet sets[4] = {fxVN2TargetSet(m_textures[0]), fxVN2TargetSet(m_textures[1]),
                                 fxVN2TargetSet(m_textures[2]), fxVN2TexSet{}};
    fxVN2WriteQuad(m_quad.get(), m_declaration, x, y, width, height, sets, 4);
}

void fxVN2Composer::BindInputs()
{
    BeginPass0();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    for (uint32_t stage = 0; stage < 3; ++stage)
        if (m_textures[stage])
            m_textures[stage]->SetTexture(stage);
        else if (device)
            device->SetTexture(stage, nullptr);
    if (device) device->SetTexture(3, nullptr);
    const float constants[8] = {m_blendFactor, m_blendFactor, m_blendFactor, m_blendFactor,
                                m_glowFactor,  m_glowFactor,  m_glowFactor,  m_glowFactor};
    SetConstants(0, constants, 2);
}
