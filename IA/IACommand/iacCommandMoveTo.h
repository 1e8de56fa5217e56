#pragma once
// "CmdMoveTo": walk or drive to a point, facing a heading at the end, through "TskMoveToPosition"; a
// fire vehicle watering with its sprinkler switches it off first.
// While it runs the unit's path uses the costs of its situation: "Carry" when it carries someone,
// "ForceMode" (and the order flag) when it resists fire or is heroic, else "Move"; when it ends the
// path goes back to "Classic" unless the unit resists fire or is heroic.
//
// Arguments: actor UID, x, y, heading (reals), feedback, -1.
#include "IA/IACommand/iacCommand.h"

class iacCommandMoveTo : public iacCommand
{
public:
    iacCommandMoveTo() = default;

    // Without a navigator the command fails ("iacCommandMoveTo::Create - failed").
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Stop() override;
};
