#pragma once
// What the planning of fire vehicles runs on: a lattice of states (grid cell, one of eight headings
// at 45-degree steps from +x) with a cost code per state grown by the vehicle's length and width, a
// cell raster grown for the corners that long vehicles sweep, the table that turns codes into costs,
// the heuristic and the penalty of a change of driving direction; and the fixed move set of each
// heading. Codes: 0 free, 160 heat, 192 fire, 224 another vehicle, 254 blocked, 255 the border; the
// growth leaves decreasing codes around them.
#include "KXLIB/math/mmArray2.h"

#include <cstdint>
#include <memory>
#include <vector>

struct spCostSet;

// The move set: per heading 14 moves (7 forward, then the same 7 driven backward).
class spPFVCellData
{
public:
    static constexpr uint32_t MAX_MOVES = 20;
    static constexpr int32_t NONE = -1;

    struct Move
    {
        int32_t dx = 0, dy = 0, heading = 0;
    };

    spPFVCellData();

    uint32_t GetReach() const { return 3; }
    uint32_t GetMoveCount() const { return 14; }
    uint32_t GetForwardCount() const { return 7; }
    const Move& GetMove(int32_t heading, int32_t k) const { return m_moves[heading][k]; }
    float GetLength(int32_t heading, int32_t k) const { return m_lengths[heading][k]; }
    int32_t GetPrefix(int32_t heading, int32_t k) const { return m_prefix[heading][k]; }
    bool HasCorner(int32_t heading, int32_t k) const { return m_swept[heading][k]; }
    const Move& GetCorner(int32_t heading, int32_t k) const { return m_corner[heading][k]; }
    // The (heading, move) pairs that arrive in a heading.
    const std::vector<std::pair<int32_t, int32_t>>& GetArrivals(int32_t heading) const { return m_arrivals[heading]; }

    // The swept corners of a vehicle of that many cells.
    void SelectCorners(uint32_t cellLength);
    // Backward moves cost their forward twin's length times the multiplier.
    void SetBackwardMultiplier(float multiplier);

private:
    Move m_moves[8][MAX_MOVES];
    float m_lengths[8][MAX_MOVES] = {};
    int32_t m_prefix[8][MAX_MOVES] = {};
    Move m_corner[8][MAX_MOVES];
    bool m_swept[8][MAX_MOVES] = {};
    std::vector<std::pair<int32_t, int32_t>> m_arrivals[8];
};

class spPFVData
{
public:
    static constexpr float BLOCKED = 100000.0f; // a state of this cost or more is never entered
    using Heuristic = float (*)(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    spPFVData();
    virtual ~spPFVData();

    static const int32_t STEP[8][2]; // unit step of each heading
    static float EuclideanHeuristic(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // Every heading of a cell takes the cell's code.
    void SetRaster(const mmArray2<uint8_t>& image);
    // Grows the rasters for a vehicle of W x L cells.
    void PrepareRasters(uint32_t width, uint32_t length);
    // SetRaster then PrepareRasters, keeping what the previous call prepared: when the image and the
    // vehicle's size are those of the previous call, the rasters stay; when only a few cells of the
    // image changed, only the part of the rasters within reach of them is prepared again (a raster
    // cell depends on the image within width + length + 2 cells of it). The rasters are those of
    // SetRaster and PrepareRasters (BorderBlock, when wanted, follows as after them).
    void PrepareImage(const mmArray2<uint8_t>& image, uint32_t width, uint32_t length);
    void BorderBlock(); // code 255 all round
    void SetHeuristic(Heuristic heuristic) { m_heuristic = heuristic; }
    void SetCosts(float backwardMultiplier, float directionPenalty);
    // Fills the cost table for a vehicle of W x L cells from its costs per cell flag.
    void SetCostTable(uint32_t width, uint32_t length, const spCostSet& costs);

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    bool IsInside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    uint8_t GetStateCode(int32_t x, int32_t y, int32_t h) const { return m_states[(size_t(y) * m_width + x) * 8 + h]; }
    uint8_t GetCellCode(int32_t x, int32_t y) const { return m_cells[size_t(y) * m_width + x]; }
    float GetStateCost(int32_t x, int32_t y, int32_t h) const
    {
        return IsInside(x, y) ? m_costs[GetStateCode(x, y, h)] : BLOCKED;
    }
    float GetCellCost(int32_t x, int32_t y) const { return IsInside(x, y) ? m_costs[GetCellCode(x, y)] : BLOCKED; }
    float GetCodeCost(uint8_t code) const { return m_costs[code]; }
    float Estimate(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const { return m_heuristic(x0, y0, x1, y1); }
    float GetDirectionPenalty() const { return m_penalty; }
    const spPFVCellData& GetMoves() const { return *m_moveSet; }
    size_t GetStateCount() const { return m_states.size(); }

private:
    // Raises the eight neighbours of every code c above 1 to at least c - 1, in each layer.
    void GrowRing(std::vector<uint8_t>& raster, size_t layers);

    std::unique_ptr<spPFVCellData> m_moveSet;
    std::vector<uint8_t> m_states; // (y * width + x) * 8 + heading
    std::vector<uint8_t> m_cells;
    std::vector<uint8_t> m_scratch;
    float m_costs[256];
    Heuristic m_heuristic;
    float m_penalty = 5.0f;
    int32_t m_width = 0, m_height = 0;
    // What PrepareImage prepared last: its image and vehicle size (SetRaster forgets it), and the
    // rasters of a window of the level, prepared again when a few cells changed.
    std::vector<uint8_t> m_image;
    uint32_t m_preparedWidth = 0, m_preparedLength = 0;
    bool m_prepared = false;
    std::unique_ptr<spPFVData> m_window;
};
