#include "IA/IACommand/iacTaskMoveToDummy.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float MAX_HEIGHT_GAP = 200.0f;
constexpr float ARRIVAL_TOLERANCE = 0.1f;
constexpr int32_t FEEDBACK_IMPOSSIBLE_TO_ACCESS = 4;
constexpr int32_t FEEDBACK_CANNOT_ACCESS_VEHICLE = 21;

// The tasks waiting for a dummy, found again by their actor when a dummy is released (the dummy's
// queue keeps only the actor's id, so a task that has gone is simply not found).
kxVector<iacTaskMoveToDummy*>& Waiters()
{
    static kxVector<iacTaskMoveToDummy*> waiters;
    return waiters;
}
} // namespace

iacTaskMoveToDummy::~iacTaskMoveToDummy()
{
    StopWaiting();
    ReleaseLocks();
}

void iacTaskMoveToDummy::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    m_context = context;
    const char* name = nullptr;
    int32_t reserve = 0, exclusive = 0;
    args.ReadUID(m_actorUID);
    args.ReadUID(m_targetUID);
    args.ReadString(name);
    args.ReadInt(reserve);
    args.ReadInt(exclusive);
    ReadBlocking(args);
    m_name = kxString(name ? name : "");
    m_reserve = reserve != 0;
    m_exclusive = exclusive == 1;
    m_actor = s_FindEntity(m_actorUID);
    if (m_actor)
    {
        m_navigator = iacNavigator::s_Of(m_actor);
        m_position = static_cast<sbCoEntityPosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    }
    if (!m_navigator || !m_position)
    {
        SetError(ERROR_FAILED, nullptr);
        return;
    }
    weEntity* target = s_FindEntity(m_targetUID);
    if (target)
    {
        m_targetPosition = static_cast<sbCoEntityPosition*>(target->GetComponent(weCOMP_SB_ENTITY_POSITION));
        m_commun = static_cast<sbCoCommunEntity*>(target->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        m_targetIsVehicle = target->GetType() == sbENTITY_FIREVEHICLE;
    }
    if (!m_targetPosition || !m_commun)
        SetError(ERROR_FAILED, "iacTaskMoveToDummy::Create - failed");
}

void iacTaskMoveToDummy::Start()
{
    iacTask::Start();
    SelectDummy();
}

void iacTaskMoveToDummy::Fail(const char* text)
{
    SetError(ERROR_FAILED, text);
    Stop();
}

void iacTaskMoveToDummy::SelectDummy()
{
    m_selected = nullptr;
    kxVector<sbDummy*> dummies;
    // The target may have gone while the actor walked.
    if (!s_FindEntity(m_targetUID) || m_commun->FindDummies(m_name, dummies) == 0)
    {
        Fail("No dummy on target");
        return;
    }
    swSimuManager* simu = m_context ? m_context->simu : nullptr;
    sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    sbSPosition pose;
    m_position->GetPosition(pose);
    mmPnt3<float> from = pose.position;
    mmPnt3<float> exit;
    if (simu && simu->IsInOpening(m_actor, exit))
        from = exit;

    sbDummy* nearest = nullptr;
    sbDummy* nearestFree = nullptr;
    float best = std::numeric_limits<float>::max(), bestFree = best;
    kxVector<sbDummy*> candidates;
    for (sbDummy* dummy : dummies)
    {
        mmPnt3<float> p;
        dummy->GetWorldPosition(p);
        if (!grid || !grid->GetSectorManager().ArePositionsConnected(p, from, m_actorUID))
            continue;
        if (const sbCell* cell = grid->GetCell(sbWorldToCell(p.x), sbWorldToCell(p.y)))
            if (std::fabs(cell->height - p.z) > MAX_HEIGHT_GAP)
                continue;
        candidates.push_back(dummy);
    }
    if (candidates.empty())
    {
        Fail(nullptr);
        if (IsPlayerFeedback())
            sbHookUnitFeedback(m_targetIsVehicle ? FEEDBACK_CANNOT_ACCESS_VEHICLE : FEEDBACK_IMPOSSIBLE_TO_ACCESS);
        return;
    }
    for (sbDummy* dummy : candidates)
    {
        float length = 0.0f;
        if (candidates.size() > 1)
        {
            sbSPosition at;
            dummy->GetWorldPosition(at.position);
            at.x = at.position.x;
            at.y = at.position.y;
            m_navigator->ComputePathLength(at, length);
        }
        const bool free = dummy->GetOwner() == 0 || dummy->GetOwner() == m_actorUID;
        if (!nearest || length < best)
        {
            nearest = dummy;
            best = length;
        }
        if (free && (!nearestFree || length < bestFree))
        {
            nearestFree = dummy;
            bestFree = length;
        }
    }
    const bool held = nearest->GetOwner() != 0 && nearest->GetOwner() != m_actorUID;
    if (m_exclusive && held && !nearestFree)
    {
        // Everything is taken: wait in every candidate's queue.
        m_waiting = true;
        Waiters().push_back(this);
        for (sbDummy* dummy : candidates)
        {
            dummy->AddWaitingCall(&s_OnDummyFreed, static_cast<int32_t>(m_actorUID));
            m_waitingOn.push_back(dummy->GetIndex());
        }
        return;
    }
    GoToDummy(m_exclusive && held ? nearestFree : (nearestFree ? nearestFree : nearest));
}

