/*
 * Plans an attack on one fire as a chain of tasks, then supervises it while it runs. Create does
 * nearly all the deciding: it checks the agent supply and the target, picks a firing position, and
 * appends the moves, the turn, the reserve drain and the intensity effects in the order they must
 * happen. Process watches the tasks whose pointers Create kept and switches the jet, reports to
 * the player and the mission, and keeps the gauges current. Start and Stop bracket the run by
 * setting the path's move mode, and Stop also withdraws the gauges.
 */
#include "IA/IACommand/iacCommandAttackFire.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskMoveToHotPoint.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <memory>

namespace
{
constexpr int32_t FEEDBACK_CANNOT_DEPLOY_CANON = 0;
constexpr int32_t FEEDBACK_OUT_OF_RANGE = 1;
constexpr int32_t FEEDBACK_TOO_NEAR = 2;
constexpr int32_t FEEDBACK_RESERVE_EMPTY = 3;
constexpr int32_t FEEDBACK_ELECTRICAL_FIRE = 6;
constexpr int32_t ACTIVE_GAUGE = 1; // active-entity kind of a fire under attack
constexpr int32_t BLOCKING = 1;
constexpr int32_t NON_BLOCKING = 0;
} // namespace

void iacCommandAttackFire::Fail()
{
    // The error has to precede the stop, or the base Stop would report a normal end to the mission
    // scripts. The call names iacCommand, so this class's own clean-up of gauges, jet and move
    // mode is bypassed; Create calls this before it has listed a hot point.
    SetError(ERROR_FAILED, nullptr);
    iacCommand::Stop();
}

bool iacCommandAttackFire::ReserveEmpty() const
{
    // A unit with an infinite reserve is never empty, and without a capacities set the answer is
    // false. The comparison is with exactly 0.
    return m_capacities && !m_capacities->reserve.infiniteReserve && m_capacities->reserve.reservePoints == 0.0f;
}

