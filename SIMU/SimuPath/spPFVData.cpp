#include "SIMU/SimuPath/spPFVData.h"

#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuPath/spCostSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Forward moves (dx, dy, new heading) of each heading.
constexpr int32_t kForward[8][7][3] = {
    {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {3, -1, 0}, {3, 1, 0}, {3, -1, 7}, {3, 1, 1}},
    {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {3, 2, 1}, {2, 3, 1}, {3, 2, 0}, {2, 3, 2}},
    {{0, 1, 2}, {0, 2, 2}, {0, 3, 2}, {1, 3, 2}, {-1, 3, 2}, {1, 3, 1}, {-1, 3, 3}},
    {{-1, 1, 3}, {-2, 2, 3}, {-3, 3, 3}, {-2, 3, 3}, {-3, 2, 3}, {-2, 3, 2}, {-3, 2, 4}},
    {{-1, 0, 4}, {-2, 0, 4}, {-3, 0, 4}, {-3, 1, 4}, {-3, -1, 4}, {-3, 1, 3}, {-3, -1, 5}},
    {{-1, -1, 5}, {-2, -2, 5}, {-3, -3, 5}, {-3, -2, 5}, {-2, -3, 5}, {-3, -2, 4}, {-2, -3, 6}},
    {{0, -1, 6}, {0, -2, 6}, {0, -3, 6}, {-1, -3, 6}, {1, -3, 6}, {-1, -3, 5}, {1, -3, 7}},
    {{1, -1, 7}, {2, -2, 7}, {3, -3, 7}, {2, -3, 7}, {3, -2, 7}, {2, -3, 6}, {3, -2, 0}},
};
// Prefix of forward move j (the move whose end cell move j passes over).
constexpr int32_t kPrefix[7] = {-1, 0, 1, 1, 1, 1, 1};

// Swept corners of the turning moves 5, 6, 12, 13 of each heading, by vehicle length; {0, 0} is none.
constexpr int32_t kCorners5[8][4][2] = {
    {{5, -1}, {5, 1}, {0, 0}, {0, 0}},   {{5, 3}, {3, 5}, {0, 0}, {0, 0}},   {{1, 5}, {-1, 5}, {0, 0}, {0, 0}},
    {{-3, 5}, {-5, 3}, {0, 0}, {0, 0}},  {{-5, 1}, {-5, -1}, {0, 0}, {0, 0}}, {{-5, -3}, {-3, -5}, {0, 0}, {0, 0}},
    {{-1, -5}, {1, -5}, {0, 0}, {0, 0}}, {{3, -5}, {5, -3}, {0, 0}, {0, 0}},
};
constexpr int32_t kCorners6[8][4][2] = {
    {{6, -2}, {6, 2}, {1, -1}, {1, 1}},     {{6, 3}, {3, 6}, {2, 0}, {0, 2}},
    {{2, 6}, {-2, 6}, {1, 1}, {-1, 1}},     {{-3, 6}, {-6, 3}, {0, 2}, {-2, 0}},
    {{-6, 2}, {-6, -2}, {-1, 1}, {-1, -1}}, {{-6, -3}, {-3, -6}, {-2, 0}, {0, -2}},
    {{-2, -6}, {2, -6}, {-1, -1}, {1, -1}}, {{3, -6}, {6, -3}, {0, -2}, {2, 0}},
};
constexpr int32_t kCorners8[8][4][2] = {
    {{8, -3}, {8, 3}, {2, -1}, {2, 1}},     {{8, 5}, {5, 8}, {4, 0}, {0, 4}},
    {{3, 8}, {-3, 8}, {1, 2}, {-1, 2}},     {{-5, 8}, {-8, 5}, {0, 4}, {-4, 0}},
    {{-8, 3}, {-8, -3}, {-2, 1}, {-2, -1}}, {{-8, -5}, {-5, -8}, {-4, 0}, {0, -4}},
    {{-3, -8}, {3, -8}, {-1, -2}, {1, -2}}, {{5, -8}, {8, -5}, {0, -4}, {4, 0}},
};
constexpr int32_t kTurning[4] = {5, 6, 12, 13};
} // namespace

