/*
 * Walks an actor to a point through its navigator and supplies the steps that derived movement
 * tasks share. Create resolves the actor and fills the destination, Start tests that it can be
 * reached and gives the order, and Process polls the navigator through ProcessMove until the walk
 * ends. Create must have succeeded before Start, which uses the actor, position and navigator
 * without testing them.
 */
#include "IA/IACommand/iacTaskMoveToPosition.h"

#include "IA/IACommand/iacFireRules.h"
#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "IA/IACommand/iacWaitingSearch.h"
#include "KXLIB/math/mmPnt2.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
swSimuManager* Simu(const iacTaskCreationContext* context)
{
    return context ? context->simu : nullptr;
}
} // namespace

// Consumes just the UID from the arguments, so the caller goes on reading at the next one even
// though the actor is resolved in between.
bool iacTaskMoveToPosition::ResolveActor(sbArgList::Reader& args, const char* failure)
{
    args.ReadUID(m_actorUID);
    m_actor = s_FindEntity(m_actorUID);
    if (m_actor)
    {
        m_navigator = iacNavigator::s_Of(m_actor);
        m_position = static_cast<sbCoEntityPosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    }
    if (m_actor && m_navigator && m_position)
        return true;
    SetError(ERROR_FAILED, failure);
    return false;
}

void iacTaskMoveToPosition::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    CreateMove(context, args, "iacTaskMoveToPosition::Create - failed");
}

void iacTaskMoveToPosition::CreateMove(const iacTaskCreationContext* context, sbArgList::Reader& args,
                                       const char* failure)
{
    iacTask::Create(context, args);
    m_context = context;
    if (!ResolveActor(args, failure))
        return;
    float x = 0.0f, y = 0.0f, heading = 0.0f;
    args.ReadReal(x);
    args.ReadReal(y);
    args.ReadReal(heading);
    ReadBlocking(args);
    // The point is stored both as x, y and as position, and the heading also as rotation.z; these
    // copies have to stay in step. The arguments carry no height, so z is 0.
    m_destination.x = x;
    m_destination.y = y;
    m_destination.position = mmPnt3<float>(x, y, 0.0f);
    m_destination.heading = heading;
    m_destination.rotation.z = heading;
}

void iacTaskMoveToPosition::Start()
{
    iacTask::Start();
    const uint16_t type = m_actor->GetType();
    swSimuManager* simu = Simu(m_context);
    sbGridManager* grid = simu ? simu->GetCellManager() : nullptr;
    if (type != sbENTITY_FIREVEHICLE)
    {
        sbSPosition pose;
        m_position->GetPosition(pose);
        mmPnt3<float> from = pose.position;
        mmPnt3<float> exit;
        // A unit standing in an opening is tested from the exit point instead of its own position.
        if (simu && simu->IsInOpening(m_actor, exit))
            from = exit;
        // Without a grid the connection cannot be tested, and that counts as unreachable.
        if (!grid || !grid->GetSectorManager().ArePositionsConnected(m_destination.position, from, m_actorUID))
        {
            SetError(ERROR_FAILED, nullptr);
            Stop();
            if (IsPlayerFeedback())
                sbHookUnitFeedback(FEEDBACK_IMPOSSIBLE_TO_ACCESS);
            return;
        }
    }
    m_navigator->GoTo(m_destination, type == sbENTITY_FIREMAN || type == sbENTITY_CIVIL);
    if (IsPlayerFeedback())
    {
        mmPnt3<float> shown = m_destination.position;
        // CreateMove left z at 0, so the marker takes the ground height of its cell; where there
        // is no cell it keeps the destination's own z.
        const sbCell* cell = grid ? grid->GetCell(sbWorldToCell(shown.x), sbWorldToCell(shown.y)) : nullptr;
        if (cell)
            shown.z = cell->height;
        sbHookShowMoveTarget(true, shown);
    }
}

void iacTaskMoveToPosition::ProcessMove(bool feedback)
{
    // Done before the walk is tested, so the flag follows the navigator on the last step too.
    if (m_navigator->IsInterruptible())
        m_flags &= static_cast<uint8_t>(~sbTASK_UNINTERRUPTIBLE);
    else
        SetFlags(sbTASK_UNINTERRUPTIBLE);
    if (m_navigator->IsWalking())
        return;
    // Asked once the walk has ended: until then, not having arrived is no failure.
    if (!m_navigator->HasArrived())
    {
        SetError(ERROR_FAILED, nullptr);
        if (feedback && IsPlayerFeedback())
            sbHookUnitFeedback(FEEDBACK_IMPOSSIBLE_TO_ACCESS);
    }
    // Reached after arrival and failure alike. Stop is virtual, so a derived task's cleanup runs
    // here, such as the hot point task giving back its cell.
    Stop();
}

void iacTaskMoveToPosition::TakeApproachCells(const iacWaitingSearch& search)
{
    spCoPath* path = m_navigator ? m_navigator->GetPath() : nullptr;
    if (!path)
        return;
    kxVector<mmPnt3<int32_t>>& approach = path->GetApproachPoints();
    // Drops the points of an earlier order; a search that accepted no cells therefore leaves the
    // list empty.
    approach.clear();
    for (const mmPnt2<float>& cell : search.GetTestedCells())
        approach.push_back(mmPnt3<int32_t>(int32_t(cell.x), int32_t(cell.y), 0));
    path->SetApproachDistance(iacFireRules::APPROACH_DISTANCE);
}

void iacTaskMoveToPosition::Process(const cglSFrameInfo* /*step*/)
{
    if (IsRunning())
        ProcessMove(true);
}

void iacTaskMoveToPosition::Stop()
{
    // The navigator is null when ResolveActor did not find the actor, and Stop may still be called
    // then.
    if (m_navigator)
        m_navigator->Stop();
    iacTask::Stop();
}
