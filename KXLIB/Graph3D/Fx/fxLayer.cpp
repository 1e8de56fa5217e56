/*
 * Draws a screen-aligned quad through a one-pass shader, as the base for full-screen effects. Init
 * builds the vertex declaration, then the quad sized from it, then the shader. Each draw goes from
 * Render to RenderRect, which fills the vertices, binds pass and textures and draws; the fill and
 * bind steps can be overridden without touching that order. The declaration ties the parts
 * together, since it fixes the buffer size, guides the vertex writing and is set for the draw.
 */
#include "KXLIB/Graph3D/Fx/fxLayer.h"

#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstring>

namespace
{
pl3DDevice* Device()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine ? engine->GetDevice() : nullptr;
}

void PutFloats(uint8_t* at, const float* values, size_t count)
{
    std::memcpy(at, values, count * sizeof(float));
}
} // namespace

bool fxLayer::s_HasPixelShader11()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    return engine && engine->GetPixelShaderVersion() >= PIXEL_SHADER_1_1;
}

fxLayer::~fxLayer()
{
    // The buffer control is asked to destroy the quad while m_quad still holds it; when engine or
    // control is already gone, only the handle is dropped.
    if (!m_quad)
        return;
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (mgVBCtrl* buffers = engine->GetVBCtrl())
            buffers->Destroy(m_quad.get());
}

void fxLayer::Init()
{
    if (!Device())
        return;
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    m_declaration.AddElementSimple(pl3DDECLTYPE_D3DCOLOR, pl3DDECLUSAGE_COLOR);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD);
    CreateQuad();
    CreateShader();
}

void fxLayer::CreateShader()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // Each call starts a new shader, so states or a program set on the earlier pass are lost and
    // have to be set again afterwards.
    m_shader = kxMakeHeapShared<shdShader>(mgHEAP_GRAPH);
    auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_SELECTARG1);
    pass->SetTextureStageState(0, pl3DTSS_ALPHAARG0, pl3DTA_TEXTURE);
    pass->SetRenderState(pl3DRS_ZENABLE, 0);
    pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
    pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_ALWAYS);
    // Blending is on, yet ONE / ZERO simply overwrites the target. An effect that wants to add,
    // such as fxEngine::AddOnto, needs to change just the two factors.
    pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
    pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_ONE);
    pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_ZERO);
    pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 0);
    pass->SetRenderState(pl3DRS_LIGHTING, 0);
    pass->SetRenderState(pl3DRS_SPECULARENABLE, 0);
    const uint32_t stages = engine ? engine->GetMaxSimultaneousTextures() : 0;
    for (uint32_t stage = 0; stage < stages; ++stage)
        pass->SetSamplerState(stage, pl3DSAMP_MIPFILTER, pl3DTEXF_LINEAR);
    if (s_HasPixelShader11())
        pass->SetPixelShader("fxLayerPixelShader", "ps.1.1\ntex t0\nmov r0,t0\n");
    m_shader->AddPass(pass);
}

void fxLayer::CreateQuad()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgVBCtrl* buffers = engine ? engine->GetVBCtrl() : nullptr;
    m_vertexSize = m_declaration.GetStride(0);
    if (!buffers)
        return;
    // A repeated Init replaces the quad, so the old buffer is destroyed before the handle is
    // overwritten.
    if (m_quad)
        buffers->Destroy(m_quad.get());
    m_quad = buffers->CreateVBFromDeclaration(4, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, m_declaration, pl3DPT_TRIANGLEFAN);
    if (m_quad)
        m_quad->Unlock();
}

void fxLayer::BeginTarget()
{
    if (m_input)
        m_input->Begin(1, 1, 1);
}

void fxLayer::EndTarget()
{
    if (m_input)
        m_input->End();
}

void fxLayer::Apply(const std::shared_ptr<fxRenderTarget>& destination, const std::shared_ptr<fxRenderTarget>& source)
{
    // Here the input is the image to read. It stays set after the call, so the layer keeps that
    // target referenced until another input is set. Without a destination the draw goes to the
    // current target.
    m_input = source;
    if (destination)
        destination->Begin(1, 1, 1);
    Render();
    if (destination)
        destination->End();
}

void fxLayer::RenderRect(float x, float y, float width, float height)
{
    if (!m_quad || !m_shader || !Device())
        return;
    // The pass must be applied and the textures bound before the draw. The rectangle is in pixels,
    // because the positions are already transformed.
    FillQuad(x, y, width, height);
    BindInputs();
    DrawQuad();
    // Drawers that start their passes without a program must not inherit the layer's.
    Device()->SetPixelShader(nullptr);
}

void fxLayer::Render()
{
    pl3DDevice* device = Device();
    if (!device)
        return;
    pl3DViewport viewport{};
    device->GetViewport(&viewport);
    RenderRect(float(viewport.x), float(viewport.y), float(viewport.width), float(viewport.height));
}

