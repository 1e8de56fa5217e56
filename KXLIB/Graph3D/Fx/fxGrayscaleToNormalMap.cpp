/*
 * Draws a quad whose four coordinate sets read the same grayscale image one texel to each side,
 * and lets a pixel program turn the differences into a normal. The inherited input serves as the
 * destination here, while the image to read is kept in a source of its own.
 */
#include "KXLIB/Graph3D/Fx/fxGrayscaleToNormalMap.h"

#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>

void fxGrayscaleToNormalMap::Init()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // The shader test comes first because it is false without an engine, so the engine pointer is
    // followed only when it exists.
    if (!s_HasPixelShader11() || !engine->GetDevice())
        return;
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    for (uint8_t set = 0; set < 4; ++set)
        m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, set);
    CreateQuad();
    CreateShader();
    SetupPixelShader();
}

void fxGrayscaleToNormalMap::CreateShader()
{
    fxLayer::CreateShader();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const uint32_t stages = std::min(4u, engine ? engine->GetMaxSimultaneousTextures() : 0u);
    const std::shared_ptr<shdPass> pass = m_shader->GetPass(0);
    for (uint32_t stage = 0; stage < stages; ++stage)
    {
        pass->SetTextureStageState(stage, pl3DTSS_TEXCOORDINDEX, stage);
        pass->SetTextureStageState(stage, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
        pass->SetTextureStageState(stage, pl3DTSS_COLORARG1, pl3DTA_TFACTOR);
        pass->SetTextureStageState(stage, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
        pass->SetTextureStageState(stage, pl3DTSS_ALPHAARG1, pl3DTA_TFACTOR);
    }
}

void fxGrayscaleToNormalMap::SetupPixelShader()
{
    if (m_shader && m_shader->GetPass(0))
        m_shader->GetPass(0)->SetPixelShader(PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE);
}

void fxGrayscaleToNormalMap::Render()
{
    // The destination must be current before the base Render asks the device for the viewport to
    // cover.
    BeginTarget();
    fxLayer::Render();
    EndTarget();
    m_input.reset();
    m_targetSource.reset();
    m_textureSource.reset();
}

void fxGrayscaleToNormalMap::FillQuad(float x, float y, float width, float height)
{
    uint32_t w = 0, h = 0;
    if (m_input)
        m_input->GetSize(w, h);
    const float g = w ? 0.5f / float(w) : 0.0f, hh = h ? 0.5f / float(h) : 0.0f;
    // One texel of the destination, not of the source: 256 x 128 gives du = 0.00390625 and dv =
    // 0.0078125. Without a size the offsets are 0 and all four sets read the same spot.
    const float du = w ? 1.0f / float(w) : 0.0f, dv = h ? 1.0f / float(h) : 0.0f;
    const float offsets[4][2] = {{-du, 0.0f}, {du, 0.0f}, {0.0f, dv}, {0.0f, -dv}};
    WriteQuad(x, y, width, height, g, hh, offsets, 4, nullptr, 0);
}

void fxGrayscaleToNormalMap::BindInputs()
{
    BeginPass0();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    for (uint32_t stage = 0; stage < 4; ++stage)
        if (m_textureSource)
            m_textureSource->SetTexture(stage);
        else if (m_targetSource)
            m_targetSource->SetTexture(stage);
        else if (device)
            device->SetTexture(stage, nullptr);
    // Five registers of four floats. With left 0.6, right 0.4 and equal values above and below, dx
    // is 0.2 and dy 0; the program doubles the squares to 0.08 and 0, halves 0.92 + 1 to z = 0.96,
    // and puts out (0.7, 0.5, 0.96, 0.96).
    const float constants[20] = {1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0, 1, 1};
    SetConstants(0, constants, 5);
}
