#pragma once
// Spiral search predicate on cell flags: a cell of the grid is accepted when it shares a bit with the
// mask, or, with acceptWhenClear, when it shares none. Cells outside the grid are rejected.
#include "SIMU/SimuBase/sbSpiralGridSearchCB.h"

class sbCellManager;

class sbSpiralSearchFlag : public sbSpiralGridSearchCB
{
public:
    sbSpiralSearchFlag(sbCellManager* grid, uint16_t mask, bool acceptWhenClear);

    bool Test(int32_t x, int32_t y) override;                      // false outside the grid, else TestCell
    bool TestCell(const sbCell& cell, int32_t x, int32_t y) override; // the flag test

protected:
    sbCellManager* m_grid;
    uint16_t m_mask;
    bool m_acceptWhenClear;
};
