/*
 * Writes a new fire agent into the reserve of a unit's capacity set and reports the change as unit
 * feedback. Create only checks that the set can be reached; Start looks it up again by UID, so a
 * unit lost in between is skipped and the task still ends.
 */
#include "IA/IACommand/iacTaskChangeFireAgent.h"

#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
// Null as soon as one link is missing: the entity, its capacity component or the unit set.
sacUnitCapacitiesSet* UnitSetOf(uint32_t uid)
{
    weEntity* entity = iacTask::s_FindEntity(uid);
    auto* capacity = entity ? dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    return capacity ? capacity->GetUnitSet() : nullptr;
}
} // namespace

// Any value outside 1 to 4 falls to the water code: agent 3 gives 10, agent 9 gives 11.
int32_t iacTaskChangeFireAgent::s_FeedbackOf(int32_t agent)
{
    switch (agent)
    {
    case 1: return 7;  // "VOCAL_FIRE_AGENT_FOAM"
    case 2: return 8;  // "VOCAL_FIRE_AGENT_HALON"
    case 3: return 10; // "VOCAL_FIRE_AGENT_POWDER"
    case 4: return 9;  // "VOCAL_FIRE_AGENT_METAL"
    default: return 11; // "VOCAL_FIRE_AGENT_WATER"
    }
}

void iacTaskChangeFireAgent::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_unit);
    args.ReadInt(m_agent);
    ReadBlocking(args);
    if (args.HasFailed() || !UnitSetOf(m_unit))
        SetError(ERROR_FAILED, "iacTaskChangeFireAgent::Create - failed");
}

void iacTaskChangeFireAgent::Start()
{
    iacTask::Start();
    if (sacUnitCapacitiesSet* set = UnitSetOf(m_unit))
        if (set->reserve.fireAgent != m_agent)
        {
            set->reserve.fireAgent = m_agent;
            sbHookUnitFeedback(s_FeedbackOf(m_agent));
        }
    Stop();
}
