/*
 * Owns heap-allocated cell records whose addresses serve as handles: AddCell gives one out, and
 * RemoveCell or the destructor ends its life.
 */
#include "GRAPHIC/GraphicElement/geGrid.h"

#include <algorithm>
#include <new>

geGrid::~geGrid()
{
    for (Cell* cell : m_cells)
        delete cell;
}

geGrid::Cell* geGrid::AddCell(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour)
{
    // With cells of 100 by 50, (2, 1)-(4, 3) gives left 200, top 150, right 400, bottom 50: top is
    // the larger y.
    Cell* cell = new (std::nothrow) Cell{x0, y0, x1, y1,
                                         float(x0) * m_cellWidth, float(y1) * m_cellHeight,
                                         float(x1) * m_cellWidth, float(y0) * m_cellHeight,
                                         colour, m_cellWidth, m_cellHeight};
    if (cell)
        m_cells.push_back(cell);
    return cell;
}

bool geGrid::RemoveCell(Cell* cell)
{
    const auto it = std::find(m_cells.begin(), m_cells.end(), cell);
    if (!cell || it == m_cells.end())
        return false;
    delete cell;
    m_cells.erase(it);
    return true;
}
