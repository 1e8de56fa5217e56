#pragma once
// The cell grid overlay of the editor and of the occupation state: while visible, one dark
// translucent element per cell of a square of `side` x `side` cells of the level grid, drawn over the
// cells' ground. The elements exist only while the grid is visible. Main thread only.
#include "GRAPHIC/GraphicElement/geGrid.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class sbCellManager;

class dedGrid
{
public:
    static constexpr uint32_t CELL_COLOUR = 0x960A0A0Au; // (10, 10, 10, 150) as ARGB

    // The grid shows side x side cells of the cell source (clamped to its size when shown); the
    // source is not owned and gives the number of rows and cells per row.
    dedGrid(const sbCellManager* cells, uint32_t side);
    ~dedGrid(); // hides, freeing the elements
    dedGrid(const dedGrid&) = delete;
    dedGrid& operator=(const dedGrid&) = delete;

    // Nothing when show equals the visibility. Showing makes one element per shown cell, (j, i) to
    // (j + 1, i + 1); hiding removes and frees them row by row. False when an element could not be
    // made (the grid then stays hidden, with nothing left over).
    bool SetVisible(bool show);
    bool IsVisible() const { return m_visible; }
    // When visible: every element as a square 2 cm over its cell's ground, in its colour.
    void Draw();
    // Every cell of the node as a square 2 cm over its cell's ground (cells from the source, none:
    // ground 0), squares of one colour in a row drawn together.
    static void s_DrawCells(const geGrid& node, const sbCellManager* cells);

    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    void SetCursorValue(uint32_t value) { m_cursorValue = value; }
    uint32_t GetCursorValue() const { return m_cursorValue; }
    // The entity whose occupation the occupation state edits and shows (0: the grid's own cells).
    void SetEntity(uint32_t uid) { m_entity = uid; }
    uint32_t GetEntity() const { return m_entity; }
    uint32_t GetSide() const { return m_side; }
    const sbCellManager* GetCellSource() const { return m_cells; }
    const geGrid& GetNode() const { return m_node; }
    uint32_t GetElementCount() const; // 0 while hidden

private:
    void FreeRows();

    uint32_t m_side;
    bool m_visible = false;
    bool m_active = false;
    uint32_t m_cursorValue = 0;
    uint32_t m_entity = 0;
    int32_t m_drawMode = 0;
    const sbCellManager* m_cells;
    kxVector<kxVector<geGrid::Cell*>> m_rows; // one per shown row while visible
    uint32_t m_shown = 0;                     // side actually shown
    geGrid m_node;
};
