/*
 * Shows a square of level cells as coloured quads, keeping geGrid elements for them only while
 * visible. SetVisible makes the elements, and m_rows holds their pointers until FreeRows gives
 * each back to m_node, which the destructor also does. Draw hands the node to the static
 * s_DrawCells, which other owners of a geGrid can use too and which turns the cells into triangles
 * for dedDraw.
 */
#include "DISPLAY/DisplayEditor/dedGrid.h"

#include "DISPLAY/DisplayEditor/dedDraw.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"

#include <algorithm>

dedGrid::dedGrid(const sbCellManager* cells, uint32_t side) : m_side(side), m_cells(cells), m_node(sbCELL_SIZE, sbCELL_SIZE) {}

dedGrid::~dedGrid() { FreeRows(); }

uint32_t dedGrid::GetElementCount() const
{
    uint32_t n = 0;
    for (const auto& row : m_rows)
        n += uint32_t(row.size());
    return n;
}

bool dedGrid::SetVisible(bool show)
{
    if (show == m_visible)
        return true;
    if (!show)
    {
        FreeRows();
        m_visible = false;
        return true;
    }
    // A side larger than the grid would address cells that do not exist.
    const uint32_t width = m_cells ? m_cells->GetWidth() : 0, height = m_cells ? m_cells->GetHeight() : 0;
    // A side of 64 on a grid of 50 by 80 cells shows 50 by 50; with no cell source nothing is
    // made, yet the grid still counts as visible.
    m_shown = std::min({m_side, width, height});
    m_rows.resize(m_shown);
    for (uint32_t i = 0; i < m_shown; ++i)
    {
        m_rows[i].reserve(m_shown);
        for (uint32_t j = 0; j < m_shown; ++j)
        {
            geGrid::Cell* cell = m_node.AddCell(int32_t(j), int32_t(i), int32_t(j + 1), int32_t(i + 1), CELL_COLOUR);
            if (!cell)
            {
                // m_visible is still false here, so the elements already made must go now; a later
                // hide would return early and leave them.
                FreeRows();
                return false;
            }
            m_rows[i].push_back(cell);
        }
    }
    m_visible = true;
    return true;
}

void dedGrid::FreeRows()
{
    for (auto& row : m_rows)
        for (geGrid::Cell* cell : row)
            m_node.RemoveCell(cell);
    m_rows.clear();
    m_shown = 0;
}

void dedGrid::Draw()
{
    if (!m_visible)
        return;
    m_drawMode = 2;
    s_DrawCells(m_node, m_cells);
}

void dedGrid::s_DrawCells(const geGrid& node, const sbCellManager* cells)
{
    kxVector<mmPnt3<float>> triangles;
    triangles.reserve(node.GetCells().size() * 6);
    uint32_t colour = CELL_COLOUR;
    mmMatrix44 identity;
    identity.SetIdentity();
    const auto flush = [&]() {
        if (!triangles.empty())
            dedDraw::s_Get().Triangles(identity, triangles.data(), uint32_t(triangles.size()),
                                       mgColor(uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                                               uint8_t(colour >> 24)));
        triangles.clear();
    };
    for (const geGrid::Cell* cell : node.GetCells())
    {
        // The pending triangles must go out before colour takes its new value, because flush draws
        // them in whatever colour holds at that moment.
        if (cell->colour != colour)
        {
            flush();
            colour = cell->colour;
        }
        const sbCell* ground = cells ? cells->GetCell(cell->x0, cell->y0) : nullptr;
        const float z = (ground ? ground->height : 0.0f) + 2.0f;
        const mmPnt3<float> a(cell->left, cell->bottom, z), b(cell->right, cell->bottom, z),
            c(cell->right, cell->top, z), d(cell->left, cell->top, z);
        for (const mmPnt3<float>& p : {a, b, c, a, c, d})
            triangles.push_back(p);
    }
    flush();
}
