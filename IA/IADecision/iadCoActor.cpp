#include "IA/IADecision/iadCoActor.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "SIMU/SimuBase/sbCommand.h"
#include "SIMU/SimuBase/sbCommandFactory.h"

void iadCoActor::ClearCommands()
{
    if (m_stack)
        m_stack->Clear();
}

sbCommand* iadCoActor::PushCommand(const char* name, const sbArgList& args)
{
    if (!m_factory || !m_stack)
        return nullptr;
    sbCommand* command = m_factory->Create(name, args);
    if (!command)
        return nullptr;
    if (command->GetError() != 0)
        return command;
    m_stack->Push(command);
    return command;
}

void iadCoActor::Update(const cglSFrameInfo* step)
{
    if (!m_stack || m_stack->GetCommands().empty())
        return;
    sbCommand* command = m_stack->GetCommands()[0];
    if (!command->IsRunning() && !command->IsFinished())
        command->Start();
    if (!command->IsFinished())
        command->Process(step);
    if (command->IsFinished())
        m_stack->PopFront();
}
