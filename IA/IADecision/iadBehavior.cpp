#include "IA/IADecision/iadBehavior.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"

sbCommand* iadBehavior::PushCommand(const char* name, const sbArgList& args)
{
    if (!m_factory || !m_stack)
        return nullptr;
    sbCommand* command = m_factory->Create(name, args);
    if (!command)
        return nullptr;
    if (command->GetError() != 0)
        return command; // refused by its own checks: the caller's to handle
    m_stack->Push(command);
    return command;
}
