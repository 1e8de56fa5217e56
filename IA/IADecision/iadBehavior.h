#pragma once
// An actor's current behaviour (waiting while the unit has no order). Orders and the unit arrival
// push commands through it: the command is created by name from the command factory and queued at
// the end of the actor's command stack.
#include "SIMU/SimuBase/sbArgList.h"

class iacCoCommandStack;
class sbCommand;
class sbCommandFactory;

class iadBehavior
{
public:
    // The factory that creates commands by name and the stack they are queued on (neither owned).
    iadBehavior(const sbCommandFactory* factory, iacCoCommandStack* stack) : m_factory(factory), m_stack(stack) {}
    virtual ~iadBehavior() = default;

    // The queued command, or null when the factory knows no such name or there is no stack. A
    // command whose error code is not 0 is returned without being queued (the caller then owns it).
    sbCommand* PushCommand(const char* name, const sbArgList& args);

private:
    const sbCommandFactory* m_factory;
    iacCoCommandStack* m_stack;
};
