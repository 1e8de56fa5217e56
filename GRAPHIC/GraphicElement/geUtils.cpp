/*
 * Answers geometric questions about scene nodes and converts poses between matrices, quaternions
 * and angles in radians. Matrices are laid out for row vectors, with the axes in rows 0 to 2 and
 * the translation in row 3. The ray and oriented-box tests carry points through an inverse matrix
 * into a box's own frame, where its sides are axis-aligned, and report no hit when there is no
 * inverse. The apex of a ballistic arc is worked out from the launch speeds, so both share the
 * same failures. The functions near the end walk the scene graph to reach meshes, pick an actor or
 * gather entity ids.
 */
#include "GRAPHIC/GraphicElement/geUtils.h"

#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgSwitch.h"
#include "KXLIB/math/mmIntersect.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>
#include <cmath>

namespace
{
// A rectangle in the ground plane: centre, unit axes u and v with their half-extents. A flat axis is
// (0, 0) with half-extent 0.
struct GroundRect
{
    float cx = 0.0f, cy = 0.0f;
    float ux = 0.0f, uy = 0.0f, hu = 0.0f;
    float vx = 0.0f, vy = 0.0f, hv = 0.0f;
};

// Splits a ground vector into a unit axis and its length: (30, 40) gives (0.6, 0.8) and 50. A
// vector too short to divide by becomes exact zeros, which TestAxes relies on to recognise a flat
// axis.
void SetAxis(float x, float y, float& ax, float& ay, float& half)
{
    const float length = std::sqrt(x * x + y * y);
    if (length <= 1e-7f)
    {
        ax = ay = half = 0.0f;
        return;
    }
    ax = x / length;
    ay = y / length;
    half = length;
}

GroundRect MakeGroundRect(const mmMatrix44& m, const mmAABB& box)
{
    GroundRect r;
    r.cx = m.m[3][0];
    r.cy = m.m[3][1];
    const float halfX = (box.max.x - box.min.x) * 0.5f;
    const float halfY = (box.max.y - box.min.y) * 0.5f;
    // Each half-extent is multiplied by its matrix row before the split, so any scale ends up in
    // hu and hv. The row's z part is dropped: an axis tilted 60 degrees out of the ground keeps
    // half its length, a vertical one becomes flat.
    SetAxis(halfX * m.m[0][0], halfX * m.m[0][1], r.ux, r.uy, r.hu);
    SetAxis(halfY * m.m[1][0], halfY * m.m[1][1], r.vx, r.vy, r.hv);
    return r;
}

// Half the length of the rectangle's shadow on a unit axis.
float Projection(const GroundRect& r, float ax, float ay)
{
    // An axis adds its half-extent times the cosine of its angle to the tested one: 50 at 60
    // degrees adds 25. The absolute values make the sign of an axis irrelevant.
    return r.hu * std::fabs(r.ux * ax + r.uy * ay) + r.hv * std::fabs(r.vx * ax + r.vy * ay);
}

// The two axes to test for one rectangle: u and v; a flat one is replaced by the normal of the other,
// and a point uses the world axes, so that a segment or a point beside the other rectangle is still
// seen apart from it.
void TestAxes(const GroundRect& r, float axes[2][2])
{
    const bool hasU = r.ux != 0.0f || r.uy != 0.0f;
    const bool hasV = r.vx != 0.0f || r.vy != 0.0f;
    float u[2] = {r.ux, r.uy};
    float v[2] = {r.vx, r.vy};
    if (!hasU && !hasV)
    {
        // The other components are already 0 here, so the pair becomes (1, 0) and (0, 1).
        u[0] = 1.0f;
        v[1] = 1.0f;
    }
    else if (!hasV)
    {
        v[0] = -r.uy;
        v[1] = r.ux;
    }
    else if (!hasU)
    {
        u[0] = r.vy;
        u[1] = -r.vx;
    }
    axes[0][0] = u[0];
    axes[0][1] = u[1];
    axes[1][0] = v[0];
    axes[1][1] = v[1];
}
} // namespace

