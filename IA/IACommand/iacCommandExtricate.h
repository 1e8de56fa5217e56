#pragma once
// "CmdExtricate": cuts a victim out of a wreck: the extrication form of "CmdBreak" ("EXTRICATE_START",
// then "EXTRICATE" at ExtricatePower), run as one task listed under this command's own name, then the
// closing animation "SingleChar\sc_extricate_end".
//
// Arguments: actor UID, target UID, feedback, -1.
#include "IA/IACommand/iacCommand.h"

class iacCommandExtricate : public iacCommand
{
public:
    // A break that cannot be made fails the command (error 1).
    void Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args) override;

    sbCommand* GetBreak() const { return m_break; }

private:
    sbCommand* m_break = nullptr; // owned as one of the tasks
};
