/*
 * Finds a path between two grid cells by A*, keeping for each cell the direction it was reached by
 * and its best cost so far, with the open list as a binary min-heap on f. Search pops the smallest
 * f, prices the neighbours through StepCost and pushes those reached for the first time or more
 * cheaply; once the goal is popped, it follows the directions back to the start. The arrays and
 * the heap block are kept for the next search, so one object runs one search at a time.
 */
#include "SIMU/SimuPath/spCellAStar.h"

#include "SIMU/SimuPath/spAStarRecord.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbSectorGroupInfo.h"
#include "SIMU/SimuBase/sbSectorManager.h"
#include "SIMU/SimuPath/spCostSet.h"
#include "SIMU/SimuPath/spDataPath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Without a grid the size is 0 x 0, so Search turns down every start cell at its bounds test.
spCellAStarData::spCellAStarData(sbCellManager* grid_, sbSectorManager* sectors_)
    : grid(grid_), sectors(sectors_), width(grid_ ? grid_->GetWidth() : 0), height(grid_ ? grid_->GetHeight() : 0)
{
}

spCellAStar::spCellAStar(const spCellAStarData* data) : m_data(data) {}

spCellAStar::~spCellAStar()
{
    Clear();
}

void spCellAStar::Clear()
{
    // Assigning new vectors gives up the old contents, and the zero size makes the next Search
    // allocate both arrays again.
    m_direction = kxVector<uint8_t>();
    m_cost = kxVector<float>();
    m_width = m_height = 0;
    std::free(m_open);
    m_open = nullptr;
    m_capacity = 0;
    m_size = 0;
}

void spCellAStar::s_InitStatic()
{
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
        {
            // Only the four corners of the 3 x 3 table differ from the centre on both axes, so
            // they are the diagonal steps.
            const bool corner = x != 1 && y != 1;
            const bool centre = x == 1 && y == 1;
            s_stepCost[y][x] = centre ? 0.0f : (corner ? DIAGONAL_COST : ORTHOGONAL_COST);
        }
}

float spCellAStar::s_GetStepCost(int32_t dx, int32_t dy)
{
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
        return 0.0f;
    return s_stepCost[dy + 1][dx + 1];
}

void spCellAStar::Push(const OpenEntry& entry)
{
    if (m_size == m_capacity)
    {
        const uint32_t capacity = m_capacity ? m_capacity * 2 : 16;
        // realloc moves raw bytes, so OpenEntry must stay trivially copyable. The result is tested
        // before m_open changes, because on failure the old block is still valid and still has to
        // be freed.
        auto* grown = static_cast<OpenEntry*>(std::realloc(m_open, capacity * sizeof(OpenEntry)));
        if (!grown)
            return; // out of memory: the entry is dropped, the search ends sooner
        m_open = grown;
        m_capacity = capacity;
    }
    uint32_t i = m_size++;
    while (i > 0)
    {
        const uint32_t parent = (i - 1) / 2;
        // The strict comparison leaves an entry below a parent of equal f.
        if (!(m_open[parent].f > entry.f))
            break;
        m_open[i] = m_open[parent];
        i = parent;
    }
    m_open[i] = entry;
}

spCellAStar::OpenEntry spCellAStar::Pop()
{
    // The heap must not be empty. With f values 1, 3, 2, 5 the top is 1 and the last is 5; the
    // hole moves to slot 2 as the 2 rises, 5 fills it, and 2, 3, 5 remain.
    const OpenEntry top = m_open[0];
    const OpenEntry last = m_open[--m_size];
    if (m_size == 0)
        return top;
    // The hole goes down to a leaf along the smaller child (the second one on a tie) ...
    uint32_t hole = 0;
    for (;;)
    {
        const uint32_t left = hole * 2 + 1;
        if (left >= m_size)
            break;
        uint32_t child = left;
        if (left + 1 < m_size && !(m_open[left].f < m_open[left + 1].f))
            child = left + 1;
        m_open[hole] = m_open[child];
        hole = child;
    }
    // ... and the former last entry fills it, rising past greater parents.
    while (hole > 0)
    {
        const uint32_t parent = (hole - 1) / 2;
        if (!(m_open[parent].f > last.f))
            break;
        m_open[hole] = m_open[parent];
        hole = parent;
    }
    m_open[hole] = last;
    return top;
}

