/*
 * Sets the deployed state of a canon unit's canon in a single call from Start. Create resolves the
 * canon through s_FindCanon and keeps the pointer, which belongs to the unit.
 */
#include "IA/IACommand/iacTaskDeployCanon.h"

#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

// The kind is tested before the canon part is asked for, so other units give null, as do a missing
// entity and one without a unit component.
sacUnitCanon* iacTaskDeployCanon::s_FindCanon(uint32_t uid)
{
    weEntity* entity = s_FindEntity(uid);
    auto* unit = entity ? dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
    return unit && unit->GetKind() == sacUNIT_KIND_WATER_CANON ? unit->GetCanonPart() : nullptr;
}

void iacTaskDeployCanon::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    uint32_t uid = 0;
    args.ReadUID(uid);
    args.ReadInt(m_deploy);
    ReadBlocking(args);
    m_canon = s_FindCanon(uid);
    if (args.HasFailed() || !m_canon)
    {
        SetError(ERROR_FAILED, "iacTaskDeployCanon::Create - failed");
        Stop();
    }
}

void iacTaskDeployCanon::Start()
{
    iacTask::Start();
    if (m_canon)
        m_canon->SetDeployed(m_deploy != 0);
    Stop();
}
