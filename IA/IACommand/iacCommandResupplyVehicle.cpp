/*
 * Sorts out whether the vehicle needs to move at all, then adds a single drive to a free place
 * near the source. Create does all the work; its checks run from missing data, through connection
 * and agent, to the search for a place, and the first that applies decides the outcome. The
 * source's reserve is found with the same lookup as the resupply command uses.
 */
#include "IA/IACommand/iacCommandResupplyVehicle.h"

#include "IA/IACommand/iacCommandResupply.h"
#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacCommandResupplyVehicle::Create(const char* name, const iacTaskCreationContext* context,
                                       sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t sourceUID = 0;
    args.ReadUID(sourceUID);
    ReadFeedback(args);
    SetTargetUID(sourceUID);
    const sacUnitCapacitiesSet* own = iacFireRules::s_UnitSet(m_actor);
    weEntity* source = iacTask::s_FindEntity(sourceUID);
    const sacCapacityReserve* supply = iacCommandResupply::s_SourceReserve(sourceUID);
    mmPnt3<float> sourceAt, here;
    weComponent* position = m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!position)
        position = m_actor->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    // supply is non-null only when the source entity was found, so source can be dereferenced
    // below.
    if (!own || !supply || !iacFireRules::s_Position(source, sourceAt) || !position || !m_path)
    {
        SetError(ERROR_FAILED, "iacCommandResupplyVehicle::Create - failed");
        return;
    }
    const auto* item = static_cast<const sacCoItem*>(source->GetComponent(weCOMP_SAC_ITEM));
    const auto* unit = static_cast<const sacCoUnit*>(source->GetComponent(weCOMP_SAC_UNIT));
    // When the source has an item component, its neighbour list alone decides; the unit's is asked
    // only for a source without one.
    if ((item && item->IsResupplyNeighbour(m_actorUID)) || (!item && unit && unit->IsResupplyNeighbour(m_actorUID)))
    {
        Stop();
        if (IsPlayerFeedback())
            sbHookUnitFeedback(FEEDBACK_ALREADY_CONNECTED);
        return;
    }
    if (supply->fireAgent != own->reserve.fireAgent)
    {
        Stop();
        if (IsPlayerFeedback())
            sbHookUnitFeedback(FEEDBACK_WRONG_FIRE_AGENT);
        return;
    }
    swSimuManager* simu = context ? context->simu : nullptr;
    mmPnt3<float> goal;
    // The margin pulls the goal inside the supply range: a radius of 2000 asks for a place within
    // 1500 of the source.
    if (!simu || !simu->FindApproachPosition(goal, position, supply->resupplyRadius - APPROACH_MARGIN_CM, sourceAt))
    {
        SetError(ERROR_FAILED, nullptr);
        Stop();
        return;
    }
    AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, double(goal.x), double(goal.y), 0.0, 1));
}
