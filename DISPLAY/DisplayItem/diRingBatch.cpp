/*
 * Collects ground rings as textured squares and draws many of them in one call. Init builds the
 * shader, texture and buffers; a pass then runs Begin, DrawRing for each ring and a closing Flush,
 * without which the last rings stay undrawn. The queued vertex count ties these together: at zero
 * the vertex buffer is unlocked, above zero it is locked and being filled. Begin sets device state
 * that the draws rely on, so other drawing should not come in between.
 */
#include "DISPLAY/DisplayItem/diRingBatch.h"

#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/math/mmFrustum.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

namespace
{
constexpr uint32_t kRingFormat = 0x10121; // xyz, diffuse, one texture pair
const float kTexCoords[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
} // namespace

diRingBatch::diRingBatch() = default;

diRingBatch::~diRingBatch()
{
    Release();
}

void diRingBatch::s_Corners(const mmPnt3<float>& c, float r, mmPnt3<float> out[4])
{
    // A centre of (10, 20, 0) with radius 5 gives (15, 25), (5, 25), (15, 15) and (5, 15), each at
    // z 0.1.
    const float z = c.z + 0.1f;
    out[0] = mmPnt3<float>(c.x + r, c.y + r, z);
    out[1] = mmPnt3<float>(c.x - r, c.y + r, z);
    out[2] = mmPnt3<float>(c.x + r, c.y - r, z);
    out[3] = mmPnt3<float>(c.x - r, c.y - r, z);
}

void diRingBatch::s_FillIndices(uint16_t* out)
{
    // The two triangles share the edge between corners 1 and 2. Quad 1 gets 4, 5, 6, 5, 7, 6, and
    // the last quad, 99, reaches vertex 399, well within 16 bits.
    static const uint16_t pattern[6] = {0, 1, 2, 1, 3, 2};
    for (uint32_t quad = 0; quad < INDEX_COUNT / 6; ++quad)
        for (uint32_t i = 0; i < 6; ++i)
            out[quad * 6 + i] = static_cast<uint16_t>(quad * 4 + pattern[i]);
}

bool diRingBatch::Init()
{
    Release();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice() || !engine->GetVBCtrl() || !engine->GetTextureCtrl())
        return false;
    if (mgEngineBank* bank = engine->GetEngineBank())
    {
        shdBank& shaders = bank->GetShaderBank();
        kxString name("DefaultShaderObject");
        // A name of its own keeps the entry below from replacing another shader in the bank.
        shdBank::MakeUniqueName(name);
        auto shader = std::make_shared<shdShader>(shaders.GetStateTable());
        auto pass = std::make_shared<shdPass>(shaders.GetStateTable());
        pass->SetColorWriteMask("rgb");
        pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
        pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_LESSEQUAL);
        // Rings are tested against depth but do not write it, so overlapping rings blend instead
        // of cutting one another off.
        pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
        pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, 1);
        pass->SetRenderState(pl3DRS_SRCBLEND, pl3DBLEND_SRCALPHA);
        pass->SetRenderState(pl3DRS_DESTBLEND, pl3DBLEND_INVSRCALPHA);
        pass->SetRenderState(pl3DRS_ALPHATESTENABLE, 1);
        pass->SetRenderState(pl3DRS_ALPHAREF, 0);
        pass->SetRenderState(pl3DRS_ALPHAFUNC, pl3DCMP_GREATER);
        pass->SetRenderState(pl3DRS_LIGHTING, 0);
        pass->SetTextureStageState(0, pl3DTSS_COLOROP, pl3DTOP_MODULATE);
        pass->SetTextureStageState(0, pl3DTSS_COLORARG1, pl3DTA_TEXTURE);
        pass->SetTextureStageState(0, pl3DTSS_COLORARG2, pl3DTA_DIFFUSE);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAOP, pl3DTOP_MODULATE);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAARG1, pl3DTA_TEXTURE);
        pass->SetTextureStageState(0, pl3DTSS_ALPHAARG2, pl3DTA_DIFFUSE);
        pass->SetTextureStageState(1, pl3DTSS_COLOROP, pl3DTOP_DISABLE);
        pass->SetTextureStageState(1, pl3DTSS_ALPHAOP, pl3DTOP_DISABLE);
        shader->AddPass(pass);
        shaders[name] = shader;
        m_shader = shader;
    }
    mgTextureCtrl* textures = engine->GetTextureCtrl();
    // The size scale of 1 is meant for this texture alone; PopSettings puts the former settings
    // back for later textures.
    textures->PushSettings();
    textures->SetSizeScale(1.0f);
    m_texture = textures->Create1(kxString(TEXTURE), 0, false);
    textures->PopSettings();

    const mgVBCtrl::Buffer& vertices =
        engine->GetVBCtrl()->CreateVB(VERTEX_COUNT, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, kRingFormat,
                                      pl3DPT_TRIANGLELIST);
    if (!vertices)
        return false;
    m_vertices = vertices;
    // DrawRing locks the buffer for the first ring of a batch, so it must start out unlocked.
    m_vertices->Unlock();
    m_indices = mgMakeStaticIndices(engine->GetDevice(), INDEX_COUNT, [](uint16_t* out, uint32_t) { s_FillIndices(out); });
    m_queued = 0;
    return true;
}