void iacCommandAttackFire::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    uint32_t target = 0;
    float standX = 0.0f, standY = 0.0f;
    int32_t feedback = 0;
    args.ReadUID(target);
    args.ReadReal(standX);
    args.ReadReal(standY);
    args.ReadInt(feedback);
    // Tested before the first use of m_actor, which is null when the base Create failed.
    if (GetError() != 0)
        return;
    if (feedback == 1)
        SetFlags(sbTASK_PLAYER_FEEDBACK);
    SetTargetUID(target);
    m_attackX = standX;
    m_attackY = standY;
    swSimuManager* simu = context ? context->simu : nullptr;
    m_active = context && context->actors ? &context->actors->GetActiveEntityList() : nullptr;

    // 1. What the unit needs.
    m_navigator = m_actor->GetComponent(weCOMP_IAP_NAVIGATOR);
    m_capacities = iacFireRules::s_UnitSet(m_actor);
    m_unit = static_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    // HasFailed is asked once here for the reads above, so a short or mistyped argument list ends
    // in the same error as a missing component.
    if (!m_navigator || !m_capacities || !m_unit || args.HasFailed())
    {
        SetError(ERROR_FAILED, "iacCommandAttackFire::Create - failed");
        return;
    }
    const bool feedbackOn = IsPlayerFeedback();
    auto say = [feedbackOn](int32_t code) {
        if (feedbackOn)
            sbHookUnitFeedback(code);
    };

    // 2. Something to pour.
    const bool canonUnit = m_unit->GetKind() == sacUNIT_KIND_WATER_CANON;
    if (canonUnit)
    {
        // A canon pours what its supplier holds: it needs the connection.
        const sacUnitCanon* canon = m_unit->GetCanonPart();
        // For a canon the supply connection decides and its own reserve points are not looked at.
        // The message depends on the state: deployed but unsupplied reads as an empty reserve, not
        // deployed as a canon that cannot be deployed.
        if (!canon || !canon->IsSupplied())
        {
            say(m_unit->IsWaterCanonDeployed() ? FEEDBACK_RESERVE_EMPTY : FEEDBACK_CANNOT_DEPLOY_CANON);
            Fail();
            return;
        }
    }
    else if (!(m_capacities->reserve.reservePoints > 0.0f))
    {
        // Reached with a reserve of zero, below zero or not a number, because the test is a
        // negated "greater than".
        say(FEEDBACK_RESERVE_EMPTY);
        Fail();
        return;
    }

    // 3. The target.
    weEntity* targetEntity = iacTask::s_FindEntity(target);
    auto* hot = targetEntity ? static_cast<sfiCoHotPoint*>(targetEntity->GetComponent(weCOMP_SFI_HOT_POINT)) : nullptr;
    mmPnt3<float> targetPosition;
    if (!hot || !iacFireRules::s_Position(targetEntity, targetPosition))
    {
        SetError(ERROR_FAILED, "iacCommandAttackFire::Create - failed");
        return;
    }
    // The hot point may name its own aim point; otherwise the entity's position serves. Range
    // checks, turret and splash use m_aim, while the guard post below uses the entity's position.
    if (!hot->GetTargetPosition(m_aim))
        m_aim = targetPosition;

    // 4. From where the unit stands.
    const sacCapacityFireAttack& attack = m_capacities->fireAttack;
    m_animation = "attackfire";
    mmPnt3<float> here;
    iacFireRules::s_Position(m_actor, here);
    // The call also fills m_attackVariant, the posture that Process later applies when the jet
    // starts. If the unit has to move, the second evaluation below is given the same variable, so
    // the posture belongs to the place it will fire from.
    m_positionCode = iacFireRules::EvaluateFirePosition(simu, m_actor, m_animation, m_aim, here,
                                                        attack.fireAttackRangeMin, attack.fireAttackRangeMax,
                                                        targetEntity, nullptr, &m_attackVariant);
    if (m_positionCode != iacFireRules::CODE_OK)
    {
        // 5. From the given standing point; a water tower stands where its ladder reaches the fire.
        mmPnt3<float> stand(m_attackX, m_attackY, 0.0f);
        // The arguments carry only x and y, so the height comes from the ground at that point.
        stand.z = iacFireRules::s_GroundHeight(simu, stand);
        kxVector<int32_t> ladderCells;
        const bool tower = m_unit->GetKind() == sacUNIT_KIND_WATER_TOWER;
        if (tower && !iacFireRules::FindWaterTowerStand(simu, context ? context->actors : nullptr, m_actor, *m_unit,
                                                        m_aim, ladderCells, stand))
            m_positionCode = 0; // no cell from which the ladder reaches the fire
        else
        {
            // The tower search may have changed the point. Storing it back makes the move task
            // below drive to the place that was evaluated, not to the one in the arguments.
            m_attackX = stand.x;
            m_attackY = stand.y;
            m_positionCode = iacFireRules::EvaluateFirePosition(simu, m_actor, m_animation, m_aim, stand,
                                                                attack.fireAttackRangeMin, attack.fireAttackRangeMax,
                                                                targetEntity, nullptr, &m_attackVariant);
        }
        // 6. Walk there, or give up.
        if (m_positionCode != iacFireRules::CODE_OK)
        {
            say(m_positionCode == iacFireRules::CODE_TOO_NEAR ? FEEDBACK_TOO_NEAR : FEEDBACK_OUT_OF_RANGE);
            Fail();
            return;
        }
        // A vehicle that is still spraying shuts its jet before it drives off; Process opens it
        // again once the turret has turned.
        if (m_actor->GetType() == sbENTITY_FIREVEHICLE && m_unit->GetProps().sprinklerActive)
            iacFireRules::SwitchSprinkler(m_unit, false);
        if (tower) // the drive may end by any cell in reach
            iacFireRules::s_SetApproachCells(m_path, ladderCells);
        m_moveTask = AddTask("TskMoveToHotPoint", sbArgList::Make(m_actorUID, target, double(m_attackX),
                                                                   double(m_attackY), BLOCKING));
        // AddTask has already set the error, so returning is enough here and after the other
        // failed additions below.
        if (!m_moveTask)
            return;
    }

    // 7. The unit's guard post follows the fire unless it is locked.
    if (m_unit->GetKeepPost() == 0)
        m_unit->SetWaitingPost(targetPosition);

    // 8. Turning to the fire.
    const bool fireman = m_actor->GetType() == sbENTITY_FIREMAN;
    // A fireman turns his whole body and a vehicle turns its sprinkler, but both tasks land in
    // m_rotationTask, so Process has a single signal for opening the jet.
    if (fireman)
    {
        if (canonUnit)
        {
            // The canon is set up first: a nested deploy command (a deployed canon ends it at once).
            sbCommandOwner deploy(
                context && context->commands
                    ? context->commands->Create("CmdDeployCanon", sbArgList::Make(m_actorUID, int32_t(0),
                                                                                  IsPlayerFeedback() ? 1 : 0, int32_t(-1)))
                    : nullptr);
            if (!deploy || deploy->GetError() != 0)
            {
                Fail();
                return;
            }
            // Tasks made by AddTask get their blocking word as an argument; the nested command
            // gets the flag directly, so the turn waits for the canon.
            deploy->SetFlags(sbTASK_BLOCKING);
            // The nested command bypasses iacCommand::AddTask, so its name is added by hand.
            // Without it, each later name would sit one index before its task in GetTaskStates.
            m_taskNames.push_back(kxString("CmdDeployCanon"));
            sbCommand::AddTask(sbTaskOwner(deploy.release())); // this command's from here on
        }
        m_rotationTask = AddTask("TskRotateToEntity", sbArgList::Make(m_actorUID, target, BLOCKING));
        if (!m_rotationTask || !AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, m_animation.GetText(),
                                                                       1, NON_BLOCKING)) ||
            !AddTask("TskSound", sbArgList::Make(m_actorUID, m_actorUID, "ATTACKFIRE", NON_BLOCKING)))
            return;
    }
    else
    {
        m_rotationTask = AddTask("TskRotateSprinkler", sbArgList::Make(m_actorUID, double(m_aim.x), double(m_aim.y),
                                                                        double(m_aim.z), 0, BLOCKING));
        if (!m_rotationTask)
            return;
    }

    // 9. The agent and the aim.
    const int32_t agent = m_capacities->reserve.fireAgent;
    m_fireType = hot->GetFireType();
    // Only remembered here; Process tells the mission about the wrong agent when the jet opens.
    m_wrongAgent = m_unit->IsBestAgent(hot) ? 0 : 1;
    // Aimed, not only stored: the turret's turning time is counted from the old target and a turn wider
    // than the unit keeps its jet over switches the sprinkler off until the turn is made.
    m_unit->SetSprinklerTarget(m_aim, m_unit->GetSprinklerSecondary());

    // 10. Water or foam on an electrical fire: the fireman is electrocuted, the fire is untouched.
    if (fireman && m_fireType == 2 && (agent == sacAGENT_WATER || agent == sacAGENT_FOAM))
    {
        // The wait leaves time for the jet to be seen before the shock. This branch returns before
        // steps 11 and 12, so no reserve is drained, no intensity effect is created and
        // m_hotPoints stays empty.
        if (!AddTask("TskWaiting", sbArgList::Make(m_actorUID, 0.6, BLOCKING)))
            return;
        m_electrocutionTask = AddTask("TskElectrocut", sbArgList::Make(m_actorUID, target, 1.0, NON_BLOCKING));
        if (!m_electrocutionTask)
            return;
        if (!AddTask("TskPlayAnimFile",
                     sbArgList::Make(m_actorUID, "SingleChar\\sc_electrical_damage", 0, 0, 0, 1, BLOCKING)))
            return;
        AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_wakeup_civil", 0, 0, 0, 1, BLOCKING));
        return;
    }

    // 11. The reserve drains while the command runs.
    if (!m_capacities->reserve.infiniteReserve)
    {
        // Negative because the effect adds to the property: a cost of 2 at a difficulty factor of
        // 1.5 gives a rate of -3.
        const double rate = -double(attack.fireAttackCost) * double(iacFireRules::s_DifficultyCost());
        if (!AddTask("TskPropertyEffect", sbArgList::Make(m_actorUID, "CAPACITIES_RESERVE", "ReservePoints", rate, 0,
                                                          0.0, 0.0, NON_BLOCKING)))
            return;
    }

    // 12. The splash, then the target, whose end ends the command.
    sbEntitySet splash;
    if (simu && simu->GetFireManager())
        simu->GetFireManager()->CollectHotPointsInRadius(m_aim.x, m_aim.y, m_aim.z, attack.fireAttackSplash, splash);
    // Appends the intensity effect for one fire. It returns false only when the task could not be
    // made; an entity without a hot point is skipped and counts as success.
    auto pour = [&](weEntity* entity, bool isTarget) -> bool {
        auto* point = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
        if (!point)
            return true;
        const float e = iacFireRules::GetFireAttackPower(m_unit, m_capacities, *point);
        // The sign of the power picks the end value. A power of 5 gives a rate of -5 towards 0,
        // while a power of -2 feeds the fire at +2 towards its maximum.
        float limit = -e > 0.0f ? point->GetIntensityMax() : 0.0f;
        // Foam on a type-1 fire stops short of 0: with a minimum intensity of 50 the limit is 20.
        // A fire that is being fed keeps its maximum as the limit, unless that is 0.
        if (limit == 0.0f && m_fireType == 1 && agent == sacAGENT_FOAM)
            limit = 0.4f * point->GetIntensityMin();
        if (!AddTask("TskFireIntensityEffect", sbArgList::Make(entity->GetUID(), -double(e), isTarget ? 1 : 0,
                                                               double(limit), 0.0, isTarget ? BLOCKING : NON_BLOCKING)))
            return false;
        // Listed after its task exists, so the gauges in Process and Stop cover just the fires
        // that have an effect.
        m_hotPoints.push_back(entity);
        return true;
    };
    // The target is left out because it is normally inside its own splash radius and would
    // otherwise be poured on twice.
    for (weEntity* entity : splash)
        if (entity && entity != targetEntity && !pour(entity, false))
            return;
    // Added last because it is the blocking one: the non-blocking splash effects before it run
    // alongside, whereas any placed after it would wait for the target to finish.
    pour(targetEntity, true);
}

