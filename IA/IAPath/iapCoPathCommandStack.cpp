#include "IA/IAPath/iapCoPathCommandStack.h"

#include "SIMU/SimuBase/sbCommand.h"

void iapCoPathCommandStack::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    InitStack(entity, props, typeId, "PATH_COMMAND_STACK");
}

void iapCoPathCommandStack::InterruptAll()
{
    for (const iacCommandOwner& command : GetCommands())
        if (command)
            command->Interrupt();
}