const int32_t spPFVData::STEP[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

spPFVCellData::spPFVCellData()
{
    for (int32_t h = 0; h < 8; ++h)
        for (int32_t j = 0; j < 7; ++j)
        {
            const int32_t dx = kForward[h][j][0], dy = kForward[h][j][1], nh = kForward[h][j][2];
            m_moves[h][j] = Move{dx, dy, nh};
            m_moves[h][j + 7] = Move{-dx, -dy, nh};
            const float length = std::sqrt(float(dx * dx + dy * dy)) + (nh != h ? 0.05f : 0.0f);
            m_lengths[h][j] = length;
            m_lengths[h][j + 7] = length;
            m_prefix[h][j] = kPrefix[j];
            m_prefix[h][j + 7] = kPrefix[j] < 0 ? NONE : kPrefix[j] + 7;
        }
    uint32_t total = 0;
    for (int32_t h = 0; h < 8; ++h)
        for (int32_t k = 0; k < 14; ++k)
        {
            m_arrivals[m_moves[h][k].heading].emplace_back(h, k);
            ++total;
        }
    size_t listed = 0;
    for (const auto& list : m_arrivals)
        listed += list.size();
    if (total != 8 * 14 || listed != 8 * 14)
        kxERROR(kxERR_FAILED, "Erreur dans le calcul de départ");
    SelectCorners(0);
}

void spPFVCellData::SelectCorners(uint32_t cellLength)
{
    const int32_t(*table)[4][2] = nullptr;
    if (cellLength == 5)
        table = kCorners5;
    else if (cellLength == 6 || cellLength == 7)
        table = kCorners6;
    else if (cellLength >= 8)
        table = kCorners8;
    for (int32_t h = 0; h < 8; ++h)
    {
        for (int32_t k = 0; k < int32_t(MAX_MOVES); ++k)
        {
            m_swept[h][k] = false;
            m_corner[h][k] = Move{};
        }
        if (!table)
            continue;
        for (int32_t i = 0; i < 4; ++i)
        {
            const int32_t k = kTurning[i];
            m_corner[h][k] = Move{table[h][i][0], table[h][i][1], 0};
            m_swept[h][k] = table[h][i][0] != 0 || table[h][i][1] != 0;
        }
    }
}

void spPFVCellData::SetBackwardMultiplier(float multiplier)
{
    for (int32_t h = 0; h < 8; ++h)
        for (int32_t j = 0; j < 7; ++j)
            m_lengths[h][j + 7] = m_lengths[h][j] * multiplier;
}

spPFVData::spPFVData() : m_moveSet(std::make_unique<spPFVCellData>()), m_heuristic(&EuclideanHeuristic)
{
    for (int32_t i = 0; i < 255; ++i)
        m_costs[i] = 0.1f * float(i);
    m_costs[255] = BLOCKED;
}

spPFVData::~spPFVData() = default;

float spPFVData::EuclideanHeuristic(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return std::hypot(float(x1 - x0), float(y1 - y0));
}

void spPFVData::SetRaster(const mmArray2<uint8_t>& image)
{
    m_width = int32_t(image.GetWidth());
    m_height = int32_t(image.GetHeight());
    const size_t cells = size_t(m_width) * size_t(m_height);
    m_states.resize(cells * 8); // keeps its memory while the grid size stays
    m_cells.resize(cells);
    const uint8_t* pixels = image.GetData();
    for (size_t i = 0; i < cells; ++i)
        std::memset(&m_states[i * 8], pixels[i], 8);
}

void spPFVData::PrepareRasters(uint32_t width, uint32_t length)
{
    m_moveSet->SelectCorners(length);
    const int32_t w = m_width, h = m_height;
    const size_t cells = size_t(w) * size_t(h);
    if (cells == 0)
        return;

    // Raises each neighbour of a code above 1 to at least the code minus 1, in each of the 'stride'
    // layers of the raster; reads the previous pass from the scratch copy.
    auto growAll = [&](std::vector<uint8_t>& raster, size_t stride) {
        m_scratch = raster;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (size_t offset = 0; offset < stride; ++offset)
            {
                const uint8_t c = m_scratch[(size_t(y) * w + x) * stride + offset];
                if (c <= 1)
                    continue;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx)
                    {
                        const int32_t nx = x + dx, ny = y + dy;
                        if ((dx || dy) && nx >= 0 && ny >= 0 && nx < w && ny < h)
                        {
                            uint8_t& to = raster[(size_t(ny) * w + nx) * stride + offset];
                            to = std::max<uint8_t>(to, uint8_t(c - 1));
                        }
                    }
            }
    };

    // Cell raster: heading 0 of each cell, grown twice.
    for (size_t i = 0; i < cells; ++i)
        m_cells[i] = m_states[i * 8];
    growAll(m_cells, 1);
    growAll(m_cells, 1);

    // Length: a state costs what lies up to L cells ahead along its heading. Diagonal layers grow on
    // the even passes and every eighth odd one, as a diagonal step is longer.
    for (uint32_t pass = 0; pass < length; ++pass)
    {
        const bool all = (pass % 2) == 0 || (pass % 8) == 7;
        m_scratch = m_states;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
            {
                const uint8_t* from = &m_scratch[(size_t(y) * w + x) * 8];
                for (int32_t hd = 0; hd < 8; hd += all ? 1 : 2)
                {
                    const uint8_t c = from[hd];
                    if (!c)
                        continue;
                    const int32_t tx = x - STEP[hd][0], ty = y - STEP[hd][1];
                    if (tx < 0 || ty < 0 || tx >= w || ty >= h)
                        continue;
                    uint8_t& to = m_states[(size_t(ty) * w + tx) * 8 + hd];
                    if (c > to)
                        to = c;
                }
            }
    }

    // Width: one ring all round, then rings on the four sides.
    if (width > 0)
    {
        growAll(m_states, 8);
        static const int32_t kSide[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (uint32_t pass = 1; pass < width; ++pass)
        {
            m_scratch = m_states;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    for (int32_t hd = 0; hd < 8; ++hd)
                    {
                        const uint8_t c = m_scratch[(size_t(y) * w + x) * 8 + hd];
                        if (c < 2)
                            continue;
                        const uint8_t raised = c > 128 ? uint8_t(c - 128) : uint8_t(c - 1);
                        for (const auto& side : kSide)
                        {
                            const int32_t nx = x + side[0], ny = y + side[1];
                            if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                                continue;
                            uint8_t& to = m_states[(size_t(ny) * w + nx) * 8 + hd];
                            if (raised > to)
                                to = raised;
                        }
                    }
        }
    }
}

void spPFVData::BorderBlock()
{
    for (int32_t x = 0; x < m_width; ++x)
    {
        std::memset(&m_states[size_t(x) * 8], 255, 8);
        std::memset(&m_states[(size_t(m_height - 1) * m_width + x) * 8], 255, 8);
    }
    for (int32_t y = 0; y < m_height; ++y)
    {
        std::memset(&m_states[(size_t(y) * m_width) * 8], 255, 8);
        std::memset(&m_states[(size_t(y) * m_width + m_width - 1) * 8], 255, 8);
    }
}

void spPFVData::SetCosts(float backwardMultiplier, float directionPenalty)
{
    m_moveSet->SetBackwardMultiplier(backwardMultiplier);
    m_penalty = directionPenalty;
}

void spPFVData::SetCostTable(uint32_t width, uint32_t, const spCostSet& costs)
{
    auto entry = [&costs](uint32_t flag) {
        const float c = costs.GetLayerCost(flag);
        return c >= spCostSet::FORBIDDEN ? BLOCKED : c;
    };
    for (int32_t i = 0; i < 255; ++i)
        m_costs[i] = 0.0f;
    m_costs[223] = m_costs[224] = entry(0x40); // "_VEHICLE"
    m_costs[191] = m_costs[192] = entry(0x02); // "_FIRE"
    m_costs[159] = m_costs[160] = entry(0x04); // "_HEAT"
    if (width > 0)
    {
        const float comfort = entry(0x10); // "_CONFORT"
        for (uint32_t k = 0; k <= width && k <= 32; ++k)
        {
            const float c = comfort * float(width + 1 - k) / float(width + 1);
            m_costs[126 - k] = c;
            m_costs[96 - k] = c;
            m_costs[64 - k] = c;
            m_costs[32 - k] = c;
        }
    }
    m_costs[253] = m_costs[254] = BLOCKED; // whatever the cost set says
    m_costs[255] = BLOCKED;
}
