/*
 * Distorts one image with a moving noise texture and mixes it with a plain image through a mask.
 * Init makes the program, loads the noise and sets the bump matrix; after that the movement comes
 * from FillQuad alone, which reads the engine clock, so the quad has to be refilled for the haze
 * to move. FillQuad and BindInputs use the same order of images, which differs from the index
 * order of SetTexture.
 */
#include "KXLIB/Graph3D/Fx/Game/fxVN2HeatComposer.h"

#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerQuad.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <cmath>
#include <cstring>

void fxVN2HeatComposer::Init()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!s_HasPixelShader11() || !InitProgramQuad(4, PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE))
        return;
    if (mgTextureCtrl* textures = engine->GetTextureCtrl())
        m_noise = textures->Create1(kxString(NOISE_FILE), 0, false);
    // Comes after the program is made, because the matrix is stored in the shader's pass; it
    // replaces any strength set before Init.
    SetHeatStrength(START_STRENGTH);
}

void fxVN2HeatComposer::SetHeatStrength(float s)
{
    m_strength = s;
    const std::shared_ptr<shdPass> pass = m_shader ? m_shader->GetPass(0) : nullptr;
    if (!pass) return;
    // Stage states are 32-bit integers, so the float's bit pattern is copied, not its value: 0.5
    // goes in as 0x3F000000, where a conversion would give 0.
    uint32_t bits = 0;
    std::memcpy(&bits, &s, sizeof(bits));
    pass->SetTextureStageState(1, pl3DTSS_BUMPENVMAT00, bits);
    pass->SetTextureStageState(1, pl3DTSS_BUMPENVMAT01, 0);
    pass->SetTextureStageState(1, pl3DTSS_BUMPENVMAT10, bits);
    pass->SetTextureStageState(1, pl3DTSS_BUMPENVMAT11, 0);
}

float fxVN2HeatComposer::s_NoiseScroll(int64_t timeMs)
{
    const double scroll = double(timeMs) * SCROLL_PER_MS;
    // 12345 ms gives 1.2345 and returns 0.2345. Because floor rounds down, a negative time also
    // lands in the range: -2500 ms gives -0.25 and returns 0.75. The subtraction is done in
    // double, before precision is lost to float.
    return float(scroll - std::floor(scroll));
}

void fxVN2HeatComposer::SetTexture(uint32_t index, const std::shared_ptr<fxRenderTarget>& texture)
{
    if (index < 3) m_textures[index] = texture;
}

const std::shared_ptr<fxRenderTarget>& fxVN2HeatComposer::GetTexture(uint32_t index) const
{
    static const std::shared_ptr<fxRenderTarget> none;
    return index < 3 ? m_textures[index] : none;
}

void fxVN2HeatComposer::FillQuad(float x, float y, float width, float height)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    kxClock* clock = engine ? engine->GetClock() : nullptr;
    fxVN2TexSet noise = fxVN2TargetSet(m_textures[0]);
    noise.uSpan = 2.0f; // the noise repeats twice across the screen
    // Added to the origin, the scroll moves all four corners equally and leaves the span at 1.
    // Without a clock the noise stands still.
    noise.v += s_NoiseScroll(clock ? clock->GetTime() : 0);
    const fxVN2TexSet sets[4] = {noise, fxVN2TargetSet(m_textures[1]), fxVN2TargetSet(m_textures[0]),
                                 fxVN2TargetSet(m_textures[2])};
    fxVN2WriteQuad(m_quad.get(), m_declaration, x, y, width, height, sets, 4);
}

void fxVN2HeatComposer::BindInputs()
{
    BeginPass0();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (m_noise)
        m_noise->SetTexture(0);
    else if (device)
        device->SetTexture(0, nullptr);
    // The image to distort must sit on stage 1, where texbem offsets its lookup by the noise of
    // stage 0. A change here needs the same change in the sets of FillQuad.
    const uint32_t imageOfStage[3] = {1, 0, 2}; // stages 1, 2, 3
    for (uint32_t stage = 1; stage < 4; ++stage)
        if (const std::shared_ptr<fxRenderTarget>& image = m_textures[imageOfStage[stage - 1]])
            image->SetTexture(stage);
        else if (device)
            device->SetTexture(stage, nullptr);
}
