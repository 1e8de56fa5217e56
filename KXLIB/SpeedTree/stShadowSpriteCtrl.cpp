/*
 * Draws camera-facing quads in batches from one dynamic vertex buffer. Begin locks the buffer and
 * fixes the orientation for the batch, AddSprite writes six vertices at the cursor and raises the
 * count, Unlock ends the writing and Flush draws what was counted. Unlock has to come before
 * Flush, and the count is reset by Begin, not by Flush. The time and the view matrix are read in
 * Begin, so both must be set before it.
 */
#include "KXLIB/SpeedTree/stShadowSpriteCtrl.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/SpeedTree/stTreeShaders.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <cmath>

namespace
{
constexpr float kDegrees = 3.14159265358979f / 180.0f;

bool FloatShadowMap(mgEngineDx* engine)
{
    return engine && engine->GetShadowMapCtrl() && engine->GetShadowMapCtrl()->IsFloatMode();
}
} // namespace

stShadowSpriteCtrl::stShadowSpriteCtrl()
{
    m_orientation.SetIdentity();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine)
        return;
    m_shader = stTreeShaders::BuildShadowSprite(FloatShadowMap(engine));
    if (mgVBCtrl* buffers = engine->GetVBCtrl())
    {
        mgVBDeclaration declaration;
        declaration.AddElementSimple(pl3DDECLTYPE_FLOAT3, pl3DDECLUSAGE_POSITION);
        declaration.AddElementIndexed(pl3DDECLTYPE_FLOAT2, pl3DDECLUSAGE_TEXCOORD, 0);
        m_vertices = buffers->CreateVBFromDeclaration(kMaxSprites * kVerticesPerSprite,
                                                      pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, declaration,
                                                      pl3DPT_TRIANGLELIST);
        // The buffer is released here so that Begin can take its own lock.
        if (m_vertices)
            m_vertices->Unlock();
    }
}

stShadowSpriteCtrl::~stShadowSpriteCtrl()
{
    // Gives back a lock that a Begin without Unlock would leave on the buffer before it is
    // destroyed.
    Unlock();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (m_vertices && engine && engine->GetVBCtrl())
        engine->GetVBCtrl()->Destroy(m_vertices.get());
}

void stShadowSpriteCtrl::Begin()
{
    m_count = 0;
    m_cursor = m_vertices ? static_cast<Vertex*>(m_vertices->Lock(0, 0, pl3DLOCK_DISCARD)) : nullptr;
    mmMatrix44 inverseView;
    inverseView.SetIdentity();
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (!inverseView.SetInverse(engine->GetViewMatrix()))
            inverseView.SetIdentity();
    // The swing runs between -6 and +6 degrees: at time 3.14 the sine is 1 and the angle 6
    // degrees. A full swing takes about 12.6 time units.
    m_orientation.SetRotationY(std::sin(m_time * 0.5f) * 6.0f * kDegrees);
    m_orientation.PreMultiply(inverseView); // the inverse view first, then the rocking
}

void stShadowSpriteCtrl::AddSprite(const mmPnt3<float>& position, const mmAABB& box)
{
    // Flush draws with the texture bound at this moment, so the sprites of one batch must share
    // it. Begin then sets the count back to 0 and the cursor to the start.
    if (m_count >= kMaxSprites)
    {
        Unlock();
        Flush();
        Begin();
    }
    if (!m_cursor)
        return;
    // Half sizes: a box from -200 to 200 in x and 100 to 700 in z gives 200 and 300. The y extent
    // only moves the centre.
    const float hw = (box.max.x - box.min.x) * 0.5f, hh = (box.max.z - box.min.z) * 0.5f;
    const mmPnt3<float> c((box.min.x + box.max.x) * 0.5f + position.x, (box.min.y + box.max.y) * 0.5f + position.y,
                          (box.min.z + box.max.z) * 0.5f + position.z);
    const float* m0 = m_orientation.m[0];
    const float* m1 = m_orientation.m[1];
    const mmPnt3<float> right(m0[0] * hw, m0[1] * hw, m0[2] * hw), up(m1[0] * hh, m1[1] * hh, m1[2] * hh);
    const mmPnt3<float> bl = c - right - up, br = c + right - up, tl = c - right + up, tr = c + right + up;
    const struct
    {
        const mmPnt3<float>& p;
        float u, v;
    } corners[6] = {{bl, 0, 1}, {br, 1, 1}, {tl, 0, 0}, {br, 1, 1}, {tl, 0, 0}, {tr, 1, 0}};
    for (const auto& corner : corners)
    {
        *m_cursor++ = Vertex{{corner.p.x, corner.p.y, corner.p.z}, {corner.u, corner.v}};
    }
    ++m_count;
}

void stShadowSpriteCtrl::Unlock()
{
    // The cursor doubles as the lock flag, so a second Unlock does nothing.
    if (m_vertices && m_cursor)
        m_vertices->Unlock();
    m_cursor = nullptr;
}

void stShadowSpriteCtrl::Flush()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (m_count == 0 || !engine || !engine->GetDevice() || !m_vertices)
        return;
    mmMatrix44 identity;
    identity.SetIdentity();
    // The vertices already hold world positions.
    engine->SetWorldMatrix(identity, true);
    if (m_shader)
        if (std::shared_ptr<shdPass> pass = m_shader->GetPass(0))
            pass->Apply();
    if (FloatShadowMap(engine))
    {
        const float zero[4] = {0, 0, 0, 0};
        engine->GetDevice()->SetPixelShaderConstantF(1, zero, 1);
    }
    m_vertices->SetStreamSource(0);
    engine->GetDevice()->SetVertexDeclaration(m_vertices->GetD3DDeclaration());
    m_vertices->DrawPrimitive(0, m_count * 2); // counts the triangles and the draw
}
