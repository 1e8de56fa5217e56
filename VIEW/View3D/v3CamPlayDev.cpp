/*
 * Turns and zooms the eye around a look-at point by writing a new destination, while the displayed
 * view catches up in Update. Update first brings the destination back to this camera's rules,
 * target on the fixed plane and eye inside the altitude band, and then lets the base class glide
 * toward it. Entity jumps share one helper that computes the view, and differ in whether they
 * glide or snap.
 */
#include "VIEW/View3D/v3CamPlayDev.h"

#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbTag.h"

#include <algorithm>
#include <cmath>

bool v3CamPlayDev::RotateH(float d)
{
    const float angle = -(d * RotationFactor * 0.001f);
    return SetDestination(v3TurnAboutZ(m_destination.position, m_destination.target, angle), m_destination.target);
}

void v3CamPlayDev::RotateV(float d)
{
    if (m_destination.position.z == m_destination.target.z)
        return;
    mmPnt3<float> w;
    mmPnt3<float>::Cross(w, m_destination.up, Forward());
    w = mmNormalize(w);
    if (w.SquaredLength() == 0.0f)
        return; // looking straight down: no side axis to turn about
    SetDestination(v3TurnAboutAxis(m_destination.position, m_destination.target, w, d * RotationFactor * 0.001f),
                   m_destination.target);
}

void v3CamPlayDev::Zoom(float d)
{
    mmPnt3<float> m = Forward() * (d * ZoomFactor);
    const float left = (m_destination.position + m - m_destination.target).Length();
    if (left < m_camera.nearDist)
        m = mmNormalize(m) * left;
    mmPnt3<float> eye = m_destination.position + m;
    // The clamp changes z alone, so a zoom stopped by the altitude band still moves the eye
    // sideways and alters the tilt.
    eye.z = std::clamp(eye.z, AltitudeMin, AltitudeMax);
    SetDestination(eye, m_destination.target);
}

void v3CamPlayDev::Update(const cglSFrameInfo& frame)
{
    mmPnt3<float> eye = m_destination.position;
    mmPnt3<float> target = m_destination.target;
    target.z = TARGET_PLANE_Z;
    if (eye.z < target.z)
        eye.z = target.z;
    const float flat = std::sqrt((eye.x - target.x) * (eye.x - target.x) + (eye.y - target.y) * (eye.y - target.y));
    if (flat < 1.0f)
    {
        // Straight down: put the target ahead, as far as the camera is high.
        const mmPnt3<float> f = mmNormalize(target - eye);
        // Crossing up with the view gives the side axis, and crossing the downward direction with
        // that side gives the horizontal way ahead.
        mmPnt3<float> side, ahead;
        mmPnt3<float>::Cross(side, m_destination.up, m_destination.GetViewDirection());
        mmPnt3<float>::Cross(ahead, f, mmNormalize(side));
        // An eye at 750 puts the target 750 ahead; at height zero the factor would leave the
        // target underneath, hence 300.
        const float k = eye.z == 0.0f ? 300.0f : eye.z;
        target = target + Flat(ahead) * k;
    }
    if (eye.z > AltitudeMax)
        eye.z = AltitudeMax;
    else if (eye.z < AltitudeMin)
        eye.z = AltitudeMin;
    // The corrected destination must be stored before the base update, which glides toward
    // whatever is stored.
    SetDestination(eye, target);
    v3Camera::Update(frame);
}

bool v3CamPlayDev::SerializeDev(kxStreamIO& stream)
{
    uint8_t version = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, BLOCK_VERSION, &version) &&
           SerializeBase(stream) && wbSerializeTag(stream, wbTAG_END);
}

bool v3CamPlayDev::Serialize(kxStreamIO& stream, uint32_t)
{
    return SerializeDev(stream);
}

namespace
{
bool DevEntityView(uint32_t uid, mmPnt3<float>& eye, mmPnt3<float>& target)
{
    sbSPosition pose;
    if (!v3Camera::s_GetEntityPose(uid, pose))
        return false;
    const mmPnt3<float> v = v3Camera::s_GetEntityBackAxis(pose);
    // Written as a negation so that a NaN axis is refused too.
    if (!(v.z < -0.01f))
        return false; // the axis never meets the plane below
    eye = pose.position;
    // Scales the axis to reach the plane: from z = 400 with v.z = -0.5 the factor is -500 / -0.5 =
    // 1000.
    target = pose.position + v * ((v3CamPlayDev::TARGET_PLANE_Z - pose.position.z) / v.z);
    return true;
}
} // namespace

void v3CamPlayDev::GoToEntity(uint32_t uid)
{
    mmPnt3<float> eye, target;
    if (DevEntityView(uid, eye, target))
        SetDestination(eye, target);
}

void v3CamPlayDev::TeleportToEntity(uint32_t uid)
{
    mmPnt3<float> eye, target;
    if (DevEntityView(uid, eye, target))
        SetView(eye, target);
}
