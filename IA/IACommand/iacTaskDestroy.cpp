/*
 * Counts a delay down in Process and then queues a destroy event for the target, so the entity is
 * not deleted inside the task's own step.
 */
#include "IA/IACommand/iacTaskDestroy.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuBase/sbSimuEvents.h"

void iacTaskDestroy::s_PushDestroy(uint32_t uid)
{
    if (sbSimuEvents* events = sbSimuEvents::s_Get())
        events->PushEvent(1, static_cast<int32_t>(uid), 0, "NONAME");
}

void iacTaskDestroy::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_target);
    args.ReadReal(m_delay);
    ReadBlocking(args);
    if (args.HasFailed() || !s_FindEntity(m_target))
    {
        m_target = 0;
        SetError(ERROR_FAILED, "iacTaskDestroy::Create - failed");
    }
}

void iacTaskDestroy::Process(const cglSFrameInfo* step)
{
    // A null step takes no time off. A delay of 0.1 with steps of 0.04 runs out on the third; a
    // delay of 0 does so on the first.
    m_delay -= step ? step->dt : 0.0f;
    if (m_delay > 0.0f)
        return;
    if (s_FindEntity(m_target))
        s_PushDestroy(m_target);
    m_target = 0;
    Stop();
}
