/*
 * Fills a quaternion from a rotation matrix, from an axis and angle or from a blend of two others,
 * and also normalises and streams it. The local Dot serves as squared length when given one
 * quaternion twice, and as the cosine between two unit quaternions in Blend. Nothing here rescales
 * its input or result except Normalize, so FromMatrix expects a matrix without scale and Blend
 * expects unit quaternions.
 */
#include "KXLIB/math/mmQuaternion.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"

#include <cmath>

namespace
{
float Dot(const mmQuaternion& a, const mmQuaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
} // namespace

void mmQuaternion::FromMatrix(const mmMatrix44& mat)
{
    const float(&a)[4][4] = mat.m;
    // The added 1 makes this 4w² for a pure rotation. The identity gives 4, so s is 4 and w is 1.
    const float trace = a[0][0] + a[1][1] + a[2][2] + 1.0f;
    if (trace > 1.0f) // w is the largest component: derive the others from it
    {
        const float s = 2.0f * std::sqrt(trace);
        x = (a[1][2] - a[2][1]) / s;
        y = (a[2][0] - a[0][2]) / s;
        z = (a[0][1] - a[1][0]) / s;
        w = 0.25f * s;
        return;
    }
    // Otherwise start from the largest diagonal element, which keeps the square root away from 0.
    int largest = 0;
    if (a[1][1] > a[largest][largest])
        largest = 1;
    if (a[2][2] > a[largest][largest])
        largest = 2;
    if (largest == 0)
    {
        // Here s is four times the component being solved for. A half turn about x has the
        // diagonal (1, -1, -1): the trace is 0, s is 4, x is 1 and w is 0.
        const float s = 2.0f * std::sqrt(1.0f + a[0][0] - a[1][1] - a[2][2]);
        x = 0.25f * s;
        y = (a[0][1] + a[1][0]) / s;
        z = (a[0][2] + a[2][0]) / s;
        w = (a[1][2] - a[2][1]) / s;
    }
    else if (largest == 1)
    {
        const float s = 2.0f * std::sqrt(1.0f + a[1][1] - a[0][0] - a[2][2]);
        x = (a[0][1] + a[1][0]) / s;
        y = 0.25f * s;
        z = (a[1][2] + a[2][1]) / s;
        w = (a[2][0] - a[0][2]) / s;
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f + a[2][2] - a[0][0] - a[1][1]);
        x = (a[0][2] + a[2][0]) / s;
        y = (a[1][2] + a[2][1]) / s;
        z = 0.25f * s;
        w = (a[0][1] - a[1][0]) / s;
    }
}

void mmQuaternion::Normalize()
{
    const float length = std::sqrt(Dot(*this, *this));
    if (length == 0.0f) // no rotation to recover: stays zero
    {
        x = y = z = w = 0.0f;
        return;
    }
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

void mmQuaternion::Blend(const mmQuaternion& a, const mmQuaternion& b, float t)
{
    // Shorter arc: b and -b are the same rotation; take the one nearer to a.
    const mmQuaternion sum(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
    const mmQuaternion diff(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    mmQuaternion to = b;
    // The sum is shorter than the difference exactly when the dot product is negative. For a = (0,
    // 0, 0, 1) and b = (0, 0, 0, -1) the squares are 0 and 4, so b is negated.
    if (Dot(sum, sum) < Dot(diff, diff))
        to = mmQuaternion(-b.x, -b.y, -b.z, -b.w);
    // Both inputs are copied before the fields are written, because a or b may be this object.
    const mmQuaternion from = a;

    // D3DXQuaternionSlerp: spherical weights, or linear ones when the two are nearly equal.
    float cosTheta = Dot(from, to);
    float sign = 1.0f;
    if (cosTheta < 0.0f)
    {
        sign = -1.0f;
        cosTheta = -cosTheta;
    }
    float wFrom = 1.0f - t;
    float wTo = t;
    // Near-equal inputs would make sinTheta almost 0 and the divisions below unstable.
    if (1.0f - cosTheta > 0.001f)
    {
        const float theta = std::acos(cosTheta);
        const float sinTheta = std::sin(theta);
        wFrom = std::sin(theta * wFrom) / sinTheta;
        wTo = std::sin(theta * wTo) / sinTheta;
    }
    wTo *= sign;
    x = wFrom * from.x + wTo * to.x;
    y = wFrom * from.y + wTo * to.y;
    z = wFrom * from.z + wTo * to.z;
    w = wFrom * from.w + wTo * to.w;
}

void mmQuaternion::SetRotationAxis(const mmPnt3<float>& axis, float angle)
{
    // With a zero axis x, y and z become 0 but w is still the cosine, so the result is then not a
    // unit quaternion in general.
    const mmPnt3<float> unit = mmNormalize(axis);
    const float s = std::sin(0.5f * angle);
    x = unit.x * s;
    y = unit.y * s;
    z = unit.z * s;
    w = std::cos(0.5f * angle);
}

bool mmQuaternion::Serialize(kxStreamIO& stream)
{
    static_assert(sizeof(mmQuaternion) == 16, "the stream form is the four floats in memory order");
    return stream.Serialize(&x, sizeof(mmQuaternion), 1) == 1;
}
