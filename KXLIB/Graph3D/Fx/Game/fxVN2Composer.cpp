/*
 * Merges up to three render targets into the current one with a single pixel program. Init builds
 * the quad and the program; FillQuad derives one coordinate set from each target, and BindInputs
 * puts the same targets on the stages of the same number. The two must stay in step, because a
 * ps.1.1 program samples stage n with coordinate set n.
 */
#include "KXLIB/Graph3D/Fx/Game/fxVN2Composer.h"

#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerQuad.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

void fxVN2Composer::Init()
{
    if (s_HasPixelShader11())
        InitProgramQuad(4, PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE);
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
    // The program also samples t3, though its result goes unused; emptying the stage keeps it from
    // reading a texture that an earlier draw left bound.
    if (device) device->SetTexture(3, nullptr);
    // Example for the glow: a texel of 0.1 becomes (0.1 + 0.1) x 2 = 0.4, and with k1 = 0.5 adds
    // 0.2 to the scene.
    const float constants[8] = {m_blendFactor, m_blendFactor, m_blendFactor, m_blendFactor,
                                m_glowFactor,  m_glowFactor,  m_glowFactor,  m_glowFactor};
    SetConstants(0, constants, 2);
}
