#pragma once
// Makes the AI's 27 command names creatable by name through the simulation's command factory, and
// declares the script callback entries of each (COMMAND_CALLBACKS.<name> and
// PRE_COMMAND_CALLBACKS.<name>) in the mission settings. Create compares names without regard to
// case, constructs the class, runs its Create and returns the command, also when Create failed (the
// caller checks GetError). A name whose command class is not part of the game yet gives null, as any
// unknown name does. Main thread only.
#include "SIMU/SimuBase/sbArgList.h"
#include "SIMU/SimuBase/sbCommand.h"

#include <cstdint>

struct iacTaskCreationContext;

class iacCommandFactory
{
public:
    static constexpr uint32_t NAME_COUNT = 27;
    static const char* const s_names[NAME_COUNT]; // in registration order

    iacCommandFactory() = default;
    // Takes its names off the context's factory: a record left behind would hand the creator this
    // destroyed object. The context's factory must outlive this one (the simulation's outlives the AI).
    ~iacCommandFactory();
    iacCommandFactory(const iacCommandFactory&) = delete;
    iacCommandFactory& operator=(const iacCommandFactory&) = delete;

    // Keeps the context and registers the 27 names with its command factory (nothing without one),
    // each followed by its callback declarations (without mission settings: none).
    void Register(const iacTaskCreationContext* context);
    static sbCommandOwner s_Create(const char* name, void* user, const sbArgList& args);

    const iacTaskCreationContext* GetContext() const { return m_context; }

private:
    const iacTaskCreationContext* m_context = nullptr;
};
