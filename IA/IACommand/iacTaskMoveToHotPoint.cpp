/*
 * Sends a unit to a point near a hot point and holds the goal cell for a fireman meanwhile. Create
 * fixes the destination and reserves the cell, Start checks that the hot point still exists and
 * hands the destination to the navigator, and the step handling is inherited from
 * iacTaskMoveToPosition. m_reserved, m_cell and m_grid describe one reservation together:
 * ReserveCell sets them and ReleaseCell gives it back, so a new destination has to go through
 * release, change and reserve in that order.
 */
#include "IA/IACommand/iacTaskMoveToHotPoint.h"

#include "IA/IACommand/iacTaskCreationContext.h"
#include "IA/IACommand/iacNavigator.h"
#include "IA/IACommand/iacWaitingSearch.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

iacTaskMoveToHotPoint::~iacTaskMoveToHotPoint()
{
    ReleaseCell();
}

void iacTaskMoveToHotPoint::Create(const iacTaskCreationContext* context, sbArgList::Reader& args)
{
    iacTask::Create(context, args);
    m_context = context;
    args.ReadUID(m_actorUID);
    m_actor = s_FindEntity(m_actorUID);
    if (!m_actor)
    {
        SetError(ERROR_FAILED, "iacTaskMoveToHotPoint::Create - failed : Actor not found");
        return;
    }
    m_navigator = iacNavigator::s_Of(m_actor);
    m_position = static_cast<sbCoEntityPosition*>(m_actor->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!m_navigator || !m_position)
    {
        SetError(ERROR_FAILED, "iacTaskMoveToHotPoint::Create - failed : Actor without navifator");
        return;
    }
    float x = 0.0f, y = 0.0f;
    args.ReadUID(m_hotPoint);
    args.ReadReal(x);
    args.ReadReal(y);
    ReadBlocking(args);
    weEntity* hot = s_FindEntity(m_hotPoint);
    if (!hot)
    {
        Stop(); // the fire is gone: nothing to walk to, and no failure
        return;
    }
    auto* hotPosition = static_cast<sbCoEntityPosition*>(hot->GetComponent(weCOMP_SB_ENTITY_POSITION));
    if (!hotPosition)
    {
        SetError(ERROR_FAILED, "iacTaskMoveToHotPoint::Start Error : Target without position");
        return;
    }
    sbSPosition target;
    hotPosition->GetPosition(target);
    m_destination = sbSPosition();
    m_destination.position = target.position;
    // The height stays the hot point's: with the hot point at (500, 300, 20) and arguments 650,
    // 300 the destination is (650, 300, 20).
    if (x != target.position.x || y != target.position.y)
        m_destination.position = mmPnt3<float>(x, y, target.position.z);
    m_destination.x = m_destination.position.x;
    m_destination.y = m_destination.position.y;
    ReserveCell();
}

void iacTaskMoveToHotPoint::ReserveCell()
{
    // For other actors, or without a cell manager, m_reserved stays false and ReleaseCell has
    // nothing to undo.
    if (m_actor->GetType() == sbENTITY_FIREMAN && m_context && m_context->simu)
        if ((m_grid = m_context->simu->GetCellManager()) != nullptr)
        {
            m_cell[0] = sbWorldToCell(m_destination.position.x);
            m_cell[1] = sbWorldToCell(m_destination.position.y);
            m_grid->SetCellFlag(m_cell[0], m_cell[1], sbCELL_WALKER, m_actor);
            m_reserved = true;
        }
}

void iacTaskMoveToHotPoint::SetDestination(float x, float y)
{
    // A finished task has already given its cell back in Stop, so it must not reserve another one
    // here.
    if (!m_actor || IsFinished() || (x == m_destination.position.x && y == m_destination.position.y))
        return;
    const bool reserved = m_reserved;
    // Has to come before ReserveCell, which overwrites m_cell: the old cell would otherwise keep
    // its flag. ReleaseCell also clears m_reserved, hence the copy taken above.
    ReleaseCell();
    m_destination.position.x = m_destination.x = x;
    m_destination.position.y = m_destination.y = y;
    if (reserved)
        ReserveCell();
    if (IsRunning() && m_navigator && !m_navigator->GoTo(m_destination, false))
    {
        SetError(ERROR_FAILED, nullptr);
        Stop();
    }
}

void iacTaskMoveToHotPoint::Start()
{
    iacTask::Start();
    // The hot point may have gone since Create; Stop then also frees the cell reserved there.
    if (m_hotPoint == 0 || !s_FindEntity(m_hotPoint))
    {
        Stop();
        return;
    }
    const iacActorBehaviors* actor = iacActorBehaviors::s_Of(m_actor);
    if (!actor)
    {
        SetError(ERROR_FAILED, "iacTaskMoveToHotPoint::Start - failed : IA Actor not found");
        Stop();
        return;
    }
    const iacWaitingSearch* waiting = actor->FindWaitingSearch();
    if (!waiting)
    {
        SetError(ERROR_FAILED, "iacTaskMoveToHotPoint::Start - failed : Behavior waiting not found");
        Stop();
        return;
    }
    // The cells the behaviour found around this very fire are where the unit may stand to attack it.
    if (waiting->GetTestedTarget() == m_hotPoint)
        TakeApproachCells(*waiting);
    // False for a fireman whose cell Create reserved, true for one who found no cell manager then,
    // false for other types.
    const bool reserve = m_actor->GetType() == sbENTITY_FIREMAN && !m_reserved;
    if (!m_navigator->GoTo(m_destination, reserve))
    {
        SetError(ERROR_FAILED, nullptr);
        Stop();
    }
}

void iacTaskMoveToHotPoint::ReleaseCell()
{
    if (!m_reserved)
        return;
    m_reserved = false;
    // Only the grid of the reservation, while it is still the level's.
    swSimuManager* simu = m_context ? m_context->simu : nullptr;
    // The actor is looked up again by UID, since this also runs from the destructor, when m_actor
    // may point to an entity already deleted.
    if (simu && simu->GetCellManager() == m_grid && m_grid)
        m_grid->UnsetCellFlag(m_cell[0], m_cell[1], sbCELL_WALKER, s_FindEntity(m_actorUID));
    m_grid = nullptr;
}

void iacTaskMoveToHotPoint::Stop()
{
    ReleaseCell();
    iacTaskMoveToPosition::Stop();
}
