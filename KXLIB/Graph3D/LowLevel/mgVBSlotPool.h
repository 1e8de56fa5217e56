#pragma once
// The device's side of the particle vertex buffers: the device object makes it with the device (one
// slot of 3000 vertices), starts its frame in BeginFrame, ends it in EndFrame and deletes it before
// the device goes. It keeps each slot's vertex count taken this frame, and tells the particle
// renderer (sysRenderCtrl, which registers the hooks) when a frame starts, so that its pool of
// vertex buffers empties, and when the device goes, so that it lets its buffers and textures go
// while the device still exists.
#include <algorithm>
#include <cstdint>
#include <vector>

class mgVBSlotPool
{
public:
    using Hook = void (*)();
    static inline Hook s_onBeginFrame = nullptr; // the renderer's frame start
    static inline Hook s_onDestroy = nullptr;    // the renderer lets its device objects go

    mgVBSlotPool(uint32_t slotCount, uint32_t verticesPerSlot) : m_used(slotCount, 0), m_vertices(verticesPerSlot) {}
    ~mgVBSlotPool()
    {
        if (s_onDestroy)
            s_onDestroy();
    }
    mgVBSlotPool(const mgVBSlotPool&) = delete;
    mgVBSlotPool& operator=(const mgVBSlotPool&) = delete;

    // A new frame: every slot empty again.
    void BeginFrame()
    {
        m_inFrame = true;
        std::fill(m_used.begin(), m_used.end(), 0u);
        ++m_frames;
        if (s_onBeginFrame)
            s_onBeginFrame();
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
