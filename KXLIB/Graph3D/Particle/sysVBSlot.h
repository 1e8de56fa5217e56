#pragma once
// The particle vertex-buffer slot pool: slots of vertices that the particle systems fill each frame.
// The device object makes it with the device (one slot of 3000 vertices), starts its frame in
// BeginFrame and ends it in EndFrame. So far it keeps its slots' sizes and what each frame took;
// the buffers come with the particle systems.
#include <cstdint>
#include <vector>

class sysVBSlot
{
public:
    sysVBSlot(uint32_t slotCount, uint32_t verticesPerSlot) : m_used(slotCount, 0), m_vertices(verticesPerSlot) {}

    // A new frame: every slot empty again.
    void BeginFrame()
    {
        m_inFrame = true;
        std::fill(m_used.begin(), m_used.end(), 0u);
        ++m_frames;
    }
    void EndFrame() { m_inFrame = false; }

    // Takes `count` vertices of the slot; false when the slot has not that many left this frame.
    bool Take(uint32_t slot, uint32_t count)
    {
        if (slot >= m_used.size() || count > m_vertices - m_used[slot])
            return false;
        m_used[slot] += count;
        return true;
    }

    uint32_t GetSlotCount() const { return uint32_t(m_used.size()); }
    uint32_t GetVerticesPerSlot() const { return m_vertices; }
    uint32_t GetUsed(uint32_t slot) const { return slot < m_used.size() ? m_used[slot] : 0; }
    bool IsInFrame() const { return m_inFrame; }
    uint32_t GetFrameCount() const { return m_frames; }

private:
    std::vector<uint32_t> m_used;
    uint32_t m_vertices;
    bool m_inFrame = false;
    uint32_t m_frames = 0;
};
