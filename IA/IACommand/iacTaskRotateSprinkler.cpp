/*
 * Aims a vehicle's sprinkler, waits for the movement to end, then switches the water on; stop mode
 * lowers the aim and folds the ladder instead. Start gives the orders, Process polls the unit
 * until it is still, and Stop refreshes the jet a last time. The vehicle is found again by UID in
 * each of them.
 */
#include "IA/IACommand/iacTaskRotateSprinkler.h"

#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

// Null when the vehicle has gone or its unit component is not a sacCoUnit, so callers test the
// result at every use.
sacCoUnit* iacTaskRotateSprinkler::Unit() const
{
    weEntity* entity = s_FindEntity(m_vehicle);
    return entity ? dynamic_cast<sacCoUnit*>(entity->GetComponent(weCOMP_SAC_UNIT)) : nullptr;
}

void iacTaskRotateSprinkler::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    int32_t stop = 0;
    args.ReadUID(m_vehicle);
    args.ReadReal(m_target.x);
    args.ReadReal(m_target.y);
    args.ReadReal(m_target.z);
    args.ReadInt(stop);
    ReadBlocking(args);
    m_stop = stop != 0;
    if (args.HasFailed() || !Unit())
        SetError(ERROR_FAILED, "iacTaskRotateSprinkler::Create - failed");
}

void iacTaskRotateSprinkler::Start()
{
    iacTask::Start();
    sacCoUnit* unit = Unit();
    if (!unit)
    {
        SetError(ERROR_FAILED, "iacTaskRotateSprinkler::Start - vehicle gone");
        return;
    }
    if (m_stop)
    {
        unit->SetAimElevation(0.0f);
        unit->FoldLadder();
        // Returns without ending the task: Process still waits for the turret and ladder to
        // settle.
        return;
    }
    float elevation = 0.0f;
    // The elevation is used only when the aim succeeds; a point out of reach leaves the unit's aim
    // untouched.
    if (!unit->ComputeSprinklerAim(unit->GetPose(), m_target, elevation))
    {
        SetError(ERROR_FAILED, "iacTaskRotateSprinkler::Start - out of reach");
        return;
    }
    unit->SetAimElevation(elevation);
    unit->SetSprinklerTarget(m_target, mmPnt3<float>(0.0f, 1.0f, 0.0f));
    unit->SetJetDirty();
}

void iacTaskRotateSprinkler::Process(const cglSFrameInfo*)
{
    sacCoUnit* unit = Unit();
    if (!unit)
    {
        SetError(ERROR_FAILED, "iacTaskRotateSprinkler::Process - vehicle gone");
        return;
    }
    unit->SetJetDirty();
    // The ladder is asked about only on units that have one; either movement alone keeps the task
    // running.
    if (unit->GetProps().sprinklerMovingTimeLeft > 0.0f || (unit->HasLadder() && unit->IsLadderMoving()))
        return;
    if (!m_stop)
        unit->SwitchSprinkler(true);
    Stop();
}

void iacTaskRotateSprinkler::Stop()
{
    iacTask::Stop();
    if (sacCoUnit* unit = Unit())
        unit->SetJetDirty();
}
