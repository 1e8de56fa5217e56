#pragma once
// The lattice search of fire vehicles: the cheapest chain of moves of the move set from a start
// state (cell, heading) to any goal state. It runs a bounded number of iterations per call and keeps
// its open list between calls, so that one search may span several simulation steps.
#include <cstddef>
#include <cstdint>
#include <vector>

class spPFVData;

// A state of a lattice path; direction 1 forward, -1 backward.
struct PFVPos
{
    int32_t x = 0, y = 0, heading = 0, direction = 1;
};

class spPFV
{
public:
    static constexpr float UNREACHED = 100000.0f;
    static constexpr float GOAL = 200000.0f;
    static constexpr uint32_t INITIAL_CAPACITY = 32768;

    enum EResult : int32_t
    {
        FAILED = 0,
        FOUND = 1,
        RUNNING = 2,
    };

    struct OpenEntry
    {
        int32_t x, y, heading, forward;
        float g, f;
    };

    explicit spPFV(spPFVData* data) : m_data(data) {}
    ~spPFV();
    spPFV(const spPFV&) = delete;
    spPFV& operator=(const spPFV&) = delete;

    // Sizes the state arrays to the planning data, every state unreached, an empty open list.
    void Reset();
    void SetGoalState(int32_t x, int32_t y, int32_t heading);
    void ClearOpen() { m_openCount = 0; }
    bool IsRunning() const { return m_openCount != 0; }
    // Runs at most 'budget' iterations; FOUND with the goal state reached, RUNNING when the budget ran
    // out (the next call goes on), FAILED when no goal can be reached (or the open list could not grow).
    int32_t Search(int32_t sx, int32_t sy, int32_t sh, int32_t gx, int32_t gy, uint32_t budget, PFVPos& found,
                   uint32_t& iterations);
    // Search, then the path from the start state to the state found (FOUND only when it starts there).
    int32_t Run(std::vector<PFVPos>& path, int32_t sx, int32_t sy, int32_t sh, int32_t gx, int32_t gy, uint32_t budget,
                uint32_t& iterations);

    float GetBestCost(int32_t x, int32_t y, int32_t heading) const;
    uint32_t GetOpenCount() const { return m_openCount; }
    uint32_t GetOpenCapacity() const { return m_openCapacity; }
    // Lets a test start the open list smaller and cap its growth (0: no cap).
    void SetInitialCapacity(uint32_t entries) { m_initialCapacity = entries ? entries : INITIAL_CAPACITY; }
    void SetCapacityLimit(uint32_t entries) { m_capacityLimit = entries; }

private:
    bool Push(const OpenEntry& entry);
    OpenEntry Pop();
    size_t Index(int32_t x, int32_t y, int32_t h) const;

    spPFVData* m_data;
    float m_moveCosts[20] = {};
    std::vector<float> m_best;
    std::vector<uint8_t> m_back;
    OpenEntry* m_open = nullptr; // a heap on f, from the tracked allocator
    uint32_t m_openCount = 0;
    uint32_t m_openCapacity = 0;
    uint32_t m_capacityLimit = 0;
    uint32_t m_initialCapacity = INITIAL_CAPACITY;
    int32_t m_width = 0, m_height = 0;
};
