#include "KXLIB/Graph3D/Particle/sysForceMdl.h"

#include "KXLIB/Core/kxStreamIO.h"

void sysForceMdl::Apply(mmPnt3<float>& position, mmPnt3<float>& /*previous*/)
{
    position = position + m_direction * m_strength;
}

bool sysForceMdl::Serialize(kxStreamIO& stream)
{
    uint32_t version = kVERSION;
    return stream.Move(version) && stream.Move(m_spare) && stream.Move(m_strength);
}
