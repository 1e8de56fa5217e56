/*
 * Places the camera on way-point entities, either by setting the view or destination once or by a
 * timed straight move. SetToWayPoint stores both ends and the duration; each Update then sets an
 * interpolated destination before the base class update runs. A duration of 0 means that no move
 * is under way.
 */
#include "VIEW/View3D/v3CamCinematic.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbSPosition.h"

#include <cmath>

bool v3CamCinematic::WayPointView(uint32_t uid, mmPnt3<float>& eye, mmPnt3<float>& target)
{
    sbSPosition pose;
    if (!s_GetEntityPose(uid, pose))
        return false;
    eye = pose.position;
    target = pose.position + s_GetEntityBackAxis(pose) * 1000.0f;
    return true;
}

void v3CamCinematic::GoToEntity(uint32_t uid)
{
    mmPnt3<float> eye, target;
    if (WayPointView(uid, eye, target))
        SetDestination(eye, target);
}

void v3CamCinematic::TeleportToEntity(uint32_t uid)
{
    mmPnt3<float> eye, target;
    if (WayPointView(uid, eye, target))
        SetView(eye, target);
}

void v3CamCinematic::SetToWayPoint(uint32_t uid, float duration)
{
    mmPnt3<float> eye, target;
    if (!WayPointView(uid, eye, target))
        return;
    m_endEye = eye;
    m_endTarget = target;
    // The move starts from the displayed view, not from the destination, so it does not jump when
    // a glide is unfinished.
    m_startEye = m_camera.position;
    m_startTarget = m_camera.target;
    m_startTime = 0.0f;
    // A duration that is not a positive number runs no move.
    m_duration = duration > 0.0f && std::isfinite(duration) ? duration : 0.0f;
}

void v3CamCinematic::Update(const cglSFrameInfo& frame)
{
    if (m_duration != 0.0f)
    {
        const float g = frame.simulatedTime;
        if (m_startTime == 0.0f)
            m_startTime = g;
        // The first update gives 0. With a start at 10 s and a duration of 4 s, 11 s gives 0.25;
        // from 14 s on the share is held at 1, which lands exactly on the end view and ends the
        // move.
        float a = (g - m_startTime) / m_duration;
        if (a >= 1.0f)
            a = 1.0f, m_duration = 0.0f;
        SetDestination(m_startEye + (m_endEye - m_startEye) * a, m_startTarget + (m_endTarget - m_startTarget) * a);
    }
    v3Camera::Update(frame);
}

void v3CamCinematic::ResetView()
{
    SetConstructionView();
    m_startTarget = m_startEye = m_endEye = m_endTarget = mmPnt3<float>(0.0f, 0.0f, 0.0f);
    m_startTime = 0.0f;
    m_duration = 0.0f;
}
