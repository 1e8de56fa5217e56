#include "KXLIB/Graph3D/Particle/sysForceMdl.h"

#include "KXLIB/Core/kxStreamIO.h"

void sysForceMdl::Apply(mmPnt3<float>& position, mmPnt3<float>&) const
{
    position = position + direction * strength;
}

bool sysForceMdl::Serialize(kxStreamIO& stream)
{
    uint32_t version = VERSION;
    return stream.Move(version) && stream.Move(spare) && stream.Move(strength);
}