namespace
{
// A switch stands for its active child (none without one).
sgINode* Resolve(sgINode* node)
{
    // Follows one level only: an active child that is itself a switch is returned as it is.
    if (node && node->GetClassId() == sgCLASS_SWITCH)
        return static_cast<sgSwitch*>(node)->GetActive();
    return node;
}
} // namespace

// Always writes out: a null node, a switch without an active child or a node that is no graphic
// gives a default box. geGetBoundingSphere leaves out untouched in those cases.
void geGetBoundingBox(mmAABB& out, sgINode* node)
{
    node = Resolve(node);
    if (node && node->IsKindOf(sgCLASS_GRAPHIC))
        out = static_cast<sgGraphic*>(node)->GetBoundingBox();
    else
        out = mmAABB();
}

mmPnt3<float> geQuaternionToAngles(const mmQuaternion& q)
{
    // Rounding can push the sine slightly past 1, where asin returns NaN, hence the clamp. At a
    // pitch of plus or minus 90 degrees both terms of each atan2 below shrink to about 0, so yaw
    // and roll can no longer be told apart.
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
    // The pitch formula needs a unit quaternion: its products grow with the square of the length,
    // whereas in the two atan2 calls that factor cancels out.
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
    // The rotations build on what out holds, so it starts from identity. Their order (y, x, z)
    // matters, because rotations do not commute. The transform's reference point is not used.
    out.SetIdentity();
    out.RotateY(transform.angles.y);
    out.RotateX(transform.angles.x);
    out.RotateZ(transform.angles.z);
    out.SetTranslation(transform.position);
}

void geGetBoundingSphere(mmSphere& out, sgINode* node)
{
    node = Resolve(node);
    if (node && node->IsKindOf(sgCLASS_GRAPHIC))
        out = static_cast<sgGraphic*>(node)->GetBoundingSphere();
}

// Compares the cube around the sphere with the box, so closeness to a corner is judged per axis:
// with a box from 0 to 1, a sphere of radius 1 at (1.9, 1.9, 1.9) passes. Exact contact passes
// too.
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
    // The dot products undo the matrix only if its axes are perpendicular and of unit length, and
    // the radius is passed on unscaled, so world is expected to carry no scale.
    return geSphereTouchesBox(box, mmSphere(local, sphere.radius));
}

// Takes y as the vertical, unlike geHeadingTo and geElevationAngle, which use z. Negative angles
// are raised by a full turn: (0, 1, 1) has pitch -pi/4 and returns 7 pi/4. The zero vector gives
// zero angles.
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

// Looks for an axis on which the two ground rectangles are apart; heights play no part. The
// comparison is strict, so touching counts as overlap: two aligned squares of half-extent 50
// overlap at a distance of 100 and are apart at 101.
bool geGroundBoxesOverlap(const mmMatrix44& matrixA, const mmAABB& boxA, const mmMatrix44& matrixB, const mmAABB& boxB)
{
    const GroundRect a = MakeGroundRect(matrixA, boxA);
    const GroundRect b = MakeGroundRect(matrixB, boxB);
    const float dx = b.cx - a.cx;
    const float dy = b.cy - a.cy;
    float axes[4][2];
    TestAxes(a, &axes[0]);
    TestAxes(b, &axes[2]);
    // A.u, A.v, B.u, B.v: apart as soon as the distance along one axis exceeds the two shadows.
    for (const auto& axis : axes)
        if (std::fabs(dx * axis[0] + dy * axis[1]) > Projection(a, axis[0], axis[1]) + Projection(b, axis[0], axis[1]))
            return false;
    return true;
}

