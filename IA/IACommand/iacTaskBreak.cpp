/*
 * Wears a target down step by step until it has no life points left, finding its damage state
 * again by UID each time because the target may vanish in between.
 */
#include "IA/IACommand/iacTaskBreak.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

sacCoDamageState* iacTaskBreak::s_FindDamageState(uint32_t uid)
{
    weEntity* entity = s_FindEntity(uid);
    return entity ? dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
}

void iacTaskBreak::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_target);
    args.ReadReal(m_rate);
    ReadBlocking(args);
    if (args.HasFailed() || !s_FindDamageState(m_target))
        SetError(ERROR_FAILED, "iacTaskBreak::Create - failed");
}

void iacTaskBreak::Process(const cglSFrameInfo* step)
{
    sacCoDamageState* damage = s_FindDamageState(m_target);
    if (!damage)
    {
        Stop(); // gone: as broken as it gets
        return;
    }
    // The rate is per unit of step time: a rate of 20 with a dt of 0.05 makes a hit of 1, and a
    // null step a hit of 0.
    damage->ApplyHit(m_rate * (step ? step->dt : 0.0f), true);
    if (damage->GetLifePoints() == 0.0f)
        Stop();
}
