/*
 * Builds the task chain for breaking a door, window or wreck and keeps the target's damage gauge
 * alive while the blows fall. Create chooses between two layouts, with or without a climb and a
 * condition check in front, and m_condition records which one was built. Process reads the current
 * task index against that layout, so adding or reordering tasks in Create means adjusting the
 * indices there. Stop ends the run first and then returns what the dummy move was holding.
 */
#include "IA/IACommand/iacCommandBreak.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCondition.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

void iacCommandBreak::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t targetUID = 0;
    const char* introTag = nullptr;
    const char* actionTag = nullptr;
    int32_t extricate = 0;
    args.ReadUID(targetUID);
    // The player's orders send the word 0 for "no tag": a slot that holds no text reads as null.
    args.ReadString(introTag);
    args.ReadString(actionTag);
    args.ReadInt(extricate);
    ReadFeedback(args);
    SetTargetUID(targetUID);
    m_active = context && context->actors ? &context->actors->GetActiveEntityList() : nullptr;
    const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(m_actor);
    weEntity* target = iacTask::s_FindEntity(targetUID);
    const auto* item = target ? static_cast<const sacCoItem*>(target->GetComponent(weCOMP_SAC_ITEM)) : nullptr;
    if (!set || !m_actor->GetComponent(weCOMP_SAC_DAMAGE_STATE) || !item)
    {
        SetError(ERROR_FAILED, "iacCommandBreak::Create - failed");
        return;
    }
    const bool window = item->IsWindow();
    // A tag in the arguments wins; otherwise the kind of item decides. The member keeps its own
    // text, so nothing later depends on the argument reader.
    m_actionTag = actionTag ? actionTag : (window ? "BREAKWINDOW" : "BREAKDOOR");

    sbTask* first = nullptr;
    mmPnt3<float> at;
    const sbGridManager* grid = context && context->simu ? context->simu->GetCellManager() : nullptr;
    // The climb needs a unit laddered to this window, a grid and a position that is not negative.
    // The sign matters because the integer cast cuts towards zero: -50 / 100 would become cell 0
    // instead of a cell outside the grid.
    if (window && context && context->actors && context->actors->FindUnitLadderedTo(targetUID) != 0 && grid &&
        iacFireRules::s_Position(target, at) && at.x >= 0.0f && at.y >= 0.0f)
    {
        int32_t low[2] = {0, 0}, high[2] = {0, 0};
        if (iacNavigator::s_FindSlopeCells(grid, int32_t(at.x / 100.0f), int32_t(at.y / 100.0f), low, high))
        {
            // Cells are 100 units wide and the half aims at the centre: high cell 3 gives 350.
            first = AddTask("TskMoveToPosition", sbArgList::Make(m_actorUID, (high[0] + 0.5) * 100.0,
                                                                 (high[1] + 0.5) * 100.0, 0.0, 1));
            // Finishes when the target's life points are at most 0, meaning the window is already
            // broken. It is task 1, right after the climb.
            m_condition = AddTask("TskCondition", sbArgList::Make(iacTaskCondition::AT_MOST,
                                                                  iacTaskCondition::TYPE_LIFE_POINTS, targetUID, 0.0f, 1));
        }
    }
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, targetUID, "use", 1, 0, 1));
    if (!first)
        first = m_move;
    // The feedback flag goes on the first move alone, which is the climb when there is one and
    // otherwise the walk to the dummy.
    if (first && IsPlayerFeedback())
        first->SetFlags(sbTASK_PLAYER_FEEDBACK);
    if (m_actor->GetType() == sbENTITY_FIREMAN)
    {
        if (introTag)
            AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, introTag, 1, 1));
        // Non-blocking, unlike the introduction, so the action animation plays while TskBreak
        // takes the life points.
        AddTask("TskPlayAnim", sbArgList::Make(m_actorUID, m_actorUID, m_actionTag.GetText(), 1, 0));
        if (!window)
            AddTask("TskSound", sbArgList::Make(m_actorUID, m_actorUID, extricate ? "EXTRICATE" : "BREAK", 0));
    }
    const double power = extricate ? set->extricatePower : set->breakPower;
    sbTask* hit = AddTask("TskBreak", sbArgList::Make(targetUID, power, 1));
    if (hit && window)
        hit->SetFlags(sbTASK_UNINTERRUPTIBLE);
}

void iacCommandBreak::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    if (!IsRunning())
        return;
    // With the climb the tasks are 0 climb, 1 condition, 2 walk to the dummy, then animation and
    // break. Without it the walk is task 0.
    const int32_t current = GetCurrentIndex();
    if (m_condition && current == 1)
    {
        if (m_condition->IsFinished())
        {
            Stop(); // the window was broken before the fireman reached the ladder's top
            return;
        }
        // Left alone, the condition would hold the command until the window broke, which cannot
        // happen before the break task starts. Stopping it lets the command move on.
        m_condition->Stop(); // still standing: on with the break
        return;
    }
    // True once the walk to the dummy is over: index 3 or more with the climb, 1 or more without.
    if (current > (m_condition ? 2 : 0) && m_active)
        if (weEntity* target = iacTask::s_FindEntity(GetTargetUID()))
        {
            // An existing entry has its countdown set back to 2 instead of being added again. When
            // the passes end nothing renews it, so the gauge can run out by itself.
            if (sacActiveEntity* entry = m_active->Find(target, sacACTIVE_COUNTDOWN))
                entry->data = GAUGE_STEPS;
            else
                m_active->Add(target, sacACTIVE_COUNTDOWN, GAUGE_STEPS);
        }
}

void iacCommandBreak::Stop()
{
    iacCommand::Stop();
    // Done on every stop, including a refused start or a break cut short, so the dummies do not
    // stay taken for other units.
    ReleaseMoveLocks(m_move);
}