float spCellAStar::StepCost(int32_t fx, int32_t fy, int32_t tx, int32_t ty, const spDataPath& request) const
{
    sbCellManager* grid = m_data->grid;
    const sbCell* to = grid ? grid->GetCell(tx, ty) : nullptr;
    const sbCell* from = grid ? grid->GetCell(fx, fy) : nullptr;
    if (!to || !from)
        return BLOCKED;
    // Only the request's own goal is exempt from closed passages and forbidden layers; a portal cell
    // that merely ends a leg is not, so a leg whose end burns or is occupied is not found.
    const bool goal = tx == request.goalX && ty == request.goalY;
    // The two cells must be neighbours: each offset plus 1 indexes a 3 x 3 table, so it has to be
    // -1, 0 or 1.
    const int32_t dx = tx - fx, dy = ty - fy;
    if (m_data->sectors && !goal)
    {
        const int32_t code = m_data->sectors->GetNeighbourDirections()[dx + 1][dy + 1];
        const sbSectorGroupInfo* info = m_data->sectors->GetCurrentInfo();
        const uint8_t passage = info ? info->GetPassage(fx, fy) : 0;
        // Each direction code has its own bit in the source cell's passage byte: code 3 tests the
        // bit of value 8. Without sector info the byte is 0, which closes every step except the
        // one onto the goal.
        if (code < 0 || code > 7 || !(passage & (1u << code)))
            return BLOCKED;
    }
    const spCostSet* set = request.costSet;
    if (set && !goal)
        for (const spCost* entry : set->forbidden)
            if (to->flags & entry->layer)
                return BLOCKED;
    const bool vehicle = request.kind == spKIND_VEHICLE;
    const uint32_t toSector = vehicle ? to->vehicleSector : to->humanSector;
    const uint32_t fromSector = vehicle ? from->vehicleSector : from->humanSector;
    if (toSector != fromSector)
    {
        const auto& allowed = request.sectors;
        // The binary search needs request.sectors in ascending order. The goal is not exempt here:
        // entering it from another sector also requires its sector in the list.
        auto it = std::lower_bound(allowed.begin(), allowed.end(), toSector);
        if (it == allowed.end() || *it != toSector)
            return BLOCKED;
    }
    float multiplier = 0.0f;
    if (set)
        for (const spCost& entry : set->costs)
            if ((from->flags & entry.layer) && entry.cost > multiplier)
                multiplier = entry.cost;
    if (multiplier == 0.0f)
        multiplier = 1.0f;
    return s_stepCost[dy + 1][dx + 1] * multiplier;
}

