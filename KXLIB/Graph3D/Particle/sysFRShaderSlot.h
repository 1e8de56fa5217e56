#pragma once
// The draws queued this pass on one particle shader: each a system's particles, render flags and
// camera basis with its facing renderer. RenderPass of sysRenderCtrl begins each shader pass and has
// the slot draw its queue: the first pass fills the vertex buffers, every pass draws what was filled,
// one draw call per vertex buffer run.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Particle/sysParticle.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cstdint>
#include <memory>
#include <vector>

class sysFacingRender;
class sysFRShader;

class sysFRShaderSlot
{
public:
    explicit sysFRShaderSlot(std::shared_ptr<sysFRShader> shader) : m_shader(std::move(shader)) {}

    struct Draw_
    {
        const kxVector<sysParticle>* particles;
        uint8_t flags[3];
        mmMatrix44 basis;
        sysFacingRender* renderer;
    };

    void Queue(const kxVector<sysParticle>& particles, const uint8_t flags[3], const mmMatrix44& basis,
               sysFacingRender* renderer);
    bool TakesPart(uint32_t passId) const;
    uint32_t GetPassCount() const;
    void SetAlphaTest(bool on);
    void BeginPass(uint32_t pass);
    // Draws the queue (filling the buffers first when fill); the draw calls made.
    uint32_t Draw(bool fill);
    void ClearQueue() { m_queue.clear(); }
    // A renderer going away takes its queued draws with it.
    void Forget(const sysFacingRender* renderer);

    size_t GetQueueSize() const { return m_queue.size(); }
    const std::shared_ptr<sysFRShader>& GetShader() const { return m_shader; }

private:
    std::shared_ptr<sysFRShader> m_shader;
    std::vector<Draw_> m_queue;
};
