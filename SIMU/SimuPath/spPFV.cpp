/*
 * Finds a path over lattice states, each a cell with one of eight headings, by a best-first search
 * that adds up move lengths, raster costs and a penalty for changing driving direction. Search
 * pops the open entry with the smallest f, tries its fourteen moves and records improvements in
 * m_best (cost) and m_back (the move that led there); Run follows m_back from the goal to the
 * start. Goals are marks inside m_best, so they are set after Reset, and a non-empty open list
 * means a search to be continued.
 */
#include "SIMU/SimuPath/spPFV.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "SIMU/SimuPath/spPFVData.h"

#include <algorithm>

namespace
{
// Smallest f on top.
bool Later(const spPFV::OpenEntry& a, const spPFV::OpenEntry& b)
{
    return a.f > b.f;
}
} // namespace

spPFV::~spPFV()
{
    if (m_open)
        kxFREE(m_open, kxMEM_RAW);
}

size_t spPFV::Index(int32_t x, int32_t y, int32_t h) const
{
    // The eight headings of a cell lie together: with width 10, state (3, 2, 5) is (2 * 10 + 3) *
    // 8 + 5 = 189. Callers must keep the indices in range.
    return (size_t(y) * size_t(m_width) + size_t(x)) * 8 + size_t(h);
}

void spPFV::Reset()
{
    m_width = m_data->GetWidth();
    m_height = m_data->GetHeight();
    const size_t states = size_t(m_width) * size_t(m_height) * 8;
    m_best.assign(states, UNREACHED);
    // 255 means no predecessor and cannot clash with a move code, the highest being 7 * 32 + 13 =
    // 237.
    m_back.assign(states, 255);
    if (!m_open || m_openCapacity != m_initialCapacity)
    {
        if (m_open)
            kxFREE(m_open, kxMEM_RAW);
        m_open = static_cast<OpenEntry*>(kxALLOC(uint32_t(sizeof(OpenEntry)) * m_initialCapacity, 1, kxHEAP_MAIN, kxMEM_RAW));
    }
    m_openCapacity = m_open ? m_initialCapacity : 0;
    m_openCount = 0;
}

void spPFV::SetGoalState(int32_t x, int32_t y, int32_t heading)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height && heading >= 0 && heading < 8)
        m_best[Index(x, y, heading)] = GOAL;
}

float spPFV::GetBestCost(int32_t x, int32_t y, int32_t heading) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height || heading < 0 || heading >= 8)
        return UNREACHED;
    return m_best[Index(x, y, heading)];
}

bool spPFV::Push(const OpenEntry& entry)
{
    // One slot stays free: with capacity 4 the fourth push already doubles it. Capacity 0, after a
    // failed allocation, asks for the initial capacity.
    if (m_openCount + 1 >= m_openCapacity)
    {
        const uint64_t grown = m_openCapacity ? uint64_t(m_openCapacity) * 2 : m_initialCapacity;
        void* bigger = nullptr;
        if ((m_capacityLimit == 0 || grown <= m_capacityLimit) && grown * sizeof(OpenEntry) < 0x80000000ull)
            bigger = kxREALLOC(m_open, uint32_t(grown * sizeof(OpenEntry)), kxHEAP_MAIN);
        if (!bigger)
        {
            kxERROR(kxERR_FAILED, "Vehicle planning: the open list cannot grow beyond %u entries", m_openCapacity);
            return false;
        }
        m_open = static_cast<OpenEntry*>(bigger);
        m_openCapacity = uint32_t(grown);
    }
    m_open[m_openCount++] = entry;
    std::push_heap(m_open, m_open + m_openCount, Later);
    return true;
}

spPFV::OpenEntry spPFV::Pop()
{
    std::pop_heap(m_open, m_open + m_openCount, Later);
    return m_open[--m_openCount];
}

