#pragma once
// The planning of fire vehicles: a search over a lattice of cells and headings, run a bounded number
// of iterations per simulation step, at most one vehicle search step per simulation step. So far it
// holds the bookkeeping the path calculation asks of it (the grid, the raster choice, the per-step
// flag, the vehicle being searched) and its search answers "failed", so that a vehicle request ends
// as a failed search does.
#include <cstdint>

class sbCellManager;
class spCoPath;

class spPFVManager
{
public:
    enum EResult : int32_t
    {
        FAILED = 0,
        FOUND = 1,
        RUNNING = 2,
        START_BLOCKED = 3,
        NO_GOAL = 4,
    };
    enum EState : int32_t
    {
        IDLE = 0,
        SEARCHING = 2, // a search is running over several steps
    };

    void SetGrid(sbCellManager* grid) { m_grid = grid; }
    sbCellManager* GetGrid() const { return m_grid; }
    // The 2-metre raster (true) or the 1-metre one.
    void Set2MetersGrid(bool on) { m_twoMeters = on; }
    bool Is2MetersGrid() const { return m_twoMeters; }

    // Whether a vehicle search step has run during this simulation step; the path manager clears it.
    bool HasSearchedThisStep() const { return m_searchedThisStep; }
    void ClearStepFlag() { m_searchedThisStep = false; }

    int32_t GetState() const { return m_state; }
    const spCoPath* GetSearchedPath() const { return m_searched; }
    uint32_t GetIterations() const { return m_iterations; } // of the last search

    // Gets ready to plan for the vehicle.
    void Prepare(spCoPath* vehicle);
    // One search step for the vehicle: FOUND, RUNNING, or why it failed. Marks the step as used.
    int32_t Compute(spCoPath* vehicle);
    void Cancel(); // ends the running search

private:
    sbCellManager* m_grid = nullptr;
    bool m_twoMeters = false;
    bool m_searchedThisStep = false;
    int32_t m_state = IDLE;
    const spCoPath* m_searched = nullptr;
    uint32_t m_iterations = 0;
};
