/*
 * Turns pointer moves and button presses into occupation flags on grid cells. A move finds the
 * cell from the display cursor's pick list and, while a button flag is set, paints or erases there
 * at once, so a drag leaves a trail; a press acts on the cell found by the last move. Both actions
 * end in Apply, which writes either to the entity captured by Enable or to the level grid.
 */
#include "VIEW/View3D/v3CursorOccupation.h"

#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "DISPLAY/DisplayEditor/dedGrid.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <cmath>

void v3CursorOccupation::Enable(bool on)
{
    const vbaServices* services = vbaServices::s_GetInstance();
    if (on)
    {
        // Uid 0 stands for no entity, and Apply then writes to the level grid. The choice is taken
        // once here and does not follow later selections.
        m_paintedEntity = services && !services->GetSelectionList().empty() ? services->GetSelectionList()[0] : 0;
        return;
    }
    m_paintedEntity = 0;
    Reset();
}

void v3CursorOccupation::Reset()
{
    m_cellX = -1;
    m_cellY = -1;
}

void v3CursorOccupation::OnMouseMove(int32_t, int32_t)
{
    if (const dwCursorManager* display = GetDisplayCursor())
        for (const dwPickedNodeInfos& hit : display->GetPickedNodes())
        {
            // A hit without an entity counts as ground and passes the test below, just as a static
            // item does.
            const weEntity* entity = hit.node ? s_EntityOfNode(hit.node->GetUserData()) : nullptr;
            if (entity && entity->GetType() != sbENTITY_STATIC_ITEM)
                continue; // a unit or a placed object in front of the ground
            const float x = std::trunc(hit.point.x / CELL), y = std::trunc(hit.point.y / CELL);
            // Truncation rounds toward zero, so a point at x = -50 would give cell 0; testing the
            // sign of the point itself keeps it out. A point at (250, 1399) gives 2.5 and 13.99,
            // so cell (2, 13).
            if (hit.point.x < 0.0f || hit.point.y < 0.0f)
                m_cellX = m_cellY = -1;
            else
            {
                m_cellX = int32_t(x);
                m_cellY = int32_t(y);
            }
            // The first qualifying hit settles the cell, even when it lies outside and clears it;
            // later hits are not looked at.
            break;
        }
    if (m_painting)
        Paint();
    else if (m_erasing)
        Erase();
}

void v3CursorOccupation::OnPrimaryDown()
{
    m_painting = true;
    Paint();
}

void v3CursorOccupation::OnPrimaryUp()
{
    m_painting = false;
}

void v3CursorOccupation::OnSecondaryDown()
{
    m_erasing = true;
    Erase();
}

void v3CursorOccupation::OnSecondaryUp()
{
    m_erasing = false;
}

void v3CursorOccupation::Paint()
{
    Apply(true);
}

void v3CursorOccupation::Erase()
{
    Apply(false);
}

void v3CursorOccupation::Apply(bool paint)
{
    // With no cell under the pointer, a press or drag changes nothing.
    if (m_cellX < 0 || m_cellY < 0)
        return;
    const uint16_t flag = sbCellManager::OccupationTypeToFlag(uint32_t(m_paintValue));
    if (m_paintedEntity)
    {
        const weEntity* entity = s_FindEntity(m_paintedEntity);
        auto* position = entity ? static_cast<sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
        // A chosen entity that is gone or has no position component ends the call; the cells do
        // not spill into the level grid instead.
        if (!position)
            return;
        if (paint)
            position->AddOccupationCell(m_cellX, m_cellY, flag);
        else
            position->RemoveOccupationCell(m_cellX, m_cellY, flag);
        return;
    }
    sbGridManager* grid = m_context && m_context->simu ? m_context->simu->GetCellManager() : nullptr;
    // The cell was only checked for being non-negative, so the upper bounds are tested here before
    // the level grid is written.
    if (!grid || !grid->IsInside(m_cellX, m_cellY))
        return;
    if (paint)
        grid->AddStaticCellFlag(m_cellX, m_cellY, flag);
    else
        grid->RemoveStaticCellFlag(m_cellX, m_cellY, flag);
}

void v3CursorOccupation::ShowInGrid(uint32_t uid) const
{
    dwDisplayManager* display = m_context ? m_context->display : nullptr;
    dedDisplayEditor* editor = display ? display->GetEditor() : nullptr;
    if (dedGrid* grid = editor ? editor->GetCurrentGrid() : nullptr)
        grid->SetEntity(uid);
}

void v3CursorOccupation::OnEntitySelected(uint32_t uid)
{
    vbaServices* services = vbaServices::s_GetInstance();
    vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr;
    if (services && events)
    {
        const kxVector<uint32_t> others = services->GetSelectionList(); // the events change the list
        for (uint32_t other : others)
            if (other != uid)
                events->PushEntityDeselected(other);
    }
    ShowInGrid(uid);
}

void v3CursorOccupation::OnEntityDeselected(uint32_t)
{
    const vbaServices* services = vbaServices::s_GetInstance();
    // The uid is ignored: what counts is whether anything is still selected, so dropping one of
    // several entities leaves the cell and painted entity alone.
    if (services && services->GetSelectionList().empty())
    {
        Reset();
        m_paintedEntity = 0;
        ShowInGrid(0);
    }
}
