/*
 * Queues a single blocking animation on the actor, with target UID 0 because the order names no
 * other entity.
 */
#include "IA/IACommand/iacCommandSenseVictim.h"

void iacCommandSenseVictim::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    ReadFeedback(args);
    SetTargetUID(0);
    SetFlags(sbTASK_UNINTERRUPTIBLE);
    AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, "SENSE_VICTIM", 1, 1));
}
