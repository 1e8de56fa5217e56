/*
 * Has a unit put down the entity it carries. Create looks up that entity and queues one animation
 * for the carrier and one for the carried; the unit's record of its load is cleared only in Stop,
 * so this command leaves it in place while the animations play.
 */
#include "IA/IACommand/iacCommandDrop.h"

#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacCommandDrop::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    SetFlags(sbTASK_UNINTERRUPTIBLE);
    ReadFeedback(args);
    m_unit = static_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    if (!m_unit)
    {
        SetError(ERROR_FAILED, "iacCommandDrop::Create - failed");
        return;
    }
    const uint32_t carried = m_unit->GetCarriedEntity();
    SetTargetUID(carried);
    // Carrying nothing is no error: no animation is queued here, and Start deals with the empty
    // command.
    if (carried == 0)
        return;
    AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "CharChar\\cc_drop_body", 0, 0, 0, 1, 0));
    AddTask("TskPlayAnimFile", sbArgList::Make(carried, "CharChar\\cc_drop_body_droped", 0, 0, 0, 1, 1));
}

void iacCommandDrop::Start()
{
    iacCommand::Start();
    // A command without a task would never end, and this one cannot be cleared.
    if (IsRunning() && GetTaskCount() == 0)
        Stop();
}

void iacCommandDrop::Stop()
{
    iacCommand::Stop();
    if (m_unit)
        m_unit->SetCarriedEntity(0);
}
