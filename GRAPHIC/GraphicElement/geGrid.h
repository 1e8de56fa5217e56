#pragma once
// The cells of the editor grid's overlay: coloured rectangles of whole cells, kept in the order they
// were added.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

class geGrid
{
public:
    struct Cell
    {
        int32_t x0, y0, x1, y1; // cell coordinates
        float left, top, right, bottom; // x0 x width, y1 x height, x1 x width, y0 x height (cm)
        uint32_t colour;        // ARGB
        float cellWidth, cellHeight;
        bool flag = false;
        uint32_t word = 0;
    };

    geGrid(float cellWidth, float cellHeight) : m_cellWidth(cellWidth), m_cellHeight(cellHeight) {}
    ~geGrid(); // deletes every cell
    geGrid(const geGrid&) = delete;
    geGrid& operator=(const geGrid&) = delete;

    // A new cell record for the rectangle, appended; null when no memory could be had.
    Cell* AddCell(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
    // Deletes the cell and takes it out (later cells move up); false, nothing changed, when the
    // record is not one of this grid's.
    bool RemoveCell(Cell* cell);
    const kxVector<Cell*>& GetCells() const { return m_cells; }
    float GetCellWidth() const { return m_cellWidth; }
    float GetCellHeight() const { return m_cellHeight; }

private:
    float m_cellWidth, m_cellHeight;
    kxVector<Cell*> m_cells; // owned
};
