/*
 * Walks the rescuer to the victim and, on arrival, binds the two together and queues the ambulance
 * run. Create only adds the walk and a holding condition; the choice between lifting and leading
 * is made in Process, from the victim's state at that moment. Process is called again on later
 * frames, so the carried entity or attached unit that it writes also serves as its mark that the
 * work is done.
 */
#include "IA/IACommand/iacCommandRescue.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCondition.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

void iacCommandRescue::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t victimUID = 0;
    args.ReadUID(victimUID);
    ReadFeedback(args);
    SetTargetUID(victimUID);
    weEntity* victim = iacTask::s_FindEntity(victimUID);
    mmPnt3<float> at;
    if (!victim || !iacFireRules::s_Position(victim, at))
    {
        SetError(ERROR_FAILED, "iacCommandRescue::Create - failed");
        return;
    }
    m_rescuer = static_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, victimUID, "lift_body", 1, 0, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    // Met at once: it only holds the command open until the victim has been taken in hand.
    AddTask("TskCondition", sbArgList::Make(iacTaskCondition::EQUAL, iacTaskCondition::TYPE_BYTE,
                                            static_cast<const void*>(&m_reached), 0, 1));
}

void iacCommandRescue::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // Index 0 is the walk, so nothing happens before the list has moved past it; a walk that ended
    // in error never leads to a pick-up.
    if (!IsRunning() || GetCurrentIndex() < 1 || !m_move || m_move->GetError() != 0)
        return;
    if (!m_move->IsFinished())
        return;
    m_reached = 1;
    // The victim is found again by UID: he may have gone (saved, burnt) since the order.
    const uint32_t victimUID = GetTargetUID();
    weEntity* victim = iacTask::s_FindEntity(victimUID);
    const bool civilian = victim && victim->GetType() == sbENTITY_CIVIL;
    // A victim who is not a civilian is looked up as a unit, so a fainted unit can be lifted too.
    auto* actor = victim ? static_cast<sacCoSimuActor*>(victim->GetComponent(civilian ? weCOMP_SAC_CIVIL : weCOMP_SAC_UNIT))
                         : nullptr;
    if (!actor || !m_rescuer)
        return;
    if (actor->GetVitalState() == sacVITAL_FAINTED)
    {
        if (m_rescuer->GetCarriedEntity() != 0)
            return;
        // Set at once, before the animations, so that the next frame returns above instead of
        // adding the lift again.
        m_rescuer->SetCarriedEntity(victimUID);
        sbTask* lift = AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "CharChar\\cc_lift_body", 0, 0, 0, 1, 0));
        if (lift)
            lift->SetFlags(sbTASK_UNINTERRUPTIBLE);
        // This animation blocks while the rescuer's does not, so both play together and
        // TskSetCarry waits for the victim's.
        sbTask* lifted =
            AddTask("TskPlayAnimFile", sbArgList::Make(victimUID, "CharChar\\cc_lift_body_lifted", 0, 0, 0, 1, 1));
        if (lifted)
            lifted->SetFlags(sbTASK_UNINTERRUPTIBLE);
        AddTask("TskSetCarry", sbArgList::Make(m_actorUID, victimUID, 1));
    }
    else
    {
        if (!civilian)
            return;
        auto* civil = static_cast<sacCoCivil*>(actor);
        if (civil->GetAttachedUnit() == m_actorUID)
            return;
        // The civilian is taken out of his former leader's set first, so that unit no longer
        // counts him as a follower.
        if (weEntity* former = iacTask::s_FindEntity(civil->GetAttachedUnit()))
            if (auto* leader = static_cast<sacCoSimuActor*>(former->GetComponent(weCOMP_SAC_UNIT)))
                leader->GetAttachedCivilians().erase(victimUID);
        m_rescuer->GetAttachedCivilians().insert(victimUID);
        civil->SetAttachedUnit(m_actorUID);
    }
    QueueCommand("CmdMoveToAmbulance", sbArgList::Make(m_actorUID, uint32_t(0), 0, int32_t(-1)));
}

void iacCommandRescue::Stop()
{
    iacCommand::Stop();
    ReleaseMoveLocks(m_move);
}
