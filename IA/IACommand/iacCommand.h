#pragma once
// The base of the AI's commands: an sbCommand made by name through the command factory
// (iacCommandFactory) from typed arguments (sbArgList) that begin with the acting unit's UID and end
// with the terminator -1; most end with the feedback word (1 when the player gave the order) before
// it. Each command class reads its own arguments after the UID, checks its preconditions and builds
// its tasks by name with AddTask; a failed precondition is error 1 and such a command is never
// queued.
//
// Around its run the mission's scripts are asked: the pre-command callback may refuse the command
// when it starts (error 1, no task starts), and the command callback runs once when the command ends
// without error. While the order flag is set, the unit's moves use its path's "ForceMode" costs.
#include "IA/IACommand/iacTask.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCommand.h"

#include <cstddef>
#include <cstdint>

struct iacTaskCreationContext;
class sbTaskFactory;
class spCoPath;
class weEntity;

class iacCommand : public sbCommand, public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr int32_t ERROR_FAILED = 1;

    iacCommand() = default;

    // Names the command, takes the task factory from the context and reads the actor UID (the first
    // argument); without an actor entity the command fails ("iacCommand::Create - failed"). Command
    // classes call it first, then read their own arguments from the same reader.
    virtual void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args);

    // The pre-command callback (a refusal fails the command with error 1 and stops it), the path
    // cost choice, then the first group of tasks.
    void Start() override;
    // The base stop; then, without error, the command callback (once per run).
    void Stop() override;
    void Reset() override;

    // Creates a task by name with its arguments (ending with its blocking word) and appends it. An
    // unknown name or a task that failed at creation fails the command ("iacCommand::AddTask -
    // failed"): null, and nothing is appended.
    sbTask* AddTask(const char* taskName, const sbArgList& args);

    // String i becomes task name i with the task's state: "-A" running, "-C" finished, "-E" failed
    // (the later wins). Only the strings of existing tasks change.
    void GetTaskStates(kxVString& out) const;

    uint32_t GetActorUID() const { return m_actorUID; }
    uint32_t GetTargetUID() const { return m_targetUID; }
    void SetTargetUID(uint32_t uid) { m_targetUID = uid; }
    weEntity* GetActor() const { return m_actor; }
    spCoPath* GetPath() const { return m_path; }
    const kxVString& GetTaskNames() const { return m_taskNames; }
    // The order's flag byte, stored by the player-order functions (the command's run flag).
    uint8_t GetOrderFlag() const { return GetRunFlag(); }
    void SetOrderFlag(uint8_t flag) { SetRunFlag(flag); }

protected:
    // Queues a follow-up command on the actor's own stack, as the unit's orders are queued: the
    // actor's capacity gate must accept the name, the command is made by name through the
    // simulation's command factory, one that failed at creation is deleted, and the stack may refuse
    // it (ten queued, or an uninterruptible head). The queued command, or null.
    sbCommand* QueueCommand(const char* name, const sbArgList& args) const;
    // A "TskMoveToDummy" gives back the dummies and the target it holds; nothing for another task.
    static void ReleaseMoveLocks(sbTask* moveTask);
    // The feedback word: 1 gives the command the player-feedback flag.
    void ReadFeedback(sbArgList::Reader& args);

    kxVString m_taskNames;
    const iacTaskCreationContext* m_context = nullptr;
    uint32_t m_actorUID = 0;
    uint32_t m_targetUID = 0;
    const sbTaskFactory* m_taskFactory = nullptr;
    spCoPath* m_path = nullptr;
    weEntity* m_actor = nullptr;
    bool m_callbackDone = false;
};