// The mode and the order flag are set before the base Start, which reads the flag to choose the
// path costs. If the mission refuses the command, the base calls Stop, which puts mode 2 back to
// 0.
void iacCommandAttackFire::Start()
{
    const bool resistant = m_capacities && m_capacities->fireResistance > 0.0f;
    const bool heroic = m_unit && m_unit->IsHeroic();
    if (m_path)
    {
        if (resistant || heroic)
        {
            m_path->SetMoveMode(1);
            SetOrderFlag(1);
        }
        else
            m_path->SetMoveMode(2);
    }
    iacCommand::Start();
}

void iacCommandAttackFire::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // The base step may have ended the command, and Stop has then already removed the gauges;
    // going on would list them again.
    if (!IsRunning())
        return;
    // 1. The electrocution is reported once, whatever the feedback flag.
    if (m_electrocutionTask && !m_electrocutionReported &&
        (m_electrocutionTask->IsRunning() || m_electrocutionTask->IsFinished()))
    {
        // Set at once, since the electrocution task stays running or finished on later passes and
        // would repeat the message and the ping.
        m_electrocutionReported = 1;
        sbHookUnitFeedback(FEEDBACK_ELECTRICAL_FIRE);
        sbHookMinimapPing(mmPnt3<float>(m_attackX, m_attackY, 0.0f), 6.5f);
        if (m_unit && m_unit->GetProps().sprinklerActive)
            iacFireRules::SwitchSprinkler(m_unit, false);
    }
    // 2. Nothing left to pour.
    if (ReserveEmpty())
    {
        Stop();
        return;
    }
    // 3. Turned to the fire: the jet starts, from the nozzle of the posture the unit attacks in. On an
    // electrical fire too: the man sprays until the current reaches him (step 1 then shuts it off).
    if (m_rotationTask && !m_rotationDone && m_rotationTask->IsFinished())
    {
        // A finished task stays finished, so this mark keeps the jet from being reopened and the
        // mission from being told again on each pass.
        m_rotationDone = true;
        if (m_unit)
        {
            // The posture goes in before the switch, because the jet starts from that posture's
            // nozzle.
            m_unit->SetChosenPosture(m_attackVariant);
            iacFireRules::SwitchSprinkler(m_unit, true);
        }
        if (m_wrongAgent && m_capacities)
            if (sbMissionSettings* mission = sbMissionSettings::s_GetInstance())
                mission->OnAttackFireWithWrongAgent(int32_t(m_actorUID), int32_t(GetTargetUID()),
                                                    m_capacities->reserve.fireAgent, m_fireType);
    }
    // 4. The gauges of the fires under attack.
    if (m_active)
        for (weEntity* entity : m_hotPoints)
        {
            // Evaluated on every pass, so a fire at zero intensity loses its gauge and gets it
            // back if it flares up again.
            const auto* point = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
            if (point && point->GetIntensity() != 0.0f)
                m_active->Add(entity, ACTIVE_GAUGE, 0);
            else
                m_active->Remove(entity, ACTIVE_GAUGE);
        }
}

void iacCommandAttackFire::Stop()
{
    if (m_active)
        for (weEntity* entity : m_hotPoints)
            m_active->Remove(entity, ACTIVE_GAUGE);
    // Only a fireman's jet is closed here; a vehicle's sprinkler is left in its present state.
    if (m_actor && m_actor->GetType() == sbENTITY_FIREMAN && m_unit && m_unit->GetProps().sprinklerActive)
        iacFireRules::SwitchSprinkler(m_unit, false);
    const bool resistant = m_capacities && m_capacities->fireResistance > 0.0f;
    // Mirrors the choice in Start: a resistant or heroic unit keeps its mode, and the others go
    // back from 2 to 0.
    if (m_path && !resistant && !(m_unit && m_unit->IsHeroic()))
        m_path->SetMoveMode(0);
    iacCommand::Stop();
}

void iacCommandAttackFire::SetAttackPosition(float x, float y)
{
    m_attackX = x;
    m_attackY = y;
    // When the unit could attack from where it stood there is no move task; the cast then gives
    // null and only the stored point changes.
    if (auto* move = dynamic_cast<iacTaskMoveToHotPoint*>(m_moveTask))
        move->SetDestination(x, y);
}
