/*
 * Sends a fireman or a civilian to a vehicle able to heal and settles on arrival who is healed,
 * saved or sent back. Create queues the move and a condition that keeps the command alive; Process
 * sees the move finish and does the arrival work once, adding further tasks where they are needed.
 * The two conditions watch the bytes m_arrived and m_hasFollowers, which Process writes. Start and
 * Stop set and restore the path's move mode around all this.
 */
#include "IA/IACommand/iacCommandMoveToAmbulance.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCondition.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <memory>
#include <cfloat>

// Compares squared distances, which gives the same order without a root: an offset of (300, 400)
// counts 250000 and loses to one of (200, 0) with 40000. On a tie the first vehicle found stays.
// Returns 0 when none qualifies.
uint32_t iacCommandMoveToAmbulance::s_FindNearestAmbulance(const iacTaskCreationContext* context,
                                                           const mmPnt3<float>& from)
{
    if (!context || !context->actors)
        return 0;
    uint32_t best = 0;
    float bestDistance = FLT_MAX;
    for (weEntity* vehicle : context->actors->GetLevelActors())
    {
        if (!vehicle || vehicle->GetType() != sbENTITY_FIREVEHICLE)
            continue;
        const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(vehicle);
        const auto* damage = static_cast<const sacCoDamageState*>(vehicle->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        mmPnt3<float> at;
        if (!set || !set->actions.canHeal || !damage || damage->GetLifePoints() < 0.0f ||
            !iacFireRules::s_Position(vehicle, at))
            continue;
        const float distance = (at - from).SquaredLength();
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = vehicle->GetUID();
        }
    }
    return best;
}

void iacCommandMoveToAmbulance::Create(const char* name, const iacTaskCreationContext* context,
                                       sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t ambulance = 0;
    args.ReadUID(ambulance);
    ReadFeedback(args);
    // Civilians and units keep their actor data in different components; both are held through the
    // common base, which is enough for reading the followers.
    const uint16_t component = m_actor->GetType() == sbENTITY_CIVIL ? weCOMP_SAC_CIVIL : weCOMP_SAC_UNIT;
    m_actorComponent = static_cast<sacCoSimuActor*>(m_actor->GetComponent(component));
    m_capacities = iacFireRules::s_UnitSet(m_actor);
    float heading = 0.0f;
    mmPnt3<float> here;
    const bool placed = iacFireRules::s_Position(m_actor, here, &heading);
    // The starting point is stored before any move, because QueueWalkBack later uses it as the
    // destination.
    m_return.x = here.x;
    m_return.y = here.y;
    m_return.heading = heading;
    m_return.position = here;
    // A UID of 0 asks for the nearest vehicle. A UID that was given but no longer resolves fails
    // below and is not replaced by another vehicle.
    if (ambulance == 0 && placed)
        ambulance = s_FindNearestAmbulance(context, here);
    if (!m_actorComponent || !placed || ambulance == 0 || !iacTask::s_FindEntity(ambulance))
    {
        SetError(ERROR_FAILED, "iacCommandMoveToAmbulance::Create - failed");
        return;
    }
    SetTargetUID(ambulance);
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, ambulance, "use", 1, 1, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    // Holds the command open between the end of the move and the step in which Process notices it;
    // otherwise the queue could run out before the arrival work is added. The task is given the
    // address of the member, so the member must outlive it.
    AddTask("TskCondition", sbArgList::Make(iacTaskCondition::EQUAL, iacTaskCondition::TYPE_BYTE,
                                            static_cast<const void*>(&m_arrived), 1, 1));
}

void iacCommandMoveToAmbulance::Start()
{
    const auto* unit = static_cast<const sacCoUnit*>(m_actor ? m_actor->GetComponent(weCOMP_SAC_UNIT) : nullptr);
    // Civilians keep the move mode they have. For a fireman, carrying takes precedence over fire
    // resistance and heroism.
    if (m_path && m_actor && m_actor->GetType() != sbENTITY_CIVIL)
    {
        if (m_actor->GetType() != sbENTITY_FIREMAN || !unit)
            m_path->SetMoveMode(spMOVE_MOVE);
        else if (unit->GetCarriedEntity() != 0)
            m_path->SetMoveMode(spMOVE_CARRY);
        else if ((m_capacities && m_capacities->fireResistance > 0.0f) || unit->IsHeroic())
        {
            m_path->SetMoveMode(spMOVE_FORCE);
            SetOrderFlag(1);
        }
        else
            m_path->SetMoveMode(spMOVE_MOVE);
    }
    iacCommand::Start();
}

