#pragma once
// The predicate of the spiral grid search: Test is offered cell coordinates (possibly just outside the
// grid); TestCell judges a cell of the grid.
#include <cstdint>

struct sbCell;

class sbSpiralGridSearchCB
{
public:
    virtual ~sbSpiralGridSearchCB() = default;
    virtual bool Test(int32_t x, int32_t y) = 0;
    virtual bool TestCell(const sbCell& cell, int32_t x, int32_t y) = 0;
};
