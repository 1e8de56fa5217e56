#include "IA/IAPath/iapCommand.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuBase/sbTaskFactory.h"

iapCommand::iapCommand()
{
    m_taskNames.reserve(TASK_ROOM);
}

void iapCommand::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& /*args*/)
{
    SetName(name);
    m_context = context;
    m_taskFactory = context ? context->tasks : nullptr;
}

sbTask* iapCommand::AddTask(const char* name, const sbArgList& args)
{
    sbTask* task = m_taskFactory ? m_taskFactory->Create(name, args) : nullptr;
    if (!task || task->GetError() != 0)
    {
        delete task;
        SetError(ERROR_FAILED, "iapCommand::AddTask - failed");
        return nullptr;
    }
    m_taskNames.push_back(kxString(name));
    sbCommand::AddTask(task);
    return task;
}