void iacCommandMoveToAmbulance::HealFireman(weEntity* fireman)
{
    sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(fireman);
    auto* damage = static_cast<sacCoDamageState*>(fireman->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    auto* unit = static_cast<sacCoUnit*>(fireman->GetComponent(weCOMP_SAC_UNIT));
    if (!set || !damage)
        return;
    const float max = damage->GetMaxLifePoints();
    // Leaves only when both values are already full: with a maximum of 100, life at 100 and
    // stamina at 60 still go on to the healing. Stamina is filled up to the maximum of the life
    // points.
    if (max <= damage->GetLifePoints() && max <= set->staminaPoints)
        return;
    damage->SetLifePoints(max);
    set->SetStaminaPoints(max);
    if (unit)
        unit->SetState(sacVITAL_NORMAL);
}

// Puts the return trip at the back of the actor's own command stack as a separate command, rather
// than adding a task to this one. Without a factory or a stack there is simply no return.
void iacCommandMoveToAmbulance::QueueWalkBack()
{
    const sbCommandFactory* factory = m_context ? m_context->commands : nullptr;
    auto* stack = static_cast<iacCoCommandStack*>(m_actor->GetComponent(weCOMP_IAC_COMMAND_STACK));
    if (!factory || !stack)
        return;
    iacCommandOwner back(factory->Create(
        "CmdMoveTo", sbArgList::Make(m_actorUID, double(m_return.x), double(m_return.y), 0.0, 0, int32_t(-1))));
    // A command that failed in its own Create is not pushed.
    if (back && back->GetError() != 0)
        return;
    stack->PushBack(std::move(back)); // the stack's, also when it refuses it
}

void iacCommandMoveToAmbulance::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // Refreshed on every call, before the early return, because the waiting condition queued below
    // reads this byte after the arrival work is done.
    m_hasFollowers = m_actorComponent && !m_actorComponent->GetAttachedCivilians().empty() ? 1 : 0;
    // Index 0 is the move, so an index of at least 1 means it is over. Setting m_arrived keeps the
    // rest from running twice and releases the first condition.
    if (!IsRunning() || GetCurrentIndex() < 1 || m_arrived)
        return;
    m_arrived = 1;
    if (m_actor->GetType() == sbENTITY_CIVIL)
    {
        AddTask("TskSave", sbArgList::Make(m_actorUID, 0.0, 0));
        return;
    }
    // Holds because Create took the unit component for anyone who is not a civilian, and civilians
    // have already left.
    auto* unit = static_cast<sacCoUnit*>(m_actorComponent);
    if (m_actor->GetType() != sbENTITY_FIREMAN || !unit)
        return;
    if (const uint32_t carried = unit->GetCarriedEntity())
    {
        // The carrier's link is cleared before the body is dealt with. A carried fireman with a
        // capacity set is healed on the spot and no walk back is queued; any other body is saved
        // and the carrier returns to where he started. The carrier himself is not healed in either
        // case.
        unit->SetCarriedEntity(0);
        weEntity* body = iacTask::s_FindEntity(carried);
        if (body && body->GetType() == sbENTITY_FIREMAN && iacFireRules::s_UnitSet(body))
            HealFireman(body);
        else
        {
            AddTask("TskSave", sbArgList::Make(carried, 0.0, 0));
            QueueWalkBack();
        }
        return;
    }
    HealFireman(m_actor);
    if (!m_hasFollowers)
        return;
    // The fireman now stays for his followers, so the locks of the finished move are given up here
    // rather than at Stop.
    ReleaseMoveLocks(m_move);
    if (auto* player = static_cast<sanCoAnimPlayer*>(m_actor->GetComponent(weCOMP_SAN_ANIM_PLAYER)))
    {
        sanSAnimDscr wait;
        // If the tag is not found, the current animation is left as it is.
        if (player->FindAnimTag("WAIT2", wait))
        {
            player->CancelAnim();
            wait.flags |= 2; // looped
            player->PlayDescriptor(wait);
        }
    }
    // Keeps the command running until the last attached civilian is gone and the byte falls to 0.
    // The walk back is on the stack already, behind this command.
    AddTask("TskCondition", sbArgList::Make(iacTaskCondition::EQUAL, iacTaskCondition::TYPE_BYTE,
                                            static_cast<const void*>(&m_hasFollowers), 0, 1));
    QueueWalkBack();
}

// The classic mode returns unless the actor resists fire or is a heroic fireman. The move's locks
// are released again after the base Stop, which covers a command ended before Process could do it.
void iacCommandMoveToAmbulance::Stop()
{
    const auto* unit = static_cast<const sacCoUnit*>(m_actor ? m_actor->GetComponent(weCOMP_SAC_UNIT) : nullptr);
    const bool resistant = m_capacities && m_capacities->fireResistance > 0.0f;
    const bool heroic = unit && m_actor->GetType() == sbENTITY_FIREMAN && unit->IsHeroic();
    if (m_path && !resistant && !heroic)
        m_path->SetMoveMode(spMOVE_CLASSIC);
    iacCommand::Stop();
    ReleaseMoveLocks(m_move);
}
