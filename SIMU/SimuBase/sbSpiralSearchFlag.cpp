/*
 * Looks a cell up in the grid and hands it to the virtual TestCell, so a derived class can narrow
 * the test while the lookup and its null check stay shared.
 */
#include "SIMU/SimuBase/sbSpiralSearchFlag.h"

#include "SIMU/SimuBase/sbCellManager.h"

sbSpiralSearchFlag::sbSpiralSearchFlag(sbCellManager* grid, uint16_t mask, bool acceptWhenClear)
    : m_grid(grid), m_mask(mask), m_acceptWhenClear(acceptWhenClear)
{
}

bool sbSpiralSearchFlag::Test(int32_t x, int32_t y)
{
    const sbCell* cell = m_grid ? m_grid->GetCell(x, y) : nullptr;
    return cell ? TestCell(*cell, x, y) : false;
}

bool sbSpiralSearchFlag::TestCell(const sbCell& cell, int32_t, int32_t)
{
    const bool shares = (cell.flags & m_mask) != 0;
    return m_acceptWhenClear ? !shares : shares;
}
