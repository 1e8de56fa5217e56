/*
 * Turns an image of byte codes, one per cell, into the rasters and tables a lattice search of a
 * vehicle reads. PrepareImage spreads the codes so that a single state, cell and heading, stands
 * for the vehicle's length and width; after a small change it redoes only a window in a second
 * spPFVData and copies the middle back. Codes drop as they spread sideways, and m_costs holds a
 * cost per code, so SetCostTable must match the values PrepareRasters produces. BorderBlock
 * belongs after the preparation, which would otherwise spread its 255 inwards or overwrite it.
 */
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
// Column i of the corner tables belongs to this move; 12 and 13 are the backward twins of 5 and 6.
constexpr int32_t kTurning[4] = {5, 6, 12, 13};
} // namespace

// Opposite headings are 4 apart; even ones run along the axes and odd ones diagonally, which the
// length passes rely on.
const int32_t spPFVData::STEP[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

spPFVCellData::spPFVCellData()
{
    for (int32_t h = 0; h < 8; ++h)
        for (int32_t j = 0; j < 7; ++j)
        {
            const int32_t dx = kForward[h][j][0], dy = kForward[h][j][1], nh = kForward[h][j][2];
            m_moves[h][j] = Move{dx, dy, nh};
            // Driving backward negates the step but keeps the new heading: from heading 0, move 6
            // is (3, 1) and move 13 is (-3, -1), both ending in heading 1.
            m_moves[h][j + 7] = Move{-dx, -dy, nh};
            // Turning is slightly dearer than keeping the heading: from heading 0 to (3, 1) the
            // lengths are about 3.212 and 3.162.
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
    // Lengths below 5 leave the table null, so the old selection is cleared and no move has a
    // corner.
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
    // Derived from the forward length each time, so repeated calls do not compound: a multiplier
    // of 2 gives 6 for a straight 3-cell move, however often it is set.
    for (int32_t h = 0; h < 8; ++h)
        for (int32_t j = 0; j < 7; ++j)
            m_lengths[h][j + 7] = m_lengths[h][j] * multiplier;
}

spPFVData::spPFVData() : m_moveSet(std::make_unique<spPFVCellData>()), m_heuristic(&EuclideanHeuristic)
{
    // Until SetCostTable runs, a code costs a tenth of its value, so 50 costs 5.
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
    // Every heading starts from the same code; the length passes then make them differ.
    for (size_t i = 0; i < cells; ++i)
        std::memset(&m_states[i * 8], pixels[i], 8);
    // The rasters no longer belong to the remembered image, so the next PrepareImage must do the
    // full work; that path sets the flag again at its end.
    m_prepared = false;
}

void spPFVData::PrepareImage(const mmArray2<uint8_t>& image, uint32_t width, uint32_t length)
{
    const int32_t w = int32_t(image.GetWidth()), h = int32_t(image.GetHeight());
    const size_t cells = size_t(w) * size_t(h);
    const uint8_t* pixels = image.GetData();
    auto full = [&] {
        SetRaster(image);
        PrepareRasters(width, length);
        m_image.assign(pixels, pixels + cells);
        m_preparedWidth = width;
        m_preparedLength = length;
        m_prepared = true;
    };
    if (!m_prepared || w != m_width || h != m_height || width != m_preparedWidth || length != m_preparedLength ||
        m_image.size() != cells || cells == 0)
    {
        full();
        return;
    }
    // The box of the changed cells.
    int32_t x0 = w, y0 = h, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < h; ++y)
    {
        const uint8_t* now = pixels + size_t(y) * size_t(w);
        const uint8_t* was = m_image.data() + size_t(y) * size_t(w);
        if (std::memcmp(now, was, size_t(w)) == 0)
            continue;
        for (int32_t x = 0; x < w; ++x)
            if (now[x] != was[x])
            {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    m_moveSet->SelectCorners(length);
    if (x1 < 0)
        return; // the same image: the same rasters
    // Raster cells within reach of a change are prepared again, in a window wide enough that its own
    // edges (where cells beyond are missing) are out of their reach.
    const int32_t reach = int32_t(width + length) + 2, margin = 2 * reach + 2;
    // With width 2 and length 6, reach is 10 and margin 22: one changed cell far from the edges
    // gives a 45 x 45 window, of which 21 x 21 cells are copied back. A copied cell depends on
    // cells within reach of it, so at most 20 from the change.
    const int32_t wx0 = std::max(0, x0 - margin), wy0 = std::max(0, y0 - margin);
    const int32_t wx1 = std::min(w - 1, x1 + margin), wy1 = std::min(h - 1, y1 + margin);
    const int32_t ww = wx1 - wx0 + 1, wh = wy1 - wy0 + 1;
    // A window of more than half the grid falls back to the full work: 45 x 45 is used on a 64 x
    // 64 grid (4050 against 4096) but not on 60 x 60.
    if (size_t(ww) * size_t(wh) * 2 > cells)
    {
        full();
        return;
    }
    mmArray2<uint8_t> part;
    if (!part.Resize(uint32_t(ww), uint32_t(wh)))
    {
        full();
        return;
    }
    for (int32_t y = 0; y < wh; ++y)
        std::memcpy(part.Get(0, uint32_t(y)), pixels + size_t(wy0 + y) * size_t(w) + size_t(wx0), size_t(ww));
    // Kept between calls, so its buffers are reused. PrepareRasters is called on it directly, so
    // it never creates a window of its own.
    if (!m_window)
        m_window = std::make_unique<spPFVData>();
    m_window->SetRaster(part);
    m_window->PrepareRasters(width, length);
    const int32_t cx0 = std::max(0, x0 - reach), cy0 = std::max(0, y0 - reach);
    const int32_t cx1 = std::min(w - 1, x1 + reach), cy1 = std::min(h - 1, y1 + reach);
    const size_t run = size_t(cx1 - cx0 + 1);
    for (int32_t y = cy0; y <= cy1; ++y)
    {
        const size_t to = size_t(y) * size_t(w) + size_t(cx0);
        const size_t from = size_t(y - wy0) * size_t(ww) + size_t(cx0 - wx0);
        std::memcpy(&m_states[to * 8], &m_window->m_states[from * 8], run * 8);
        std::memcpy(&m_cells[to], &m_window->m_cells[from], run);
    }
    // Rows outside this range compared equal, so the remembered image is complete again.
    for (int32_t y = y0; y <= y1; ++y)
        std::memcpy(m_image.data() + size_t(y) * size_t(w), pixels + size_t(y) * size_t(w), size_t(w));
}

void spPFVData::GrowRing(std::vector<uint8_t>& raster, size_t layers)
{
    // Every code c above 1 raises its eight neighbours to at least c - 1: the 3 x 3 maximum, less 1,
    // taken separably (along the rows into the scratch copy, then across them).
    const int32_t w = m_width, h = m_height;
    // Headings are interleaved, so a neighbour lies layers entries away and headings never mix.
    // The scratch copy keeps the second pass from reading codes raised in this call.
    m_scratch.resize(raster.size());
    const size_t row = size_t(w) * layers;
    for (int32_t y = 0; y < h; ++y)
    {
        const uint8_t* in = &raster[size_t(y) * row];
        uint8_t* out = &m_scratch[size_t(y) * row];
        for (int32_t x = 0; x < w; ++x)
            for (size_t l = 0; l < layers; ++l)
            {
                uint8_t m = in[size_t(x) * layers + l];
                if (x > 0)
                    m = std::max(m, in[size_t(x - 1) * layers + l]);
                if (x + 1 < w)
                    m = std::max(m, in[size_t(x + 1) * layers + l]);
                out[size_t(x) * layers + l] = m;
            }
    }
    for (int32_t y = 0; y < h; ++y)
    {
        const uint8_t* mid = &m_scratch[size_t(y) * row];
        const uint8_t* up = y > 0 ? mid - row : mid;
        const uint8_t* down = y + 1 < h ? mid + row : mid;
        uint8_t* out = &raster[size_t(y) * row];
        for (size_t i = 0; i < row; ++i)
        {
            const uint8_t m = std::max(mid[i], std::max(up[i], down[i]));
            // A cell keeps its own code when that is higher: around a 254 the neighbours become
            // 253 while the 254 stays. Code 1 spreads nothing.
            const uint8_t raised = m > 1 ? uint8_t(m - 1) : 0;
            if (raised > out[i])
                out[i] = raised;
        }
    }
}

void spPFVData::PrepareRasters(uint32_t width, uint32_t length)
{
    m_moveSet->SelectCorners(length);
    const int32_t w = m_width, h = m_height;
    const size_t cells = size_t(w) * size_t(h);
    if (cells == 0)
        return;

    // Cell raster: heading 0 of each cell, grown twice.
    for (size_t i = 0; i < cells; ++i)
        m_cells[i] = m_states[i * 8];
    // The cells were copied before the length passes, while all headings still agreed, so this
    // raster has no direction. Two growths put 254 next to a 255 and 253 one cell further out.
    GrowRing(m_cells, 1);
    GrowRing(m_cells, 1);

    // Length: a state costs what lies up to L cells ahead along its heading. Diagonal layers grow on
    // the even passes and every eighth odd one, as a diagonal step is longer. Each pass raises a state
    // to the code of the state one step ahead as it was before the pass: walking against the step
    // reads every source before it is raised.
    for (uint32_t pass = 0; pass < length; ++pass)
    {
        const bool all = (pass % 2) == 0 || (pass % 8) == 7;
        // For length 8 the axis headings get eight passes and the diagonals five (0, 2, 4, 6, 7),
        // about 7.1 cells.
        for (int32_t hd = 0; hd < 8; hd += all ? 1 : 2)
        {
            const int32_t sx = STEP[hd][0], sy = STEP[hd][1];
            for (int32_t j = 0; j < h; ++j)
            {
                const int32_t y = sy < 0 ? h - 1 - j : j;
                if (y + sy < 0 || y + sy >= h)
                    continue;
                for (int32_t i = 0; i < w; ++i)
                {
                    // Heading 0 goes left to right and heading 4 right to left; the other way
                    // round, one pass would carry a code along the whole row.
                    const int32_t x = sx < 0 ? w - 1 - i : i;
                    if (x + sx < 0 || x + sx >= w)
                        continue;
                    const uint8_t c = m_states[(size_t(y + sy) * w + size_t(x + sx)) * 8 + size_t(hd)];
                    uint8_t& to = m_states[(size_t(y) * w + size_t(x)) * 8 + size_t(hd)];
                    if (c > to)
                        to = c;
                }
            }
        }
    }

    // Width: one ring all round, then rings on the four sides: a code above 128 gives c - 128 there,
    // one from 2 to 128 gives c - 1.
    if (width > 0)
    {
        GrowRing(m_states, 8);
        const size_t row = size_t(w) * 8;
        for (uint32_t pass = 1; pass < width; ++pass)
        {
            m_scratch.resize(m_states.size());
            for (size_t i = 0; i < m_states.size(); ++i)
            {
                // The drop by 128 sets the outer rings apart from the first: outwards from a 255
                // come 254, then 126, then 125. SetCostTable gives those low codes the comfort
                // cost.
                const uint8_t c = m_states[i];
                m_scratch[i] = c > 128 ? uint8_t(c - 128) : c >= 2 ? uint8_t(c - 1) : 0;
            }
            for (int32_t y = 0; y < h; ++y)
            {
                const uint8_t* f = &m_scratch[size_t(y) * row];
                uint8_t* out = &m_states[size_t(y) * row];
                for (size_t i = 0; i < row; ++i)
                {
                    uint8_t m = out[i];
                    // Eight entries back is the same heading of the previous cell. Neighbours are
                    // read from the scratch copy, so each pass widens by just one cell.
                    if (i >= 8)
                        m = std::max(m, f[i - 8]);
                    if (i + 8 < row)
                        m = std::max(m, f[i + 8]);
                    if (y > 0)
                        m = std::max(m, f[i - row]);
                    if (y + 1 < h)
                        m = std::max(m, f[i + row]);
                    out[i] = m;
                }
            }
        }
    }
}

void spPFVData::BorderBlock()
{
    // Only m_states is blocked, in all eight headings; m_cells keeps its codes.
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
    // A layer cost at or above FORBIDDEN becomes BLOCKED, so the layer closes its states instead
    // of making them dearer.
    auto entry = [&costs](uint32_t flag) {
        const float c = costs.GetLayerCost(flag);
        return c >= spCostSet::FORBIDDEN ? BLOCKED : c;
    };
    for (int32_t i = 0; i < 255; ++i)
        m_costs[i] = 0.0f;
    // Each layer takes two codes: its own and the next lower one, which the first growth leaves in
    // the ring around it.
    m_costs[223] = m_costs[224] = entry(0x40); // "_VEHICLE"
    m_costs[191] = m_costs[192] = entry(0x02); // "_FIRE"
    m_costs[159] = m_costs[160] = entry(0x04); // "_HEAT"
    if (width > 0)
    {
        const float comfort = entry(0x10); // "_CONFORT"
        for (uint32_t k = 0; k <= width && k <= 126; ++k)
        {
            // With width 3 the factors are 1, 3/4, 2/4 and 1/4 for k from 0 to 3, so the cost
            // fades outwards. The tops 126, 96, 64 and 32 are 254, 224, 192 and 160 less the 128
            // taken off in the width passes.
            const float c = comfort * float(width + 1 - k) / float(width + 1);
            // A vehicle wider than a ring (more than 32 cells) would reach below code 0: those codes
            // do not exist and are skipped; the rings above them still get their costs.
            for (const int32_t top : {126, 96, 64, 32})
                if (int32_t(k) <= top)
                    m_costs[top - int32_t(k)] = c;
        }
    }
    // GrowRing leaves 254 and 253 around a 255, so these rings are closed like the obstacle
    // itself.
    m_costs[253] = m_costs[254] = BLOCKED; // whatever the cost set says
    m_costs[255] = BLOCKED;
}
