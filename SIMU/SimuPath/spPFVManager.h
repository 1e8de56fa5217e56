#pragma once
// The planning of fire vehicles. For a request it grows the planning rasters for the vehicle's size,
// sets the goal states around the destination, runs the lattice search in budgeted steps (at most one
// step per simulation step for all vehicles together: the others wait until the running search ends),
// smooths the lattice path and writes the trajectory into the vehicle's path component as manoeuvres.
// It also checks a manoeuvre against the current rasters.
#include "SIMU/SimuPath/spPFV.h"
#include "SIMU/SimuPath/spPFVData.h"
#include "SIMU/SimuPath/spPFVSmoother.h"

#include <cstdint>
#include <memory>
#include <vector>

class sbCellManager;
class sbOccupancyImage;
class spCoPath;
struct spCostSet;
struct spManoeuvre;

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
        DONE = 1,
        SEARCHING = 2, // a search is running over several steps
    };

    spPFVManager();
    ~spPFVManager();

    // The level's grid (null outside a level); its occupancy image is the paint raster planned on.
    void SetGrid(sbCellManager* grid);
    sbCellManager* GetGrid() const { return m_grid; }
    // The 2-metre raster (true) or the 1-metre one; the planning itself runs on 1-metre cells.
    void Set2MetersGrid(bool on) { m_twoMeters = on; }
    bool Is2MetersGrid() const { return m_twoMeters; }

    // Whether a vehicle search step has run during this simulation step; the path manager clears it.
    bool HasSearchedThisStep() const { return m_searchedThisStep; }
    void ClearStepFlag() { m_searchedThisStep = false; }

    int32_t GetState() const { return m_state; }
    const spCoPath* GetSearchedPath() const { return m_current; }
    uint32_t GetIterations() const { return m_iterations; } // of the last search step

    // Rasters for this vehicle: the paint raster grown by its size, the border blocked, its costs.
    void Prepare(spCoPath* vehicle);
    // One search step for the vehicle: FOUND (its manoeuvres are written), RUNNING, or why it failed.
    int32_t Compute(spCoPath* vehicle);
    // Sets the goal states around the goal cell (which it may move); the number set.
    uint32_t SetGoals(spCoPath* vehicle, int32_t& goalX, int32_t& goalY, bool retry);
    // The smoothed trajectory as the vehicle's manoeuvres; false when there is none.
    bool OutputTrajectory(spCoPath* vehicle);
    // Whether the manoeuvre runs into a blocked state (or, strict, into any costly one).
    bool CheckTrajectory(const spManoeuvre& m, spCoPath* vehicle, bool strict);
    void SetCostTable(uint32_t width, uint32_t length, const spCostSet& costs);
    void Cancel(); // abandons the running search

    // The "SMOOTHING" settings.
    static float* GetSmoothWeight() { return &spPFVSmoother::s_smoothWeight; }
    static float* GetCumulTurn() { return &spPFVSmoother::s_cumulTurn; }
    static float* GetFollowerStep() { return &spPFVSmoother::s_followerStep; }

    static int32_t HeadingSector(float angle); // the nearest of the eight lattice headings

    spPFVData& GetData() { return *m_data; }
    spPFV& GetSearch() { return *m_search; }
    spPFVSmoother& GetSmoother() { return *m_smoother; }
    const std::vector<PFVPos>& GetLatticePath() const { return m_lattice; }
    int32_t GetGoalCellX() const { return m_goal[0]; } // of the last search
    int32_t GetGoalCellY() const { return m_goal[1]; }

private:
    bool IsCurrentAlive() const;

    std::unique_ptr<spPFVData> m_data;
    std::unique_ptr<spPFVSmoother> m_smoother;
    std::unique_ptr<spPFV> m_search;
    const sbOccupancyImage* m_raster = nullptr;
    std::vector<PFVPos> m_lattice;
    bool m_searchedThisStep = false;
    sbCellManager* m_grid = nullptr;
    int32_t m_state = DONE;
    spCoPath* m_current = nullptr;
    uint32_t m_currentUID = 0; // the searched vehicle's entity, checked before it is trusted
    uint32_t m_iterations = 0;
    int32_t m_start[3] = {0, 0, 0}; // cell and heading of the running search
    int32_t m_goal[2] = {0, 0};
    bool m_twoMeters = false;
};
