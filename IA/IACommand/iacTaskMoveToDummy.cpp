#include "IA/IACommand/iacTaskMoveToDummy.h"

#include "IA/IACommand/iacCoCommandStack.h"
#include "IA/IACommand/iacNavigator.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuActor/sacCoItem.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuAnim/sanSAnimDscr.h"
#include "SIMU/SimuBase/sbCoCommunEntity.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCommandFactory.h"
#include "SIMU/SimuBase/sbDummy.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float ARRIVAL_TOLERANCE = 0.1f;
constexpr int32_t FEEDBACK_IMPOSSIBLE_TO_ACCESS = 4;
constexpr int32_t FEEDBACK_CANNOT_ACCESS_VEHICLE = 21;
// Cells a place to wait or step aside may not carry unless free: blocked, occupied, raised
// openings and walkers' goals; searched as the walk searches a reserved goal (heat tested, the
// reach through open doors).
constexpr uint16_t PLACE_MASK =
    sbCELL_BLOCKED | sbCELL_OCCUPATION_2 | sbCELL_OCCUPATION_1 | sbCELL_OPENING_RAISED | sbCELL_WALKER;
constexpr uint32_t PLACE_STRAPS = 8;

// Every living task, in creation order: the waiting ones are found again by their actor when a
// dummy is released (the dummy's queue keeps only the actor's id, so a task that has gone is
// simply not found), and a holder's task when a waiter takes its dummy over.
kxVector<iacTaskMoveToDummy*>& Live()
{
    static kxVector<iacTaskMoveToDummy*> tasks;
    return tasks;
}

float PlanarHeading(const sbDummy* dummy)
{
    return dummy ? dummy->GetWorldHeading() : 0.0f;
}
} // namespace

iacTaskMoveToDummy::iacTaskMoveToDummy()
{
    Live().push_back(this);
}

