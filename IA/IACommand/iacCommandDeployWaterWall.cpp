/*
 * Turns a canon unit towards a point, switches its water wall and then waits until the wall is
 * down. Create queues a rotation, the wall task and a condition on m_wallState; Process updates
 * that byte from the canon after the base step, which is how the condition task learns that the
 * wall has gone.
 */
#include "IA/IACommand/iacCommandDeployWaterWall.h"

#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

void iacCommandDeployWaterWall::Create(const char* name, const iacTaskCreationContext* context,
                                       sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    int32_t on = 0;
    // The point as one point slot (the game-command manager's form) or as three float slots.
    sbArgList::Reader probe = args;
    // The attempt is made on a copy, so a failed one neither moves args on nor marks it as failed
    // before the three floats are read.
    if (probe.ReadPoint(m_point))
        args.ReadPoint(m_point);
    else
    {
        args.ReadFloat4(m_point.x);
        args.ReadFloat4(m_point.y);
        args.ReadFloat4(m_point.z);
    }
    args.ReadInt(on);
    ReadFeedback(args);
    m_switch = on != 0 ? 1 : 0;
    auto* unit = dynamic_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    m_canon = unit ? unit->GetCanonPart() : nullptr;
    auto* position = dynamic_cast<sbCoSimplePosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (args.HasFailed() || !m_canon || !position)
    {
        SetError(ERROR_FAILED, nullptr);
        iacCommand::Stop();
        return;
    }
    m_wallState = m_canon->IsWallActive() ? 1 : 0;
    sbSPosition pose;
    // The heading below is 0 towards negative y and pi/2 towards positive x.
    position->GetPosition(pose);
    // Facing the wall point.
    const float heading = std::atan2(m_point.x - pose.position.x, -(m_point.y - pose.position.y));
    if (!AddTask("TskRotate", sbArgList::Make(m_actorUID, 0.0f, 0.0f, heading, 4, 0, 1)))
        return;
    m_wallTask = AddTask("TskDeployWaterWall", sbArgList::Make(m_actorUID, int32_t(m_switch), m_point, 1));
    if (!m_wallTask)
        return;
    // The task gets the address of m_wallState, so the byte must stay in place as long as the task
    // uses it.
    AddTask("TskCondition", sbArgList::Make(0, 0, static_cast<const void*>(&m_wallState), 0, 1));
}

void iacCommandDeployWaterWall::Refresh()
{
    // Until the wall task has finished without error, the byte keeps the value read in Create.
    if (m_canon && m_wallTask && m_wallTask->IsFinished() && m_wallTask->GetError() == 0)
        m_wallState = m_canon->IsWallActive() ? 1 : 0;
}

void iacCommandDeployWaterWall::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    Refresh();
}

void iacCommandDeployWaterWall::Stop()
{
    iacCommand::Stop();
    if (m_canon && m_canon->IsWallActive())
        (void)m_canon->SetWaterWall(false, m_point);
}
