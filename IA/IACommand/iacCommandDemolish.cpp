/*
 * Drives a unit to its target, then plays a demolition animation while a break task works on the
 * target. Create checks both parties and queues the tasks in order: move, animation, break.
 * Process runs the base step first and, as long as the break task runs, refreshes a countdown
 * entry for the target in the active entity list; Stop also winds up the animation.
 */
#include "IA/IACommand/iacCommandDemolish.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

void iacCommandDemolish::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t targetUID = 0;
    args.ReadUID(targetUID);
    ReadFeedback(args);
    SetTargetUID(targetUID);
    m_active = context && context->actors ? &context->actors->GetActiveEntityList() : nullptr;
    const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(m_actor);
    weEntity* target = iacTask::s_FindEntity(targetUID);
    if (!set || !target)
    {
        SetError(ERROR_FAILED, "iacCommandDemolish::Create - failed");
        return;
    }
    // This failure carries no message and stops the command at once, unlike the one above, which
    // only sets the error.
    if (!target->GetComponent(weCOMP_SAC_DAMAGE_STATE))
    {
        SetError(ERROR_FAILED, nullptr);
        Stop();
        return;
    }
    if (m_path)
        m_path->SetGoalOffset(GOAL_OFFSET_CM);
    m_player = static_cast<sanCoAnimPlayer*>(m_actor->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    sanSAnimDscr demolish;
    if (m_player && m_player->FindAnimTag("demolish", demolish))
        m_animation = demolish.file;
    else
        m_animation = "SingleItem\\si_Veh_P_bulldozer_action";
    mmPnt3<float> at;
    iacFireRules::s_Position(target, at);
    sbTask* move = AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, double(at.x), double(at.y), 0.0, 1));
    if (move && IsPlayerFeedback())
        move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, m_animation.GetText(), 1, 0, 0, 1, 0));
    m_break = AddTask("TskBreak", sbArgList::Make(targetUID, double(set->breakPower), 1));
}

void iacCommandDemolish::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // m_active is null when the context or its actor manager was missing at creation; the
    // demolition still goes on, only without the countdown entry.
    if (!m_break || !m_break->IsRunning() || !m_active)
        return;
    if (weEntity* target = iacTask::s_FindEntity(GetTargetUID()))
    {
        // An entry already there is set back to 3 instead of being added again, so repeated steps
        // add no second one.
        if (sacActiveEntity* entry = m_active->Find(target, sacACTIVE_COUNTDOWN))
            entry->data = GAUGE_STEPS;
        else
            m_active->Add(target, sacACTIVE_COUNTDOWN, GAUGE_STEPS);
    }
}

// Create can call this before it has looked up the animation player, hence the null test below.
void iacCommandDemolish::Stop()
{
    iacCommand::Stop();
    if (m_player)
    {
        m_player->JumpPendingToStart();
        m_player->CancelAnim();
    }
}