namespace
{
float CornerReach(const mmAABB& box)
{
    return std::max(box.min.Length(), box.max.Length());
}

bool InsideBox(const mmAABB& box, const mmPnt3<float>& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// Whether the segment p -> q (in the box's frame) passes through the box or has an end inside it.
bool SegmentCrossesBox(const mmAABB& box, const mmPnt3<float>& p, const mmPnt3<float>& q)
{
    const mmPnt3<float> pq = q - p;
    if (!(pq.SquaredLength() > 0.0f))
        return InsideBox(box, p); // a flat box's edge shrinks to a point
    // The intersection is with the endless line through p and q, so a hit alone proves nothing
    // about the segment; the tests below place entry and exit relative to the two ends.
    mmLine line;
    line.origin = p;
    line.direction = mmNormalize(pq);
    mmPnt3<float> e, x;
    if (!mmIntersectLineBox(e, x, box, line))
        return false;
    const mmPnt3<float>& d = line.direction;
    using V = mmPnt3<float>;
    if (V::Dot(d, e - p) > 0.0f && -V::Dot(d, e - q) > 0.0f)
        return true; // the entry lies between the ends
    if (V::Dot(d, x - p) > 0.0f && -V::Dot(d, x - q) > 0.0f)
        return true; // the exit lies between the ends
    // An end inside the box sees entry and exit in opposite directions, so the dot product is
    // negative. For a box from 0 to 10 and a segment from 2 to 8, neither hit lies between the
    // ends, but (0 - 2) x (10 - 2) = -16.
    return V::Dot(e - p, x - p) < 0.0f || V::Dot(e - q, x - q) < 0.0f; // an end inside
}
} // namespace

// Brings the corners of box B into A's frame and tests segments between them against box A; one
// crossing is enough.
bool geBoxCrossesBox(const mmMatrix44& matrixA, const mmAABB& boxA, const mmMatrix44& matrixB, const mmAABB& boxB)
{
    const mmPnt3<float> ta(matrixA.m[3][0], matrixA.m[3][1], matrixA.m[3][2]);
    const mmPnt3<float> tb(matrixB.m[3][0], matrixB.m[3][1], matrixB.m[3][2]);
    // Compares the distance of the two origins with the boxes' reaches first, to spare the inverse
    // and the segment tests for boxes far apart.
    if ((tb - ta).Length() > CornerReach(boxA) + CornerReach(boxB))
        return false;
    mmMatrix44 inverseA;
    if (!inverseA.SetInverse(matrixA))
        return false;
    const float x[2] = {boxB.min.x, boxB.max.x};
    const float y[2] = {boxB.min.y, boxB.max.y};
    const float z[2] = {boxB.min.z, boxB.max.z};
    // c0..c3 ring the x0 face, c4..c7 the x1 face, in the same turn.
    const int yz[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mmPnt3<float> c[8];
    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 4; ++k)
        {
            mmPnt3<float> world;
            mmTransformPoint(world, matrixB, mmPnt3<float>(x[side], y[yz[k][0]], z[yz[k][1]]));
            mmTransformPoint(c[side * 4 + k], inverseA, world);
        }
    for (int i = 1; i <= 4; ++i)
    {
        // Wraps the ring: at i = 4, j is 0, which closes both faces with c3-c0 and c7-c4.
        const int j = i % 4;
        if (SegmentCrossesBox(boxA, c[i - 1], c[j]) || SegmentCrossesBox(boxA, c[i + 3], c[j + 4]) ||
            SegmentCrossesBox(boxA, c[i - 1], c[j + 4]))
            return true;
    }
    return false;
}

float geHeadingTo(const mmPnt3<float>& from, const mmPnt3<float>& to)
{
    // Heading 0 points along -y, pi/2 along +x and pi along +y.
    return std::atan2(to.x - from.x, -(to.y - from.y));
}

float geElevationAngle(const mmPnt3<float>& from, const mmPnt3<float>& to)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    // The sign is turned so that a higher target gives a negative angle: 100 along the ground and
    // 100 up gives -pi/4.
    return -std::atan2(to.z - from.z, std::sqrt(dx * dx + dy * dy));
}

