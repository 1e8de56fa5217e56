#pragma once
// "CmdDetoxify": a unit goes to the target's "use" dummy and plays "DETOXIFY", which cannot be
// interrupted; what the detoxification does is up to the mission's command callbacks.
//
// Arguments: actor UID, target UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

class iacCommandDetoxify : public iacCommand
{
public:
    // A target that does not exist fails the command (error 1).
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;
    void Stop() override;

private:
    sbTask* m_move = nullptr;
};
