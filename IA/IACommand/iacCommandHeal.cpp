/*
 * Sends a healer to a patient, plays the healing animation and then restores the patient. Create
 * turns down pointless orders and picks the meeting dummy and animations by the patient's stamina.
 * Process checks the patient again in each step, turns him on arrival, switches his mode when the
 * healer is close and calls FinishHeal once the animation has ended well. By then the command is
 * over, so FinishHeal starts its own tasks by hand, and m_healed keeps it from running twice.
 */
#include "IA/IACommand/iacCommandHeal.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskMoveToDummy.h"
#include "SIMU/SimuActor/sacCoCivil.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <numbers>

// Accepts null and gives null for an entity that is neither unit nor civilian. When both
// components exist the unit wins.
sacCoSimuActor* iacCommandHeal::s_PatientActor(weEntity* patient)
{
    if (!patient)
        return nullptr;
    if (auto* unit = static_cast<sacCoSimuActor*>(patient->GetComponent(weCOMP_SAC_UNIT)))
        return unit;
    return static_cast<sacCoSimuActor*>(patient->GetComponent(weCOMP_SAC_CIVIL));
}

// Full life is not enough: with a maximum of 100, life 100 and stamina 40 the patient still counts
// as hurt. The exact comparisons hold after a heal because FinishHeal writes the same maximum to
// both values. The patient must not be null.
bool iacCommandHeal::s_IsHealthy(weEntity* patient)
{
    const auto* damage = static_cast<const sacCoDamageState*>(patient->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(patient);
    return damage && set && damage->GetMaxLifePoints() == set->staminaPoints &&
           damage->GetMaxLifePoints() == damage->GetLifePoints();
}

void iacCommandHeal::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    args.ReadUID(m_patientUID);
    ReadFeedback(args);
    SetTargetUID(m_patientUID);
    if (m_patientUID == m_actorUID)
    {
        Stop(); // nobody heals himself
        return;
    }
    weEntity* patient = iacTask::s_FindEntity(m_patientUID);
    mmPnt3<float> at;
    const sacCoSimuActor* actor = s_PatientActor(patient);
    // Gathers what Process and FinishHeal later rely on. The null test stands before the calls on
    // patient, and the position read here serves only as proof that he has one.
    if (!m_actor->GetComponent(weCOMP_SAC_CAPACITY) || !patient || !patient->GetComponent(weCOMP_SAC_DAMAGE_STATE) ||
        !iacFireRules::s_UnitSet(patient) || !actor || !iacFireRules::s_Position(patient, at))
    {
        SetError(ERROR_FAILED, "iacCommandHeal::Create - failed");
        return;
    }
    // Ends without an error: there is nothing to do, and the player is told so.
    if (s_IsHealthy(patient))
    {
        Stop();
        sbHookUnitFeedback(FEEDBACK_HEAL_NOT_NEEDED);
        return;
    }
    if (actor->IsCarried())
    {
        Stop();
        return;
    }
    // With stamina left, both play an animation; the closing 0 makes the patient's non-blocking,
    // so the healer's runs beside it. At zero stamina only the healer moves, at the "lift_body"
    // dummy. In both cases the healing animation must stay the last task, since its end triggers
    // the heal.
    if (iacFireRules::s_UnitSet(patient)->staminaPoints != 0.0f)
    {
        m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, m_patientUID, "action", 0, 0, 1));
        AddTask("TskPlayAnimFile", sbArgList::Make(m_patientUID, "SingleChar\\sc_being_healed", 0, 0, 0, 1, 0));
        m_healAnim = AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_heal_standing", 0, 0, 0, 1, 1));
    }
    else
    {
        m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, m_patientUID, "lift_body", 0, 0, 1));
        m_healAnim =
            AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_heal_unconscious", 0, 0, 0, 1, 1));
    }
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
}

