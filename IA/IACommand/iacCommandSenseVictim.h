#pragma once
// "CmdSenseVictim": the unit plays its victim search animation ("SENSE_VICTIM"); it cannot be
// cleared while it runs.
//
// Arguments: actor UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

class iacCommandSenseVictim : public iacCommand
{
public:
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
};
