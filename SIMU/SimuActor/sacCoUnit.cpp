#include "SIMU/SimuActor/sacCoUnit.h"

#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

bool sacCoUnit::ComputeAim(const char*, const mmPnt3<float>& standCm, const mmPnt3<float>& targetCm,
                           mmPnt3<float>& aimPoint, mmPnt3<float>& direction) const
{
    if (!(m_aim.baseRangeCm > 0.0f)) // nothing to deliver with
        return false;
    const mmPnt3<float> nozzle = standCm + mmPnt3<float>(0.0f, 0.0f, m_aim.aimHeightCm);
    const mmPnt3<float> toTarget = targetCm - nozzle;
    const float length = toTarget.Length();
    if (!(length > 0.0f)) // no direction to aim in
        return false;
    aimPoint = nozzle;
    direction = toTarget * (1.0f / length);
    return true;
}

bool sacCoUnit::ComputeSprinklerAim(const mmPnt3<float>& standCm, const mmPnt3<float>& targetCm, float& yaw,
                                    float& pitch) const
{
    const mmPnt3<float> turret = standCm + mmPnt3<float>(0.0f, 0.0f, m_aim.aimHeightCm);
    const mmPnt3<float> toTarget = targetCm - turret;
    const float squared = toTarget.SquaredLength();
    const float range = m_aim.baseRangeCm;
    if (!(range > 0.0f) || !(squared > 0.0f) || squared > range * range)
        return false;
    yaw = std::atan2(toTarget.y, toTarget.x);
    pitch = std::atan2(toTarget.z, std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y));
    return true;
}

mmPnt3<float> sacCoUnit::OrientTurret(const mmPnt3<float>& standCm, float yaw, float pitch) const
{
    const float arm = m_aim.armLengthCm;
    const mmPnt3<float> along(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
    return standCm + mmPnt3<float>(0.0f, 0.0f, m_aim.aimHeightCm) + along * arm;
}

bool sacCoUnit::IsPointInPickBox(const mmPnt3<float>& point, int32_t) const
{
    weEntity* entity = s_FindEntity(m_ownerUID);
    weComponent* c = entity ? entity->GetComponent(weCOMP_SB_ENTITY_POSITION) : nullptr;
    const auto* position = static_cast<const sbCoSimplePosition*>(c);
    sgINode* node = position ? position->GetNode() : nullptr;
    if (!node)
        return false;
    const mmMatrix44& world = node->GetWorldMatrix();
    const mmPnt3<float> d(point.x - world.m[3][0], point.y - world.m[3][1], point.z - world.m[3][2]);
    const mmPnt3<float> local(d.x * world.m[0][0] + d.y * world.m[0][1] + d.z * world.m[0][2],
                              d.x * world.m[1][0] + d.y * world.m[1][1] + d.z * world.m[1][2],
                              d.x * world.m[2][0] + d.y * world.m[2][1] + d.z * world.m[2][2]);
    const mmAABB& box = position->GetNodeBoundingBox();
    return local.x >= box.min.x && local.x <= box.max.x && local.y >= box.min.y && local.y <= box.max.y &&
           local.z >= box.min.z && local.z <= box.max.z;
}

void sacCoUnit::CheckVitalState()
{
    if (m_carriedEntity != 0)
        return;
    sacCoSimuActor::CheckVitalState();
}

weEntity* sacCoUnit::s_FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(2, uid)); // group 2: the level's entities
}
