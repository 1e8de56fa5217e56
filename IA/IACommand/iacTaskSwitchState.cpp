/*
 * Drives an entity's logical state to a target state and waits for it. Create settles the target
 * name, Start enters the state unless it is already current, and Process compares names at each
 * step until they match. The state component found in Create is shared by all of them, and null
 * there marks a failed creation.
 */
#include "IA/IACommand/iacTaskSwitchState.h"

#include "SIMU/SimuActor/sacCoLogicalState.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacTaskSwitchState::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t entityUID = 0;
    const char* text = nullptr;
    const char* target = nullptr;
    args.ReadUID(entityUID);
    args.ReadUID(m_actorUID);
    args.ReadString(text);
    args.ReadString(target);
    ReadBlocking(args);
    m_switchText = kxString(text ? text : "");
    m_target = kxString(target ? target : "");
    weEntity* entity = s_FindEntity(entityUID);
    m_states = entity ? dynamic_cast<sacCoLogicalState*>(entity->GetComponent(weCOMP_SAC_LOGICAL_STATE)) : nullptr;
    if (args.HasFailed() || !m_states)
    {
        // Cleared even if the component was found, so that after an argument failure Start and
        // Process report an error instead of switching.
        m_states = nullptr;
        SetError(ERROR_FAILED, "iacTaskSwitchState::Create - failed");
        return;
    }
    // The default target is fixed now: if the state changes before Start, the task still aims for
    // the state that followed the one current at creation.
    if (m_target.IsEmpty())
        if (const sacLogicalState* next = m_states->GetNextState())
            m_target = next->name;
}

bool iacTaskSwitchState::Reached() const
{
    // Ignores case, and reads m_states unchecked: callers must test it first.
    return m_states->GetCurrentStateName().EqualsNoCase(m_target.GetText());
}

void iacTaskSwitchState::Start()
{
    iacTask::Start();
    if (!m_states)
    {
        SetError(ERROR_FAILED, "iacTaskSwitchState::Start - failed");
        return;
    }
    weEntity* actor = s_FindEntity(m_actorUID);
    if (Reached())
    {
        Stop();
        return;
    }
    // An empty text goes on as null, and the actor may be null too, since its UID may name nobody.
    m_states->EnterState(m_target.GetText(), m_switchText.IsEmpty() ? nullptr : m_switchText.GetText(), actor);
}

void iacTaskSwitchState::Process(const cglSFrameInfo* frame)
{
    iacTask::Process(frame);
    if (!m_states)
    {
        SetError(ERROR_FAILED, "iacTaskSwitchState::Process - failed");
        return;
    }
    if (Reached())
        Stop();
}

void iacTaskSwitchState::Stop()
{
    if (!m_states)
        SetError(ERROR_FAILED, "iacTaskSwitchState::Stop - failed");
    // The base Stop runs even after the error, so the task is still ended.
    iacTask::Stop();
}