iacTaskMoveToDummy::~iacTaskMoveToDummy()
{
    StopWaiting();
    ReleaseLocks();
    kxVector<iacTaskMoveToDummy*>& live = Live();
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == this)
        {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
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
    const weComponent* actorPart = nullptr;
    if (m_actor)
    {
        m_navigator = iacNavigator::s_Of(m_actor);
        m_position = static_cast<sbCoEntityPosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
        actorPart = m_actor->GetComponent(m_actor->GetType() == sbENTITY_CIVIL ? weCOMP_SAC_CIVIL : weCOMP_SAC_UNIT);
        m_player = static_cast<sanCoAnimPlayer*>(m_actor->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    }
    if (!m_navigator || !m_position || !actorPart)
    {
        SetError(ERROR_FAILED, nullptr);
        return;
    }
    weEntity* target = s_FindEntity(m_targetUID);
    if (target)
    {
        m_targetPosition = static_cast<sbCoEntityPosition*>(target->GetComponent(weCOMP_SB_ENTITY_POSITION));
        m_commun = static_cast<sbCoCommunEntity*>(target->GetComponent(weCOMP_SB_COMMUN_ENTITY));
        m_targetNavigator = iacNavigator::s_Of(target);
        m_targetIsVehicle = target->GetType() == sbENTITY_FIREVEHICLE;
        const auto* item = static_cast<const sacCoItem*>(target->GetComponent(weCOMP_SAC_ITEM));
        m_targetIsDoor = item && item->IsDoor();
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

void iacTaskMoveToDummy::FailUnreachable()
{
    Fail(nullptr);
    if (IsPlayerFeedback())
        sbHookUnitFeedback(m_targetIsVehicle ? FEEDBACK_CANNOT_ACCESS_VEHICLE : FEEDBACK_IMPOSSIBLE_TO_ACCESS);
}

bool iacTaskMoveToDummy::IsOwnDummy(const sbDummy* dummy) const
{
    return dummy && m_commun && m_commun->GetDummyByIndex(dummy->GetIndex()) == dummy;
}

void iacTaskMoveToDummy::SelectDummy()
{
    m_selected = nullptr;
    m_waitAnimPlayed = false;
    m_targetMoving = false;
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

    // A door standing in its opening cell: that cell is the door's own (blocked while it is shut),
    // so a dummy inside it is tested one cell out, on the side it looks from.
    int32_t doorCell[2] = {-1, -1};
    if (m_targetIsDoor && grid)
    {
        sbSPosition door;
        m_targetPosition->GetPosition(door);
        const sbCell* cell = grid->GetCell(sbWorldToCell(door.position.x), sbWorldToCell(door.position.y));
        if (cell && (cell->flags & sbCELL_OPENING))
        {
            doorCell[0] = sbWorldToCell(door.position.x);
            doorCell[1] = sbWorldToCell(door.position.y);
        }
    }

    struct Candidate
    {
        sbDummy* dummy;
        mmPnt3<float> tested;
    };
    kxVector<Candidate> candidates;
    for (sbDummy* dummy : dummies)
    {
        mmPnt3<float> p;
        dummy->GetWorldPosition(p);
        if (doorCell[0] >= 0 && sbWorldToCell(p.x) == doorCell[0] && sbWorldToCell(p.y) == doorCell[1])
        {
            // Behind the unit that faces the door from the dummy.
            const float heading = dummy->GetWorldHeading();
            p.x -= OPENING_STEP * std::sin(heading);
            p.y += OPENING_STEP * std::cos(heading);
        }
        if (!grid || !grid->GetSectorManager().ArePositionsConnected(p, from, m_actorUID))
            continue;
        if (const sbCell* cell = grid->GetCell(sbWorldToCell(p.x), sbWorldToCell(p.y)))
            if (std::fabs(cell->height - p.z) > MAX_HEIGHT_GAP)
                continue;
        candidates.push_back(Candidate{dummy, p});
    }
    if (candidates.empty())
    {
        FailUnreachable();
        return;
    }

    sbDummy* nearest = nullptr;
    sbDummy* nearestFree = nullptr;
    float best = std::numeric_limits<float>::max(), bestFree = best;
    for (const Candidate& candidate : candidates)
    {
        float length = 0.0f;
        if (candidates.size() > 1)
        {
            sbSPosition at;
            at.position = candidate.tested;
            at.x = at.position.x;
            at.y = at.position.y;
            m_navigator->ComputePathLength(at, length);
        }
        sbDummy* dummy = candidate.dummy;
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
        // Everything is taken: wait near the nearest, in every candidate's queue.
        m_selected = nearest;
        mmPnt3<float> at, spot;
        nearest->GetWorldPosition(at);
        m_waitWalk = FindPlaceNear(at, m_actorUID, spot);
        if (m_navigator->IsWalking())
            m_navigator->Stop();
        if (m_waitWalk)
        {
            sbSPosition place;
            place.position = spot;
            place.x = spot.x;
            place.y = spot.y;
            place.heading = PlanarHeading(nearest);
            place.rotation = mmPnt3<float>(0.0f, 0.0f, place.heading);
            m_navigator->GoTo(place, m_reserve && m_actor->GetType() == sbENTITY_FIREMAN);
        }
        m_waiting = true;
        for (const Candidate& candidate : candidates)
        {
            candidate.dummy->AddWaitingCall(&s_OnDummyFreed, static_cast<int32_t>(m_actorUID));
            m_waitingOn.push_back(candidate.dummy->GetIndex());
        }
        return;
    }
    GoToDummy(m_exclusive && held ? nearestFree : (nearestFree ? nearestFree : nearest));
}

bool iacTaskMoveToDummy::FindPlaceNear(const mmPnt3<float>& point, uint32_t asker, mmPnt3<float>& out) const
{
    swSimuManager* simu = m_context ? m_context->simu : nullptr;
    sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    const int32_t cx = sbWorldToCell(point.x), cy = sbWorldToCell(point.y);
    if (!grid || !grid->GetCell(cx, cy))
        return false;
    // The dummy's own cell is where the others are headed: blocked for the search alone, which is
    // no change of the level's layout (the sectors keep their state).
    const bool sectorsDirty = grid->AreSectorsDirty();
    grid->SetCellFlag(cx, cy, sbCELL_BLOCKED, nullptr);
    spPathManager* paths = simu->GetPathManager();
    const bool found = grid->FindFreePosition(out, point, asker, PLACE_MASK, &spPathManager::s_FreePositionFilter,
                                              paths ? paths->GetCalculator() : nullptr, ASIDE_RADIUS,
                                              sbFREE_TEST_HEAT, PLACE_STRAPS);
    grid->UnsetCellFlag(cx, cy, sbCELL_BLOCKED, nullptr);
    grid->SetSectorsDirty(sectorsDirty);
    return found;
}

void iacTaskMoveToDummy::SendHolderAside(uint32_t holder, const sbDummy* dummy)
{
    weEntity* other = s_FindEntity(holder);
    auto* stack = other ? static_cast<iacCoCommandStack*>(other->GetComponent(weCOMP_IAC_COMMAND_STACK)) : nullptr;
    if (!stack)
        return;
    // Clearing stops his command, which gives back his locks.
    stack->Clear();
    mmPnt3<float> at, place;
    dummy->GetWorldPosition(at);
    if (!m_context || !m_context->commands || !FindPlaceNear(at, holder, place))
        return;
    float heading = 0.0f;
    if (const auto* position = static_cast<const sbCoEntityPosition*>(other->GetComponent(weCOMP_SB_ENTITY_POSITION)))
    {
        sbSPosition pose;
        position->GetPosition(pose);
        heading = pose.heading;
    }
    sbCommandOwner aside = m_context->commands->Create(
        "CmdMoveTo",
        sbArgList::Make(holder, double(place.x), double(place.y), double(heading), int32_t(0), int32_t(-1)));
    if (aside && aside->GetError() == 0)
        stack->PushBack(std::move(aside));
}

bool iacTaskMoveToDummy::LockDummy(sbDummy* dummy)
{
    if (!m_exclusive)
    {
        const uint32_t holder = m_commun->GetLockOwner();
        if (holder != 0 && holder != m_actorUID)
            SendHolderAside(holder, dummy);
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
        kxERROR(-2, "MoveToDummy Error : No dummy");
        Fail(nullptr);
        return;
    }
    m_destination = sbSPosition();
    dummy->GetWorldPosition(m_destination.position);
    m_destination.x = m_destination.position.x;
    m_destination.y = m_destination.position.y;
    m_destination.heading = PlanarHeading(dummy);
    m_destination.rotation = mmPnt3<float>(0.0f, 0.0f, m_destination.heading);
    if (!LockDummy(dummy))
    {
        Fail("iacTaskMoveToDummy : Failed to lock dummy/entity");
        return;
    }
    if (m_navigator->IsWalking())
        m_navigator->Stop();
    m_navigator->GoTo(m_destination, m_reserve && m_actor->GetType() == sbENTITY_FIREMAN);
}

void iacTaskMoveToDummy::PlayWaitAnimation()
{
    sanSAnimDscr wait;
    if (!m_player || !m_player->FindAnimTag(WAIT_TAG, wait))
        return;
    wait.flags = 2; // looping
    m_player->CancelAnim();
    m_player->PlayDescriptor(wait);
}

bool iacTaskMoveToDummy::TakeOverFromHolder()
{
    sbDummy* dummy = m_selected;
    const uint32_t holder = dummy ? dummy->GetOwner() : 0;
    weEntity* other = holder ? s_FindEntity(holder) : nullptr;
    const auto* position =
        other ? static_cast<const sbCoEntityPosition*>(other->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    if (!position || holder == m_actorUID)
        return false;
    sbSPosition pose;
    position->GetPosition(pose);
    mmPnt3<float> at;
    dummy->GetWorldPosition(at);
    const float dx = pose.position.x - at.x, dy = pose.position.y - at.y, dz = pose.position.z - at.z;
    if (dx * dx + dy * dy + dz * dz <= HOLDER_AWAY * HOLDER_AWAY)
        return false;
    // He has gone far from it: his locks go, the dummy is the waiter's, and his task is told.
    m_commun->Unlock(holder);
    dummy->SetOwner(0, 0, 0);
    m_commun->ReserveDummy(dummy->GetIndex(), m_actorUID, 0, 0);
    m_dummyLocked = true;
    m_lockedIndex = dummy->GetIndex();
    for (iacTaskMoveToDummy* task : Live())
        if (task != this && task->m_actorUID == holder && task->m_commun == m_commun && task->m_dummyLocked &&
            task->m_lockedIndex == dummy->GetIndex())
        {
            task->OnDummyLost();
            break;
        }
    if (!IsRunning()) // his new choice sent this actor's orders away
        return true;
    StopWaiting();
    GoToDummy(dummy);
    return true;
}

void iacTaskMoveToDummy::Process(const cglSFrameInfo* /*step*/)
{
    if (!IsRunning())
        return;
    if (m_navigator->IsInterruptible())
        m_flags &= static_cast<uint8_t>(~sbTASK_UNINTERRUPTIBLE);
    else
        SetFlags(sbTASK_UNINTERRUPTIBLE);
    // A target on the move (a vehicle driving off): halt where he is and wait for it to stand.
    if (m_targetNavigator && m_targetNavigator->IsWalking())
    {
        if (m_navigator->IsWalking())
        {
            m_navigator->Stop();
            m_navigator->SetArrived(true);
            PlayWaitAnimation();
        }
        m_targetMoving = true;
        return;
    }
    if (m_navigator->IsWalking())
        return;
    // A waiter who found no free spot waits where he stands: he never walked, so nothing failed.
    const bool standing = m_waiting && !m_waitWalk;
    if (!m_navigator->HasArrived() && !standing)
    {
        FailUnreachable();
        return;
    }
    sbSPosition pose;
    m_position->GetPosition(pose);
    if (!m_selected)
    {
        Stop();
        return;
    }
    const bool onSpot = std::fabs(pose.x - m_destination.x) <= ARRIVAL_TOLERANCE &&
                        std::fabs(pose.y - m_destination.y) <= ARRIVAL_TOLERANCE;
    // A walk whose goal lies in the cell it starts from ends where it started: it cannot bring him
    // nearer than the dummy's cell, so he steps onto the dummy from there (else he would walk and
    // choose again for ever).
    const bool inSpotCell = sbWorldToCell(pose.x) == sbWorldToCell(m_destination.x) &&
                            sbWorldToCell(pose.y) == sbWorldToCell(m_destination.y);
    if (!m_waiting && (onSpot || inSpotCell))
    {
        if (!onSpot)
        {
            pose.x = pose.position.x = m_destination.x;
            pose.y = pose.position.y = m_destination.y;
        }
        // On the dummy: face what it faces (the door, the patient, the vehicle's side).
        pose.heading = m_destination.heading;
        pose.rotation.z = m_destination.heading;
        m_position->Move(pose, false, 0);
        Stop();
        return;
    }
    if (m_waiting && !m_targetMoving)
    {
        if (TakeOverFromHolder())
            return;
        if (!m_waitAnimPlayed)
        {
            m_waitAnimPlayed = true;
            PlayWaitAnimation();
        }
        return;
    }
    // Arrived elsewhere, or the target moved: let go and choose again.
    StopWaiting();
    if (!m_exclusive)
    {
        // The dummy goes back only with the entity: a dummy kept without it stays his.
        if (m_entityLocked && m_commun->Unlock(m_actorUID))
        {
            m_entityLocked = false;
            if (m_dummyLocked && m_commun->ReleaseDummy(m_lockedIndex, m_actorUID))
                m_dummyLocked = false;
        }
    }
    else if (m_dummyLocked && m_commun->ReleaseDummy(m_lockedIndex, m_actorUID))
        m_dummyLocked = false;
    if (IsRunning()) // a released dummy's waiter may have sent this actor's orders away
        SelectDummy();
}

void iacTaskMoveToDummy::StopWaiting()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    m_waitWalk = false;
    // The target may have gone with its dummies: only a living one's queues are touched.
    weEntity* target = s_FindEntity(m_targetUID);
    if (target && target->GetComponent(weCOMP_SB_COMMUN_ENTITY) == m_commun)
        for (int32_t index : m_waitingOn)
            if (sbDummy* dummy = m_commun->GetDummyByIndex(index))
                dummy->RemoveWaitingCalls(static_cast<int32_t>(m_actorUID));
    m_waitingOn.clear();
}

void iacTaskMoveToDummy::OnDummyLost()
{
    m_dummyLocked = false;
    if (m_commun && m_commun->GetLockOwner() != m_actorUID)
        m_entityLocked = false;
    if (!IsRunning()) // arrived already: its command goes on, and gives nothing back
        return;
    StopWaiting();
    SelectDummy();
}

void iacTaskMoveToDummy::s_OnDummyFreed(sbDummy* dummy, int32_t actorUID)
{
    for (iacTaskMoveToDummy* task : Live())
        if (task->m_waiting && task->m_actorUID == static_cast<uint32_t>(actorUID) && task->IsRunning() &&
            task->IsOwnDummy(dummy))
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
