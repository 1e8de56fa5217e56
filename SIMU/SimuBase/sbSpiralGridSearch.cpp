/*
 * Walks a square spiral out from the start cell and stops at the first cell the predicate accepts;
 * x and y carry over, so a leg begins where the last one stopped.
 */
#include "SIMU/SimuBase/sbSpiralGridSearch.h"

#include "SIMU/SimuBase/sbSpiralGridSearchCB.h"

#include <algorithm>

bool sbSpiralGridSearch(int32_t startX, int32_t startY, sbSpiralGridSearchCB& predicate, int32_t count,
                        uint16_t width, uint16_t height, int32_t& outX, int32_t& outY)
{
    outX = -1;
    outY = -1;
    int32_t x = startX;
    int32_t y = startY;
    auto test = [&](int32_t cx, int32_t cy) {
        if (!predicate.Test(cx, cy))
            return false;
        outX = cx;
        outY = cy;
        return true;
    };
    for (int32_t m = 0; m < count; ++m)
    {
        // A leg leaves its end cell to the next one: with width 10 and startX 9, x stops at 10 and
        // the y leg tests column 10.
        for (; x < std::min(startX + m, int32_t(width)); ++x)
            if (test(x, y))
                return true;
        for (; y < std::min(startY + m, int32_t(height)); ++y)
            if (test(x, y))
                return true;
        for (; x > std::max(startX - m, 0); --x)
            if (test(x, y))
                return true;
        for (; y > std::max(startY - m, 0); --y)
            if (test(x, y))
                return true;
    }
    return false;
}
