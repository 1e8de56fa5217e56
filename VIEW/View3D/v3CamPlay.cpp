#include "VIEW/View3D/v3CamPlay.h"

#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

bool v3CamPlay::MoveToEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    const int32_t group = uids ? uids->GetGroupOfUID(uid) : -1;
    auto* entity = group >= 0 ? dynamic_cast<weEntity*>(uids->FindObject(group, uid)) : nullptr;
    if (!entity)
        return false;
    auto* position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!position)
        position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(weCOMP_SB_SIMPLE_POSITION));
    if (!position)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    m_position = pose.position;
    m_rotation = pose.rotation;
    return true;
}
