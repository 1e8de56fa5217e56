#pragma once
// The per-unit command stack (component 0x0C08): the commands a unit has been given, in order, owned
// by the stack. The unit's AI actor runs the front command and removes it once it has finished.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

class sbCommand;

class iacCoCommandStack : public weComponent
{
public:
    iacCoCommandStack() = default;
    ~iacCoCommandStack() override; // deletes the queued commands

    // Appends the command (owned from now on); false, with the command deleted, for null.
    bool Push(sbCommand* command);
    // Removes and deletes every queued command except an uninterruptible running one (the first).
    void Clear();
    // Removes and deletes the front command (the one that has run); nothing when the stack is empty.
    void PopFront();
    const kxVector<sbCommand*>& GetCommands() const { return m_commands; }

private:
    kxVector<sbCommand*> m_commands;
};
