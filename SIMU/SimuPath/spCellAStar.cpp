#include "SIMU/SimuPath/spCellAStar.h"

void spCellAStar::s_InitStatic()
{
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
        {
            const bool corner = x != 1 && y != 1;
            const bool centre = x == 1 && y == 1;
            s_stepCost[y][x] = centre ? 0.0f : (corner ? DIAGONAL_COST : ORTHOGONAL_COST);
        }
}

float spCellAStar::s_GetStepCost(int32_t dx, int32_t dy)
{
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
        return 0.0f;
    return s_stepCost[dy + 1][dx + 1];
}
