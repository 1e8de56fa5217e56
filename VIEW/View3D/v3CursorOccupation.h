#pragma once
// The occupation cursor of the occupation editing state (cursor mode 5): paints grid occupation
// cell by cell under the pointer while the left button is held, and erases it while the right one
// is (the left wins when both are). With an entity chosen when the state starts, the cells join that
// entity's own footprint (its manual occupation); without one they are painted into the level grid's
// set of painted cells. The cell under the pointer is the one of the first pick hit that is the
// scenery or a static item; units and other entities in front do not move it. It tracks no hover.
// Main thread only.
#include "VIEW/View3D/v3Cursor3D.h"

class v3CursorOccupation final : public v3Cursor3D
{
public:
    static constexpr float CELL = 100.0f; // cm

    v3CursorOccupation(v3CursorContext* context, v3PickFilter* filter) : v3Cursor3D(context, filter) {}
    ~v3CursorOccupation() = default;

    // On: the painted entity is the first of the interface selection (0 when it is empty). Off: no
    // painted entity, then Reset.
    void Enable(bool on);

    void Reset() override; // no cell
    // The cell under the pointer (kept when no hit qualifies), then a paint or an erase there while a
    // button is held.
    void OnMouseMove(int32_t x, int32_t y) override;
    void OnPrimaryDown() override;
    void OnPrimaryUp() override;
    void OnSecondaryDown() override;
    void OnSecondaryUp() override;
    // Only the new entity stays selected, and the occupation grid of the overlay shows it; the painted
    // entity stays the one chosen by Enable.
    void OnEntitySelected(uint32_t uid) override;
    // With the selection empty: no cell, no painted entity, and the overlay's grid shows no entity.
    void OnEntityDeselected(uint32_t uid) override;
    void Update(const cglSFrameInfo*) override {}

    void Paint(); // the cell into the painted entity's footprint, or into the grid's painted cells
    void Erase(); // the same taken away

    // The cell under the cursor (-1, -1: none) and the value painted into it: an occupation type
    // (0: blocked), given to the cells as its grid flag.
    int32_t GetCellX() const { return m_cellX; }
    int32_t GetCellY() const { return m_cellY; }
    int32_t GetPaintValue() const { return m_paintValue; }
    uint32_t GetPaintedEntity() const { return m_paintedEntity; }
    bool IsPainting() const { return m_painting; }
    bool IsErasing() const { return m_erasing; }

private:
    void Apply(bool paint);
    void ShowInGrid(uint32_t uid) const;

    int32_t m_paintValue = 0;
    int32_t m_cellX = -1, m_cellY = -1;
    uint32_t m_paintedEntity = 0;
    bool m_painting = false;
    bool m_erasing = false;
};
