/*
 * Hands out places on a texture page by first fit over a table of square cells: Init gives each
 * cell its reach to the page's right and bottom edges, and Allocate, which finds nothing before
 * Init has run, zeroes the cells a rectangle covers until the next Init.
 */
#include "KXLIB/Graph3D/LowLevel/mgTexturePageGrid.h"

void mgTexturePageGrid::Init(uint32_t width, uint32_t height, uint32_t cellSize)
{
    m_width = width;
    m_height = height;
    m_cellSize = cellSize ? cellSize : 1;
    const uint32_t columns = width / m_cellSize, rows = height / m_cellSize;
    m_cells.assign(size_t(columns) * rows, {0, 0});
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            m_cells[size_t(r) * columns + c] = {width - c * m_cellSize, height - r * m_cellSize};
}

bool mgTexturePageGrid::Allocate(Rect& rect)
{
    const uint32_t columns = m_width / m_cellSize, rows = m_height / m_cellSize;
    const uint32_t spanColumns = (rect.width + m_cellSize - 1) / m_cellSize;
    const uint32_t spanRows = (rect.height + m_cellSize - 1) / m_cellSize;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
        {
            const auto& cell = m_cells[size_t(r) * columns + c];
            if (cell.first < rect.width || cell.second < rect.height)
                continue;
            // A page 10 wide with cells of 4 has 2 columns, the first reaching 10 texels. A
            // rectangle 10 wide passes the reach test but spans 3 columns, so it is refused here
            // before the scan can index past the row.
            if (c + spanColumns > columns || r + spanRows > rows)
                continue;
            bool free = true;
            // Taking a cell leaves its neighbours' reach as it was, so every covered cell has to
            // be looked at.
            for (uint32_t y = r; free && y < r + spanRows; ++y)
                for (uint32_t x = c; free && x < c + spanColumns; ++x)
                    free = m_cells[size_t(y) * columns + x].first != 0;
            if (!free)
                continue;
            for (uint32_t y = r; y < r + spanRows; ++y)
                for (uint32_t x = c; x < c + spanColumns; ++x)
                    m_cells[size_t(y) * columns + x] = {0, 0};
            rect.x = c * m_cellSize;
            rect.y = r * m_cellSize;
            return true;
        }
    return false;
}
