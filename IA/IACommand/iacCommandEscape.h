#pragma once
// "CmdEscape": flee towards a point and stop as soon as the unit stands on a free cell (nothing else
// in it, no fire heat reaching it), wherever that is on the way. A fire vehicle drives with
// "TskEscapeVehicle", anybody else walks with "TskMoveToPosition". Fire-proof or heroic units flee in
// "ForceMode" (the order flag set), a carrier in "Carry", others in "Move"; the path goes back to
// "Classic" at the end as after "CmdMoveTo".
//
// Arguments: actor UID, x, y, heading (reals), feedback, -1.
#include "IA/IACommand/iacCommand.h"

class swSimuManager;

class iacCommandEscape : public iacCommand
{
public:
    // Without a navigator the command fails ("iacCommandMoveTo::Create - failed").
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Start() override;
    void Process(const cglSFrameInfo* frame) override;
    void Stop() override;

private:
    swSimuManager* m_simu = nullptr;
};
