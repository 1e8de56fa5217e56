/*
 * Resolves a teleport's component once in Create and, in Start, calls the script function that the
 * component names for entering or leaving. Start relies on the pointer that Create stored, so it
 * belongs after a Create that ended without an error. Nothing is left to do per step: Start stops
 * the task whether or not a function was called.
 */
#include "IA/IACommand/iacTaskCallTeleportScript.h"

#include "CORE/CoreScript/cscScript.h"
#include "SIMU/SimuActor/sacCoTeleport.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskCallTeleportScript::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    int32_t enter = 0;
    args.ReadUID(m_actorUID);
    args.ReadUID(m_teleportUID);
    args.ReadInt(enter);
    ReadBlocking(args);
    m_enter = enter != 0;
    weEntity* teleport = s_FindEntity(m_teleportUID);
    if (!teleport)
    {
        SetError(ERROR_FAILED, "Wrong teleport");
        Stop();
        return;
    }
    m_teleport = dynamic_cast<sacCoTeleport*>(teleport->GetComponent(weCOMP_SAC_TELEPORT));
    if (!m_teleport)
    {
        SetError(ERROR_FAILED, "Teleport ID has no teleport component");
        Stop();
    }
}

void iacTaskCallTeleportScript::Start()
{
    iacTask::Start();
    const int32_t index = m_enter ? m_teleport->GetEnterFunction() : m_teleport->GetLeaveFunction();
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    cscScript* script = cscScript::s_Get();
    // An index of -1 means that the teleport has no function for this direction. Without a
    // settings object the scripts count as allowed.
    if (index != -1 && script && (!settings || settings->CanRun(sbRUN_SCRIPTS)))
    {
        int32_t actor = static_cast<int32_t>(m_actorUID);
        int32_t teleport = static_cast<int32_t>(m_teleportUID);
        script->CallFunction(index, nullptr, &actor, &teleport);
    }
    Stop();
}
