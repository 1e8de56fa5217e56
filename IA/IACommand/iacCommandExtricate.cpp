/*
 * Has the command factory build a break command, runs it as a task of this one and follows it with
 * a closing animation. All of this happens in Create; a break that is missing or comes back with
 * an error fails and stops the whole command.
 */
#include "IA/IACommand/iacCommandExtricate.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuBase/sbCommandFactory.h"

#include <memory>

void iacCommandExtricate::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t targetUID = 0;
    int32_t feedback = 0;
    args.ReadUID(targetUID);
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    SetTargetUID(targetUID);
    sbCommandOwner made(context && context->commands
                            ? context->commands->Create("CmdBreak", sbArgList::Make(m_actorUID, targetUID, "EXTRICATE_START",
                                                                                  "EXTRICATE", 1, feedback, int32_t(-1)))
                            : nullptr);
    if (!made || made->GetError() != 0)
    {
        SetError(ERROR_FAILED, nullptr);
        Stop();
        return;
    }
    made->SetFlags(sbTASK_BLOCKING);
    // Taken before the release below, which leaves made empty.
    m_break = made.get();
    // The break goes in through sbCommand::AddTask as a finished object, so its name is entered by
    // hand here.
    m_taskNames.push_back(GetName());
    sbCommand::AddTask(sbTaskOwner(made.release())); // this command's from here on
    AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_extricate_end", 0, 0, 0, 1, 1));
}
