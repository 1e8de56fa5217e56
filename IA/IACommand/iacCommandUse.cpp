/*
 * Carries out the use of an item in two stages, because the dummy to switch at is known only after
 * the walk. Create queues the walk and a condition on m_done; Process sees that the walk is over,
 * sets m_done and appends the switch, with a second condition on m_doorObserver for a watched
 * door. The condition tasks read these two bytes by address, so changing a byte is what lets the
 * queue go on. Teleport mode queues everything in Create. While a door is watched it holds a
 * pointer to this command, which Stop and the destructor take back.
 */
#include "IA/IACommand/iacCommandUse.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCondition.h"
#include "IA/IACommand/iacTaskMoveToDummy.h"
#include "IA/IACommand/iacNavigator.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cfloat>

// The door's observer entry carries this object as its user pointer, so it has to go before the
// object does, even when Stop was not called.
iacCommandUse::~iacCommandUse()
{
    UnwatchDoor();
}

void iacCommandUse::Create(const char* name, const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacCommand::Create(name, context, args);
    if (GetError() != 0)
        return;
    uint32_t targetUID = 0;
    int32_t teleport = 0;
    args.ReadUID(targetUID);
    args.ReadInt(teleport);
    ReadFeedback(args);
    SetTargetUID(targetUID);
    m_teleport = static_cast<uint32_t>(teleport);
    m_unit = static_cast<sacCoUnit*>(m_actor->GetComponent(weCOMP_SAC_UNIT));
    weEntity* target = iacTask::s_FindEntity(targetUID);
    if (!m_unit || !target)
    {
        SetError(ERROR_FAILED, "iacCommandUse::Create - failed");
        return;
    }
    if (m_teleport)
    {
        // The "use" dummy nearest by path, with the way it faces, else the target's own place and heading.
        sbSPosition pose;
        float heading = 0.0f;
        iacFireRules::s_Position(target, pose.position, &heading);
        const char* dummyName = nullptr;
        kxVector<sbDummy*> dummies;
        const auto* commun = static_cast<const sbCoCommunEntity*>(target->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        if (commun)
            commun->FindDummies(kxString("use"), dummies);
        auto* navigator = iacNavigator::s_Of(m_actor);
        float best = FLT_MAX;
        for (const sbDummy* dummy : dummies)
        {
            sbSPosition at;
            dummy->GetWorldPosition(at.position);
            at.x = at.position.x;
            at.y = at.position.y;
            float length = FLT_MAX;
            if (navigator && !navigator->ComputePathLength(at, length))
                length = FLT_MAX;
            // The first dummy is taken whatever its length, so one is chosen even when no path
            // exists or the unit has no navigator. After that only a strictly shorter path wins:
            // lengths 900, 400, 400 choose the second.
            if (!dummyName || length < best)
            {
                best = length;
                pose.position = at.position;
                heading = dummy->GetWorldHeading();
                dummyName = dummy->GetNodeName().GetText();
            }
        }
        pose.x = pose.position.x;
        pose.y = pose.position.y;
        pose.heading = heading;
        pose.rotation = mmPnt3<float>(0.0f, 0.0f, heading);
        AddTask("TskTeleport", sbArgList::Make(m_actorUID, pose, 0, 1));
        // dummyName is still null when the target has no "use" dummy. The state is named outright
        // here, while the walking way passes null for it.
        AddTask("TskSwitchState", sbArgList::Make(targetUID, m_actorUID, dummyName, "OPEN", 1));
        return;
    }
    // Kept because Process asks the walk for its dummy and Stop releases its locks.
    m_move = AddTask("TskMoveToDummy", sbArgList::Make(m_actorUID, targetUID, "use", 1, 0, 1));
    if (m_move && IsPlayerFeedback())
        m_move->SetFlags(sbTASK_PLAYER_FEEDBACK);
    // Holds the queue open behind the walk: m_done is still 0, so the command does not run out of
    // tasks before Process has appended the switch.
    AddTask("TskCondition", sbArgList::Make(iacTaskCondition::EQUAL, iacTaskCondition::TYPE_BYTE,
                                            static_cast<const void*>(&m_done), 1, 1));
}

void iacCommandUse::Process(const cglSFrameInfo* frame)
{
    iacCommand::Process(frame);
    // WatchDoor zeroes the count further down in a step, so the next three steps count 1, 2 and 3,
    // and the third, being above 2, ends the watch.
    if (m_doorObserver && ++m_steps > WATCHED_STEPS)
        UnwatchDoor(); // meets the closing condition
    // Task 0 is the walk, so an index of 1 or more means that it is over. m_done lets the part
    // below run only once.
    if (m_teleport || m_done || !IsRunning() || GetCurrentIndex() < 1)
        return;
    m_done = 1;
    SetFlags(sbTASK_UNINTERRUPTIBLE);
    weEntity* target = iacTask::s_FindEntity(GetTargetUID());
    const auto* item = target ? static_cast<const sacCoItem*>(target->GetComponent(weCOMP_SAC_ITEM)) : nullptr;
    // The watch begins before the switch is queued, so a backdraft that the switch sets off finds
    // its observer in place.
    if (item && item->IsDoor())
        WatchDoor();
    const auto* move = dynamic_cast<const iacTaskMoveToDummy*>(m_move);
    const sbDummy* dummy = move ? move->GetDummy() : nullptr;
    const char* dummyName = dummy && !dummy->GetNodeName().IsEmpty() ? dummy->GetNodeName().GetText() : nullptr;
    AddTask("TskSwitchState", sbArgList::Make(GetTargetUID(), m_actorUID, dummyName, nullptr, 1));
    // Keeps the command alive after the switch until UnwatchDoor sets the byte back to 0; without
    // a watch the switch is the last task.
    if (m_doorObserver)
        AddTask("TskCondition", sbArgList::Make(iacTaskCondition::EQUAL, iacTaskCondition::TYPE_BYTE,
                                                static_cast<const void*>(&m_doorObserver), 0, 1));
}

void iacCommandUse::WatchDoor()
{
    weEntity* door = iacTask::s_FindEntity(GetTargetUID());
    auto* item = door ? static_cast<sacCoItem*>(door->GetComponent(weCOMP_SAC_ITEM)) : nullptr;
    if (!item)
        return;
    item->AddBackdraftObserver(this, &s_OnBackdraft);
    m_doorUID = GetTargetUID();
    m_doorObserver = 1;
    m_steps = 0;
}

void iacCommandUse::UnwatchDoor()
{
    if (!m_doorObserver)
        return;
    // Cleared before the lookup, so that the closing condition is met even when the door no longer
    // exists. The test above makes repeated calls harmless.
    m_doorObserver = 0;
    weEntity* door = iacTask::s_FindEntity(m_doorUID);
    if (auto* item = door ? static_cast<sacCoItem*>(door->GetComponent(weCOMP_SAC_ITEM)) : nullptr)
        item->RemoveBackdraftObserver(this, &s_OnBackdraft);
    m_doorUID = 0;
}

void iacCommandUse::s_OnBackdraft(uint32_t, void* user)
{
    static_cast<iacCommandUse*>(user)->OnBackdraft();
}

// Cuts the queue short and jumps to the throw. Normally the queue is walk, condition, switch,
// condition; the last one is stopped, the throw is added as index 4, started by hand and made
// current, so whatever lay between is passed over.
void iacCommandUse::OnBackdraft()
{
    if (GetTaskCount() == 0)
        return;
    sbTask* last = GetTask(GetTaskCount() - 1);
    if (!last->IsFinished())
        last->Stop();
    sbTask* thrown = AddTask("TskPlayAnimFile",
                             sbArgList::Make(m_actorUID, "SingleChar\\sc_open_door_backdraft", 0, 0, 0, 1, 1));
    if (!thrown)
        return;
    thrown->Start();
    SetCurrentIndex(static_cast<int32_t>(GetTaskCount()) - 1);
    const sacUnitCapacitiesSet* set = iacFireRules::s_UnitSet(m_actor);
    const auto* damage = static_cast<const sacCoDamageState*>(m_actor->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    // Both stamina and life must be above 0 for the unit to get up; otherwise the throw stays the
    // last task.
    if (set && damage && set->staminaPoints > 0.0f && damage->GetLifePoints() > 0.0f)
        AddTask("TskPlayAnimFile", sbArgList::Make(m_actorUID, "SingleChar\\sc_wakeup_civil", 0, 0, 0, 1, 1));
}

void iacCommandUse::Stop()
{
    // Comes first, so that no backdraft call can add and start a task on a command that is being
    // stopped.
    UnwatchDoor();
    iacCommand::Stop();
    ReleaseMoveLocks(m_move);
}
