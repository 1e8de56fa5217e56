#include "VIEW/View3D/v3Camera.h"

#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

bool v3Camera::s_GetEntityPose(uint32_t uid, sbSPosition& pose)
{
    wbUIDController* uids = wbUIDController::s_Get();
    const int32_t group = uids && uid ? uids->GetGroupOfUID(uid) : -1;
    auto* entity = group >= 0 ? dynamic_cast<weEntity*>(uids->FindObject(group, uid)) : nullptr;
    if (!entity)
        return false;
    auto* position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    if (!position)
        return false;
    position->GetPosition(pose);
    return true;
}

void v3Camera::GoToEntity(uint32_t uid)
{
    sbSPosition pose;
    if (m_followsWayPoints && s_GetEntityPose(uid, pose))
        m_position = pose.position;
}

void v3Camera::GoToEntityOriented(uint32_t uid)
{
    sbSPosition pose;
    if (!m_followsWayPoints || !s_GetEntityPose(uid, pose))
        return;
    m_position = pose.position;
    m_rotation = pose.rotation;
}

void v3Camera::KeyStep(v3EKeyAction action)
{
    if (action < 0 || action >= v3KEY_ACTION_COUNT)
        return;
    ++m_keySteps[action];
    const float heading = m_rotation.z;
    const float alongX = std::cos(heading) * KEY_STEP_CM;
    const float alongY = std::sin(heading) * KEY_STEP_CM;
    switch (action)
    {
    case v3KEY_LEFT:
        m_position.x -= alongY, m_position.y += alongX;
        break;
    case v3KEY_RIGHT:
        m_position.x += alongY, m_position.y -= alongX;
        break;
    case v3KEY_UP:
        m_position.x += alongX, m_position.y += alongY;
        break;
    case v3KEY_DOWN:
        m_position.x -= alongX, m_position.y -= alongY;
        break;
    case v3KEY_ROTATE_LEFT:
        m_rotation.z += KEY_STEP_RAD;
        break;
    case v3KEY_ROTATE_RIGHT:
        m_rotation.z -= KEY_STEP_RAD;
        break;
    case v3KEY_ROTATE_UP:
        m_rotation.x += KEY_STEP_RAD;
        break;
    case v3KEY_ROTATE_DOWN:
        m_rotation.x -= KEY_STEP_RAD;
        break;
    default:
        break;
    }
}
