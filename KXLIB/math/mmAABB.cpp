#include "KXLIB/math/mmAABB.h"

#include "KXLIB/Core/kxStreamIO.h"

mmAABB::mmAABB() = default;

mmAABB::mmAABB(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
    : min(minX, minY, minZ), max(maxX, maxY, maxZ)
{
}

bool mmAABB::Serialize(kxStreamIO& stream)
{
    const bool minMoved = min.Serialize(stream);
    const bool maxMoved = max.Serialize(stream);
    return minMoved && maxMoved;
}

float mmAABB::GetVolume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }

void mmAABB::GetCorners(mmPnt3<float> out[8]) const
{
    for (int i = 0; i < 8; ++i)
        out[i] = mmPnt3<float>((i & 4) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 1) ? max.z : min.z);
}
