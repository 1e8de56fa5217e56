#include "KXLIB/math/mmPlane.h"

mmPlane::mmPlane() : x(0), y(0), z(0), d(0) {}

mmPlane::mmPlane(float nx, float ny, float nz, float dist) : x(nx), y(ny), z(nz), d(dist) {}

mmPlane::mmPlane(const mmPlane& other) : x(other.x), y(other.y), z(other.z), d(other.d) {}

mmPlane& mmPlane::operator=(const mmPlane& other)
{
    x = other.x;
    y = other.y;
    z = other.z;
    d = other.d;
    return *this;
}

mmPlane::~mmPlane() = default;
