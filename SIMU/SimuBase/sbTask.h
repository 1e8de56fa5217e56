#pragma once
// One elementary action of a unit that runs over several simulation steps (walk to a point, play an
// animation, wait). The AI derives every concrete task from this class and creates it by name
// through the task factory (sbTaskFactory), which hands it over in an owner (sbTaskOwner); a command
// (sbCommand) owns its tasks and drives them.
//
// States, as (running, finished): new or reset (false, false); running (true, false) after Start;
// finished (false, true) after Stop, SetError or a completed Interrupt. Simulation step only.
#include "KXLIB/Core/kxGlobals.h"

#include <cstdint>

class kxStreamIO;
struct cglSFrameInfo;

// Option flags of a task (only ever added).
enum sbETaskFlag : uint8_t
{
    sbTASK_BLOCKING = 0x02,        // the owning command starts the tasks after this one once it has finished
    sbTASK_PLAYER_FEEDBACK = 0x04, // a failure of this task is reported to the player
    sbTASK_UNINTERRUPTIBLE = 0x08, // cannot be interrupted while running
};

class sbTask
{
public:
    sbTask() = default; // new: not running, not finished, no error, no option
    virtual ~sbTask() = default;
    sbTask(const sbTask&) = delete;
    sbTask& operator=(const sbTask&) = delete;

    virtual void Idle() {}                          // nothing, in every task
    virtual void Reset();                           // not running, not finished, no error; options stay
    virtual void Start();                           // running; overrides call the base first
    virtual void Process(const cglSFrameInfo* frame); // one simulation step (frame->step seconds); base: nothing
    virtual void Stop();                            // finished, not running
    virtual void Interrupt();                       // base: Stop; tasks that need time end later
    virtual bool IsFinished() const { return m_finished; }
    virtual bool HasError() const { return m_error != 0; }
    virtual bool IsUninterruptible() const { return (m_flags & sbTASK_UNINTERRUPTIBLE) != 0 && m_running; }
    virtual int32_t GetError() const { return m_error; }
    // Fails the task: finished, not running, error code; the base ignores the text.
    virtual void SetError(int32_t code, const char* text);

    bool IsRunning() const { return m_running; }
    bool IsBlocking() const { return (m_flags & sbTASK_BLOCKING) != 0; }
    bool IsPlayerFeedback() const { return (m_flags & sbTASK_PLAYER_FEEDBACK) != 0; }
    void SetFlags(uint8_t bits) { m_flags |= bits; } // sbETaskFlag bits, added to those set
    uint8_t GetFlags() const { return m_flags; }
    // The state for a save game, in the stream's direction: running, finished (a byte each), the
    // error (i32) and the options (u8). False when the stream is short.
    [[nodiscard]] bool SerializeState(kxStreamIO& stream);
    // What the class itself needs to go on after a load, in the stream's direction (read back into
    // the task made again from the same arguments). A class that moves all of it answers true from
    // SavesOwnState and keeps running after a load; a running task of another class is started
    // again. Base: nothing, and false.
    [[nodiscard]] virtual bool SerializeOwnState(kxStreamIO& /*stream*/) { return true; }
    virtual bool SavesOwnState() const { return false; }

protected:
    bool m_running = false;
    bool m_finished = false;
    int32_t m_error = 0; // 0: no error
    uint8_t m_flags = 0; // sbETaskFlag
};

// The owner of a task: the task's class gives its memory back to its own heap (the AI's tasks to
// the AI's).
using sbTaskOwner = kxOwner<sbTask>;
