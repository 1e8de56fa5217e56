#pragma once
// A level's list of simulation components of one kind (positions, play lists, players, ...), kept
// in the order the components entered the level. Removing one is constant time: its slot is emptied
// through an index of slots, and the emptied slots are squeezed out, in one pass keeping the order,
// the next time the list is read or when they are half of it. So a whole level of entities leaving and
// entering one by one costs time linear in their count. The index is only looked up; nothing iterates it, so no order follows addresses.
//
// The index is an open-addressing table in one array (linear probing, at most half full), so that
// adding and removing allocate nothing once the level's count has been reached: a tracked
// allocation per entry would cost more as the game holds more blocks.
#include "KXLIB/Core/kxVector.h"

#include <cstddef>
#include <cstdint>

template <class T>
class swComponentList
{
public:
    // Appends the component; one already in the list stays where it is (a component is listed once).
    void Add(T* item)
    {
        if (!item || FindSlot(item) != kNone)
            return;
        // Emptied slots go once they are half of the list, also when nobody reads the list: a list
        // whose entities keep leaving and entering would otherwise grow by their count each time.
        if (m_holes && m_holes * 2 >= m_items.size())
            Compact();
        if ((m_count + 1) * 2 > m_table.size())
            Grow();
        Place(item, m_items.size());
        ++m_count;
        m_items.push_back(item);
    }
    // Takes the component out; false when it is not in the list.
    bool Remove(T* item)
    {
        const size_t at = FindSlot(item);
        if (at == kNone)
            return false;
        m_items[m_table[at].index] = nullptr;
        Erase(at);
        --m_count;
        ++m_holes;
        return true;
    }
    bool Contains(T* item) const { return FindSlot(item) != kNone; }
    size_t GetCount() const { return m_count; }
    size_t GetSlotCount() const { return m_items.size(); } // the components and the slots not yet squeezed out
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
        m_table.clear();
        m_count = 0;
        m_holes = 0;
    }

private:
    struct Entry
    {
        T* item;      // null: a free entry
        size_t index; // the item's slot in m_items
    };
    static constexpr size_t kNone = ~size_t(0);

    size_t Home(const T* item) const
    {
        // Fibonacci hashing of the address without its alignment bits.
        const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(item)) >> 4) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & (m_table.size() - 1);
    }
    size_t FindSlot(const T* item) const
    {
        if (!item || m_table.empty())
            return kNone;
        const size_t mask = m_table.size() - 1;
        for (size_t at = Home(item);; at = (at + 1) & mask)
        {
            if (m_table[at].item == item)
                return at;
            if (!m_table[at].item)
                return kNone;
        }
    }
    void Place(T* item, size_t index)
    {
        const size_t mask = m_table.size() - 1;
        size_t at = Home(item);
        while (m_table[at].item)
            at = (at + 1) & mask;
        m_table[at] = Entry{item, index};
    }
    // Empties an entry and moves back the entries after it that would no longer be found.
    void Erase(size_t at)
    {
        const size_t mask = m_table.size() - 1;
        size_t hole = at;
        for (size_t next = (hole + 1) & mask; m_table[next].item; next = (next + 1) & mask)
        {
            const size_t home = Home(m_table[next].item);
            // The entry stays when its home lies cyclically in (hole, next].
            const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays)
                continue;
            m_table[hole] = m_table[next];
            hole = next;
        }
        m_table[hole] = Entry{nullptr, 0};
    }
    void Grow()
    {
        kxVector<Entry> old;
        old.swap(m_table);
        m_table.assign(old.empty() ? 16 : old.size() * 2, Entry{nullptr, 0});
        for (const Entry& e : old)
            if (e.item)
                Place(e.item, e.index);
    }
    void Compact() const
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_items.size(); ++i)
        {
            T* item = m_items[i];
            if (!item)
                continue;
            m_items[kept] = item;
            m_table[FindSlot(item)].index = kept;
            ++kept;
        }
        m_items.resize(kept);
        m_holes = 0;
    }

    mutable kxVector<T*> m_items;    // null: a removed component not squeezed out yet
    mutable kxVector<Entry> m_table; // component -> its slot; a power of two entries, or none
    size_t m_count = 0;
    mutable size_t m_holes = 0;
};
