/*
 * Gives each newborn particle a random direction and speed on top of the life, size and spin drawn
 * by the base class. The velocity is kept only as the gap between position and previous, which the
 * base Update carries on.
 */
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"

#include "KXLIB/Core/kxStreamIO.h"

#include <cmath>

bool sysSprayMdl::Serialize(kxStreamIO& stream)
{
    if (!sysSystemMdl::Serialize(stream))
        return false;
    uint32_t version = kSPRAY_VERSION;
    (void)(stream.Move(version) && stream.Move(m_offAxis) && stream.Move(m_offAxisSpread) &&
           stream.Move(m_offPlane) && stream.Move(m_offPlaneSpread));
    return true;
}

void sysSprayMdl::InitParticle(uint32_t index)
{
    sysSystemMdl::InitParticle(index);
    sysParticle& p = m_particles[index];
    p.position = m_emitterPosition;
    // Speed 4 with variation 0.5 gives 4 .. 6: the variation only adds.
    const float v = m_speed + s_Draw() * m_speedVariation * m_speed;
    const float a1 = m_offAxis + (s_Draw() - 0.5f) * 2.0f * m_offAxisSpread;
    const float a2 = m_offPlane + (s_Draw() - 0.5f) * 2.0f * m_offPlaneSpread;
    const float dx = std::sin(a2) * std::sin(a1);
    const float dy = std::cos(a2) * std::sin(a1);
    const float dz = std::cos(a1);
    // Only the three axis rows are used, so the emitter's translation does not bend the direction.
    const mmPnt3<float> w(dx * m_world.m[0][0] + dy * m_world.m[1][0] + dz * m_world.m[2][0],
                          dx * m_world.m[0][1] + dy * m_world.m[1][1] + dz * m_world.m[2][1],
                          dx * m_world.m[0][2] + dy * m_world.m[1][2] + dz * m_world.m[2][2]);
    p.previous = p.position - w * v;
    // Moving both points alike keeps the velocity but spreads births along the path, so they do
    // not start in one spot.
    const mmPnt3<float> shift = w * (m_speed * s_Draw());
    p.position = p.position + shift;
    p.previous = p.previous + shift;
}
