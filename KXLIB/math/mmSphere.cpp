#include "KXLIB/math/mmSphere.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmMatrix44.h"

#include <algorithm>

mmSphere::mmSphere() : radius(0) {}

mmSphere::mmSphere(const mmPnt3<float>& centre_, float radius_) : centre(centre_), radius(radius_) {}

mmSphere::~mmSphere() = default;

bool mmSphere::Serialize(kxStreamIO& stream)
{
    uint32_t version = 100; // read back but not checked: there has only ever been one form
    const bool versionMoved = stream.Serialize(&version, sizeof(version), 1) == 1;
    const bool centreMoved = centre.Serialize(stream);
    const bool radiusMoved = stream.Serialize(&radius, sizeof(radius), 1) == 1;
    return versionMoved && centreMoved && radiusMoved;
}

bool mmSphere::Contains(const mmPnt3<float>& point) const { return (point - centre).Length() <= radius; }

void mmSphere::Merge(const mmSphere& other)
{
    const float distance = (centre - other.centre).Length();
    if (distance + other.radius <= radius) // the other lies inside
        return;
    const bool empty = centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f && radius == 0.0f;
    if (empty || radius + distance <= other.radius) // nothing yet, or this lies inside the other
    {
        centre = other.centre;
        radius = other.radius;
        return;
    }
    // The new sphere spans from the far side of this one to the far side of the other.
    const mmPnt3<float> dir = mmNormalize(other.centre - centre);
    const mmPnt3<float> a = centre - dir * radius;
    const mmPnt3<float> b = other.centre + dir * other.radius;
    centre = (a + b) * 0.5f;
    radius = (centre - a).Length();
}

mmSphere mmSphere::Transform(const mmMatrix44& matrix) const
{
    mmSphere out;
    mmTransformPoint(out.centre, matrix, centre);
    const mmPnt3<float> rims[3] = {centre + mmPnt3<float>(radius, 0, 0), centre + mmPnt3<float>(0, radius, 0),
                                   centre + mmPnt3<float>(0, 0, radius)};
    for (const mmPnt3<float>& rim : rims)
    {
        mmPnt3<float> moved;
        mmTransformPoint(moved, matrix, rim);
        out.radius = std::max(out.radius, (moved - out.centre).Length());
    }
    return out;
}
