/*
 * Gives the AI's commands a shared life cycle on top of sbCommand: set-up from an argument reader,
 * a scripted veto at the start and a scripted notice at the end. Create must come first, because
 * it fills the actor, path, context and factory pointers that the other methods work from.
 * Failures travel through the error code: a derived Create tests it after the base call, and Stop
 * tests it to decide whether the scripts hear of the end.
 */
#include "IA/IACommand/iacCommand.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacTaskMoveToDummy.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbTaskFactory.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <memory>
#include <new>

void iacCommand::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    SetName(name);
    m_context = context;
    m_taskFactory = context ? context->tasks : nullptr;
    args.ReadUID(m_actorUID);
    m_actor = iacTask::s_FindEntity(m_actorUID);
    // This failure returns normally with m_actor null, so a derived Create has to test GetError
    // before it touches the actor.
    if (!m_actor)
    {
        SetError(ERROR_FAILED, "iacCommand::Create - failed");
        return;
    }
    m_path = static_cast<spCoPath*>(m_actor->GetComponent(weCOMP_SP_PATH));
}

void iacCommand::Start()
{
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    // Every peer runs the mission scripts' answer alike: the refusal is part of the simulation.
    if (mission && !mission->CallPreCommandCallback(GetName().GetText(), static_cast<int32_t>(m_actorUID),
                                                    static_cast<int32_t>(m_targetUID)))
    {
        // The error is set before Stop because Stop skips the command callback when there is one.
        // Stop is virtual, so a derived class can undo here what its own Start has already set up.
        SetError(ERROR_FAILED, nullptr);
        Stop();
        return;
    }
    if (m_path)
        m_path->SelectAlternativeCosts(GetOrderFlag() != 0);
    sbCommand::Start();
}

void iacCommand::Stop()
{
    sbCommand::Stop();
    if (GetError() != 0 || m_callbackDone)
        return;
    // Marked before the call, so a Stop reached from inside the callback does not run it a second
    // time.
    m_callbackDone = true;
    if (sbMissionSettings* mission = sbMissionSettings::s_GetInstance())
        mission->CallCommandCallback(GetName().GetText(), static_cast<int32_t>(m_actorUID),
                                     static_cast<int32_t>(m_targetUID));
}

void iacCommand::Reset()
{
    sbCommand::Reset();
    m_callbackDone = false;
}

sbTask* iacCommand::AddTask(const char* taskName, const sbArgList& args)
{
    sbTaskOwner made = m_taskFactory ? m_taskFactory->Create(taskName, args) : nullptr;
    if (!made || made->GetError() != 0)
    {
        SetError(ERROR_FAILED, "iacCommand::AddTask - failed");
        return nullptr;
    }
    // Name and task are appended together so that index i means the same task in both lists, which
    // GetTaskStates relies on.
    m_taskNames.push_back(kxString(taskName));
    sbTask* task = made.get();
    sbCommand::AddTask(std::move(made)); // the command's from here on
    return task;
}

// The caller sizes the list: with five strings and three tasks, strings 0 to 2 are rewritten and 3
// and 4 stay as they were.
void iacCommand::GetTaskStates(kxVString& out) const
{
    // Written in place: the strings keep their buffers from one step to the next.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(out.size()), GetTaskCount());
    for (uint32_t i = 0; i < count; ++i)
    {
        const sbTask* task = GetTask(i);
        kxString& text = out[i];
        if (i < m_taskNames.size())
            text = m_taskNames[i];
        else
            text.Clear();
        if (task->GetError() != 0)
            text += "-E";
        else if (task->IsFinished())
            text += "-C";
        else if (task->IsRunning())
            text += "-A";
    }
}

sbCommand* iacCommand::QueueCommand(const char* name, const sbArgList& args) const
{
    const sbCommandFactory* factory = m_context ? m_context->commands : nullptr;
    auto* stack = m_actor ? static_cast<iacCoCommandStack*>(m_actor->GetComponent(weCOMP_IAC_COMMAND_STACK)) : nullptr;
    const auto* capacity = m_actor ? static_cast<sacCoCapacity*>(m_actor->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    if (!factory || !stack || !capacity || !capacity->CanDoCommand(name))
        return nullptr;
    iacCommandOwner made(factory->Create(name, args));
    if (!made || made->GetError() != 0)
        return nullptr;
    sbCommand* command = made.get(); // the stack's from here, also when it refuses it
    return stack->PushBack(std::move(made)) ? command : nullptr;
}

void iacCommand::ReadFeedback(sbArgList::Reader& args)
{
    int32_t feedback = 0;
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
}

void iacCommand::ReleaseMoveLocks(sbTask* moveTask)
{
    // The cast gives null for a null pointer too, so a caller may pass a move task that was never
    // created.
    if (auto* move = dynamic_cast<iacTaskMoveToDummy*>(moveTask))
        move->ReleaseLocks();
}
