#pragma once
// The cell path search of the grid. What exists so far is its step-cost table: the cost of one step
// from a cell to each of its eight neighbours, filled once at program start.
#include <cstdint>

class spCellAStar
{
public:
    static constexpr float DIAGONAL_COST = 1.14f;  // a step to a corner neighbour, in cells
    static constexpr float ORTHOGONAL_COST = 1.0f; // a step to a side neighbour

    // Fills the 3 x 3 table: corners 1.14, sides 1.0, centre 0.
    static void s_InitStatic();
    // Cost of the step by (dx, dy), each in -1..1; 0 outside that range and before s_InitStatic.
    static float s_GetStepCost(int32_t dx, int32_t dy);

private:
    static inline float s_stepCost[3][3] = {};
};
