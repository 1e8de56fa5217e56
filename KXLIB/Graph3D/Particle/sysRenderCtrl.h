#pragma once
// The particle renderer. Particle systems do not draw themselves: during the render passes each one
// queues its particles with its facing renderer on the shader slot of its particle shader, and the
// graph engine, when it reaches the particle stage of a pass, has RenderPass draw every slot that
// takes part in that pass. Systems sharing a shader are drawn together, their vertices streamed into
// a pool of dynamic vertex buffers (sysVBSlot) reused every frame.
//
// One renderer, made on first use. The device's particle pool (mgVBSlotPool) starts its frames
// (BeginFrame) and, when the device goes, makes it let its buffers, shader slots and shaders go.
// The engine's bank flush lets go of the shaders no system uses any more (RemoveUnused).
// It also holds the two settings every particle system reads: the quantity factor of births (the
// game's particle quality) and the collision switch. Main thread only.
#include "KXLIB/Graph3D/Particle/sysFRShaderBank.h"
#include "KXLIB/Graph3D/Particle/sysVBSlot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "KXLIB/Core/kxStringBasic.h"
class sysFRShaderSlot;

class sysRenderCtrl
{
public:
    static sysRenderCtrl& s_Get(); // the one renderer, made on first use

    // Empties the vertex buffers used last frame and the queues of passes that were not drawn (the
    // device's frame start calls it).
    void BeginFrame();
    void EndFrame() { m_inFrame = 0; }
    // Room for up to `wanted` vertices in the current buffer (the next one, made when needed, once it
    // is full): the buffer's index, the first vertex and how many were granted; the write pointer,
    // null when nothing was granted.
    sysVertex* Allocate(uint32_t wanted, uint32_t& slot, uint32_t& start, uint32_t& granted);
    void Commit(uint32_t slot, uint32_t written); // the vertices actually written
    void BindSlot(uint32_t slot);
    void DrawSlot(uint32_t slot, uint32_t start, uint32_t triangles);

    // The shader slot of a particle shader path, shared by every path of the same file title.
    std::shared_ptr<sysFRShaderSlot> GetShaderSlot(const kxString& path, bool fireBlend, bool flag);
    // Draws every slot whose shader takes part in the pass (pass-id bits), then empties their
    // queues; the number of draw calls made.
    uint32_t RenderPass(uint32_t passId);
    uint32_t GetPassCount() const { return m_passCount; } // passes drawn since the start

    // Lets every buffer, shader slot and shader go (the device is going).
    void Clear();
    // Lets go of the shader slots that no facing renderer holds any more, then of the particle shaders
    // nobody else holds (the engine's bank flush calls it).
    void RemoveUnused();

    float GetQuantity() const { return m_quantity; }
    void SetQuantity(float quantity) { m_quantity = quantity; }
    uint8_t GetCollision() const { return m_collision; }
    void SetCollision(uint8_t on) { m_collision = on; }
    bool IsInFrame() const { return m_inFrame != 0; }
    uint32_t GetSlotCount() const { return uint32_t(m_vbSlots.size()); }
    uint32_t GetCurrentSlot() const { return m_current; }
    sysVBSlot* GetSlot(uint32_t i) const { return i < m_vbSlots.size() ? m_vbSlots[i].get() : nullptr; }
    size_t GetShaderSlotCount() const { return m_shaderSlots.size(); }
    sysFRShaderBank& GetShaderBank() { return m_bank; }

    ~sysRenderCtrl(); // the device's hooks are let go first

private:
    sysRenderCtrl();

    uint8_t m_inFrame = 0;
    std::vector<std::shared_ptr<sysVBSlot>> m_vbSlots;
    uint32_t m_current = 0;
    std::unordered_map<std::string, std::shared_ptr<sysFRShaderSlot>> m_shaderSlots;
    std::vector<sysFRShaderSlot*> m_order; // the slots in the order made: they draw in that order
    sysFRShaderBank m_bank;
    float m_quantity = 1.0f;
    uint8_t m_collision = 1;
    uint32_t m_passCount = 0;
};
