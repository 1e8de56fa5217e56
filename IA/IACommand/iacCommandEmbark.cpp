/*
 * Walks a passenger to a vehicle and puts him aboard once the walk is over. Create queues the
 * move, the sound and a closing condition on m_embarked; Process watches the index of the current
 * task, does the boarding itself and stops the command.
 */
#include "IA/IACommand/iacCommandEmbark.h"

#include "IA/IACommand/iacTaskCondition.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

sacCoUnit* iacCommandEmbark::s_Vehicle(uint32_t uid)
{
    weEntity* vehicle = iacTask::s_FindEntity(uid);
    return vehicle && vehicle->GetType() == sbENTITY_FIREVEHICLE
               ? static_cast<sacCoUnit*>(vehicle->GetComponent(weCOMP_SAC_UNIT))
               : nullptr;
}

void iacCommandEmbark::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    args.ReadUID(m_vehicleUID);
    ReadFeedback(args);
    SetTargetUID(m_vehicleUID);
    if (!s_Vehicle(m_vehicleUID))
    {
        SetError(ERROR_FAILED, "iacCommandEmbark::Create - failed");
        return;
    }
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, m_vehicleUID, "transport", 1, 1, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    AddTask("TskSound", sbArgList::Make(m_actorUID, m_actorUID, "EMBARK", 0));
    // The condition gets m_embarked by address, so the member must outlive the task.
    AddTask("TskCondition", sbArgList::Make(iacTaskCondition::EQUAL, iacTaskCondition::TYPE_BYTE,
                                            static_cast<const void*>(&m_embarked), 1, 1));
}

void iacCommandEmbark::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // The move is task 0, so an index of 1 or more means the walk is behind him. The m_embarked
    // test keeps him from boarding twice.
    if (!IsRunning() || GetCurrentIndex() < 1 || m_embarked)
        return;
    m_embarked = 1;
    // A full (or gone) vehicle leaves him outside; the order is over either way.
    if (sacCoUnit* vehicle = s_Vehicle(m_vehicleUID))
        vehicle->Embark(m_actor);
    Stop();
}

void iacCommandEmbark::Stop()
{
    iacCommand::Stop();
    // Boarding ends through Stop as well, so the move's locks are released on that path too.
    ReleaseMoveLocks(m_move);
}
