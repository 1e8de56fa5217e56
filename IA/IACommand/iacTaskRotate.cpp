/*
 * Overwrites the chosen rotation angles of an entity's current pose and moves the entity to the
 * result, all in Start. Create finds the position component that Start reads and writes.
 */
#include "IA/IACommand/iacTaskRotate.h"

#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbSPosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskRotate::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t entity = 0;
    int32_t follow = 0;
    args.ReadUID(entity);
    args.ReadFloat4(m_angles.x);
    args.ReadFloat4(m_angles.y);
    args.ReadFloat4(m_angles.z);
    args.ReadInt(m_axes);
    args.ReadInt(follow);
    ReadBlocking(args);
    // Only the low byte counts: 256 gives false, 257 gives true.
    m_follow = (follow & 0xFF) != 0;
    if (weEntity* e = s_FindEntity(entity))
        m_position = static_cast<sbCoSimplePosition*>(e->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!m_position)
        SetError(ERROR_FAILED, nullptr);
}

void iacTaskRotate::Start()
{
    iacTask::Start();
    sbSPosition pose;
    m_position->GetPosition(pose);
    // Bits combine: axes 5 sets x and z and keeps the y angle just read from the entity.
    if (m_axes & 1)
        pose.rotation.x = m_angles.x;
    if (m_axes & 2)
        pose.rotation.y = m_angles.y;
    if (m_axes & 4)
        pose.rotation.z = m_angles.z;
    // The heading must match the z rotation, so it is copied even when the z axis was not chosen.
    pose.heading = pose.rotation.z;
    m_position->Move(pose, m_follow);
    Stop();
}
