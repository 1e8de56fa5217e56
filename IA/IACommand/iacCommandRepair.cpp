/*
 * Turns a repair order into a short task list: Create checks both entities, then adds the walk,
 * the optional animation and the repair itself. Every refusal comes before the first task is
 * added. Create keeps the walk in m_move so that Stop can release its locks.
 */
#include "IA/IACommand/iacCommandRepair.h"

#include "IA/IACommand/iacFireRules.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

void iacCommandRepair::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t targetUID = 0;
    args.ReadUID(targetUID);
    ReadFeedback(args);
    SetTargetUID(targetUID);
    const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(m_actor);
    weEntity* target = iacTask::s_FindEntity(targetUID);
    const auto* damage =
        target ? static_cast<const sacCoDamageState*>(target->GetComponent(weCOMP_SAC_DAMAGE_STATE)) : nullptr;
    // damage is non-null only when the target was found, so the tests run in this order and target
    // is dereferenced last.
    if (!set || set->repairPower == 0.0f || !m_actor->GetComponent(weCOMP_SAC_DAMAGE_STATE) || !damage ||
        !target->GetComponent(weCOMP_SAC_ITEM))
    {
        SetError(ERROR_FAILED, "iacCommandRepair::Create - failed");
        return;
    }
    if (damage->GetLifePoints() == damage->GetMaxLifePoints())
    {
        // A failure, not a finished repair: the mission's repair callback is not called.
        SetError(ERROR_FAILED, nullptr);
        Stop();
        sbHookUnitFeedback(FEEDBACK_REPAIR_NOT_NEEDED);
        return;
    }
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, targetUID, "use", 1, 0, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    // Not blocking (last argument 0), so TskRepair works while the animation plays; other actor
    // types pass straight from the walk to the repair.
    if (m_actor->GetType() == sbENTITY_FIREMAN)
        AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, "REPAIR", 1, 0));
    AddTask("TskRepair", sbArgList::Make(targetUID, double(set->repairPower), 1));
}

void iacCommandRepair::Stop()
{
    iacCommand::Stop();
    ReleaseMoveLocks(m_move);
}
