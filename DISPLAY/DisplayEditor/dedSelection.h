#pragma once
// The selection layer of the debug overlay: a green box around the selected entity (a fixed box for
// people, by their state), optionally its axes, and a cross of axis lines through the point under
// the mouse. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"

#include <cstdint>

class weEntity;

class dedSelection
{
public:
    static constexpr int32_t CURSOR_MODE_HIDE = 4; // the display cursor's mode that hides the box

    virtual ~dedSelection() = default;
    // Drops the selected entity when it is this one.
    virtual void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity);

    void SetLevelRoot(void* root) // stored only; the selection is cleared
    {
        m_levelRoot = root;
        m_selected = nullptr;
    }
    void ClearSelection() { m_selected = nullptr; }
    void SetSelected(weEntity* entity) { m_selected = entity; } // not owned; null: none
    weEntity* GetSelected() const { return m_selected; }

    // The cross at the picked point (with ShowCursorCross), then, unless the cursor mode hides it or
    // nothing is selected, the box and the axes of the selected entity.
    void Draw(const mmPnt3<float>& picked, int32_t cursorMode);

    // The frame and local box of an entity: a light's shape node, else the node of its position
    // component; a fireman or a civilian gets a fixed box by its state (3 or 4: lying, 160 x 320 x
    // 80, else standing, 140 x 140 x 200). Identity and the box -1..1 without a node.
    static void GetEntityBox(weEntity* entity, mmMatrix44& matrix, mmAABB& box);
    // The box widened by the margin, as two five-point outlines and four vertical edges.
    void DrawBox(const mmMatrix44& matrix, const mmAABB& box, const mmPnt3<float>& margin, const mgColor& colour);
    // Three bars of length size along the axes of the entity's position node, a pyramid at each end.
    static void DrawAxes(weEntity* entity, float size);

    bool ShowSelectionAxes = false;
    bool ShowCursorCross = false;
    int32_t SelectionMarker = -1;

private:
    void* m_levelRoot = nullptr;
    weEntity* m_selected = nullptr;
    kxVector<mmPnt3<float>> m_bottom, m_top;
};
