#include "IA/IACommand/iacTaskLockAerial.h"

#include "IA/IACommand/iacNavigator.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

namespace
{
sacCoUnit* UnitOf(uint32_t uid)
{
    weEntity* entity = iacTask::s_FindEntity(uid);
    return entity ? dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
}
} // namespace

void iacTaskLockAerial::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    int32_t lock = 0;
    args.ReadUID(m_vehicle);
    args.ReadUID(m_climber);
    args.ReadInt(lock);
    ReadBlocking(args);
    m_lock = lock == 1;
    sacCoUnit* unit = UnitOf(m_vehicle);
    if (args.HasFailed() || !unit || !unit->HasLadder() || !s_FindEntity(m_climber))
        SetError(ERROR_FAILED, "iacTaskLockAerial::Create - failed");
}

void iacTaskLockAerial::Start()
{
    iacTask::Start();
    if (sacCoUnit* unit = UnitOf(m_vehicle))
        unit->AddLadderUser(m_lock);
    // The climber's navigator knows he is on this vehicle's ladder from the lock to the unlock, so
    // that a walk ordered meanwhile first climbs the rest of the way.
    weEntity* climber = s_FindEntity(m_climber);
    if (auto* navigator = climber ? iacNavigator::s_Of(climber) : nullptr)
    {
        navigator->SetOnAerialLadder(m_lock);
        navigator->SetLinkEntity(m_lock ? m_vehicle : 0);
    }
    Stop();
}
