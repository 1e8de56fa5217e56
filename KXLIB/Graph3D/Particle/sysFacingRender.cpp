/*
 * Turns one system's particles into triangles in the shared vertex buffers. Queue only records the
 * request on the shader slot; the slot later calls Fill, which leaves the written ranges in the
 * chunk list for the slot to draw. Colour comes from the renderer's own gradient and texture
 * coordinates from the shader's frames, both picked by particle age.
 */
#include "KXLIB/Graph3D/Particle/sysFacingRender.h"

#include "KXLIB/Graph3D/Particle/sysFRShader.h"
#include "KXLIB/Graph3D/Particle/sysFRShaderSlot.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"

#include <algorithm>
#include <cmath>

sysFacingRender::sysFacingRender(const kxString& path, bool fireBlend, bool flag)
    : m_shaderSlot(sysRenderCtrl::s_Get().GetShaderSlot(path, fireBlend, flag))
{
    if (m_shaderSlot && m_shaderSlot->GetShader())
        m_gradient = m_shaderSlot->GetShader()->GetGradient();
}

sysFacingRender::~sysFacingRender()
{
    // The slot is shared and may outlive this object, and its queue holds raw pointers to
    // renderers.
    if (m_shaderSlot)
        m_shaderSlot->Forget(this);
}

void sysFacingRender::SetAlpha(float alpha)
{
    // The comparison is with the last alpha applied, so small steps add up: from 1.0, 0.995 is
    // ignored, but 0.99 then differs by 0.01 and is applied.
    if (std::fabs(alpha - m_alpha) > 0.007843138f)
    {
        m_alpha = alpha;
        m_gradient.ScaleAlpha(alpha);
    }
}

void sysFacingRender::Queue(uint32_t passId, const kxVector<sysParticle>& particles, const uint8_t flags[3],
                            const mmMatrix44& basis)
{
    if (m_shaderSlot && m_shaderSlot->TakesPart(passId))
        m_shaderSlot->Queue(particles, flags, basis, this);
}

void sysFacingRender::SetAlphaTest(bool on)
{
    if (m_shaderSlot)
        m_shaderSlot->SetAlphaTest(on);
}

// Corners are in units of the size around the particle. At size 2, unrotated, they lie at (-2, 2),
// (6, 2) and (-2, -6) along right and up; the sprite's square covers the first half of each leg,
// which is why frame coordinates run to twice the frame's width and height.
void sysFacingRender::s_WriteParticle(sysVertex* out, const sysParticle& p, const uint8_t flags[3],
                                      const mmPnt3<float>& right, const mmPnt3<float>& up, uint32_t colour,
                                      const float frame[6])
{
    static const float kCorners[3][2] = {{-1.0f, 1.0f}, {3.0f, 1.0f}, {-1.0f, -3.0f}};
    static const float kMask[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const bool rotate = flags[2] != 0;
    const bool mirror = flags[0] != 0 && p.mirrored;
    const bool lift = flags[1] != 0;
    const float s = p.currentSize;
    const float c = rotate ? std::cos(p.rotation) : 1.0f;
    const float n = rotate ? std::sin(p.rotation) : 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        float x = kCorners[k][0];
        const float y = kCorners[k][1];
        // Mirroring comes before rotation and leaves the texture coordinates with their corners,
        // so the image flips about its own vertical axis.
        if (mirror)
            x = -x;
        // A positive angle turns the sprite clockwise as seen with right and up: at 90 degrees
        // (-1, 1) goes to (1, 1).
        const float xr = rotate ? x * c + y * n : x;
        const float yr = rotate ? -x * n + y * c : y;
        sysVertex& v = out[k];
        v.position[0] = p.position.x + s * (xr * right.x + yr * up.x);
        v.position[1] = p.position.y + s * (xr * right.y + yr * up.y);
        v.position[2] = p.position.z + s * (xr * right.z + yr * up.z) + (lift ? s : 0.0f);
        v.colour = colour;
        v.atlas[0] = frame[2 * k];
        v.atlas[1] = frame[2 * k + 1];
        v.mask[0] = kMask[k][0];
        v.mask[1] = kMask[k][1];
    }
}

void sysFacingRender::Fill(const kxVector<sysParticle>& particles, const uint8_t flags[3], const mmMatrix44& basis)
{
    static const float kWholeTexture[6] = {0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 2.0f};
    sysRenderCtrl& ctrl = sysRenderCtrl::s_Get();
    const sysFRShader* shader = m_shaderSlot ? m_shaderSlot->GetShader().get() : nullptr;
    const uint32_t frameCount = shader ? uint32_t(shader->GetFrames().size()) : 0u;
    const float frames = float(frameCount);
    const mmPnt3<float> right(basis.m[0][0], basis.m[0][1], basis.m[0][2]);
    const mmPnt3<float> up(basis.m[1][0], basis.m[1][1], basis.m[1][2]);
    m_total = uint32_t(particles.size());
    m_chunks.clear();
    m_visible = 0;
    // Buffers are locked for the live particles alone: an unlock sends the whole locked range.
    uint32_t remaining = 0;
    for (const sysParticle& p : particles)
        remaining += p.age < sysDEAD_AGE;
    uint32_t next = 0;
    while (remaining > 0)
    {
        uint32_t slot = 0, start = 0, granted = 0;
        // The grant may be smaller than the request, so the loop goes on where it stopped. With
        // 100 live particles and 192 of 300 vertices granted, 64 go into the first chunk and the
        // next request is for 108.
        sysVertex* out = ctrl.Allocate(3 * remaining, slot, start, granted);
        const uint32_t room = granted / 3;
        if (!out || room == 0)
            break; // the buffer refused its lock: nothing more can be written this frame
        uint32_t count = 0;
        for (; next < m_total && count < room; ++next)
        {
            const sysParticle& p = particles[next];
            if (p.age >= sysDEAD_AGE)
                continue;
            const float* frame = kWholeTexture;
            if (frameCount > 1)
            {
                // A negative age counts as 0, since converting a negative float to unsigned is
                // undefined.
                const float a = p.age > 0.0f ? p.age : 0.0f;
                uint32_t index = uint32_t(a * frames);
                // With 4 frames, age 0.6 gives 2.4 and so frame 2; age 1.0 would give 4 and is
                // held at frame 3.
                frame = shader->GetFrames()[index < frameCount ? index : frameCount - 1].uv;
            }
            else if (frameCount == 1)
                frame = shader->GetFrames()[0].uv;
            s_WriteParticle(out + 3 * count, p, flags, right, up, m_gradient.Lookup(p.age), frame);
            ++count;
        }
        ctrl.Commit(slot, 3 * count);
        m_visible += count;
        remaining -= count;
        // With nothing written, remaining would not shrink and the loop would not end.
        if (count == 0)
            break;
        m_chunks.push_back(Chunk{slot, start, count});
    }
}