int32_t spPFV::Search(int32_t sx, int32_t sy, int32_t sh, int32_t gx, int32_t gy, uint32_t budget, PFVPos& found,
                      uint32_t& iterations)
{
    iterations = 0;
    if (sx == gx && sy == gy)
        return FAILED;
    if (m_width != m_data->GetWidth() || m_height != m_data->GetHeight() || m_best.empty())
        Reset();
    // Only an empty list seeds the start. A continued search takes its states from the list, and
    // gx, gy must stay the same for the f values to be comparable.
    if (m_openCount == 0)
    {
        if (sx < 0 || sy < 0 || sx >= m_width || sy >= m_height || sh < 0 || sh >= 8)
            return FAILED; // a start off the lattice has no state to search from
        m_best[Index(sx, sy, sh)] = 0.0f;
        m_back[Index(sx, sy, sh)] = 255;
        if (!Push(OpenEntry{sx, sy, sh, 1, 0.0f, m_data->Estimate(sx, sy, gx, gy)}))
            return FAILED;
    }
    const spPFVCellData& moves = m_data->GetMoves();
    const float penalty = m_data->GetDirectionPenalty();
    while (m_openCount > 0)
    {
        if (iterations >= budget)
            return RUNNING;
        ++iterations;
        const OpenEntry e = Pop();
        // An improved state is pushed again instead of being moved in the heap, so its older entry
        // carries a g above m_best.
        if (e.g != m_best[Index(e.x, e.y, e.heading)])
            continue; // stale: the state was reached more cheaply since
        const int32_t h = e.heading;
        for (int32_t k = 0; k < 14; ++k)
        {
            const spPFVCellData::Move& move = moves.GetMove(h, k);
            const int32_t H = move.heading;
            const int32_t dx = e.x + move.dx, dy = e.y + move.dy;
            float a = 0.0f;
            const int32_t p = moves.GetPrefix(h, k);
            if (p != spPFVCellData::NONE)
            {
                // The prefix has a lower index, so its cost was stored earlier in this loop. Move
                // 2 of heading 0 thus sums the cells 1, 2 and 3 ahead, and a blocked one blocks
                // it.
                a = m_moveCosts[p];
                if (H != h)
                {
                    const spPFVCellData::Move& pm = moves.GetMove(h, p);
                    const int32_t px = e.x + pm.dx, py = e.y + pm.dy;
                    // A turning move also pays for its new heading at the prefix cell: from
                    // heading 0, move 6 adds the state (2, 0) with heading 1 before its end (3,
                    // 1).
                    a = m_data->IsInside(px, py) ? a + m_data->GetStateCost(px, py, H) : spPFVData::BLOCKED;
                }
            }
            if (a < spPFVData::BLOCKED)
            {
                a += m_data->GetStateCost(dx, dy, H);
                if (moves.HasCorner(h, k))
                {
                    const spPFVCellData::Move& c = moves.GetCorner(h, k);
                    const int32_t cx = e.x + c.dx, cy = e.y + c.dy;
                    if (cx > 0 && cy > 0 && cx < m_width && cy < m_height)
                        a += m_data->GetCellCost(cx, cy);
                }
            }
            m_moveCosts[k] = a;
            if (!(a < spPFVData::BLOCKED))
                continue;
            const int32_t forward = k < 7 ? 1 : 0;
            float total = moves.GetLength(h, k) + a;
            if (forward != e.forward)
                total += penalty;
            if (!(total < spPFVData::BLOCKED))
                continue;
            const float g = e.g + total;
            float& best = m_best[Index(dx, dy, H)];
            // Tested before the ordinary improvement, which would also hold for GOAL and would
            // queue the state. The first move to reach a goal ends the search, and the emptied
            // list lets the next call start afresh.
            if (best == GOAL)
            {
                best = g;
                m_back[Index(dx, dy, H)] = uint8_t(h * 32 + k);
                found = PFVPos{dx, dy, H, forward ? 1 : -1};
                m_openCount = 0;
                return FOUND;
            }
            if (g < best)
            {
                best = g;
                m_back[Index(dx, dy, H)] = uint8_t(h * 32 + k);
                if (!Push(OpenEntry{dx, dy, H, forward, g, g + m_data->Estimate(dx, dy, gx, gy)}))
                {
                    m_openCount = 0;
                    return FAILED;
                }
            }
        }
    }
    return FAILED;
}

int32_t spPFV::Run(std::vector<PFVPos>& path, int32_t sx, int32_t sy, int32_t sh, int32_t gx, int32_t gy,
                   uint32_t budget, uint32_t& iterations)
{
    path.clear();
    PFVPos found;
    const int32_t result = Search(sx, sy, sh, gx, gy, budget, found, iterations);
    if (result != FOUND)
        return result;
    const spPFVCellData& moves = m_data->GetMoves();
    PFVPos s = found;
    path.push_back(s);
    // A chain without repeats cannot hold more states than the lattice, so this bounds the walk.
    const size_t guard = m_best.size();
    while (!(s.x == sx && s.y == sy && s.heading == sh) && path.size() <= guard)
    {
        const uint8_t code = m_back[Index(s.x, s.y, s.heading)];
        if (code == 255)
            break;
        // Code 163 is heading 5 and move 3; undoing that move gives the predecessor cell.
        const int32_t ph = code / 32, k = code % 32;
        const spPFVCellData::Move& move = moves.GetMove(ph, k);
        s = PFVPos{s.x - move.dx, s.y - move.dy, ph, 1};
        path.push_back(s);
    }
    std::reverse(path.begin(), path.end());
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        const int32_t ddx = path[i + 1].x - path[i].x, ddy = path[i + 1].y - path[i].y;
        int32_t direction = -1;
        for (int32_t k = 0; k < 7; ++k)
        {
            // Backward moves negate the forward steps, so a match tells the direction: from
            // heading 0, (3, 1) is forward, while (-3, -1) matches nothing and stays -1.
            const spPFVCellData::Move& move = moves.GetMove(path[i].heading, k);
            if (move.dx == ddx && move.dy == ddy)
                direction = 1;
        }
        path[i].direction = direction;
    }
    if (path.size() >= 2)
        path.back().direction = path[path.size() - 2].direction;
    const bool fromStart = path.front().x == sx && path.front().y == sy && path.front().heading == sh;
    return fromStart ? FOUND : FAILED;
}