void fxLayer::FillQuad(float x, float y, float width, float height)
{
    // Direct3D 9 puts pixel centres on whole coordinates but texel centres half a texel in, so the
    // coordinates start half a texel in to line the two up. Without an input the shift is 0.
    float u = 0, v = 0;
    if (m_input)
        m_input->GetHalfTexel(u, v);
    WriteQuad(x, y, width, height, u, v, nullptr, 0, nullptr, 0);
}

void fxLayer::WriteQuad(float x, float y, float width, float height, float u0, float v0, const float (*offsets)[2],
                        uint32_t setCount, const uint32_t* colours, uint32_t colourCount)
{
    if (!m_quad)
        return;
    // Discarding gives up the old contents, so all four vertices are written again on each call.
    auto* out = static_cast<uint8_t*>(m_quad->Lock(0, 0, pl3DLOCK_DISCARD));
    if (!out)
        return;
    // The corners run round the edge, as a triangle fan needs. At a width of 640 and u0 = 0.5 /
    // 640, pixel 0 reads u = 0.5 / 640 and pixel 639 reads 639.5 / 640, both texel centres.
    const float corners[4][4] = {
        {x, y, u0, v0}, {x + width, y, u0 + 1.0f, v0}, {x + width, y + height, u0 + 1.0f, v0 + 1.0f}, {x, y + height, u0, v0 + 1.0f}};
    const uint32_t stride = m_declaration.GetStride(0);
    for (uint32_t i = 0; i < 4; ++i)
    {
        uint8_t* vertex = out + size_t(i) * stride;
        const float position[4] = {corners[i][0], corners[i][1], 0.0f, 1.0f};
        // Walking the declaration lets one routine serve different vertex layouts. Elements of
        // other streams or usages are left unwritten.
        for (const pl3DVertexElement& element : m_declaration.GetElements())
        {
            if (element.stream != 0 || element.type == pl3DDECLTYPE_UNUSED)
                continue;
            uint8_t* at = vertex + element.offset;
            if (element.usage == pl3DDECLUSAGE_POSITIONT)
                PutFloats(at, position, 4);
            else if (element.usage == pl3DDECLUSAGE_COLOR)
            {
                // A colour set the caller gave no value for becomes opaque white.
                const uint32_t colour = colours && element.usageIndex < colourCount ? colours[element.usageIndex] : 0xFFFFFFFFu;
                std::memcpy(at, &colour, 4);
            }
            else if (element.usage == pl3DDECLUSAGE_TEXCOORD)
            {
                float uv[2] = {corners[i][2], corners[i][3]};
                if (offsets && element.usageIndex < setCount)
                {
                    uv[0] += offsets[element.usageIndex][0];
                    uv[1] += offsets[element.usageIndex][1];
                }
                PutFloats(at, uv, 2);
            }
        }
    }
    m_quad->Unlock();
}

bool fxLayer::BeginPass0() const
{
    const std::shared_ptr<shdPass> pass = m_shader ? m_shader->GetPass(0) : nullptr;
    if (!pass)
        return false;
    pass->Apply();
    return true;
}

void fxLayer::SetConstants(uint32_t start, const float* values, uint32_t count)
{
    // The count is in registers of four floats, so 5 needs 20 values.
    if (pl3DDevice* device = Device())
        device->SetPixelShaderConstantF(start, values, count);
}

void fxLayer::BindInputs()
{
    // The result can be ignored because RenderRect has already checked the shader. With no input,
    // stage 0 is emptied so that a texture from an earlier draw is not read.
    BeginPass0();
    if (m_input)
        m_input->SetTexture(0);
    else if (pl3DDevice* device = Device())
        device->SetTexture(0, nullptr);
}

void fxLayer::DrawQuad()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = Device();
    if (!m_quad || !device)
        return;
    m_quad->SetStreamSource(0);
    device->SetVertexDeclaration(m_declaration.GetD3DDeclaration(device));
    // Two triangles share vertex 0: 0-1-2 and 0-2-3. The engine is not tested again, since a
    // device is found only through it.
    device->DrawPrimitive(pl3DPT_TRIANGLEFAN, 0, 2);
    engine->AddPrimitives(2);
}

std::shared_ptr<shdPass> fxLayer::InitProgramQuad(uint8_t sets, const char* programName, const char* programSource)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->GetDevice())
        return nullptr;
    m_declaration.Clear();
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    for (uint8_t set = 0; set < sets; ++set)
        m_declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, set);
    CreateQuad();
    // The qualified call skips a derived CreateShader, so the pass starts from the base states
    // before the given program replaces the base one.
    fxLayer::CreateShader();
    if (!m_shader)
        return nullptr;
    const std::shared_ptr<shdPass> pass = m_shader->GetPass(0);
    if (!pass)
        return nullptr;
    pass->SetPixelShader(programName, programSource);
    for (uint32_t stage = 0; stage < sets; ++stage)
        pass->SetTextureStageState(stage, pl3DTSS_TEXCOORDINDEX, stage);
    return pass;
}
