#include "IA/IACommand/iacCommandEmbark.h"

#include "IA/IACommand/iacTaskCondition.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

void iacCommandEmbark::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    args.ReadUID(m_vehicleUID);
    ReadFeedback(args);
    SetTargetUID(m_vehicleUID);
    weEntity* vehicle = iacTask::s_FindEntity(m_vehicleUID);
    m_vehicle = vehicle && vehicle->GetType() == sbENTITY_FIREVEHICLE
                    ? static_cast<sacCoUnit*>(vehicle->GetComponent(weCOMP_SAC_UNIT))
                    : nullptr;
    if (!m_vehicle)
    {
        SetError(ERROR_FAILED, "iacCommandEmbark::Create - failed");
        return;
    }
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, m_vehicleUID, "transport", 1, 1, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    AddTask("TskSound", sbArgList::Make(m_actorUID, m_actorUID, "EMBARK", 0));
    AddTask("TskCondition", sbArgList::Make(iacTaskCondition::EQUAL, iacTaskCondition::TYPE_BYTE,
                                            static_cast<const void*>(&m_embarked), 1, 1));
}

void iacCommandEmbark::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    if (!IsRunning() || GetCurrentIndex() < 1 || m_embarked)
        return;
    m_embarked = 1;
    m_vehicle->Embark(m_actor); // a full vehicle leaves him outside; the order is over either way
    Stop();
}

void iacCommandEmbark::Stop()
{
    iacCommand::Stop();
    ReleaseMoveLocks(m_move);
}