void diRingBatch::Release()
{
    mgReleaseBatchBuffers(m_vertices, m_indices);
    m_texture.reset();
    m_shader.reset();
    m_queued = 0;
}

bool diRingBatch::Begin()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!IsReady() || !device)
        return false;
    pl3DMatrix identity{};
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    device->SetTransform(pl3DTS_WORLD, &identity);
    device->SetTransform(pl3DTS_TEXTURE0, &identity);
    if (m_texture)
        m_texture->SetTexture(0);
    else
        device->SetTexture(0, nullptr);
    if (m_shader)
        m_shader->RenderPass(engine->GetDispDev(), 0);
    // Without a pixel shader the device uses the texture stage states set up in Init.
    device->SetPixelShader(nullptr);
    m_indices->SetIndices();
    m_queued = 0;
    return true;
}

bool diRingBatch::DrawRing(const mmFrustum& frustum, const mmPnt3<float>& centre, float radius, uint32_t colour)
{
    if (!IsReady() || !frustum.TestSphere(centre, radius))
        return false;
    // Only the first ring of a batch locks. Discarding gives fresh memory, so the device can go on
    // reading the previous batch while this one is written.
    if (m_queued == 0 && !m_vertices->Lock(0, 0, pl3DLOCK_DISCARD | pl3DLOCK_NOSYSLOCK))
        return false;
    mmPnt3<float> corners[4];
    s_Corners(centre, radius, corners);
    for (uint32_t i = 0; i < 4; ++i)
    {
        m_vertices->SetPosition(m_queued + i, corners[i]);
        m_vertices->SetDiffuse(m_queued + i, colour);
        m_vertices->SetTexCoord(m_queued + i, kTexCoords[i][0], kTexCoords[i][1], 0);
    }
    m_queued += 4;
    ++m_ringsDrawn;
    if (m_queued >= VERTEX_COUNT)
        Flush();
    return true;
}

void diRingBatch::Flush()
{
    if (m_queued == 0 || !IsReady())
        return;
    m_vertices->Unlock();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (pl3DDevice* device = engine ? engine->GetDevice() : nullptr)
    {
        device->SetFVF(m_vertices->GetFVF());
        m_vertices->SetStreamSource(0);
        // Each ring has four vertices and two triangles, so the triangle count is half the vertex
        // count: 3 rings give 12 vertices and 6 triangles.
        m_indices->DrawIndexedPrimitive(0, 0, m_queued, 0, m_queued / 2, pl3DPT_TRIANGLELIST);
    }
    m_queued = 0;
}
