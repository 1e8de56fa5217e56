#pragma once
// The base of the navigation's own commands (the walk "CmdWalk"): an sbCommand that builds its tasks
// by name through the simulation's task factory, taken from the AI's creation context.
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVString.h"
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCommand.h"

#include <cstddef>

struct iacTaskCreationContext;
class sbTaskFactory;

class iapCommand : public sbCommand, public kxHeapObject<kxHEAP_IA>
{
public:
    static constexpr int32_t ERROR_FAILED = 1;

    iapCommand();

    // Names the command and keeps the context and its task factory.
    virtual void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args);

    // Creates the task by name with its arguments and appends it; a task that cannot be made or
    // failed at creation fails the command ("iapCommand::AddTask - failed") and gives null.
    sbTask* AddTask(const char* name, const sbArgList& args);

    const kxVString& GetTaskNames() const { return m_taskNames; }
    const iacTaskCreationContext* GetContext() const { return m_context; }

protected:
    kxVString m_taskNames;
    const iacTaskCreationContext* m_context = nullptr;
    const sbTaskFactory* m_taskFactory = nullptr;
};
