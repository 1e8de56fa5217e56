#pragma once
// The occupation state of the designers: the game stopped, the occupation cursor painting the grid's
// occupation. The selected entity, when it occupies its cells by its own shape (occupation mode 2),
// is looked at through the selection-target camera. While current, the state computes a grey pulse
// with a period of 1.5 s as the selection shape's colour (`GetShapeColor`); no display reads that
// colour, so the pulse is not seen on screen. Main thread only.
#include "VIEW/ViewGame/vgState.h"

#include <cstdint>

class dedGrid;

class vgStateOccupation : public vgState
{
public:
    static constexpr uint32_t SHAPE_IDLE_COLOR = 0xFFFFFFFF; // the selection shape outside the state

    vgStateOccupation() : vgState(vbaSTATE_OCCUPATION) {}

    // Entering: cursor mode 5; the editor's occupation grid shown (its visibility kept to be given
    // back); with a selected entity of occupation mode 2 the selection-target camera (unless current),
    // then event 1 with that entity. Leaving: the grid's visibility given back and its cursor value
    // cleared; the shape back to opaque white. Both: the grid's active flag and the occupation
    // cursor's Enable follow the state; the clock paused while on. Without an editor grid the grid
    // steps are skipped.
    void Activate(bool on) override;
    // The shape's pulse from the frame's running time.
    void Update(const cglSFrameInfo* frame) override;

    // The pulse at t seconds: level = (cos(t x pi x 4/3) + 1) x 128 truncated, modulo 256; the colour
    // 0xFF000000 + level x 0x010101.
    static uint32_t s_PulseColor(float seconds);
    uint32_t GetShapeColor() const { return m_shapeColor; }
    // The occupation grid of the display's editor (its current grid), null when there is none.
    static dedGrid* s_EditorGrid();

private:
    uint32_t m_shapeColor = SHAPE_IDLE_COLOR;
    bool m_gridWasVisible = false;
};
