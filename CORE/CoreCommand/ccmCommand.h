#pragma once
// An editing action of the designers' tools (delete an entity, drag it, link fire points) made as an
// object that does itself, undoes itself and describes itself. The command history owns the commands
// once they are recorded. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

class ccmCommand
{
public:
    ccmCommand() = default;
    virtual ~ccmCommand() = default;
    ccmCommand(const ccmCommand&) = delete;
    ccmCommand& operator=(const ccmCommand&) = delete;

    virtual void Do() = 0;
    virtual void Undo() {} // nothing in the base
    // The text shown for the command; false (out unchanged) when it cannot be described.
    virtual bool Describe(kxString& out) = 0;
};
