/*
 * Hands a carrier unit the UID of what it carries, then ends in Start. A carrier that has gone
 * since Create ends the task without an error.
 */
#include "IA/IACommand/iacTaskSetCarry.h"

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

void iacTaskSetCarry::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_carrier);
    int32_t carried = 0;
    args.ReadInt(carried);
    // The UID is taken as a plain integer and not looked up, since 0 is a valid value meaning
    // nothing carried.
    m_carried = static_cast<uint32_t>(carried);
    ReadBlocking(args);
    if (args.HasFailed() || !UnitOf(m_carrier))
        SetError(ERROR_FAILED, "iacTaskSetCarry::Create - failed");
}

void iacTaskSetCarry::Start()
{
    iacTask::Start();
    if (sacCoUnit* unit = UnitOf(m_carrier))
        unit->SetCarriedEntity(m_carried);
    Stop();
}
