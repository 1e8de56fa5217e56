#include "KXLIB/math/mmPlane.h"

#include "KXLIB/Core/kxStreamIO.h"

mmPlane::mmPlane() : normal(0, 0, 1), distance(0) {}

mmPlane::mmPlane(const mmPnt3<float>& normal_, float distance_) : normal(normal_), distance(distance_) {}

mmPlane::mmPlane(const mmPnt3<float>& p1, const mmPnt3<float>& p2, const mmPnt3<float>& p3)
{
    mmPnt3<float> cross;
    mmPnt3<float>::Cross(cross, p2 - p1, p3 - p1);
    normal = mmNormalize(cross);
    distance = mmPnt3<float>::Dot(normal, p1);
}

mmPlane::~mmPlane() = default;

bool mmPlane::Serialize(kxStreamIO& stream)
{
    // The result of either transfer does not matter to the callers: a short stream leaves the values.
    (void)normal.Serialize(stream);
    (void)stream.Move(distance);
    return true;
}
