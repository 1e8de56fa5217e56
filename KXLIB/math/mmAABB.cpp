/*
 * Works on a box stored as two corners, with no check that min lies below max. Transform moves
 * just those two points, while GetTransformedCorners expands the box to eight and moves each,
 * which also describes a rotated box. Merge widens the box one point at a time through Grow.
 */
#include "KXLIB/math/mmAABB.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmMatrix44.h"

#include <algorithm>

mmAABB::mmAABB() = default;

mmAABB::mmAABB(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
    : min(minX, minY, minZ), max(maxX, maxY, maxZ)
{
}

bool mmAABB::Serialize(kxStreamIO& stream)
{
    // Two separate statements, so that max is still attempted when min fails.
    const bool minMoved = min.Serialize(stream);
    const bool maxMoved = max.Serialize(stream);
    return minMoved && maxMoved;
}

// One axis with min above max makes the product negative; two such axes cancel out.
float mmAABB::GetVolume() const { return (max.x - min.x) * (max.y - min.y) * (max.z - min.z); }

void mmAABB::GetCorners(mmPnt3<float> out[8]) const
{
    for (int i = 0; i < 8; ++i)
        out[i] = mmPnt3<float>((i & 4) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 1) ? max.z : min.z);
}

mmAABB mmAABB::Transform(const mmMatrix44& matrix) const
{
    mmAABB out;
    mmTransformPoint(out.min, matrix, min);
    mmTransformPoint(out.max, matrix, max);
    return out;
}

void mmAABB::GetTransformedCorners(const mmMatrix44& matrix, mmPnt3<float> out[8]) const
{
    mmPnt3<float> corners[8];
    GetCorners(corners);
    for (int i = 0; i < 8; ++i)
        mmTransformPoint(out[i], matrix, corners[i]);
}

namespace
{
void Grow(mmAABB& box, const mmPnt3<float>& p)
{
    box.min = mmPnt3<float>(std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z));
    box.max = mmPnt3<float>(std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z));
}
} // namespace

void mmAABB::Merge(const mmAABB& other)
{
    const bool empty = min.x == 0 && min.y == 0 && min.z == 0 && max.x == min.x && max.y == min.y && max.z == min.z;
    if (empty)
    {
        *this = other;
        return;
    }
    // Each corner is tested against both bounds, so swapped corners are held too: x from 0 to 1
    // merged with min 5 and max 2 becomes 0 to 5.
    Grow(*this, other.min);
    Grow(*this, other.max);
}