bool iacTaskMoveToDummy::LockDummy(sbDummy* dummy)
{
    if (!m_exclusive)
    {
        if (!m_commun->TryLock(m_actorUID))
            return false;
        m_entityLocked = true;
    }
    if (!m_commun->ReserveDummy(dummy->GetIndex(), m_actorUID, 0, 0))
    {
        if (m_entityLocked && m_commun->Unlock(m_actorUID))
            m_entityLocked = false;
        return false;
    }
    m_dummyLocked = true;
    m_lockedIndex = dummy->GetIndex();
    return true;
}

void iacTaskMoveToDummy::GoToDummy(sbDummy* dummy)
{
    m_selected = dummy;
    if (!dummy)
    {
        Fail("MoveToDummy Error : No dummy");
        return;
    }
    m_destination = sbSPosition();
    dummy->GetWorldPosition(m_destination.position);
    m_destination.x = m_destination.position.x;
    m_destination.y = m_destination.position.y;
    if (!LockDummy(dummy))
    {
        Fail("iacTaskMoveToDummy : Failed to lock dummy/entity");
        return;
    }
    if (m_navigator->IsWalking())
        m_navigator->Stop();
    m_navigator->GoTo(m_destination, m_reserve && m_actor->GetType() == sbENTITY_FIREMAN);
}

void iacTaskMoveToDummy::Process(const cglSFrameInfo* /*step*/)
{
    if (!IsRunning())
        return;
    if (m_navigator->IsInterruptible())
        m_flags &= static_cast<uint8_t>(~sbTASK_UNINTERRUPTIBLE);
    else
        SetFlags(sbTASK_UNINTERRUPTIBLE);
    if (m_waiting || m_navigator->IsWalking())
        return;
    if (!m_navigator->HasArrived())
    {
        Fail(nullptr);
        if (IsPlayerFeedback())
            sbHookUnitFeedback(m_targetIsVehicle ? FEEDBACK_CANNOT_ACCESS_VEHICLE : FEEDBACK_IMPOSSIBLE_TO_ACCESS);
        return;
    }
    sbSPosition pose;
    m_position->GetPosition(pose);
    if (!m_selected || (std::fabs(pose.x - m_destination.x) <= ARRIVAL_TOLERANCE &&
                        std::fabs(pose.y - m_destination.y) <= ARRIVAL_TOLERANCE))
    {
        Stop();
        return;
    }
    // Arrived elsewhere: let go and choose again.
    ReleaseLocks();
    SelectDummy();
}

void iacTaskMoveToDummy::StopWaiting()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    // The target may have gone with its dummies: only a living one's queues are touched.
    weEntity* target = s_FindEntity(m_targetUID);
    if (target && target->GetComponent(weCOMP_SB_COMMUN_ENTITY) == m_commun)
        for (int32_t index : m_waitingOn)
            if (sbDummy* dummy = m_commun->GetDummyByIndex(index))
                dummy->RemoveWaitingCalls(static_cast<int32_t>(m_actorUID));
    m_waitingOn.clear();
    kxVector<iacTaskMoveToDummy*>& waiters = Waiters();
    for (size_t i = 0; i < waiters.size(); ++i)
        if (waiters[i] == this)
        {
            waiters.erase(waiters.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

void iacTaskMoveToDummy::s_OnDummyFreed(sbDummy* dummy, int32_t actorUID)
{
    for (iacTaskMoveToDummy* task : Waiters())
        if (task->m_actorUID == static_cast<uint32_t>(actorUID) && task->IsRunning())
        {
            task->StopWaiting();
            task->GoToDummy(dummy);
            return;
        }
}

void iacTaskMoveToDummy::ReleaseLocks()
{
    if (!m_commun)
        return;
    // The target entity may have gone with its component; only a living one is touched.
    weEntity* target = s_FindEntity(m_targetUID);
    if (!target || target->GetComponent(weCOMP_SB_COMMUN_ENTITY) != m_commun)
    {
        m_entityLocked = m_dummyLocked = false;
        return;
    }
    if (m_entityLocked)
    {
        m_entityLocked = false;
        m_commun->Unlock(m_actorUID);
    }
    if (m_dummyLocked)
    {
        m_dummyLocked = false;
        m_commun->ReleaseDummy(m_lockedIndex, m_actorUID); // may hand the dummy to a waiting actor
    }
}

void iacTaskMoveToDummy::Stop()
{
    if (m_navigator)
        m_navigator->Stop();
    StopWaiting();
    iacTask::Stop();
}
