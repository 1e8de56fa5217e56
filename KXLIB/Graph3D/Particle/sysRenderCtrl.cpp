/*
 * Owns the pool of dynamic vertex buffers and the shader slots through which particles are drawn.
 * Vertices go through Allocate, a write to the returned pointer, Commit, then BindSlot and
 * DrawSlot with the same buffer index. BeginFrame rewinds the pool, and RenderPass draws and
 * empties the queues. m_order holds plain pointers to slots that m_shaderSlots owns, so the two
 * must change together.
 */
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"

#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgStats.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Particle/sysFRShaderSlot.h"
#include "KXLIB/Graph3D/LowLevel/mgVBSlotPool.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"

#include <algorithm>

sysRenderCtrl& sysRenderCtrl::s_Get()
{
    static sysRenderCtrl renderer;
    return renderer;
}

sysRenderCtrl::sysRenderCtrl()
{
    // The hooks are only stored here. They reach the renderer through s_Get, which must not be
    // entered again while this constructor runs.
    mgVBSlotPool::s_onBeginFrame = [] { s_Get().BeginFrame(); };
    mgVBSlotPool::s_onDestroy = [] { s_Get().Clear(); };
    mgStats::s_SetBankCounter(mgStats::FR_SHADER_BANK, [] { return uint32_t(s_Get().GetShaderBank().GetCount()); });
    mgEngineBank::s_SetUpperFlush(mgEngineBank::FR_SHADER_BANK, [] { s_Get().RemoveUnused(); });
}

sysRenderCtrl::~sysRenderCtrl()
{
    // A device going after the program's statics must not call back into this renderer.
    mgVBSlotPool::s_onBeginFrame = nullptr;
    mgVBSlotPool::s_onDestroy = nullptr;
    mgStats::s_SetBankCounter(mgStats::FR_SHADER_BANK, nullptr);
    mgEngineBank::s_SetUpperFlush(mgEngineBank::FR_SHADER_BANK, nullptr);
}

void sysRenderCtrl::BeginFrame()
{
    // Buffers made in memory before the device existed are made again on it.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // The first buffer stands for the whole pool.
    if (engine && engine->GetDevice() && !m_vbSlots.empty() && !m_vbSlots[0]->HasDevice())
        m_vbSlots.clear();
    // Only buffers up to m_current were used; Allocate resets a later one when it moves on to it.
    for (uint32_t i = 0; i <= m_current && i < m_vbSlots.size(); ++i)
        m_vbSlots[i]->Reset();
    // Draws queued for a pass the frame never drew (a fire-blend shader without a pass 32) go now.
    for (auto& entry : m_shaderSlots)
        entry.second->ClearQueue();
    m_current = 0;
    m_inFrame = 1;
}

sysVertex* sysRenderCtrl::Allocate(uint32_t wanted, uint32_t& slot, uint32_t& start, uint32_t& granted)
{
    if (m_vbSlots.empty())
        m_vbSlots.push_back(kxMakeHeapShared<sysVBSlot>(mgHEAP_GRAPH_MESHES));
    // Only a full buffer is left behind, so a grant can be smaller than asked: with 30 vertices
    // free, a request for 100 gets 30, and the caller must ask again for the other 70.
    if (m_vbSlots[m_current]->GetFree() == 0)
    {
        ++m_current;
        if (m_current >= m_vbSlots.size())
            m_vbSlots.push_back(kxMakeHeapShared<sysVBSlot>(mgHEAP_GRAPH_MESHES));
        else
            m_vbSlots[m_current]->Reset();
    }
    sysVBSlot& buffer = *m_vbSlots[m_current];
    slot = m_current;
    start = buffer.GetUsed();
    granted = std::min(wanted, buffer.GetFree());
    return granted ? buffer.Lock(start, granted) : nullptr;
}

void sysRenderCtrl::Commit(uint32_t slot, uint32_t written)
{
    // An index can outlive its buffer, since BeginFrame and Clear may empty the pool; such an
    // index is ignored.
    if (slot < m_vbSlots.size())
        m_vbSlots[slot]->Unlock(written);
}

void sysRenderCtrl::BindSlot(uint32_t slot)
{
    if (slot < m_vbSlots.size())
        m_vbSlots[slot]->Bind();
}

void sysRenderCtrl::DrawSlot(uint32_t slot, uint32_t start, uint32_t triangles)
{
    if (slot < m_vbSlots.size())
        m_vbSlots[slot]->Draw(start, triangles);
}

std::shared_ptr<sysFRShaderSlot> sysRenderCtrl::GetShaderSlot(const kxString& path, bool fireBlend, bool flag)
{
    // Only the title is the key, so the first request decides the path, fireBlend and flag; later
    // requests with the same title get that slot whatever they pass.
    kxString title;
    kxGetFileTitle(title, path);
    const std::string key = title.GetText() ? title.GetText() : "";
    auto found = m_shaderSlots.find(key);
    if (found != m_shaderSlots.end())
        return found->second;
    auto slot = kxMakeHeapShared<sysFRShaderSlot>(mgHEAP_GRAPH, m_bank.Get(path, fireBlend, flag));
    m_shaderSlots.emplace(key, slot);
    m_order.push_back(slot.get());
    return slot;
}

uint32_t sysRenderCtrl::RenderPass(uint32_t passId)
{
    ++m_passCount;
    uint32_t draws = 0;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (engine && engine->GetDevice())
    {
        // Particle positions are already in world space, so the world matrix must be identity.
        mmMatrix44 identity;
        identity.SetIdentity();
        engine->SetWorldMatrix(identity, true);
    }
    for (sysFRShaderSlot* drawn : m_order)
    {
        sysFRShaderSlot& slot = *drawn;
        if (!slot.TakesPart(passId))
            continue;
        const uint32_t passes = slot.GetPassCount();
        for (uint32_t i = 0; i < passes; ++i)
        {
            slot.BeginPass(i);
            // Each shader pass draws the same queue, so it is emptied only after the last one.
            draws += slot.Draw(i == 0);
        }
        slot.ClearQueue();
    }
    return draws;
}

void sysRenderCtrl::Clear()
{
    // Facing renderers may still hold slots after the map lets go of them, so the queues are
    // emptied first.
    for (auto& entry : m_shaderSlots)
        entry.second->ClearQueue();
    m_shaderSlots.clear();
    m_order.clear();
    m_vbSlots.clear();
    m_current = 0;
    m_inFrame = 0;
    m_bank.Clear();
}

void sysRenderCtrl::RemoveUnused()
{
    // A slot only this map holds has no renderer left, and so nothing queued.
    for (auto it = m_shaderSlots.begin(); it != m_shaderSlots.end();)
    {
        if (it->second.use_count() == 1)
        {
            // The pointer leaves m_order before the map frees the slot, or RenderPass would follow
            // a dangling pointer. The search succeeds because GetShaderSlot fills both together.
            m_order.erase(std::find(m_order.begin(), m_order.end(), it->second.get()));
            it = m_shaderSlots.erase(it);
        }
        else
            ++it;
    }
    m_bank.RemoveUnused();
}
