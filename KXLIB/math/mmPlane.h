#pragma once
// Plane holding the points p with normal · p = distance (normal unit length when built from points; cm).
#include "KXLIB/math/mmPnt3.h"

class kxStreamIO;

class mmPlane
{
public:
    mmPlane();                                              // normal (0, 0, 1), distance 0: the plane z = 0
    mmPlane(const mmPnt3<float>& normal_, float distance_);
    // Through three points: normal = normalised (p2 - p1) x (p3 - p1), distance = normal · p1. Collinear
    // points give the zero normal (and distance 0).
    mmPlane(const mmPnt3<float>& p1, const mmPnt3<float>& p2, const mmPnt3<float>& p3);
    mmPlane(const mmPlane& other) = default;
    mmPlane& operator=(const mmPlane& other) = default;
    virtual ~mmPlane();

    // The normal as one 12-byte block, then the distance (4 bytes); always true.
    bool Serialize(kxStreamIO& stream);

    mmPnt3<float> normal;
    float distance; // cm
};
