/*
 * Fills the viewport by drawing a quad through an effect file, which allows colours that an
 * ordinary clear cannot express. The constructor builds the effect, the quad and a pass of render
 * states, or leaves the quad null; RenderPass tests for that before it draws. The quad belongs to
 * the engine's buffer control, so the destructor hands it back there.
 */
#include "KXLIB/Graph3D/Fx/fxClearFloatSurface.h"

#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgVertexDx.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <cstring>

fxClearFloatSurface::fxClearFloatSurface()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgVBCtrl* buffers = engine ? engine->GetVBCtrl() : nullptr;
    if (!engine || !engine->GetDevice() || !buffers || !kxFileExists(kxString(EFFECT_FILE), true))
        return;
    Load(kxString(EFFECT_FILE), nullptr);
    m_declaration.AddElementSimple(pl3DDECLTYPE_FLOAT4, pl3DDECLUSAGE_POSITIONT);
    // Dynamic usage is what permits the discard lock that RenderPass takes for each draw.
    m_quad = buffers->CreateVBFromDeclaration(4, pl3DUSAGE_DYNAMIC | pl3DUSAGE_WRITEONLY, m_declaration, pl3DPT_TRIANGLEFAN);
    if (m_quad)
    {
        m_quad->Unlock();
        m_quad->Restore();
    }
    auto pass = kxMakeHeapShared<shdPass>(mgHEAP_GRAPH);
    pass->SetRenderState(pl3DRS_CULLMODE, pl3DCULL_NONE);
    pass->SetRenderState(pl3DRS_ZENABLE, 0);
    pass->SetRenderState(pl3DRS_ZWRITEENABLE, 0);
    pass->SetRenderState(pl3DRS_ZFUNC, pl3DCMP_ALWAYS);
    if (m_shader)
        m_shader->AddPass(pass);
}

fxClearFloatSurface::~fxClearFloatSurface()
{
    if (!m_quad)
        return;
    // The engine is looked up again here, as it may be gone by the time this object is destroyed.
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        if (mgVBCtrl* buffers = engine->GetVBCtrl())
            buffers->Destroy(m_quad.get());
}

void fxClearFloatSurface::SetColor(const float colour[4])
{
    // The size is taken from the member, 16 bytes; the parameter is really a pointer, and its
    // sizeof would give the pointer's size.
    std::memcpy(m_colour, colour, sizeof(m_colour));
}

void fxClearFloatSurface::RenderPass(int32_t pass)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!m_quad || !m_shader || !m_shader->GetEffect() || !device)
        return;
    const std::shared_ptr<pl3DEffect>& effect = m_shader->GetEffect();
    m_shader->SetVector(effect->GetParameterByName(nullptr, "ClearColor"), m_colour);
    // Applied before the effect's pass begins, so a state that the effect sets itself has the last
    // word.
    if (const std::shared_ptr<shdPass> own = m_shader->GetPass(uint32_t(pass)))
        own->ApplyStates();
    // A pass that did not begin must not be ended, hence the return ahead of EndPass.
    if (effect->BeginPass(uint32_t(pass)) != pl3D_OK)
        return;
    effect->CommitChanges();
    pl3DViewport viewport{};
    device->GetViewport(&viewport);
    // Read on each pass so that the quad follows the current target: a viewport at (100, 50) of
    // 640 x 480 gives corners from (100, 50) to (740, 530).
    const float x = float(viewport.x), y = float(viewport.y), w = float(viewport.width), h = float(viewport.height);
    // When the lock fails the draw is skipped, but EndPass below still closes the pass.
    if (auto* out = static_cast<float*>(m_quad->Lock(0, 0, pl3DLOCK_DISCARD)))
    {
        const float corners[16] = {x, y, 0, 1, x + w, y, 0, 1, x + w, y + h, 0, 1, x, y + h, 0, 1};
        // Four corners of four floats are 64 bytes, which fits because the declaration holds
        // nothing but the position.
        std::memcpy(out, corners, sizeof(corners));
        m_quad->Unlock();
        device->SetVertexDeclaration(m_declaration.GetD3DDeclaration(device));
        m_quad->SetStreamSource(0);
        device->DrawPrimitive(pl3DPT_TRIANGLEFAN, 0, 2);
        engine->AddPrimitives(2);
    }
    effect->EndPass();
}
