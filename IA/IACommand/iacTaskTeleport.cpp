/*
 * Moves an entity to a given pose in a single call from Start. Create reads the pose and finds the
 * position component that Start moves.
 */
#include "IA/IACommand/iacTaskTeleport.h"

#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskTeleport::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t entity = 0;
    int32_t follow = 0;
    args.ReadUID(entity);
    args.ReadPose(m_destination);
    args.ReadInt(follow);
    ReadBlocking(args);
    // Only the low byte decides: 256 reads as false, 1 as true.
    m_follow = (follow & 0xFF) != 0;
    if (weEntity* e = s_FindEntity(entity))
        m_position = static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!m_position)
    {
        SetError(ERROR_FAILED, nullptr);
        // Besides the error, the task is ended here, before it has started.
        Stop();
    }
}

void iacTaskTeleport::Start()
{
    iacTask::Start();
    m_position->Move(m_destination, m_follow);
    Stop();
}
