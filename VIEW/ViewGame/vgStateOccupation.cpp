/*
 * Stops the game for painting the occupation grid and shows the selected entity when it has
 * occupation mode 2. Activate saves the grid's visibility on entry and restores it on leaving,
 * while the grid, the occupation cursor and the clock follow the flag. Update recomputes the pulse
 * colour from the frame's real time, which keeps advancing although the game clock is paused.
 */
#include "VIEW/ViewGame/vgStateOccupation.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "DISPLAY/DisplayEditor/dedGrid.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorOccupation.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>
#include <numbers>

uint32_t vgStateOccupation::s_PulseColor(float seconds)
{
    // At 0.1 s the cosine is about 0.9135, so the wave is about 244.9 and the level 244, giving
    // 0xFFF4F4F4. The wave runs from 0 to 256; the modulo turns the exact peak of 256 into 0,
    // which keeps the level within one byte.
    const double wave = (std::cos(double(seconds) * std::numbers::pi * 4.0 / 3.0) + 1.0) * 128.0;
    const uint32_t level = static_cast<uint32_t>(static_cast<int64_t>(wave)) % 256u;
    // The multiplication copies the level into the red, green and blue bytes; being below 256 it
    // cannot carry into the next byte or the opaque alpha.
    return 0xFF000000u + level * 0x010101u;
}

dedGrid* vgStateOccupation::s_EditorGrid()
{
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    const dedDisplayEditor* editor = display ? display->GetEditor() : nullptr;
    return editor ? editor->GetCurrentGrid() : nullptr;
}

void vgStateOccupation::Activate(bool on)
{
    vbaState::Activate(on);
    dedGrid* grid = s_EditorGrid();
    if (on)
    {
        // The first entity of the selection stands for all of it; 0 means nothing is selected.
        const uint32_t uid = m_services && !m_services->GetSelectionList().empty() ? m_services->GetSelectionList()[0] : 0;
        SetCursorMode(dwCURSOR_MODE_OCCUPATION);
        if (grid)
        {
            // Read before the grid is forced visible. Entering twice without leaving would store
            // the forced value and lose the earlier one.
            m_gridWasVisible = grid->IsVisible();
            grid->SetVisible(true);
        }
        const weEntity* entity = uid ? sacCoUnit::s_FindEntity(uid) : nullptr;
        const auto* position =
            entity ? static_cast<const sbCoEntityPosition*>(entity->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
        // A missing entity or position component ends here as well, leaving the camera and the
        // selection as they were.
        if (position && position->GetOccupationMode() == 2)
        {
            v3CameraManager* cameras = v3CameraManager::s_GetInstance();
            // Setting the camera again while it is already current is avoided.
            if (cameras && cameras->GetCurrentIndex() != v3CameraManager::SELECTION_INDEX)
                cameras->SetCamera(v3CameraManager::SELECTION_INDEX, "", true);
            if (vbaInterfaceEventStack* events = Events())
                events->PushEntitySelected(uid);
        }
    }
    else
    {
        if (grid)
        {
            grid->SetVisible(m_gridWasVisible);
            grid->SetCursorValue(0);
        }
        // Update no longer changes the colour once the state is inactive, so the idle white set
        // here stays until the next entry.
        m_shapeColor = SHAPE_IDLE_COLOR;
    }
    if (grid)
        grid->SetActive(on);
    // The cursor mode is set on entry alone, while this enables or disables the occupation cursor
    // both ways; the next state chooses its own mode.
    v3CursorManager* cursors = m_mainPanel ? m_mainPanel->GetCursorManager() : nullptr;
    if (v3CursorOccupation* cursor = cursors ? cursors->GetOccupationCursor() : nullptr)
        cursor->Enable(on);
    PauseClock(on);
}

void vgStateOccupation::Update(const cglSFrameInfo* frame)
{
    if (IsActive() && frame)
        m_shapeColor = s_PulseColor(frame->realTime);
}
