/*
 * Collects draws for one shared shader and replays them in queue order for each pass. Draw with
 * fill set has each renderer write its vertices first; later calls reuse the chunks that fill left
 * behind, so the filling call must come first. Without a shader the slot has no passes and takes
 * part in none.
 */
#include "KXLIB/Graph3D/Particle/sysFRShaderSlot.h"

#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"

#include <algorithm>

void sysFRShaderSlot::Queue(const kxVector<sysParticle>& particles, const uint8_t flags[3], const mmMatrix44& basis,
                            sysFacingRender* renderer)
{
    // Flags and basis are copied, but particles and renderer are kept as plain pointers: both must
    // outlive the queue entry.
    Draw_ draw{&particles, {flags[0], flags[1], flags[2]}, basis, renderer};
    m_queue.push_back(draw);
}

bool sysFRShaderSlot::TakesPart(uint32_t passId) const
{
    return m_shader && m_shader->TakesPart(passId);
}

uint32_t sysFRShaderSlot::GetPassCount() const
{
    return m_shader ? m_shader->GetPassCount() : 0;
}

void sysFRShaderSlot::SetAlphaTest(bool on)
{
    if (m_shader)
        m_shader->SetAlphaTest(on);
}

void sysFRShaderSlot::BeginPass(uint32_t pass)
{
    if (m_shader)
        m_shader->BeginPass(pass);
}

void sysFRShaderSlot::Forget(const sysFacingRender* renderer)
{
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [renderer](const Draw_& d) { return d.renderer == renderer; }),
                  m_queue.end());
}

uint32_t sysFRShaderSlot::Draw(bool fill)
{
    sysRenderCtrl& ctrl = sysRenderCtrl::s_Get();
    uint32_t draws = 0;
    bool pending = false;
    uint32_t pendingSlot = 0, pendingStart = 0, pendingCount = 0;
    auto flush = [&] {
        if (pending && pendingCount > 0)
        {
            ctrl.DrawSlot(pendingSlot, pendingStart, pendingCount);
            ++draws;
        }
        pending = false;
        pendingCount = 0;
    };
    for (const Draw_& draw : m_queue)
    {
        if (fill)
            draw.renderer->Fill(*draw.particles, draw.flags, draw.basis);
        if (draw.renderer->GetVisibleCount() == 0)
            continue;
        for (const sysFacingRender::Chunk& chunk : draw.renderer->GetChunks())
        {
            // Chunks that follow each other in one buffer join into a single call, which relies on
            // their vertices being contiguous. Chunks (slot 0, start 0, count 10), (0, 30, 5) and
            // (1, 0, 4) give two calls: 15 particles from vertex 0 of slot 0, then 4 of slot 1.
            if (!pending || chunk.slot != pendingSlot)
            {
                flush();
                ctrl.BindSlot(chunk.slot);
                pending = true;
                pendingSlot = chunk.slot;
                pendingStart = chunk.start;
            }
            pendingCount += chunk.count;
        }
    }
    // The last run has no following chunk to trigger its flush.
    flush();
    return draws;
}
