#pragma once
// "CmdRepair": a unit goes to an item's "use" dummy and repairs it at its RepairPower until it is
// whole again (a fireman plays "REPAIR" meanwhile). An intact item needs nothing: the command fails
// (so it is never queued) after telling "VOCAL_REPAIR_NOT_NEEDED" (19), whatever the feedback word.
//
// Arguments: actor UID, target UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

class iacCommandRepair : public iacCommand
{
public:
    static constexpr int32_t FEEDBACK_REPAIR_NOT_NEEDED = 19;

    // The actor needs a unit set with a RepairPower and a damage state, the target a damage state and
    // an item component; otherwise "iacCommandRepair::Create - failed".
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Stop() override;

private:
    sbTask* m_move = nullptr;
};
