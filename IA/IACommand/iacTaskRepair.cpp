/*
 * Heals a target through its damage state, found again by UID at each step, until its life points
 * equal the maximum.
 */
#include "IA/IACommand/iacTaskRepair.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "IA/IACommand/iacTaskBreak.h"
#include "SIMU/SimuActor/sacCoDamageState.h"

void iacTaskRepair::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_target);
    args.ReadReal(m_rate);
    ReadBlocking(args);
    if (args.HasFailed() || !iacTaskBreak::s_FindDamageState(m_target))
        SetError(ERROR_FAILED, "iacTaskRepair::Create - failed");
}

void iacTaskRepair::Process(const cglSFrameInfo* step)
{
    sacCoDamageState* damage = iacTaskBreak::s_FindDamageState(m_target);
    if (!damage)
    {
        SetError(ERROR_FAILED, "iacTaskRepair::Process - target gone");
        return;
    }
    // Healing is a negative hit scaled by the step time: rate 5 with dt 0.1 applies -0.5. A null
    // step applies zero.
    damage->ApplyHit(-(m_rate * (step ? step->dt : 0.0f)), true);
    if (damage->GetLifePoints() == damage->GetMaxLifePoints())
        Stop();
}
