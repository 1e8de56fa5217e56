#include "IA/IACommand/iacCoCommandStack.h"

#include "SIMU/SimuBase/sbCommand.h"

iacCoCommandStack::~iacCoCommandStack()
{
    for (sbCommand* c : m_commands)
        delete c;
}

bool iacCoCommandStack::Push(sbCommand* command)
{
    if (!command)
        return false;
    m_commands.push_back(command);
    return true;
}

void iacCoCommandStack::Clear()
{
    // An uninterruptible command that runs stays at the front; everything else goes.
    const size_t keep = (!m_commands.empty() && m_commands[0]->IsUninterruptible()) ? 1 : 0;
    for (size_t i = keep; i < m_commands.size(); ++i)
        delete m_commands[i];
    m_commands.resize(keep);
}

void iacCoCommandStack::PopFront()
{
    if (m_commands.empty())
        return;
    sbCommand* front = m_commands[0];
    m_commands.erase(m_commands.begin());
    delete front;
}
