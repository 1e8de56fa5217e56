#include "GRAPHIC/GraphicElement/geUtils.h"

#include "KXLIB/SceneObject/sgGraphic.h"

#include <algorithm>
#include <cmath>

void geGetBoundingBox(mmAABB& out, sgINode* node)
{
    if (node && node->IsKindOf(sgCLASS_GRAPHIC))
        out = static_cast<sgGraphic*>(node)->GetBoundingBox();
    else
        out = mmAABB();
}

mmPnt3<float> geQuaternionToAngles(const mmQuaternion& q)
{
    const float sinPitch = std::clamp(-2.0f * (q.y * q.z - q.w * q.x), -1.0f, 1.0f);
    const float pitch = std::asin(sinPitch);
    const float yaw = std::atan2(2.0f * (q.y * q.w + q.z * q.x), q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z);
    const float roll = std::atan2(2.0f * (q.x * q.y + q.z * q.w), q.w * q.w - q.x * q.x + q.y * q.y - q.z * q.z);
    return mmPnt3<float>(pitch, yaw, roll);
}

mmPnt3<float> geMatrixToAngles(const mmMatrix44& matrix)
{
    mmQuaternion q;
    q.FromMatrix(matrix);
    q.Normalize();
    return geQuaternionToAngles(q);
}

void geMatrixToTransform(const mmMatrix44& matrix, geTransform& out)
{
    matrix.GetTranslation(out.position);
    out.angles = geMatrixToAngles(matrix);
    out.reference = out.position;
}

void geTransformToMatrix(mmMatrix44& out, const geTransform& transform)
{
    out.SetIdentity();
    out.RotateY(transform.angles.y);
    out.RotateX(transform.angles.x);
    out.RotateZ(transform.angles.z);
    out.SetTranslation(transform.position);
}

void geGetBoundingSphere(mmSphere& out, sgINode* node)
{
    if (node && node->IsKindOf(sgCLASS_GRAPHIC))
        out = static_cast<sgGraphic*>(node)->GetBoundingSphere();
}

bool geSphereTouchesBox(const mmAABB& box, const mmSphere& sphere)
{
    const mmPnt3<float>& c = sphere.centre;
    const float r = sphere.radius;
    return c.x + r >= box.min.x && c.x - r <= box.max.x && c.y + r >= box.min.y && c.y - r <= box.max.y &&
           c.z + r >= box.min.z && c.z - r <= box.max.z;
}

bool geSphereTouchesBoxInFrame(const mmAABB& box, const mmMatrix44& world, const mmSphere& sphere)
{
    const mmPnt3<float> d(sphere.centre.x - world.m[3][0], sphere.centre.y - world.m[3][1],
                          sphere.centre.z - world.m[3][2]);
    // Row vectors: the local coordinates are the dot products with the matrix's three axes.
    const mmPnt3<float> local(d.x * world.m[0][0] + d.y * world.m[0][1] + d.z * world.m[0][2],
                              d.x * world.m[1][0] + d.y * world.m[1][1] + d.z * world.m[1][2],
                              d.x * world.m[2][0] + d.y * world.m[2][1] + d.z * world.m[2][2]);
    return geSphereTouchesBox(box, mmSphere(local, sphere.radius));
}

mmPnt3<float> geVectorToAngles(const mmPnt3<float>& d)
{
    constexpr float twoPi = 6.28318530717958647692f;
    float a0 = std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z));
    float a1 = std::atan2(d.x, d.z);
    if (a0 < 0.0f)
        a0 += twoPi;
    if (a1 < 0.0f)
        a1 += twoPi;
    return mmPnt3<float>(a0, a1, 0.0f);
}