// Finds the launch speeds that carry a body along direction through the target under the pull g.
// On success speeds holds the ground speed in x and the vertical speed in y, not a world vector.
bool geComputeBallisticSpeed(const mmPnt3<float>& from, const mmPnt3<float>& to, const mmPnt3<float>& direction,
                             float g, mmPnt3<float>& speeds, float& total)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    const float dz = to.z - from.z;
    const float e = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    if (std::atan2(dz, d) >= std::atan2(direction.z, e))
        return false; // the target is at or above the launch elevation
    if (direction.z != 0.0f)
    {
        if (!(e > 0.0f) || !(g != 0.0f))
            return false; // straight up or down, or no pull: no arc reaches a point beside the source
        const float tanTheta = direction.z / e;
        // From dz = vertical x t - g x t² / 2, with vertical x t = d x tanTheta. For d = 100, dz =
        // 0, a 45 degree launch and g = 10, t² is 20, both speeds are about 22.4 and the total
        // about 31.6.
        const float t2 = 2.0f * (d * tanTheta - dz) / g;
        if (!(t2 > 0.0f))
            return false;
        const float t = std::sqrt(t2);
        const float vertical = d * tanTheta / t;
        const float horizontal = d / t;
        speeds = mmPnt3<float>(horizontal, vertical, 0.0f);
        total = std::sqrt(horizontal * horizontal + vertical * vertical);
        return true;
    }
    if (!(g != 0.0f))
        return false;
    // A level launch has no vertical speed, so the drop alone sets the time: dz = -20 and g = 10
    // give t² = 4, and d = 100 then needs a speed of 50.
    const float t2 = dz / (-g / 2.0f);
    if (!(t2 > 0.0f))
        return false;
    speeds = mmPnt3<float>(d / std::sqrt(t2), 0.0f, 0.0f);
    return true;
}

// Writes the entry point in the box's own frame, not in the world. The ray is treated as an
// endless line, so the point may lie behind the origin; geSegmentHitsNodeBox sorts that out.
bool geRayBoxHit(mmPnt3<float>& out, const geRay& ray, const mmMatrix44& world, const mmAABB& box)
{
    mmMatrix44 inverse;
    if (!inverse.SetInverse(world))
        return false;
    mmLine local;
    mmTransformPoint(local.origin, inverse, ray.origin);
    mmPnt3<float> tip;
    // Transforming the ray's tip and subtracting the origin cancels the translation and leaves the
    // direction in the box's frame.
    mmTransformPoint(tip, inverse, ray.origin + ray.direction);
    const mmPnt3<float> d = tip - local.origin;
    if (d.SquaredLength() <= 0.0f)
        return false;
    local.direction = mmNormalize(d);
    mmPnt3<float> nearHit, farHit;
    if (!mmIntersectLineBox(nearHit, farHit, box, local))
        return false;
    out = nearHit;
    return true;
}

// maxSquared is the square of the reach and is compared with the squared distance to the entry
// point, measured in world units.
bool geSegmentHitsNodeBox(const geRay& ray, sgINode* node, float maxSquared, mmPnt3<float>& out)
{
    if (!node || !node->IsKindOf(sgCLASS_GRAPHIC))
        return false;
    auto* graphic = static_cast<sgGraphic*>(node);
    mmAABB box;
    geGetBoundingBox(box, node);
    const mmMatrix44& world = graphic->GetWorldMatrix();
    mmPnt3<float> local;
    if (!geRayBoxHit(local, ray, world, box))
        return false;
    mmPnt3<float> hit;
    mmTransformPoint(hit, world, local);
    const mmPnt3<float> toHit = hit - ray.origin;
    if (toHit.SquaredLength() > 0.0f && mmPnt3<float>::Dot(mmNormalize(toHit), ray.direction) > 0.0f)
    {
        if (toHit.SquaredLength() > maxSquared)
            return false;
        out = hit;
        return true;
    }
    // The entry lies behind (or at) the origin: the origin inside the box still meets it.
    mmMatrix44 inverse;
    // An origin inside the box counts as a hit whatever maxSquared is, and out is not written
    // then, so it keeps the caller's value.
    if (!inverse.SetInverse(world))
        return false;
    mmPnt3<float> o;
    mmTransformPoint(o, inverse, ray.origin);
    return o.x >= box.min.x && o.x <= box.max.x && o.y >= box.min.y && o.y <= box.max.y && o.z >= box.min.z &&
           o.z <= box.max.z;
}

mmQuaternion geAnglesToQuaternion(float pitch, float yaw, float roll)
{
    const float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    const float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    const float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    // The product yaw x pitch x roll written out, the order geQuaternionToAngles undoes. A yaw of
    // 90 degrees alone gives y = w = 0.707 and x = z = 0.
    mmQuaternion q(cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
                   cy * cp * cr + sy * sp * sr);
    q.Normalize();
    return q;
}

