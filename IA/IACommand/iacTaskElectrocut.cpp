/*
 * Applies electric harm to a victim step by step until a duration has passed. The victim carries
 * the hot point's UID as a mark, which Process renews and Stop clears. The hot point itself is
 * checked only in Create; later steps use just its UID.
 */
#include "IA/IACommand/iacTaskElectrocut.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

sacCoSimuActor* iacTaskElectrocut::FindVictim() const
{
    weEntity* entity = s_FindEntity(m_victim);
    if (!entity)
        return nullptr;
    // The actor component sits under a different type for civilians; every other entity is looked
    // up as a unit.
    const uint16_t type = entity->GetType() == sbENTITY_CIVIL ? weCOMP_SAC_CIVIL : weCOMP_SAC_UNIT;
    return dynamic_cast<sacCoSimuActor*>(entity->GetComponent(type));
}

void iacTaskElectrocut::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    args.ReadUID(m_victim);
    args.ReadUID(m_hotPoint);
    args.ReadReal(m_duration);
    ReadBlocking(args);
    weEntity* hot = s_FindEntity(m_hotPoint);
    if (args.HasFailed() || !FindVictim() || !hot || !hot->GetComponent(weCOMP_SFI_HOT_POINT))
        SetError(ERROR_FAILED, "iacTaskElectrocut::Create - failed");
}

void iacTaskElectrocut::Process(const cglSFrameInfo* step)
{
    // A step after Stop would harm the victim again and bring back the mark that Stop cleared.
    if (!m_running)
        return;
    sacCoSimuActor* victim = FindVictim();
    if (!victim)
    {
        Stop();
        return;
    }
    const float dt = step ? step->dt : 0.0f;
    weEntity* entity = victim->GetEntity();
    // Stamina and life are independent: a victim lacking one of the components still loses the
    // other.
    if (auto* capacity = dynamic_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY)))
        if (sacUnitCapacitiesSet* set = capacity->GetUnitSet())
            set->ApplyElectricStamina(dt, true);
    if (auto* damage = dynamic_cast<sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE)))
        damage->ApplyElectricDamage(dt, true);
    m_elapsed += dt;
    // The harm comes before this test, so the last step counts too: a duration of 1 with steps of
    // 0.25 harms four times. That step does not renew the mark.
    if (m_elapsed >= m_duration)
        Stop();
    else
        victim->SetElectrocutingHotPoint(m_hotPoint);
}

void iacTaskElectrocut::Stop()
{
    iacTask::Stop();
    if (sacCoSimuActor* victim = FindVictim())
        victim->SetElectrocutingHotPoint(0);
}
