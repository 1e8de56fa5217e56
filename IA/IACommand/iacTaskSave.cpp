/*
 * Counts a delay down in Process, then reports the victim as saved, has it destroyed and tells the
 * mission. A victim that has gone by then is skipped and the task still ends normally.
 */
#include "IA/IACommand/iacTaskSave.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacTaskDestroy.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

void iacTaskSave::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    SetFlags(sbTASK_UNINTERRUPTIBLE);
    args.ReadUID(m_victim);
    args.ReadReal(m_delay);
    ReadBlocking(args);
    if (args.HasFailed() || !s_FindEntity(m_victim))
    {
        m_victim = 0;
        SetError(ERROR_FAILED, "iacTaskSave::Create - failed");
    }
}

void iacTaskSave::Process(const cglSFrameInfo* step)
{
    // With delay 1.0 and steps of 0.4 the rest is 0.6, 0.2, then -0.2, so the third step completes
    // the rescue. A delay of zero or less completes on the first step.
    m_delay -= step ? step->dt : 0.0f;
    if (m_delay > 0.0f)
        return;
    if (weEntity* victim = s_FindEntity(m_victim))
    {
        // The interface's "&CivilianSaved" message, at civilians only.
        const sbHookTable& hooks = sbGetHooks();
        if (victim->GetType() == sbENTITY_CIVIL && hooks.civilianSaved)
            hooks.civilianSaved(m_victim, hooks.messagesContext);
        iacTaskDestroy::s_PushDestroy(m_victim);
        // Unlike the interface message, this callback is made for a victim of whatever type, and
        // it receives the UID.
        if (sbMissionSettings* settings = sbMissionSettings::s_GetInstance())
            settings->CallCommandCallback("CmdSaveCivilian", static_cast<int32_t>(m_victim), 0);
    }
    m_victim = 0;
    Stop();
}
