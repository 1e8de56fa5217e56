#pragma once
// The cell grid of a texture page: square cells, each holding how far a rectangle whose top-left
// corner is that cell may reach to the right and down, or (0, 0) once taken.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <utility>

class mgTexturePageGrid
{
public:
    struct Rect // texels
    {
        uint32_t x = 0, y = 0, width = 0, height = 0;
    };

    virtual ~mgTexturePageGrid() = default;

    // Sizes the grid and frees every cell. A cell size of 0 counts as 1.
    void Init(uint32_t width, uint32_t height, uint32_t cellSize);
    // First fit, rows from the top, columns from the left: places the rectangle on free cells and
    // writes its x and y; false when no place fits it.
    bool Allocate(Rect& rect);

    uint32_t GetWidth() const { return m_width; }
    uint32_t GetHeight() const { return m_height; }
    uint32_t GetCellSize() const { return m_cellSize; }

private:
    uint32_t m_width = 0, m_height = 0, m_cellSize = 1;
    kxVector<std::pair<uint32_t, uint32_t>> m_cells; // row by row
};
