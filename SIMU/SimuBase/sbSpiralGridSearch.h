#pragma once
// Spiral search for a cell near a start cell that satisfies a predicate (grappling cells for the AI,
// cells under the cursors). The search circles the start counter-clockwise in legs of 1, 1, 2, 2,
// 3, 3 ... cells (+x, +y, -x, -y), each leg clamped to the grid's edges, for count rings; the first
// accepted cell is the answer. The first cell tested is the start cell; a count of 0 or 1 tests
// nothing.
#include <cstdint>

class sbSpiralGridSearchCB;

// The first accepted cell in (outX, outY), true; (-1, -1) and false when none.
bool sbSpiralGridSearch(int32_t startX, int32_t startY, sbSpiralGridSearchCB& predicate, int32_t count,
                        uint16_t width, uint16_t height, int32_t& outX, int32_t& outY);
