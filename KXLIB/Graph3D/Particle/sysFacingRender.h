#pragma once
// Writes a particle system's live particles as camera-facing sprites: one triangle a particle, its
// right angle at the sprite's top-left corner and legs three sizes long; the mask texture keeps only
// the square of side 2 x size centred on the particle. Each system owns one; its shader slot is
// shared by every system of the same particle shader, and it keeps its own copy of the shader's
// gradient so that it can scale its system's opacity alone.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Particle/sysGradient.h"
#include "KXLIB/Graph3D/Particle/sysParticle.h"
#include "KXLIB/math/mmMatrix44.h"

#include <cstdint>
#include <memory>

class sysFRShaderSlot;
struct sysVertex;

class sysFacingRender
{
public:
    struct Chunk
    {
        uint32_t slot;  // vertex buffer of the renderer's pool
        uint32_t start; // first vertex
        uint32_t count; // particles (three vertices each)
    };

    // The shader slot of the particle shader at path (sysRenderCtrl::GetShaderSlot).
    sysFacingRender(const kxString& path, bool fireBlend, bool flag);
    ~sysFacingRender(); // its queued draws go with it
    sysFacingRender(const sysFacingRender&) = delete;
    sysFacingRender& operator=(const sysFacingRender&) = delete;

    // A change of more than 2/255 rescales the gradient's opacity; smaller ones change nothing.
    void SetAlpha(float alpha);
    // Queues the particles on the shader slot when its shader takes part in the pass.
    void Queue(uint32_t passId, const kxVector<sysParticle>& particles, const uint8_t flags[3],
               const mmMatrix44& basis);
    void SetAlphaTest(bool on);
    // Writes every live particle into the renderer's vertex buffers (flags: mirror, lift, rotation;
    // basis rows 0 and 1: the camera's right and up axes).
    void Fill(const kxVector<sysParticle>& particles, const uint8_t flags[3], const mmMatrix44& basis);
    // The three vertices of one particle (the body of Fill).
    static void s_WriteParticle(sysVertex* out, const sysParticle& p, const uint8_t flags[3], const mmPnt3<float>& right,
                                const mmPnt3<float>& up, uint32_t colour, const float frame[6]);

    const kxVector<Chunk>& GetChunks() const { return m_chunks; }
    uint32_t GetVisibleCount() const { return m_visible; }
    uint32_t GetTotal() const { return m_total; }
    float GetAlpha() const { return m_alpha; }
    const sysGradient& GetGradient() const { return m_gradient; }
    const std::shared_ptr<sysFRShaderSlot>& GetShaderSlot() const { return m_shaderSlot; }

private:
    kxVector<Chunk> m_chunks;
    float m_alpha = 1.0f;
    std::shared_ptr<sysFRShaderSlot> m_shaderSlot;
    sysGradient m_gradient;
    uint32_t m_visible = 0;
    uint32_t m_total = 0;
};
