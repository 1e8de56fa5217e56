#include "VIEW/View3D/v3CamCinematic.h"

#include "SIMU/SimuBase/sbSPosition.h"

void v3CamCinematic::SetToWayPoint(uint32_t uid, float time)
{
    sbSPosition pose;
    if (!s_GetEntityPose(uid, pose))
        return;
    m_position = pose.position;
    m_rotation = pose.rotation;
    m_travelTime = time;
}
