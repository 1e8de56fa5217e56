#pragma once
// Axis-aligned bounding box from min to max corner (cm).
#include "KXLIB/math/mmPnt3.h"

class kxStreamIO;
class mmMatrix44;

struct mmAABB
{
    mmAABB();                                                // both corners at the origin
    mmAABB(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);

    [[nodiscard]] bool Serialize(kxStreamIO& stream);                      // min (12 bytes) then max (12 bytes); true when both moved
    // Grows the box to hold other. An all-zero box (min = max = origin) counts as empty and becomes a
    // copy of other, even when other does not hold the origin; a one-point box elsewhere is not empty.
    void Merge(const mmAABB& other);
    float GetVolume() const;                                 // product of the three extents (cm³)
    // Corner i takes max.x when bit 2 of i is set, max.y for bit 1, max.z for bit 0, else the min
    // component: out[0] = min, out[1] = (min.x, min.y, max.z), out[4] = (max.x, min.y, min.z), out[7] = max.
    void GetCorners(mmPnt3<float> out[8]) const;
    // The box whose corners are the old min and max corners moved by the matrix, kept as they come:
    // a rotated box can come out with min above max on an axis.
    [[nodiscard]] mmAABB Transform(const mmMatrix44& matrix) const;
    // The eight corners in GetCorners order, each moved by the matrix.
    void GetTransformedCorners(const mmMatrix44& matrix, mmPnt3<float> out[8]) const;

    mmPnt3<float> min;
    mmPnt3<float> max;
};