bool geComputeBallisticApex(const mmPnt3<float>& from, const mmPnt3<float>& to, const mmPnt3<float>& direction,
                            float g, mmPnt3<float>& out)
{
    if (g == 0.0f)
    {
        kxERROR(kxERR_TRACE, "Gravity is nul (_fGravity != 0.f)");
        return false; // no arc has a top without a pull
    }
    mmPnt3<float> speeds;
    float total = 0.0f;
    if (!geComputeBallisticSpeed(from, to, direction, g, speeds, total))
        return false;
    const float horizontal = speeds.x;
    const float vertical = speeds.y;
    // With both speeds about 22.4 and g = 10, the top lies h = 25 above the start and s = 50 along
    // the ground, halfway to a target 100 away at the same height.
    const float h = vertical * vertical / (2.0f * g);
    const float s = vertical / g * horizontal; // ground distance to the top of the arc
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    // A negative s means the body is falling from the start, so the start is the highest point.
    // When s exceeds the ground distance, the body is still rising at the target, and the target
    // is taken.
    if (s < 0.0f)
        out = from;
    else if (std::sqrt(dx * dx + dy * dy) >= s)
    {
        float ux = direction.x, uy = direction.y;
        const float length = std::sqrt(ux * ux + uy * uy);
        if (length != 0.0f)
        {
            ux /= length;
            uy /= length;
        }
        out = mmPnt3<float>(from.x + ux * s, from.y + uy * s, from.z + h);
    }
    else
        out = to;
    return true;
}

namespace
{
// The distance along the ray to where its line enters the sphere; false when it misses.
bool EntryDistance(const geRay& ray, const mmSphere& sphere, float& distance)
{
    const mmPnt3<float> v = sphere.centre - ray.origin;
    // The direction must have unit length for t to be the distance to the point of the line
    // nearest the centre. With the centre 10 ahead and 3 aside and a radius of 5, d = 25 - 9 = 16
    // and the entry is at 10 - 4 = 6. The entry is negative when the origin is inside the sphere
    // or the sphere lies behind it.
    const float t = mmPnt3<float>::Dot(v, ray.direction);
    const float d = sphere.radius * sphere.radius - (v.SquaredLength() - t * t);
    if (d < 0.0f)
        return false;
    distance = t - std::sqrt(d);
    return true;
}
} // namespace

bool geRaySphereHit(const geRay& ray, const mmSphere& worldSphere, const mmMatrix44& world, mmPnt3<float>& localPoint,
                    mmPnt3<float>& localNormal)
{
    float t = 0.0f;
    if (!EntryDistance(ray, worldSphere, t))
        return false;
    mmMatrix44 inverse;
    if (!inverse.SetInverse(world))
        return false;
    mmTransformPoint(localPoint, inverse, ray.origin + ray.direction * t);
    // The normal is the direction from the node's own origin to the hit, which suits a sphere
    // centred there. A hit exactly at the origin has no direction and stays the zero vector.
    localNormal = localPoint.SquaredLength() > 0.0f ? mmNormalize(localPoint) : localPoint;
    return true;
}

bool geRaySphereDistance(const geRay& ray, const mmSphere& sphere, float* distance)
{
    float t = 0.0f;
    if (!EntryDistance(ray, sphere, t))
        return false;
    if (distance)
        *distance = t;
    return true;
}

bool geIsNodeInFrustum(sgINode* node, const mmFrustum& frustum)
{
    node = Resolve(node);
    if (!node || !node->IsKindOf(sgCLASS_GRAPHIC))
        return false;
    const mmSphere& sphere = static_cast<sgGraphic*>(node)->GetWorldBoundingSphere();
    return frustum.IsSphereVisible(sphere.centre, sphere.radius);
}

namespace
{
// A null node gives an empty list, so the loops of the callers need no check of their own.
kxVector<sgINode*> MeshesBelow(sgGraphEngine& engine, sgINode* node)
{
    kxVector<sgINode*> meshes;
    if (node)
        engine.PickByClassID(sgCLASS_MESH, &meshes, node);
    return meshes;
}
} // namespace

