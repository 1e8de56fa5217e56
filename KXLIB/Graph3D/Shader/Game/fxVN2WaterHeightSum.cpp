/*
 * Draws a single viewport-sized quad whose two texture coordinate sets start from the same corner
 * values and part ways through two matrices. Init builds the vertex layout first, then the quad
 * and the shader that depend on it. Each Render stores the matrices, rewrites the quad from the
 * current viewport, begins pass 0, binds the two sources and draws. FillQuad reads the stored
 * matrices, so they must be in place before it runs.
 */
#include "KXLIB/Graph3D/Shader/Game/fxVN2WaterHeightSum.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <cstring>

namespace
{
pl3DDevice* Device()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDevice() : nullptr;
}

// (u, v) as a 2D point through the matrix: its 2 x 2 part, then its translation row.
void Transform(const mmMatrix44& m, float u, float v, float out[2])
{
    // Row-vector order, with z taken as 0. With a scale of 2 and a translation of 0.25, u = 0.5
    // gives 0.5 x 2 + 0.25 = 1.25.
    out[0] = u * m.m[0][0] + v * m.m[1][0] + m.m[3][0];
    out[1] = u * m.m[0][1] + v * m.m[1][1] + m.m[3][1];
}
} // namespace

fxVN2WaterHeightSum::fxVN2WaterHeightSum()
{
    m_matA.SetIdentity();
    m_matB.SetIdentity();
}

void fxVN2WaterHeightSum::Init()
{
    if (!s_HasPixelShader11() || !Device())
        return;
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    // FillQuad asks the declaration for offsets and stride, so the elements can be reordered here
    // without touching it.
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
    m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 1);
    CreateQuad();
    CreateShader();
    const std::shared_ptr<shdPass> pass = m_shader->GetPass(0);
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        // Stage n reads coordinate set n, which keeps matrix A with the first source and matrix B
        // with the second.
        pass->SetTextureStageState(stage, pl3DTSS_TEXCOORDINDEX, stage);
        pass->SetSamplerState(stage, pl3DSAMP_ADDRESSU, pl3DTADDRESS_WRAP);
        pass->SetSamplerState(stage, pl3DSAMP_ADDRESSV, pl3DTADDRESS_WRAP);
    }
    SetupPixelShader();
}

void fxVN2WaterHeightSum::SetupPixelShader()
{
    if (m_shader && m_shader->GetPass(0))
        m_shader->GetPass(0)->SetPixelShader(PIXEL_SHADER_NAME, PIXEL_SHADER_SOURCE);
}

void fxVN2WaterHeightSum::FillQuad(float x, float y, float width, float height)
{
    if (!m_quad)
        return;
    // Discarding the old contents is fine because the four vertices are rewritten in full.
    auto* out = static_cast<uint8_t*>(m_quad->Lock(0, 0, pl3DLOCK_DISCARD));
    if (!out)
        return;
    const float corners[4][4] = {{x, y, 0.0f, 0.0f},
                                 {x + width, y, 1.0f, 0.0f},
                                 {x + width, y + height, 1.0f, 1.0f},
                                 {x, y + height, 0.0f, 1.0f}};
    const uint32_t stride = m_declaration.GetStride(0);
    const uint32_t setA = m_declaration.GetOffset(pl3DDECLUSAGE_TEXCOORD, 0);
    const uint32_t setB = m_declaration.GetOffset(pl3DDECLUSAGE_TEXCOORD, 1);
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint8_t* vertex = out + size_t(i) * stride;
        const float position[4] = {corners[i][0], corners[i][1], 0.0f, 1.0f};
        std::memcpy(vertex + m_declaration.GetOffset(pl3DDECLUSAGE_POSITIONT, 0), position, sizeof(position));
        // The shift comes before the matrices, so they scale it too: under a scale of 2 it becomes
        // 1/256.
        const float u = corners[i][2] + HALF_TEXEL, v = corners[i][3] + HALF_TEXEL;
        float uv[2];
        Transform(m_matA, u, v, uv);
        std::memcpy(vertex + setA, uv, sizeof(uv));
        Transform(m_matB, u, v, uv);
        std::memcpy(vertex + setB, uv, sizeof(uv));
    }
    m_quad->Unlock();
}

void fxVN2WaterHeightSum::BindInputs()
{
    BeginPass0();
}

void fxVN2WaterHeightSum::Render(const std::shared_ptr<mgTextureDx>& a, const mmMatrix44& matA,
                                 const std::shared_ptr<mgTextureDx>& b, const mmMatrix44& matB)
{
    // Stored ahead of the early return, so the getters report the last matrices even when nothing
    // was drawn.
    m_matA = matA;
    m_matB = matB;
    pl3DDevice* device = Device();
    if (!m_quad || !m_shader || !device)
        return;
    pl3DViewport viewport{};
    device->GetViewport(&viewport);
    FillQuad(float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height));
    BindInputs();
    // Bound after the pass has begun, so the pass cannot replace them. A null source clears its
    // stage instead of leaving an earlier draw's texture there.
    const std::shared_ptr<mgTextureDx>* sources[2] = {&a, &b};
    for (uint32_t stage = 0; stage < 2; ++stage)
        if (*sources[stage])
            (*sources[stage])->SetTexture(stage);
        else
            device->SetTexture(stage, nullptr);
    DrawQuad();
}
