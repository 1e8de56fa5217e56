#pragma once
// The AI actor of a unit (component 0x0C09): holds the unit's current behaviour, and takes the unit's
// orders as commands created by name through the simulation's command factory and queued on the
// unit's command stack (0x0C08).
#include "SIMU/SimuBase/sbArgList.h"
#include "WORLD/WorldEntity/weComponent.h"

struct cglSFrameInfo;
class iacCoCommandStack;
class iadBehavior;
class sbCommand;
class sbCommandFactory;

class iadCoActor : public weComponent
{
public:
    iadCoActor() = default;

    iadBehavior* GetBehavior() const { return m_behavior; } // null before the AI gives one
    void SetBehavior(iadBehavior* behavior) { m_behavior = behavior; } // not owned

    // The unit's command stack and the command factory (neither owned; null: none).
    void Bind(iacCoCommandStack* stack, const sbCommandFactory* factory)
    {
        m_stack = stack;
        m_factory = factory;
    }
    iacCoCommandStack* GetCommandStack() const { return m_stack; }

    void ClearCommands(); // the stack's Clear (an uninterruptible running command stays)
    // Creates the named command with the arguments. Null when the factory knows no such name (or
    // there is no factory or stack). A command whose error code is not 0 is returned without being
    // queued (the caller then owns it); otherwise it is queued and returned.
    sbCommand* PushCommand(const char* name, const sbArgList& args);
    // One simulation step of the unit's orders: the command at the front of the stack is started
    // when it has not run yet, then processed with the step; a command that has finished (done or
    // failed) leaves the stack and is deleted, and the next one starts at the next step. Nothing
    // without a stack or a queued command.
    void Update(const cglSFrameInfo* step);

private:
    iadBehavior* m_behavior = nullptr;
    iacCoCommandStack* m_stack = nullptr;
    const sbCommandFactory* m_factory = nullptr;
};
