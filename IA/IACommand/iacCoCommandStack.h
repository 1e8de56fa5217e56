#pragma once
// The per-unit command stack (component 0x0C08): the commands a unit has been given, in order, owned
// by the stack. So far it queues and clears; running the commands belongs to the AI's update.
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
    const kxVector<sbCommand*>& GetCommands() const { return m_commands; }

private:
    kxVector<sbCommand*> m_commands;
};
