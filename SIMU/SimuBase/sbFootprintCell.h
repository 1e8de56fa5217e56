#pragma once
// One cell of an entity's footprint, relative to the entity's grid cell, with the flag it paints; a
// footprint is the ordered set of them (by dx, then dy, then flag).
#include "KXLIB/Core/kxVector.h"

#include <algorithm>
#include <cstdint>
#include <utility>

struct sbFootprintCell
{
    int32_t dx;
    int32_t dy;
    uint16_t flag;

    bool operator<(const sbFootprintCell& b) const
    {
        if (dx != b.dx)
            return dx < b.dx;
        if (dy != b.dy)
            return dy < b.dy;
        return flag < b.flag;
    }
    bool operator==(const sbFootprintCell& b) const { return dx == b.dx && dy == b.dy && flag == b.flag; }
};

// The ordered set of a footprint's cells, kept as a sorted vector: footprints are small and are
// rebuilt every time their entity moves, so a cleared footprint keeps its storage for the next one.
class sbFootprint
{
public:
    using const_iterator = kxVector<sbFootprintCell>::const_iterator;

    sbFootprint() = default;
    sbFootprint(std::initializer_list<sbFootprintCell> cells)
    {
        for (const sbFootprintCell& c : cells)
            insert(c);
    }

    // Adds the cell in order; false (nothing changes) when it is present.
    std::pair<const_iterator, bool> insert(const sbFootprintCell& cell)
    {
        auto it = std::lower_bound(m_cells.begin(), m_cells.end(), cell);
        if (it != m_cells.end() && *it == cell)
            return {it, false};
        it = m_cells.insert(it, cell);
        return {it, true};
    }
    size_t erase(const sbFootprintCell& cell) // 1 when the cell was present, else 0
    {
        auto it = std::lower_bound(m_cells.begin(), m_cells.end(), cell);
        if (it == m_cells.end() || !(*it == cell))
            return 0;
        m_cells.erase(it);
        return 1;
    }
    size_t count(const sbFootprintCell& cell) const
    {
        return std::binary_search(m_cells.begin(), m_cells.end(), cell) ? 1 : 0;
    }
    // Replaces the cells by those given, in any order and with repeats: sorts them in place (n log n,
    // where inserting one at a time would move the cells after each new one).
    template <class Cells>
    void assign(Cells& cells)
    {
        std::sort(cells.begin(), cells.end());
        m_cells.clear();
        for (const sbFootprintCell& c : cells)
            if (m_cells.empty() || !(m_cells.back() == c))
                m_cells.push_back(c);
    }
    void clear() { m_cells.clear(); } // keeps the storage
    void swap(sbFootprint& other) { m_cells.swap(other.m_cells); }
    bool empty() const { return m_cells.empty(); }
    size_t size() const { return m_cells.size(); }
    const_iterator begin() const { return m_cells.begin(); }
    const_iterator end() const { return m_cells.end(); }
    bool operator==(const sbFootprint& b) const { return m_cells == b.m_cells; }

private:
    kxVector<sbFootprintCell> m_cells; // sorted, unique
};