void iacCommandHeal::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // Leaves when the heal is done or when Create could not build both tasks.
    if (m_healed || !m_move || !m_healAnim)
        return;
    // Looked up by UID in each step, not kept as a pointer, because the patient may disappear
    // during the walk.
    weEntity* patient = iacTask::s_FindEntity(m_patientUID);
    sacCoSimuActor* actor = s_PatientActor(patient);
    if (!actor || !patient->GetComponent(weCOMP_SAC_DAMAGE_STATE) || !iacFireRules::s_UnitSet(patient))
    {
        // The steps run on after the command has finished, so a patient lost then must not turn a
        // finished command into a failed one.
        if (!IsFinished())
        {
            SetError(ERROR_FAILED, nullptr);
            Stop();
        }
        return;
    }
    if (!IsFinished() && s_IsHealthy(patient))
    {
        Stop(); // somebody else was quicker
        sbHookUnitFeedback(FEEDBACK_HEAL_NOT_NEEDED);
        return;
    }
    if (!IsFinished() && actor->IsCarried())
    {
        Stop();
        return;
    }
    if (!m_turned && m_move->IsFinished() && m_move->GetError() == 0)
    {
        // Marks the arrival as handled, so the patient's orders are cleared and he is turned only
        // once.
        m_turned = 1;
        if (auto* stack = static_cast<iacCoCommandStack*>(patient->GetComponent(weCOMP_IAC_COMMAND_STACK)))
            stack->Clear();
        // The dummies around a body are numbered clockwise: the patient turns to face the medic.
        const auto* move = dynamic_cast<const iacTaskMoveToDummy*>(m_move);
        const sbDummy* dummy = move ? move->GetDummy() : nullptr;
        const kxString* dummyName = dummy ? &dummy->GetNodeName() : nullptr;
        const char last = dummyName && dummyName->GetLength() > 0 ? dummyName->GetText()[dummyName->GetLength() - 1] : 0;
        // The last character of the dummy's name gives the turn: '2' a quarter, '3' a half, '4' a
        // quarter the other way, anything else or an empty name none. A patient at heading 0.5 met
        // at '3' ends at about 3.64.
        const float turn = last == '2'   ? std::numbers::pi_v<float> / 2.0f
                           : last == '3' ? std::numbers::pi_v<float>
                           : last == '4' ? -std::numbers::pi_v<float> / 2.0f
                                         : 0.0f;
        weComponent* c = patient->GetComponent(weCOMP_SB_ENTITY_POSITION);
        if (!c)
            c = patient->GetComponent(weCOMP_SB_SIMPLE_POSITION);
        if (turn != 0.0f && c)
        {
            auto* position = static_cast<sbCoSimplePosition*>(c);
            sbSPosition pose;
            position->GetPosition(pose);
            pose.heading += turn;
            // The pose holds the heading twice, so both copies must change together.
            pose.rotation.z = pose.heading;
            position->Move(pose, false);
        }
    }
    mmPnt3<float> healerAt, patientAt;
    if (!m_close && iacFireRules::s_Position(m_actor, healerAt) && iacFireRules::s_Position(patient, patientAt) &&
        (healerAt - patientAt).SquaredLength() < CLOSE_CM * CLOSE_CM)
    {
        // Remembers that the mode was changed, so that Stop knows to set it back.
        m_close = 1;
        actor->SetMode(1);
    }
    // The heal animation is the command's last task: this runs in the step that ended the command.
    if (m_healAnim->IsFinished() && m_healAnim->GetError() == 0 && GetError() == 0)
        FinishHeal(patient);
}

// Does not test the actor, damage state or unit set: Process has checked all three in the same
// step before calling.
void iacCommandHeal::FinishHeal(weEntity* patient)
{
    sacCoSimuActor* actor = s_PatientActor(patient);
    auto* damage = static_cast<sacCoDamageState*>(patient->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(patient);
    const float max = damage->GetMaxLifePoints();
    damage->SetLifePoints(max);
    set->SetStaminaPoints(max);
    // Read before the state changes below, since both the wake-up animation and the new state
    // depend on it.
    const bool fainted = actor->GetVitalState() == sacVITAL_FAINTED;
    if (fainted)
        if (sbTask* wake = AddTask("TskPlayAnimFile",
                                   sbArgList::Make(m_patientUID, "SingleChar\\sc_wakeup_civil", 0, 0, 0, 1, 0)))
            wake->Start();
    // A fireman returns to normal whatever his state was. Others change only if they had fainted,
    // and then to shocked; otherwise their state stays.
    if (patient->GetType() == sbENTITY_FIREMAN)
        actor->SetState(sacVITAL_NORMAL);
    else if (fainted)
        actor->SetState(sacVITAL_SHOCKED);
    if (patient->GetType() == sbENTITY_CIVIL)
    {
        auto* civil = static_cast<sacCoCivil*>(actor);
        // A civilian who already follows this healer needs no change.
        if (civil->GetAttachedUnit() != m_actorUID)
        {
            if (weEntity* former = iacTask::s_FindEntity(civil->GetAttachedUnit()))
                if (auto* leader = static_cast<sacCoSimuActor*>(former->GetComponent(weCOMP_SAC_UNIT)))
                    leader->GetAttachedCivilians().erase(m_patientUID);
            if (auto* healer = static_cast<sacCoSimuActor*>(m_actor->GetComponent(weCOMP_SAC_UNIT)))
            {
                // The bond is stored on both sides, as a UID in the healer's set and as the
                // attached unit in the civilian, so the two are written together.
                healer->GetAttachedCivilians().insert(m_patientUID);
                civil->SetAttachedUnit(m_actorUID);
            }
        }
    }
    m_healed = 1;
    mmPnt3<float> here, aside;
    // Stepping aside is optional: without a free place the healer stays where he is and the heal
    // still counts.
    if (iacFireRules::s_Position(m_actor, here) && sbHookFindFreePosition(&aside, here, STEP_ASIDE_CM, m_actor))
        if (sbTask* step = AddTask("TskMoveToPosition",
                                   sbArgList::Make(m_actorUID, double(aside.x), double(aside.y), 0.0, 0)))
            step->Start();
}

void iacCommandHeal::Stop()
{
    iacCommand::Stop();
    // Create can call Stop before any task exists, so m_move may be null here.
    ReleaseMoveLocks(m_move);
    // The patient is looked up afresh because he may be gone by now; s_PatientActor then gives
    // null and the mode is left alone.
    if (m_close)
        if (sacCoSimuActor* actor = s_PatientActor(iacTask::s_FindEntity(m_patientUID)))
            actor->SetMode(0);
}
