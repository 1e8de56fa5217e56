#pragma once
// An entity's components by type id: (id, component) entries in one contiguous block, in increasing
// id order, an id at most once. An entry may hold null (its component was destroyed and the entry
// kept). An entity carries a dozen components or so and the simulation looks them up every step for
// thousands of entities: a short scan of one small block costs a cache line or two where a tree costs
// a scattered node per level.
//
// Iterates like the ordered map it replaces (entries with .first and .second, in id order). Adding or
// erasing an entry moves the entries after it: code that changes the index while walking it walks by
// id (see weEntity::DestroyComponents).
#include "KXLIB/Core/kxVector.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class weComponent;

class weComponentIndex
{
public:
    using value_type = std::pair<uint16_t, weComponent*>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    iterator begin() { return m_entries.data(); }
    iterator end() { return m_entries.data() + m_entries.size(); }
    const_iterator begin() const { return m_entries.data(); }
    const_iterator end() const { return m_entries.data() + m_entries.size(); }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }

    // The entry of that id, or end().
    iterator find(uint16_t id) { return begin() + Position(id, true); }
    const_iterator find(uint16_t id) const { return begin() + Position(id, true); }
    // The component of that id; null when there is no entry (or it holds null).
    weComponent* Get(uint16_t id) const
    {
        const_iterator it = find(id);
        return it != end() ? it->second : nullptr;
    }
    // The component held for that id, a null entry made in its place when there was none.
    weComponent*& operator[](uint16_t id);
    // Removes the entry (an iterator from find, not end()).
    void erase(const_iterator it) { m_entries.erase(m_entries.begin() + (it - begin())); }
    // The first entry whose id is above the given one, or end(): walks that survive changes.
    iterator upper_bound(uint16_t id) { return begin() + Position(id, false); }

private:
    // exact: the entry of that id, or size() when absent; otherwise the first entry above the id. A
    // plain forward scan: the block is a few cache lines, and the scan stops at the first larger id.
    size_t Position(uint16_t id, bool exact) const
    {
        const size_t count = m_entries.size();
        const value_type* entries = m_entries.data();
        size_t i = 0;
        while (i < count && entries[i].first < id)
            ++i;
        if (exact)
            return i < count && entries[i].first == id ? i : count;
        return i < count && entries[i].first == id ? i + 1 : i;
    }

    kxVector<value_type> m_entries;
};
