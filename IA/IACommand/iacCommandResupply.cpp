/*
 * Refills a reserve by a chain of property effects, with Process deciding when to end it. Create
 * picks one of three plans: only an agent change for a water canon, nothing for a full reserve of
 * the right agent, or a walk, an optional pouring out and the fill. Process looks the source up
 * anew by UID on each call, while the actor's own set is kept as a pointer from Create.
 */
#include "IA/IACommand/iacCommandResupply.h"

#include "IA/IACommand/iacFireRules.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacItemCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

sacCapacityReserve* iacCommandResupply::s_SourceReserve(uint32_t sourceUID)
{
    const weEntity* source = iacTask::s_FindEntity(sourceUID);
    const auto* capacity = source ? static_cast<sacCoCapacity*>(source->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
    if (!capacity)
        return nullptr;
    if (sacUnitCapacitiesSet* unit = capacity->GetUnitSet())
        return &unit->reserve;
    if (sacItemCapacitiesSet* item = capacity->GetItemSet())
        return &item->reserve;
    return nullptr;
}

void iacCommandResupply::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    args.ReadUID(m_sourceUID);
    ReadFeedback(args);
    SetTargetUID(m_sourceUID);
    m_capacities = iacFireRules::s_UnitSet(m_actor);
    mmPnt3<float> at;
    const sacCapacityReserve* source = s_SourceReserve(m_sourceUID);
    if (!m_capacities || !source || !iacFireRules::s_Position(iacTask::s_FindEntity(m_sourceUID), at))
    {
        SetError(ERROR_FAILED, "iacCommandResupply::Create - failed");
        return;
    }
    sacCapacityReserve& own = m_capacities->reserve;
    m_agentChange = own.fireAgent != source->fireAgent ? 1 : 0;
    const auto* unit = static_cast<const sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    if (unit && unit->GetKind() == sacUNIT_KIND_WATER_CANON)
    {
        // The canon draws on its supplier where it stands: only the agent changes.
        if (m_agentChange)
            AddTask("TskChangeFireAgent", sbArgList::Make(m_actorUID, source->fireAgent, 1));
        else
            Stop();
        return;
    }
    if (!m_agentChange && own.reservePoints >= own.reserveMax)
    {
        Stop(); // full already
        return;
    }
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, m_sourceUID, "resupply", 1, 1, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    const double power = source->resupplyPower;
    // Pouring comes first because one agent applies to the whole reserve: with 40 points of the
    // old agent, the reserve falls from 40 to 0, then the agent changes, then filling starts from
    // 0.
    if (m_agentChange)
    {
        AddTask("TskPropertyEffect", sbArgList::Make(m_actorUID, "CAPACITIES_RESERVE", "ReservePoints", -power, 1, 0.0,
                                                     0.0, 1));
        AddTask("TskChangeFireAgent", sbArgList::Make(m_actorUID, source->fireAgent, 1));
    }
    // Added as non-blocking, so the source drains while the next task fills the actor at the same
    // rate.
    if (!source->infiniteReserve)
        AddTask("TskPropertyEffect", sbArgList::Make(m_sourceUID, "CAPACITIES_RESERVE", "ReservePoints", -power, 1,
                                                     0.0, 0.0, 0));
    AddTask("TskPropertyEffect", sbArgList::Make(m_actorUID, "CAPACITIES_RESERVE", "ReservePoints", power, 0,
                                                 double(own.reserveMax), 0.0, 1));
}

void iacCommandResupply::Process(const cglSFrameInfo* frame)
{
    const sacCapacityReserve* source = s_SourceReserve(m_sourceUID);
    // Tested before the base Process, which is skipped in a frame that finds the source empty.
    // infiniteReserve is not consulted here: such a source must hold points above 0 too.
    if (!source || source->reservePoints <= 0.0f)
    {
        Stop(); // the source is dry (or gone)
        return;
    }
    iacCommand::Process(frame);
    if (!IsRunning() || !m_capacities)
        return;
    sacCapacityReserve& own = m_capacities->reserve;
    // The agents are compared as well because a full reserve of the old agent, say 100 of 100,
    // must still be poured out and does not count as full. A fill that overshoots to 103 of 100 is
    // cut back to 100.
    if (own.fireAgent == source->fireAgent && own.reservePoints >= own.reserveMax)
    {
        // The filling task has no limit stop of its own: the command ends it here.
        own.reservePoints = own.reserveMax < 0.0f ? 0.0f : own.reserveMax;
        Stop();
    }
}

void iacCommandResupply::Stop()
{
    iacCommand::Stop();
    ReleaseMoveLocks(m_move);
}
