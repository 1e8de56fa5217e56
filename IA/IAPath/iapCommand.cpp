#include "IA/IAPath/iapCommand.h"

#include "KXLIB/Core/Base/kxMem.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuBase/sbTaskFactory.h"

#include <memory>
#include <new>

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
    sbTaskOwner made = m_taskFactory ? m_taskFactory->Create(name, args) : nullptr;
    if (!made || made->GetError() != 0)
    {
        SetError(ERROR_FAILED, "iapCommand::AddTask - failed");
        return nullptr;
    }
    m_taskNames.push_back(kxString(name));
    sbTask* task = made.get();
    sbCommand::AddTask(std::move(made)); // the command's from here on
    return task;
}