void geGetLargestMeshBox(sgGraphEngine& engine, sgINode* node, mmAABB& out)
{
    float largest = 0.0f;
    for (sgINode* mesh : MeshesBelow(engine, node))
    {
        const mmAABB& box = static_cast<sgGraphic*>(mesh)->GetBoundingBox();
        const float volume = box.GetVolume();
        // Starting from 0 with a strict test, flat boxes are never taken and the first of equal
        // volumes stays; with no box taken, out is unchanged. Volumes are those of the
        // untransformed boxes.
        if (volume > largest)
        {
            largest = volume;
            out = box;
        }
    }
}

bool geRayPickActor(const geRay& ray, sgINode* actor, float maxSquared, mmPnt3<float>& out)
{
    if (!actor)
        return false;
    geActionLinksPicking* links = geActionLinksPicking::s_Get();
    if (!links)
        return false;
    geActionLinksPicking& picking = *links;
    // The picker is shared through s_Get, so hits of an earlier pick have to go before this ray is
    // traced.
    picking.Clear();
    picking.SetRay(ray.origin, ray.direction);
    sgTraverser().Traverse(picking, *actor);
    if (!picking.GetNearest())
        return false;
    const auto& nodes = picking.GetHitNodes();
    const auto& points = picking.GetHitPoints();
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Each impact lies in the space of the node it was found on.
        sgINode* owner = i < nodes.size() && nodes.size() == points.size() ? nodes[i] : actor;
        mmPnt3<float> world;
        mmTransformPoint(world, owner->GetWorldMatrix(), points[i]);
        // Takes the first impact within reach in the order the picker lists them, without
        // comparing it with later ones.
        if ((world - ray.origin).SquaredLength() <= maxSquared)
        {
            out = world;
            return true;
        }
    }
    return false;
}

void geSetShadows(sgGraphEngine& engine, sgINode* node, bool cast, bool receive)
{
    for (sgINode* mesh : MeshesBelow(engine, node))
    {
        static_cast<sgGraphic*>(mesh)->SetCastShadow(cast);
        static_cast<sgGraphic*>(mesh)->SetReceiveShadow(receive);
    }
}

void geSetCastShadow(sgGraphEngine& engine, sgINode* node, bool on)
{
    for (sgINode* mesh : MeshesBelow(engine, node))
        static_cast<sgGraphic*>(mesh)->SetCastShadow(on);
}

void geSetReceiveShadow(sgGraphEngine& engine, sgINode* node, bool on)
{
    for (sgINode* mesh : MeshesBelow(engine, node))
        static_cast<sgGraphic*>(mesh)->SetReceiveShadow(on);
}

dlActionFindentityInFrustum::dlActionFindentityInFrustum(const mmFrustum& frustum, kxVector<uint32_t>& out)
    : sgIActionDepthFirst(0), m_frustum(frustum), m_out(out)
{
}

bool dlActionFindentityInFrustum::Action(sgINode& node)
{
    const uintptr_t user = node.GetUserData();
    // The threshold has to be tested before the cast below: a smaller value is not an entity
    // pointer. Returning true lets the walk go on to the nodes beneath.
    if (user < sgUSER_DATA_ENTITY_MIN || !node.IsKindOf(sgCLASS_GRAPHIC))
        return true;
    // Radius 0 makes this a test of the node's position alone, so an entity whose body reaches
    // into view from outside is not listed.
    if (m_frustum.IsSphereVisible(node.GetWorldPosition(), 0.0f))
        m_out.push_back(reinterpret_cast<const weEntity*>(user)->GetUID());
    return false; // an entity's own nodes belong to it
}

// Appends to out without clearing it. The result is true in every case, even without a root, so it
// does not tell whether an entity was found.
bool geFindEntitiesInFrustum(kxVector<uint32_t>& out, const mmFrustum& frustum, sgINode* root)
{
    if (!root)
        return true;
    dlActionFindentityInFrustum action(frustum, out);
    sgTraverser().Traverse(action, *root);
    return true;
}
