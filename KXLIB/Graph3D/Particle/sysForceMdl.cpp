/*
 * Moves particles by a constant step per call, direction times strength, and streams the force's
 * settings.
 */
#include "KXLIB/Graph3D/Particle/sysForceMdl.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Particle/sysParticle.h"

void sysForceMdl::Apply(mmPnt3<float>& position, mmPnt3<float>& /*previous*/)
{
    position = position + m_direction * m_strength;
}

void sysForceMdl::ApplyMany(sysParticle* particles, const uint32_t* indices, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k)
    {
        sysParticle& p = particles[indices[k]];
        // Apply is virtual, so a force that overrides it alone still works in batches.
        Apply(p.position, p.previous);
    }
}

bool sysForceMdl::Serialize(kxStreamIO& stream)
{
    uint32_t version = kVERSION;
    return stream.Move(version) && stream.Move(m_spare) && stream.Move(m_strength);
}
