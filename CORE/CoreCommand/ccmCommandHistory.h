#pragma once
// The record of the editor commands executed: the done list (newest first) and the undone list, each
// owning its commands. One process-wide history, made by the main controller with a depth of 20: the
// done list keeps at most that many commands, the oldest being deleted, so that a long editing session
// does not hold every command it ever ran. Main thread only.
#include "CORE/CoreCommand/ccmCommand.h"

#include <cstdint>
#include <deque>

class ccmCommandHistory
{
public:
    // Creates the process-wide history (both lists empty) with the depth, replacing and deleting one
    // that exists. A depth below 1 keeps one command. Null when no memory could be had.
    static ccmCommandHistory* s_Create(int32_t depth);
    static void s_Destroy(); // deletes the history and its commands; nothing when there is none
    static ccmCommandHistory* s_Get() { return s_instance; }

    explicit ccmCommandHistory(int32_t depth);
    ~ccmCommandHistory(); // deletes every command of both lists
    ccmCommandHistory(const ccmCommandHistory&) = delete;
    ccmCommandHistory& operator=(const ccmCommandHistory&) = delete;

    // Records a command that has just been executed (the history owns it from then on): it goes to the
    // front of the done list, every command of the undone list is deleted, and the done list is cut
    // to the depth by deleting its oldest commands. Null is ignored (false); otherwise true.
    bool AddCommand(ccmCommand* command);

    int32_t GetDepth() const { return m_depth; }
    uint32_t GetDoneCount() const { return static_cast<uint32_t>(m_done.size()); }
    uint32_t GetUndoneCount() const { return static_cast<uint32_t>(m_undone.size()); }
    ccmCommand* GetDone(uint32_t i) const { return i < m_done.size() ? m_done[i] : nullptr; } // 0: newest

protected:
    std::deque<ccmCommand*>& UndoneList() { return m_undone; } // owned, newest first

private:
    static void DeleteAll(std::deque<ccmCommand*>& list);

    int32_t m_depth;
    std::deque<ccmCommand*> m_undone; // owned
    std::deque<ccmCommand*> m_done;   // owned, newest first

    static ccmCommandHistory* s_instance;
};
