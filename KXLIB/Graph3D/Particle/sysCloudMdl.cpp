/*
 * Chooses where a particle is born and how it starts to move. InitParticle runs the base's part
 * first, takes a local birth point, carries it to world space, pushes it out and stores the
 * velocity as the gap between position and previous. With fixed positions, the kept points are
 * drawn anew when the slots or the extent change, and a slot beyond them falls back to a fresh
 * draw.
 */
#include "KXLIB/Graph3D/Particle/sysCloudMdl.h"

#include "KXLIB/Core/kxStreamIO.h"

#include <cmath>

bool sysCloudMdl::Serialize(kxStreamIO& stream)
{
    if (!sysSystemMdl::Serialize(stream))
        return false;
    // These fields do not decide the result: a block that ends after the base part still succeeds.
    uint32_t version = kCLOUD_VERSION;
    (void)(stream.Move(version) && m_extent.Serialize(stream));
    return true;
}

mmPnt3<float> sysCloudMdl::RandomBirthPoint() const
{
    mmPnt3<float> point;
    switch (m_shape)
    {
    case 0:
        // The extent is the full side: with extent 4, a draw of 0.75 gives 1 and a draw of 0 gives
        // -2.
        point.x = (s_Draw() - 0.5f) * 2.0f * m_extent.x * 0.5f;
        point.y = (s_Draw() - 0.5f) * 2.0f * m_extent.y * 0.5f;
        point.z = (s_Draw() - 0.5f) * 2.0f * m_extent.z * 0.5f;
        break;
    case 1:
    {
        const float a1 = s_Draw() * 0.017453292f * 360.0f;
        const float a2 = s_Draw() * 0.017453292f * 180.0f;
        // extent.y is the diameter; the x and z extents play no part in this shape.
        const float radius = m_extent.y * 0.5f;
        point.x = s_Draw() * std::cos(a1) * std::cos(a2) * radius;
        point.y = s_Draw() * std::sin(a1) * std::cos(a2) * radius;
        point.z = (s_Draw() - 0.5f) * 2.0f * std::sin(a2) * radius;
        break;
    }
    case 2:
    {
        const float a = s_Draw() * 0.017453292f * 360.0f;
        const float r = s_Draw();
        // d falls from 0.5 at r = 0 to 0 at r = 1, so extent.y is again the diameter.
        const float d = (1.0f - r * r) * 0.5f;
        point.x = std::cos(a) * d * m_extent.y;
        point.y = std::sin(a) * d * m_extent.y;
        point.z = (s_Draw() - 0.5f) * 2.0f * m_extent.z * 0.5f;
        break;
    }
    default:
        break;
    }
    return point;
}

void sysCloudMdl::InitParticle(uint32_t index)
{
    sysSystemMdl::InitParticle(index);
    sysParticle& p = m_particles[index];
    const mmPnt3<float> local =
        m_fixedPositions && index < m_fixedPoints.size() ? m_fixedPoints[index] : RandomBirthPoint();
    mmPnt3<float> position;
    mmTransformPoint(position, m_world, local);
    PushOut(position);
    p.position = position;
    p.previous = position;
    const float v = m_speed + s_Draw() * m_speedVariation * m_speed;
    mmPnt3<float> velocity;
    if (m_useDirection)
        velocity = m_direction * v;
    else
    {
        velocity.z = (s_Draw() - 0.5f) * 2.0f * v;
        velocity.y = (s_Draw() - 0.5f) * 2.0f * v;
        velocity.x = (s_Draw() - 0.5f) * 2.0f * v;
    }
    // Just the 3x3 part is applied, so the emitter's translation does not add to the velocity.
    const mmPnt3<float> turned(
        velocity.x * m_world.m[0][0] + velocity.y * m_world.m[1][0] + velocity.z * m_world.m[2][0],
        velocity.x * m_world.m[0][1] + velocity.y * m_world.m[1][1] + velocity.z * m_world.m[2][1],
        velocity.x * m_world.m[0][2] + velocity.y * m_world.m[1][2] + velocity.z * m_world.m[2][2]);
    p.previous = p.previous - turned;
}

void sysCloudMdl::OnParticlesResized()
{
    if (!m_fixedPositions)
        return;
    m_fixedPoints.resize(m_particles.size());
    for (mmPnt3<float>& point : m_fixedPoints)
        point = RandomBirthPoint();
}

void sysCloudMdl::SetExtent(const mmPnt3<float>& extent)
{
    m_extent = extent;
    OnParticlesResized();
}

void sysCloudMdl::SetFixedPositions(bool on)
{
    m_fixedPositions = on ? 1 : 0;
    if (on)
        OnParticlesResized();
}
