/*
 * Turns a camera's position, aim, roll and lens into the view and projection matrices, and derives
 * the pick ray and frustum from the same fields. The matrices are only as fresh as the last
 * UpdateMatrices, which Project and Apply run first; the ray and the frustum read the fields
 * directly and need no such call. Streams pass through MoveFields in both directions.
 */
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"

#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"

#include <cmath>

namespace
{
constexpr uint32_t kMaxNameBytes = 4096;

mmPnt3<float> CrossOf(const mmPnt3<float>& a, const mmPnt3<float>& b)
{
    mmPnt3<float> out;
    mmPnt3<float>::Cross(out, a, b);
    return out;
}
} // namespace

// Starts at the origin looking along +y with z up; both matrices stay identity until
// UpdateMatrices runs or a stream is read.
mgCamera::mgCamera() : position(0, 0, 0), target(0, 1, 0), up(0, 0, 1)
{
    view.SetIdentity();
    projection.SetIdentity();
}

void mgCamera::UpdateMatrices()
{
    view.SetLookAtRH(position, target, up);
    mmMatrix44 turn;
    turn.SetRotationZ(-roll);
    view.SetProduct(turn, view); // the look-at first, then the roll
    // With aspect 2 and orthoScale 10 the orthographic view is 20 units wide and 10 high; fov
    // plays no part in it.
    if (orthographic)
        projection.SetOrthoRH(aspect * orthoScale, orthoScale, nearDist, farDist);
    else
        projection.SetPerspective(fov, aspect, nearDist, farDist);
}

void mgCamera::Project(const mmPnt3<float>& point, mmPnt3<float>& out)
{
    UpdateMatrices();
    mmProjectToScreen(view, projection, point, out);
}

void mgCamera::SetProjection(float newFov, float newAspect, float newNear, float newFar)
{
    fov = newFov;
    aspect = newAspect;
    nearDist = newNear;
    farDist = newFar;
}

// The aspect divides the tangent, not the angle: 90 degrees at aspect 2 gives 2 atan(0.5), about
// 53.1 degrees, not 45.
float mgCamera::GetVerticalFov() const { return 2.0f * std::atan(std::tan(fov / 2.0f) / aspect); }

mmPnt3<float> mgCamera::GetViewDirection() const { return mmNormalize(target - position); }

// Up must not be parallel to the view direction, or the cross product is zero and has no
// direction.
mmPnt3<float> mgCamera::GetSideVector() const { return mmNormalize(CrossOf(up, GetViewDirection())); }

void mgCamera::GetPickRay(mmLine& ray, const mmPnt3<float>& p, const mgViewport& viewport) const
{
    // Maps the pixel to -1..1 across the viewport, then scales by the half angle's tangent: in an
    // 800 wide viewport at X 0, pixel 400 gives 0 and pixel 800 gives tan(fov / 2).
    const float nx = std::tan(fov / 2.0f) * ((p.x - float(viewport.X)) * 2.0f / float(viewport.Width) - 1.0f);
    const float ny = std::tan(GetVerticalFov() / 2.0f) * ((p.y - float(viewport.Y)) * 2.0f / float(viewport.Height) - 1.0f);
    const mmPnt3<float> d = GetViewDirection();
    const mmPnt3<float> s = mmNormalize(CrossOf(up, d));
    const mmPnt3<float> u = CrossOf(d, s);
    ray.origin = position;
    // Both terms are subtracted because s points left and u up, while screen x grows to the right
    // and y downwards.
    ray.direction = mmNormalize(d - s * nx - u * ny);
}

void mgCamera::GetFrustum(mmFrustum& frustum) const
{
    const mmPnt3<float> d = GetViewDirection();
    const mmPnt3<float> s = mmNormalize(CrossOf(up, d));
    const mmPnt3<float> u = CrossOf(d, s);
    frustum.eye = position;
    frustum.direction = d;
    frustum.nearDist = nearDist;
    frustum.farDist = farDist;
    if (orthographic)
    {
        frustum.sideNormal[0] = u;
        frustum.sideNormal[1] = u * -1.0f;
        frustum.sideNormal[2] = s;
        frustum.sideNormal[3] = s * -1.0f;
        frustum.halfWidth = aspect * orthoScale;
        frustum.halfHeight = orthoScale;
    }
    else
    {
        // Outward normals of the planes through the eye and the view's edges.
        const float hv = GetVerticalFov() / 2.0f, hh = fov / 2.0f;
        frustum.sideNormal[0] = u * std::cos(hv) - d * std::sin(hv);
        frustum.sideNormal[1] = u * -std::cos(hv) - d * std::sin(hv);
        frustum.sideNormal[2] = s * std::cos(hh) - d * std::sin(hh);
        frustum.sideNormal[3] = s * -std::cos(hh) - d * std::sin(hh);
        frustum.halfWidth = 0.0f;
        frustum.halfHeight = 0.0f;
    }
    frustum.UpdateAnchors();
}

bool mgCamera::Serialize(kxStreamIO& stream)
{
    if (stream.GetDirection() != 1)
        return MoveFields(stream);
    // A stream cut short changes nothing.
    mgCamera read(*this);
    if (!read.MoveFields(stream))
        return false;
    *this = read;
    return true;
}

bool mgCamera::MoveFields(kxStreamIO& stream)
{
    uint32_t version = VERSION;
    if (!stream.Move(version) || !stream.MoveText(m_name, kMaxNameBytes, "camera name"))
        return false;
    // The order of this chain is the stream layout, so fields can't be swapped without breaking
    // existing streams.
    if (!position.Serialize(stream) || !target.Serialize(stream) || !up.Serialize(stream) ||
        !view.Serialize(stream) || !projection.Serialize(stream) || !stream.Move(fov) || !stream.Move(aspect) ||
        !stream.Move(nearDist) || !stream.Move(farDist))
        return false;
    if (version > 100 && !stream.Move(roll))
        return false;
    if (version > 101 && (!stream.MoveBool(orthographic) || !stream.Move(orthoScale)))
        return false;
    return true;
}

void mgCamera::Apply()
{
    UpdateMatrices();
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->SetCamera(*this);
}
