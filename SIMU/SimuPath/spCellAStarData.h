#pragma once
// The fixed tables of the cell search and the grid it runs on. Directions 1 to 8 go round a cell
// from +x (1) through +x+y (2), +y (3) ... to +x-y (8); 0 is no move.
#include <cstdint>

class sbCellManager;
class sbSectorManager;

struct spCellAStarData
{
    static constexpr int32_t DX[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
    static constexpr int32_t DY[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
    static constexpr uint8_t OPPOSITE[9] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
    // Directions explored from a cell by the direction it was reached by: a count, then the list.
    static constexpr uint8_t NEIGHBOURS[9][9] = {
        {8, 1, 2, 3, 4, 5, 6, 7, 8}, {7, 7, 8, 1, 2, 3, 6, 4, 0}, {7, 8, 1, 2, 3, 4, 7, 5, 0},
        {7, 1, 2, 3, 4, 5, 8, 6, 0}, {7, 2, 3, 4, 5, 6, 1, 7, 0}, {7, 3, 4, 5, 6, 7, 2, 8, 0},
        {7, 4, 5, 6, 7, 8, 3, 1, 0}, {7, 5, 6, 7, 8, 1, 4, 2, 0}, {7, 6, 7, 8, 1, 2, 5, 3, 0}};

    // Takes the grid, its sector manager and its size (0 x 0 without a grid).
    spCellAStarData(sbCellManager* grid, sbSectorManager* sectors);

    sbCellManager* grid;
    sbSectorManager* sectors;
    int32_t width;  // cells
    int32_t height; // cells
};
