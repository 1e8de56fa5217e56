/*
 * Turns an actor on the spot to face another entity, within Start. Create keeps the actor's
 * position component but only the target's UID, so the target is looked up when the task starts.
 */
#include "IA/IACommand/iacTaskRotateToEntity.h"

#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>

void iacTaskRotateToEntity::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t actor = 0;
    args.ReadUID(actor);
    args.ReadUID(m_target);
    ReadBlocking(args);
    if (weEntity* e = s_FindEntity(actor))
        m_position = static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!m_position)
        SetError(ERROR_FAILED, "iacTaskRotateToEntity::Create - failed");
}

void iacTaskRotateToEntity::Start()
{
    iacTask::Start();
    weEntity* target = s_FindEntity(m_target);
    auto* targetPosition =
        target ? static_cast<sbCoSimplePosition*>(target->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (!targetPosition)
    {
        SetError(ERROR_FAILED, "iacTaskRotateToEntity::Start - failed");
        return;
    }
    sbSPosition other;
    targetPosition->GetPosition(other);
    mmPnt3<float> point = other.position;
    // For a hot point the aim point replaces the entity's position; without the component, the
    // entity's position stays in use.
    if (target->GetType() == sbENTITY_HOTPOINT)
        if (const auto* hot = static_cast<const sfiCoHotPoint*>(target->GetComponent(weCOMP_SFI_HOT_POINT)))
            hot->GetTargetPosition(point);
    sbSPosition pose;
    m_position->GetPosition(pose);
    const float dx = point.x - pose.position.x;
    const float dy = point.y - pose.position.y;
    // With both differences zero there is no direction, and atan2(0, -0) would give pi and turn
    // the actor round.
    if (dx != 0.0f || dy != 0.0f)
    {
        // Swapping the arguments and negating dy puts heading 0 on -y: a target at dx 0, dy -1
        // gives 0, one at dx 1, dy 0 gives pi/2, and one at dx 0, dy 1 gives pi.
        pose.rotation.z = std::atan2(dx, -dy);
        pose.heading = pose.rotation.z;
    }
    m_position->Move(pose, false);
    Stop();
}
