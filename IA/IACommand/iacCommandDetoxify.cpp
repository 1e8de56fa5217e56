/*
 * Sends a unit to a dummy on the target and then plays an animation. Create queues both tasks in
 * that order, and Stop passes the move task to ReleaseMoveLocks.
 */
#include "IA/IACommand/iacCommandDetoxify.h"

void iacCommandDetoxify::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t targetUID = 0;
    args.ReadUID(targetUID);
    ReadFeedback(args);
    SetTargetUID(targetUID);
    if (!iacTask::s_FindEntity(targetUID))
    {
        SetError(ERROR_FAILED, nullptr);
        return;
    }
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, targetUID, "use", 1, 0, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    // Only this task is marked uninterruptible; Create sets no such flag on the walk.
    if (sbTask* anim = AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, "DETOXIFY", 1, 1)))
        anim->SetFlags(sbTASK_UNINTERRUPTIBLE);
}

void iacCommandDetoxify::Stop()
{
    iacCommand::Stop();
    ReleaseMoveLocks(m_move);
}
