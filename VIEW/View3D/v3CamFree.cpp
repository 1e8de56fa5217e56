/*
 * Flies a first-person camera by editing the destination view that the base class update then
 * moves toward. Moves and zoom shift eye and target by the same step, while turns keep the eye and
 * set a new target near it. Update checks the pitch before the base update, so a correction counts
 * in the same frame. The locked flag stops the player's moves, but not the entity placements or
 * the pitch limit.
 */
#include "VIEW/View3D/v3CamFree.h"

#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldEntity/weConfigINI.h"

#include <cmath>

void v3CamFree::LoadConfig(weConfigINI& config)
{
    v3Camera::LoadConfig(config);
    // The default of 5 is stored as 0.005, so a turn amount of 10 shifts the target by 0.05.
    RotationSpeed = ReadFloat(config, "FREE", "RotationSpeed", 5.0f) * 0.001f;
    InvertMouse = config.GetBool("FREE", "InvertMouse", true) ? 1 : 0;
}

mmPnt3<float> v3CamFree::CameraUp() const
{
    const mmPnt3<float> v = m_destination.GetViewDirection();
    mmPnt3<float> side, up;
    mmPnt3<float>::Cross(side, m_destination.up, v);
    // The stored up vector need not be square to the view; the second cross product gives the one
    // that is.
    mmPnt3<float>::Cross(up, v, mmNormalize(side));
    return up;
}

void v3CamFree::MoveSide(float d)
{
    if (!locked)
        v3Camera::MoveSide(d);
}

void v3CamFree::MoveForward(float d)
{
    if (locked)
        return;
    const mmPnt3<float> step = Forward() * (d * TranslationFactor);
    SetDestination(m_destination.position + step, m_destination.target + step);
}

bool v3CamFree::RotateH(float d)
{
    if (locked)
        return true;
    const mmPnt3<float> f = Forward();
    mmPnt3<float> side;
    mmPnt3<float>::Cross(side, m_destination.up, f);
    // The target is rebuilt from the eye and the view direction, so its former distance is not
    // kept and repeated turns do not push it away. The turn is a sideways step, close to an angle
    // in radians only while it is small.
    return SetDestination(m_destination.position,
                          m_destination.position + f - mmNormalize(side) * (d * RotationSpeed));
}

void v3CamFree::RotateV(float d)
{
    if (locked)
        return;
    const float turn = InvertMouse ? d * RotationSpeed : -d * RotationSpeed;
    SetDestination(m_destination.position, m_destination.position + Forward() + CameraUp() * turn);
}

void v3CamFree::Zoom(float d)
{
    if (locked)
        return;
    // Both points move by the same step, so the view direction holds; a positive amount goes down.
    const mmPnt3<float> step = CameraUp() * (-d * TranslationFactor);
    SetDestination(m_destination.position + step, m_destination.target + step);
}

void v3CamFree::Update(const cglSFrameInfo& frame)
{
    const mmPnt3<float>& eye = m_destination.position;
    const mmPnt3<float>& target = m_destination.target;
    const float flat = std::sqrt((eye.x - target.x) * (eye.x - target.x) + (eye.y - target.y) * (eye.y - target.y));
    // Positive when looking down, and defined even straight down, where flat is 0. A target 100
    // below and 10 away gives 84.3 degrees and is corrected; 20 away gives 78.7 and is left alone.
    // Looking up is not limited.
    const float pitch = std::atan2(eye.z - target.z, flat);
    if (pitch > MAX_PITCH_DEG * 3.14159265f / 180.0f)
    {
        // Raise the target one unit along the camera's own up: the view climbs back to the limit.
        const mmPnt3<float> f = Forward();
        mmPnt3<float> side, up;
        mmPnt3<float>::Cross(side, m_destination.up, f);
        mmPnt3<float>::Cross(up, f, mmNormalize(side));
        SetDestination(eye, target + up);
    }
    v3Camera::Update(frame);
}

bool v3CamFree::Serialize(kxStreamIO& stream, uint32_t)
{
    uint8_t version = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 1, &version) &&
           wbSerializeTag(stream, wbTAG_END);
}

void v3CamFree::GoToEntity(uint32_t uid)
{
    sbSPosition pose;
    if (s_GetEntityPose(uid, pose))
        SetDestination(pose.position, pose.position + s_GetEntityBackAxis(pose) * 100.0f);
}

void v3CamFree::TeleportToEntity(uint32_t uid)
{
    sbSPosition pose;
    // The snap happens only when the pose exists and the destination was accepted.
    if (s_GetEntityPose(uid, pose) && SetDestination(pose.position, pose.position + s_GetEntityBackAxis(pose) * 100.0f))
        SnapToDestination();
}
