#pragma once
// A unit's order: a task that owns an ordered list of tasks and runs them in groups. A group is the
// tasks from the one after the previous blocking task up to and including the next blocking task (or
// the last task); the tasks of a group run side by side, and the end of its blocking task starts the
// next group. The first task error, in list order, becomes the command's error. The AI derives
// every concrete command and creates it by name through the command factory (sbCommandFactory),
// which hands it to the caller in an owner (sbCommandOwner). Simulation step only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbTask.h"

#include <cstdint>
#include <utility>

class sbCommand : public sbTask
{
public:
    static constexpr uint32_t TASK_ROOM = 20; // tasks reserved for at construction

    sbCommand(); // no task (current index -1), empty name, run flag 0
    ~sbCommand() override; // deletes the tasks, in list order

    // Current index -1; with tasks, every task is reset and the current index is 0; then the command's
    // own state is reset (options stay). Task records kept from a load (SerializeProgress) are dropped.
    void Reset() override;
    // Running; starts the first group (tasks up to and including the first blocking one); the current
    // index is the last task started.
    void Start() override;
    // One step: nothing once finished; stops the command on any task error (before and after the
    // running tasks are processed, in list order); when the current task has finished, stops the
    // unfinished tasks before it and starts the next group, or stops the command after the last task.
    void Process(const cglSFrameInfo* frame) override;
    // Finished; stops every unfinished task, taking the first task error in list order.
    void Stop() override;
    // Interrupts every unfinished task, taking the error of those that finish. The command finishes
    // when every task has; otherwise it keeps running, and the caller keeps calling Process and
    // Interrupt until it has finished.
    void Interrupt() override;
    // True when any task is uninterruptible, else the command's own option sbTASK_UNINTERRUPTIBLE
    // while it runs.
    bool IsUninterruptible() const override;
    virtual void SetName(const char* name); // copied; null empties it

    // Appends the task, which the command owns from then on; the current index becomes 0 when it was
    // -1. Null is ignored.
    void AddTask(sbTaskOwner task);

    // What the command factory made the command from: the name it was asked for and the arguments in
    // their saved form (sbArgList::Save). A command whose arguments cannot be saved (a pointer slot),
    // or one made without the factory, has none and is not saveable.
    void KeepCreation(const char* name, const sbArgList& args);
    bool IsSaveable() const { return m_saveable; }
    const kxString& GetCreationName() const { return m_creationName; }
    const kxVector<uint8_t>& GetCreationArgs() const { return m_creationArgs; }

    // The progress for a save game, in the stream's direction: the command's own state, the current
    // index, the run flag, then the task count and, in list order, each task's state and its own
    // state (sbTask::SerializeOwnState, as a u32 byte count and the bytes). Reading is done
    // on the same command made again from its creation record, from the unit's present situation: it
    // may lack tasks at the front that the saved one had finished (a walk to the place where the unit
    // now stands), whose states are passed over and kept: writing the progress again writes them back
    // in front (with the count and current index they were read with), so that a game saved after a
    // load stores what the loaded one did. Any other difference (more tasks, an unfinished or failed
    // task passed over, a current task among them) fails (false) before any state changes. False when
    // the stream is short (the tasks read so far changed).
    [[nodiscard]] bool SerializeProgress(kxStreamIO& stream);
    // After a load, without a new Start of the command: the running tasks of the current group that
    // do not save their own state are reset and started again; the others go on as they were.
    void ResumeAfterLoad();

    int32_t GetCurrentIndex() const { return m_current; } // -1 while the command has no task
    uint32_t GetTaskCount() const { return static_cast<uint32_t>(m_tasks.size()); }
    sbTask* GetTask(uint32_t i) const { return i < m_tasks.size() ? m_tasks[i].get() : nullptr; }
    const kxString& GetName() const { return m_name; }

    // Running movement: handed to the unit's path component when an AI command starts.
    uint8_t GetRunFlag() const { return m_runFlag; }
    void SetRunFlag(uint8_t run) { m_runFlag = run; }

protected:
    // Moves the current index to a task the command has just started out of turn (an interruption
    // it reacts to); out of range is ignored.
    void SetCurrentIndex(int32_t index)
    {
        if (index >= 0 && static_cast<uint32_t>(index) < m_tasks.size())
            m_current = index;
    }

private:
    bool AnyTaskError() const;
    // Starts tasks from index `from` up to and including the first blocking one (or the last task).
    void StartGroup(uint32_t from);
    void TakeTaskError(const sbTask* task); // the task's error, unless the command has one already

    int32_t m_current;
    kxString m_name;
    kxVector<sbTaskOwner> m_tasks; // deleted in list order
    uint8_t m_runFlag;
    bool m_saveable = false;
    kxString m_creationName;
    kxVector<uint8_t> m_creationArgs; // sbArgList::Save form
    // Finished tasks of the loaded record that the command made again no longer has: how many, and
    // their records in SerializeProgress form (state, own-state byte count, own-state bytes).
    uint32_t m_passedOver = 0;
    kxVector<uint8_t> m_passedOverStates;
};

// The owner of a command: the command's class gives its memory back to its own heap.
using sbCommandOwner = kxOwner<sbCommand>;
