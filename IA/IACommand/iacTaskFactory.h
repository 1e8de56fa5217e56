#pragma once
// Makes the AI's 33 task names creatable by name through the simulation's task factory. Each name is
// registered in the order below with this object as user word; Create compares names without regard
// to case, constructs the class, runs its Create with the creation context and returns the task, also
// when its Create failed (the command checks GetError). A name whose task class is not part of the
// game yet gives null, as any unknown name does. Main thread only.
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbTask.h"

#include <cstdint>

struct iacTaskCreationContext;
class sbTaskFactory;

class iacTaskFactory
{
public:
    static constexpr uint32_t NAME_COUNT = 33;
    static const char* const s_names[NAME_COUNT]; // in registration order

    iacTaskFactory() = default;
    // Takes its names off the context's factory: a record left behind would hand the creator this
    // destroyed object. The context's factory must outlive this one (the simulation's outlives the AI).
    ~iacTaskFactory();
    iacTaskFactory(const iacTaskFactory&) = delete;
    iacTaskFactory& operator=(const iacTaskFactory&) = delete;

    // Keeps the context and registers the 33 names with its task factory (nothing without one).
    void Register(const iacTaskCreationContext* context);
    static sbTaskOwner s_Create(const char* name, void* user, const sbArgList& args);

    const iacTaskCreationContext* GetContext() const { return m_context; }

private:
    const iacTaskCreationContext* m_context = nullptr;
};
