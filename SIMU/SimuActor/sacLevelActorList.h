#pragma once
// The actor entities of a level in the order they entered it, each once. Leaving leaves a null hole,
// squeezed out once holes are half the list (or when the list is handed out), and an open-addressing
// index of the entities beside the list keeps entering, leaving and membership constant-time without
// a node per entity.
//
// A round walks the list as it was when the round began, passing over the entities that have left
// since (the simulation step walks the actors while a step may take one out of the level or bring one
// in). While nothing changes the list during a round, the round reads the list itself; the first
// change (entering, leaving, squeezing) first keeps a copy of the list for every round under way.
#include "KXLIB/Core/kxVector.h"

#include <cstddef>
#include <cstdint>

class weEntity;

class sacLevelActorList
{
public:
    class Round
    {
    public:
        explicit Round(const sacLevelActorList& list);
        ~Round();
        Round(const Round&) = delete;
        Round& operator=(const Round&) = delete;

        size_t GetCount() const { return m_count; } // the list's length (holes included) as the round began
        // The i-th entry of the list as it was when the round began; null for a hole and for an entity
        // that is no longer listed.
        weEntity* At(size_t i) const;

    private:
        friend class sacLevelActorList;
        const sacLevelActorList& m_list;
        Round* m_outer; // the round that was under way when this one began
        size_t m_count;
        bool m_copied = false;
        kxVector<weEntity*> m_copy;
    };

    sacLevelActorList() = default;
    sacLevelActorList(const sacLevelActorList&) = delete;
    sacLevelActorList& operator=(const sacLevelActorList&) = delete;

    bool Add(weEntity* entity);          // appended; false for null or an entity already listed
    bool Remove(const weEntity* entity); // false when not listed
    bool Contains(const weEntity* entity) const { return entity && FindEntry(entity) != kNone; }
    size_t GetCount() const { return m_count; }
    // The listed entities in order, without holes.
    const kxVector<weEntity*>& Get() const
    {
        if (m_holes)
            Compact();
        return m_items;
    }
    void Clear();

private:
    struct Entry
    {
        const weEntity* entity; // null: a free entry
        size_t index;           // the entity's slot in m_items
    };
    static constexpr size_t kNone = ~size_t(0);

    size_t Home(const weEntity* entity) const
    {
        // Fibonacci hashing of the address without its alignment bits.
        const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(entity)) >> 4) * 0x9E3779B97F4A7C15ull;
        return size_t(h >> 32) & (m_table.size() - 1);
    }
    size_t FindEntry(const weEntity* entity) const;
    void Place(const weEntity* entity, size_t index);
    void Erase(size_t at); // empties the entry and moves back those that would no longer be found
    void Grow();
    void Compact() const;
    void BeforeChange() const; // every round under way keeps a copy of the list as it is

    mutable kxVector<weEntity*> m_items;
    mutable kxVector<Entry> m_table; // a power of two long, at most half full
    size_t m_count = 0;
    mutable size_t m_holes = 0;
    mutable Round* m_rounds = nullptr; // the innermost round under way
};
