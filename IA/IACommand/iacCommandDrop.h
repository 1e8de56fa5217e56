#pragma once
// "CmdDrop": a fireman puts the victim he carries down (the two drop animations); he carries nothing
// once the command ends. It cannot be cleared while it runs. A fireman who carries nothing has nothing
// to do: the command ends as soon as it starts, so that it never holds his stack.
//
// Arguments: carrier UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

class sacCoUnit;

class iacCommandDrop : public iacCommand
{
public:
    // Without the carrier's unit component: "iacCommandDrop::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Stop() override;

private:
    sacCoUnit* m_unit = nullptr;
};
