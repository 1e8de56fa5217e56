#pragma once
// The cell search of one leg of a person's route: an 8-neighbour A* over the level grid whose step
// costs come from the requester's cost set, whose moves follow the passage masks of the sector
// manager's current movement layer and which stays inside the sectors of the request's route. The
// heuristic is the Manhattan distance in cells, so the result need not be the cheapest path. The
// per-cell arrays and the open list are kept from search to search.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuPath/spCellAStarData.h"

#include <cstdint>

class spAStarRecord;
struct spCellNode;
struct spDataPath;

class spCellAStar
{
public:
    static constexpr float DIAGONAL_COST = 1.14f;  // a step to a corner neighbour, in cells
    static constexpr float ORTHOGONAL_COST = 1.0f; // a step to a side neighbour
    static constexpr float BLOCKED = 100000.0f;    // step cost of a move that is not allowed

    explicit spCellAStar(const spCellAStarData* data); // empty arrays, open list capacity 0
    ~spCellAStar(); // Clear

    // The cells from start to goal inclusive into out, or out empty when the goal cannot be reached.
    // The request gives the layer (its kind), the cost set, the goal cell and the allowed sectors.
    // With a record, the search's last iterations and its result are written there as well (the
    // cells found are the same with or without one).
    void Search(kxVector<spCellNode>& out, int32_t sx, int32_t sy, int32_t gx, int32_t gy, const spDataPath& request,
                spAStarRecord* record = nullptr);
    // Cost of the step from a cell to a neighbour: BLOCKED outside the grid, across a closed passage,
    // into a forbidden layer (these two allowed into the request's goal cell) or into a sector off
    // the route; else the table's step cost times the largest layer cost of the cell left (1 when 0).
    float StepCost(int32_t fx, int32_t fy, int32_t tx, int32_t ty, const spDataPath& request) const;
    void Clear(); // frees the arrays and the open list

    // Fills the 3 x 3 table: corners 1.14, sides 1.0, centre 0.
    static void s_InitStatic();
    // Cost of the step by (dx, dy), each in -1..1; 0 outside that range and before s_InitStatic.
    static float s_GetStepCost(int32_t dx, int32_t dy);

private:
    struct OpenEntry
    {
        int32_t x, y;
        float g, f;
    };
    void Push(const OpenEntry& entry);
    OpenEntry Pop();

    const spCellAStarData* m_data;
    kxVector<uint8_t> m_direction; // per cell (x * height + y): the direction it was reached by, 0 none
    kxVector<float> m_cost;        // per cell: the cost it was reached at
    int32_t m_width = 0, m_height = 0;
    OpenEntry* m_open = nullptr;   // binary heap on f, owned
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;

    static inline float s_stepCost[3][3] = {};
};
