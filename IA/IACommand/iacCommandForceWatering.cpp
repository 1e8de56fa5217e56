/*
 * Plans and runs an order to pour water on one fixed point. Create only arranges the approach: it
 * tries the unit's present place, then the given standing point, and adds a drive and a wait on
 * m_inPosition, or no task when neither place will do. Process calls BeginWatering when the unit
 * is in place; that call ends the wait, adds the turn, sound, reserve and intensity tasks and
 * fills m_hotPoints. Later steps open the jet once the turn is over and keep those points in the
 * active list until Stop takes them out.
 */
#include "IA/IACommand/iacCommandForceWatering.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>

namespace
{
constexpr int32_t ACTIVE_GAUGE = 1;
constexpr int32_t BLOCKING = 1;
constexpr int32_t NON_BLOCKING = 0;
} // namespace

void iacCommandForceWatering::Create(const char* name, const iacTaskCreationContext* context,
                                     sbArgList::Reader& args)
{
    // The reader hands out arguments in order, so the base must take its own before the six reads
    // below.
    iacCommand::Create(name, context, args);
    float standX = 0.0f, standY = 0.0f;
    int32_t feedback = 0;
    args.ReadReal(m_aim.x);
    args.ReadReal(m_aim.y);
    args.ReadReal(m_aim.z);
    args.ReadReal(standX);
    args.ReadReal(standY);
    args.ReadInt(feedback);
    // Leaves before m_actor is dereferenced, which the code below does without a null test.
    if (GetError() != 0)
        return;
    if (feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    m_simu = context ? context->simu : nullptr;
    m_active = context && context->actors ? &context->actors->GetActiveEntityList() : nullptr;
    m_navigator = m_actor->GetComponent(weCOMP_IAP_NAVIGATOR);
    m_capacities = iacFireRules::s_UnitSet(m_actor);
    m_unit = static_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    // One test of HasFailed covers all the reads above. A missing unit component is no error here,
    // so m_unit can stay null for the rest of the command's life.
    if (!m_navigator || !m_capacities || args.HasFailed())
    {
        SetError(ERROR_FAILED, "iacCommandForceWatering::Create - failed");
        return;
    }
    // Written as a negated comparison so that zero, a negative reserve and NaN all end here.
    if (!(m_capacities->reserve.reservePoints > 0.0f))
        return; // nothing to pour: no task, the command ends when it starts

    const sacCapacityFireAttack& attack = m_capacities->fireAttack;
    m_animation = "attackfire";
    mmPnt3<float> here;
    iacFireRules::s_Position(m_actor, here);
    // The present place is tried first, so a unit already in range never drives. The call also
    // fills m_attackVariant, the posture Process applies before opening the jet.
    int32_t code = iacFireRules::EvaluateFirePosition(m_simu, m_actor, m_animation, m_aim, here,
                                                      attack.fireAttackRangeMin, attack.fireAttackRangeMax, nullptr,
                                                      nullptr, &m_attackVariant);
    if (code == iacFireRules::CODE_OK)
    {
        // With no task added, m_startedInPosition is what keeps Start from ending the command as
        // empty, and what lets Process begin watering without waiting for a drive.
        m_inPosition = 1;
        m_startedInPosition = true;
        return;
    }
    mmPnt3<float> stand(standX, standY, 0.0f);
    stand.z = iacFireRules::s_GroundHeight(m_simu, stand);
    // A water tower stands where its ladder reaches the point.
    kxVector<int32_t> ladderCells;
    const bool tower = m_unit && m_unit->GetKind() == sacUNIT_KIND_WATER_TOWER;
    if (tower && !iacFireRules::FindWaterTowerStand(m_simu, context ? context->actors : nullptr, m_actor, *m_unit,
                                                    m_aim, ladderCells, stand))
        code = 0; // no cell from which the ladder reaches the point
    else
    {
        // The tower search may have moved the stand to another cell, so the drive target and its
        // heading are taken from it again. For other units the values do not change.
        standX = stand.x;
        standY = stand.y;
        code = iacFireRules::EvaluateFirePosition(m_simu, m_actor, m_animation, m_aim, stand,
                                                  attack.fireAttackRangeMin, attack.fireAttackRangeMax, nullptr,
                                                  nullptr, &m_attackVariant);
    }
    // A stand that fails the same range test as the present place gets no drive, since the unit
    // could not water on arrival.
    if (code != iacFireRules::CODE_OK)
        return; // unreachable: no task, the command ends when it starts
    // A vehicle that is still spraying closes its jet before it drives off. This happens at
    // creation, ahead of the drive task.
    if (m_actor->GetType() == sbENTITY_FIREVEHICLE && m_unit && m_unit->GetProps().sprinklerActive)
        iacFireRules::SwitchSprinkler(m_unit, false);
    if (tower) // the drive may end by any cell in reach
        iacFireRules::s_SetApproachCells(m_path, ladderCells);
    // The heading hardly matters: once there the unit turns to the aim point.
    const double heading = std::atan2(double(m_aim.x - standX), -double(m_aim.y - standY));
    sbTask* move = AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, double(standX), double(standY), heading,
                                                                 BLOCKING));
    if (!move)
        return;
    if (IsPlayerFeedback())
        move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    // The task receives the address of m_inPosition, not its value, so BeginWatering can end the
    // wait later by writing the member. Being blocking, it also holds back the tasks BeginWatering
    // adds behind it.
    AddTask("TskCondition", sbArgList::Make(0, 0, static_cast<const void*>(&m_inPosition), 1, BLOCKING));
}

