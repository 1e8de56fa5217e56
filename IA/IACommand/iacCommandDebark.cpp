/*
 * Lets one passenger, or all of them, out of a vehicle in the first step the command runs. Create
 * resolves the vehicle's unit component once and queues the sound task; Process then does the
 * debarking itself and stops the command.
 */
#include "IA/IACommand/iacCommandDebark.h"

#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacCommandDebark::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    SetFlags(sbTASK_UNINTERRUPTIBLE);
    args.ReadUID(m_passengerUID);
    ReadFeedback(args);
    SetTargetUID(m_passengerUID);
    m_vehicle = static_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    if (!m_vehicle)
    {
        SetError(ERROR_FAILED, "iacCommandDebark::Create - failed");
        return;
    }
    AddTask("TskSound", sbArgList::Make(m_actorUID, m_actorUID, "DEBARK", 0));
}

void iacCommandDebark::Process(const cglSFrameInfo* frame)
{
    // Read before the base step, because that step may already end the command; testing only
    // afterwards would then skip the debarking.
    const bool running = IsRunning();
    iacCommand::Process(frame);
    if (!running)
        return;
    // The first step it runs, also when its sound has ended in the same step.
    if (m_passengerUID == 0)
        m_vehicle->DebarkAll();
    else if (weEntity* passenger = iacTask::s_FindEntity(m_passengerUID))
        m_vehicle->Debark(passenger);
    if (IsRunning())
        Stop();
}
