#pragma once
// The path command stack (component 0x0C0B) of a fireman, fire vehicle or civilian: a command stack
// of its own for movement, filled by the unit's navigator (iapCoNavigator) with the walk and the link
// commands, and processed every step by the navigator manager. Its ten names are published as
// PATH_COMMAND_STACK.Command0 to Command9; nothing queued is saved.
#include "IA/IACommand/iacCoCommandStack.h"

class iapCoPathCommandStack : public iacCoCommandStack
{
public:
    iapCoPathCommandStack() = default;

    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // Interrupts every queued command (a driving vehicle brakes instead of stopping dead).
    void InterruptAll();

protected:
    // The walks are not saved: the AI tasks that asked for them are resumed after a load and ask
    // again.
    bool SavesCommands() const override { return false; }
};
