#pragma once
// A level's list of simulation components of one kind (positions, play lists, players, ...), kept
// in the order the components entered the level. Removing one is constant time: its slot is emptied
// through an index of slots, and the emptied slots are squeezed out, in one pass keeping the order,
// the next time the list is read. So a whole level of entities leaving one by one costs time linear
// in their count. The index is only looked up; nothing iterates it, so no order follows addresses.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxVector.h"

#include <cstddef>
#include <functional>
#include <unordered_map>

template <class T>
class swComponentList
{
public:
    // Appends the component; one already in the list stays where it is (a component is listed once).
    void Add(T* item)
    {
        if (!item || m_index.count(item))
            return;
        m_index.emplace(item, m_items.size());
        m_items.push_back(item);
    }
    // Takes the component out; false when it is not in the list.
    bool Remove(T* item)
    {
        auto it = m_index.find(item);
        if (it == m_index.end())
            return false;
        m_items[it->second] = nullptr;
        m_index.erase(it);
        ++m_holes;
        return true;
    }
    bool Contains(T* item) const { return m_index.count(item) != 0; }
    size_t GetCount() const { return m_index.size(); }
    // The components in the order they were added (no empty slot).
    const kxVector<T*>& Get() const
    {
        if (m_holes)
            Compact();
        return m_items;
    }
    void Clear()
    {
        m_items.clear();
        m_index.clear();
        m_holes = 0;
    }

private:
    void Compact() const
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_items.size(); ++i)
        {
            T* item = m_items[i];
            if (!item)
                continue;
            m_items[kept] = item;
            m_index[item] = kept;
            ++kept;
        }
        m_items.resize(kept);
        m_holes = 0;
    }

    using Index = std::unordered_map<T*, size_t, std::hash<T*>, std::equal_to<T*>,
                                     kxSTLAllocator<std::pair<T* const, size_t>>>;
    mutable kxVector<T*> m_items; // null: a removed component not squeezed out yet
    mutable Index m_index;        // component -> its slot
    mutable size_t m_holes = 0;
};