void spCellAStar::Search(kxVector<spCellNode>& out, int32_t sx, int32_t sy, int32_t gx, int32_t gy,
                         const spDataPath& request, spAStarRecord* record)
{
    out.clear();
    if (record)
        record->Begin();
    // Every way out of the search completes the record with what it found.
    struct Completion
    {
        spAStarRecord* record;
        // Being a reference, it shows the destructor the cells present on exit, not the empty list
        // of this moment.
        const kxVector<spCellNode>& found;
        ~Completion()
        {
            if (record)
                record->End(found);
        }
    } completion{record, out};
    if (s_stepCost[1][2] == 0.0f) // the table is filled at program start; a search before it fills it
        s_InitStatic();
    const int32_t width = m_data->width, height = m_data->height;
    if (sx < 0 || sy < 0 || sx >= width || sy >= height)
        return;
    if (m_width != width || m_height != height)
    {
        m_direction.assign(size_t(width) * size_t(height), 0);
        m_cost.assign(size_t(width) * size_t(height), 0.0f);
        m_width = width;
        m_height = height;
    }
    else
    {
        // Direction 0 marks a cell as not reached, so stale directions would make the search
        // ignore cells it has yet to visit.
        std::fill(m_direction.begin(), m_direction.end(), uint8_t(0));
        std::fill(m_cost.begin(), m_cost.end(), 0.0f);
    }
    m_size = 0;

    // Cells are stored column by column: with a height of 10, cell (2, 3) has index 23.
    auto at = [height](int32_t x, int32_t y) { return size_t(x) * size_t(height) + size_t(y); };
    Push(OpenEntry{sx, sy, 0.0f, float(std::abs(gx - sx) + std::abs(gy - sy))});
    bool found = false;
    while (m_size > 0)
    {
        const OpenEntry e = Pop();
        // The goal is tested when popped, not when pushed, so a cheaper way to it found meanwhile
        // can still replace its direction.
        if (e.x == gx && e.y == gy)
        {
            found = true;
            break;
        }
        const size_t here = at(e.x, e.y);
        // Exact float comparison works because the same value was stored in both places. A cell
        // pushed at cost 5 and again at 3 is expanded at 3; the entry with 5 no longer matches and
        // is skipped.
        if (e.g != m_cost[here])
            continue; // an older entry of a cell reached more cheaply since
        // Element 0 of the list is the number of directions to try; the codes follow from element
        // 1.
        const uint8_t* list = spCellAStarData::NEIGHBOURS[m_direction[here]];
        kxVector<spAStarRecordCell>* iteration = record ? &record->NextIteration() : nullptr;
        if (iteration)
            iteration->push_back({e.x, e.y, int32_t(m_direction[here])});
        for (uint8_t k = 1; k <= list[0]; ++k)
        {
            const uint8_t d = list[k];
            const int32_t nx = e.x + spCellAStarData::DX[d], ny = e.y + spCellAStarData::DY[d];
            const float h = StepCost(e.x, e.y, nx, ny, request);
            if (h >= BLOCKED)
            {
                if (iteration)
                    iteration->push_back({nx, ny, spAStarRecord::BLOCKED});
                continue;
            }
            const float j = e.g + h;
            const size_t there = at(nx, ny);
            // The direction is tested first, because the cost of an unreached cell is 0 and would
            // look unbeatable.
            if (m_direction[there] == 0 || m_cost[there] > j)
            {
                if (nx == sx && ny == sy)
                    continue; // the start keeps direction 0: the walk back ends there
                m_direction[there] = d;
                m_cost[there] = j;
                if (iteration)
                    iteration->push_back({nx, ny, int32_t(d)});
                Push(OpenEntry{nx, ny, j, j + float(std::abs(gx - nx) + std::abs(gy - ny))});
            }
        }
    }
    if (!found)
        return;
    // The first walk only counts, so that out is sized once and filled from its end, in
    // start-to-goal order. From (2, 2) to (4, 2) in two straight steps the count is 3; a start
    // that is also the goal gives 1.
    size_t count = 1;
    for (int32_t x = gx, y = gy; x != sx || y != sy; ++count)
    {
        const uint8_t back = spCellAStarData::OPPOSITE[m_direction[at(x, y)]];
        x += spCellAStarData::DX[back];
        y += spCellAStarData::DY[back];
    }
    out.resize(count);
    int32_t x = gx, y = gy;
    for (size_t i = count; i-- > 0;)
    {
        out[i].x = static_cast<uint16_t>(x);
        out[i].y = static_cast<uint16_t>(y);
        out[i].cell = m_data->grid->GetCell(x, y);
        // The start has no direction to follow back, so the walk stops before looking one up.
        if (i == 0)
            break;
        const uint8_t back = spCellAStarData::OPPOSITE[m_direction[at(x, y)]];
        x += spCellAStarData::DX[back];
        y += spCellAStarData::DY[back];
    }
}
