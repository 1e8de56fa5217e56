/*
 * Moves a unit to a point with a single task and fits the path's move mode to the unit's condition
 * for as long as the command runs. Create reads the destination and queues the task, Start picks
 * the mode before the base class starts the command, and Stop may put the classic mode back.
 */
#include "IA/IACommand/iacCommandMoveTo.h"

#include "IA/IACommand/iacFireRules.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

void iacCommandMoveTo::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    float x = 0.0f, y = 0.0f, heading = 0.0f;
    int32_t feedback = 0;
    args.ReadReal(x);
    args.ReadReal(y);
    args.ReadReal(heading);
    // The flag is set on the command here and copied to the move task below, since each holds its
    // own flags.
    if (args.ReadInt(feedback) && feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    if (!m_actor->GetComponent(weCOMP_IAP_NAVIGATOR))
    {
        SetError(ERROR_FAILED, "iacCommandMoveTo::Create - failed");
        return;
    }
    sbTask* task = AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, double(x), double(y), double(heading), 1));
    if (task && IsPlayerFeedback())
        task->SetFlags(sbTASK_PLAYER_FEEDBACK);
}

namespace
{
// The unit set's fire resistance, or -1 without a set.
float FireResistance(const weEntity* actor)
{
    // The value -1 keeps a unit without a set apart from one whose set has a resistance of 0, the
    // value Stop tests for.
    const auto* capacity = static_cast<const sacCoCapacity*>(actor->GetComponent(weCOMP_SAC_CAPACITY));
    const sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
    return set ? set->fireResistance : -1.0f;
}
} // namespace

void iacCommandMoveTo::Start()
{
    // The mode is chosen before iacCommand::Start so that the move begins with the right costs.
    // Carrying comes first: a heroic fireman with a victim gets the carry mode and no order flag.
    if (m_path && m_actor)
    {
        const auto* unit = static_cast<const sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
        if (unit && m_actor->GetType() == sbENTITY_FIREVEHICLE && unit->GetProps().sprinklerActive)
            iacFireRules::SwitchSprinkler(const_cast<sacCoUnit*>(unit), false); // no watering on the move
        if (!unit)
            m_path->SetMoveMode(spMOVE_MOVE);
        else if (unit->GetCarriedEntity() != 0)
            m_path->SetMoveMode(spMOVE_CARRY);
        else if (FireResistance(m_actor) > 0.0f || unit->IsHeroic())
        {
            m_path->SetMoveMode(spMOVE_FORCE);
            SetOrderFlag(1);
        }
        else
            m_path->SetMoveMode(spMOVE_MOVE);
    }
    iacCommand::Start();
}

void iacCommandMoveTo::Stop()
{
    if (m_path && m_actor)
    {
        const auto* unit = static_cast<const sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
        const float resistance = FireResistance(m_actor);
        // A resistance of 0 without heroism brings back the classic mode; a resistance of 0.5
        // leaves the mode as Start set it.
        if (!unit || (resistance == 0.0f && !unit->IsHeroic()))
            m_path->SetMoveMode(spMOVE_CLASSIC);
    }
    iacCommand::Stop();
}