void iacCommandForceWatering::Start()
{
    // The base goes first so that the IsRunning test below sees the outcome of its start.
    iacCommand::Start();
    // A command with nothing to do ends at once, so that it never holds the head of the stack.
    if (IsRunning() && GetTaskCount() == 0 && !m_startedInPosition)
        Stop();
}

void iacCommandForceWatering::Reset()
{
    iacCommand::Reset();
    m_wateringStarted = 0;
    m_rotationDone = false;
}

void iacCommandForceWatering::BeginWatering()
{
    // Set before any task is added: an early return below then does not make Process build the
    // tasks a second time.
    m_wateringStarted = 1;
    // Ends the wait of the condition task after a drive, and opens the part of Process that feeds
    // the active list.
    m_inPosition = 1;
    if (m_actor->GetType() == sbENTITY_FIREMAN)
    {
        mmPnt3<float> here;
        iacFireRules::s_Position(m_actor, here);
        // Heading 0 looks towards -y and grows towards +x. An aim point 300 further along x gives
        // atan2(300, 0) = pi/2; one 300 lower in y gives atan2(0, 300) = 0.
        const float heading = std::atan2(m_aim.x - here.x, -(m_aim.y - here.y));
        m_rotationTask = AddTask("TskRotate", sbArgList::Make(m_actorUID, 0.0f, 0.0f, heading, 4, 0, BLOCKING));
        if (!m_rotationTask ||
            !AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, m_animation.GetText(), 1, NON_BLOCKING)))
            return;
    }
    else
    {
        // A vehicle keeps its body still and turns only the sprinkler, so it needs the full aim
        // point where the fireman needs a heading.
        m_rotationTask = AddTask("TskRotateSprinkler", sbArgList::Make(m_actorUID, double(m_aim.x), double(m_aim.y),
                                                                        double(m_aim.z), 0, BLOCKING));
        if (!m_rotationTask)
            return;
    }
    if (!AddTask("TskSound", sbArgList::Make(m_actorUID, m_actorUID, "ATTACKFIRE", NON_BLOCKING)))
        return;
    // Turning starts at once; the command starts the rest once the turn is over. After a walk the
    // turn is the group that follows the position check, which the command starts itself.
    if (m_startedInPosition)
        m_rotationTask->Start();
    // Only the main target changes; the unit's present secondary value is handed back as it was.
    if (m_unit)
        m_unit->SetSprinklerTarget(m_aim, m_unit->GetSprinklerSecondary());
    if (!m_capacities->reserve.infiniteReserve)
    {
        // Negative because the effect drains the reserve: a cost of 2 at a difficulty factor of
        // 1.5 gives -3.
        const double rate =
            -double(m_capacities->fireAttack.fireAttackCost) * double(iacFireRules::s_DifficultyCost());
        if (!AddTask("TskPropertyEffect", sbArgList::Make(m_actorUID, "CAPACITIES_RESERVE", "ReservePoints", rate, 0,
                                                          0.0, 0.0, NON_BLOCKING)))
            return;
    }
    sbEntitySet splash;
    // The points are gathered once, around the aim point and not the unit, so one that comes into
    // the splash later is not affected by this command.
    if (m_simu && m_simu->GetFireManager())
        m_simu->GetFireManager()->CollectHotPointsInRadius(m_aim.x, m_aim.y, m_aim.z,
                                                           m_capacities->fireAttack.fireAttackSplash, splash);
    for (weEntity* entity : splash)
    {
        auto* point = entity ? static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
        if (!point)
            continue;
        const float e = iacFireRules::GetFireAttackPower(m_unit, m_capacities, *point);
        if (!AddTask("TskFireIntensityEffect", sbArgList::Make(entity->GetUID(), -double(e), 0, -100000.0, 0.0,
                                                               NON_BLOCKING)))
            return;
        // Reached only when the intensity task was added, so the list holds just the points this
        // command is really working on.
        m_hotPoints.push_back(entity);
    }
}

void iacCommandForceWatering::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    if (!IsRunning())
        return;
    // Checked before watering begins, so a reserve used up during the drive ends the command
    // without building the watering tasks.
    if (m_capacities && !m_capacities->reserve.infiniteReserve && m_capacities->reserve.reservePoints == 0.0f)
    {
        Stop();
        return;
    }
    // The drive is task 0 and the condition is task 1, so an index of 1 means that the drive is
    // over.
    if (!m_wateringStarted && (m_startedInPosition || GetCurrentIndex() >= 1))
        BeginWatering();
    if (GetError() != 0)
    {
        iacCommand::Stop();
        return;
    }
    // Water flows only after the turn, and m_rotationDone makes this a single switch, not one per
    // step.
    if (m_rotationTask && !m_rotationDone && m_rotationTask->IsFinished())
    {
        m_rotationDone = true;
        if (m_unit)
            m_unit->SetChosenPosture(m_attackVariant); // the jet leaves from that posture's nozzle
        iacFireRules::SwitchSprinkler(m_unit, true);
    }
    if (m_inPosition && m_active)
        for (weEntity* entity : m_hotPoints)
            m_active->Add(entity, ACTIVE_GAUGE, 0);
}

void iacCommandForceWatering::Stop()
{
    if (m_active)
        for (weEntity* entity : m_hotPoints)
            m_active->Remove(entity, ACTIVE_GAUGE);
    // Only a fireman's jet is closed here. A vehicle's is left as it is; a later order of this
    // kind closes it in Create if it has to drive.
    if (m_actor && m_actor->GetType() == sbENTITY_FIREMAN && m_unit && m_unit->GetProps().sprinklerActive)
        iacFireRules::SwitchSprinkler(m_unit, false);
    iacCommand::Stop();
}
