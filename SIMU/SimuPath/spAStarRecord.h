#pragma once
// What the cell search of one walker did last, kept for the designers' path display while the path
// manager records: the last 50 iterations of the search (each the cell taken from the open list, then
// its neighbours in the order explored: those it reached or reached more cheaply, and those it could
// not step to) and the cells it found. Recording only reads the search: what it finds is the same either way.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

struct spCellNode;

struct spAStarRecordCell
{
    int32_t x = 0, y = 0;
    // The expanded cell: the direction it was reached by (0 at the start); a neighbour reached: the
    // direction of the step (1..8); a neighbour that cannot be stepped to: BLOCKED.
    int32_t value = 0;
};

class spAStarRecord
{
public:
    static constexpr uint32_t ITERATIONS = 50; // kept, the oldest dropped first
    static constexpr int32_t BLOCKED = -1;

    // A new search: no iteration, no result, not complete.
    void Begin();
    // The next iteration's list, emptied (it takes the place of the oldest once 50 are kept).
    kxVector<spAStarRecordCell>& NextIteration();
    // The search ended with these cells (empty: no path): the record is complete.
    void End(const kxVector<spCellNode>& found);

    bool IsComplete() const { return m_complete; }
    uint32_t GetIterationCount() const { return m_count; }
    // Iteration i of those kept, 0 the oldest.
    const kxVector<spAStarRecordCell>& GetIteration(uint32_t i) const
    {
        return m_iterations[(m_next + ITERATIONS - m_count + i) % ITERATIONS];
    }
    const kxVector<spAStarRecordCell>& GetResult() const { return m_result; }

private:
    kxVector<spAStarRecordCell> m_iterations[ITERATIONS]; // a ring; their buffers are reused
    uint32_t m_next = 0;  // slot of the next iteration
    uint32_t m_count = 0; // kept, at most ITERATIONS
    kxVector<spAStarRecordCell> m_result;
    bool m_complete = false;
};
