#pragma once
// View volume of a camera, filled by the camera: culling tests for spheres and boxes. Exact single-
// precision comparisons, no tolerance; a shape touching a plane counts as visible. The tests stop at
// the first plane that rejects and allocate nothing.
#include "KXLIB/math/mmPnt3.h"

struct mmAABB;

struct mmFrustum
{
    mmFrustum();                                                      // every field 0

    bool IsSphereVisible(const mmPnt3<float>& centre, float radius) const { return TestSphere(centre, radius); }
    // False only when the sphere (cm) lies wholly outside the near, far or one side plane.
    bool TestSphere(const mmPnt3<float>& centre, float radius) const;
    // False only when all eight corners lie outside one same plane; a box outside the volume but
    // not wholly outside any single plane counts as visible.
    bool IsBoxVisible(const mmAABB& box) const;
    // anchorA = eye + halfHeight · N1 + halfWidth · N3, anchorB = eye + halfHeight · N2 + halfWidth · N4;
    // call after changing any field.
    void UpdateAnchors();

    mmPnt3<float> eye;            // cm
    mmPnt3<float> direction;      // view direction, unit length
    float nearDist;               // along direction from the eye (cm)
    float farDist;                // along direction from the eye (cm)
    mmPnt3<float> sideNormal[4];  // N1..N4, unit, pointing out of the volume
    float halfWidth;              // e1: > 0 for a box-shaped (orthographic) volume, 0 in perspective (cm)
    float halfHeight;             // e2 (cm)
    mmPnt3<float> anchorA;        // in a box-shaped volume the planes N1 and N3 pass here
    mmPnt3<float> anchorB;        // in a box-shaped volume the planes N2 and N4 pass here; in perspective all four pass through the eye
};
