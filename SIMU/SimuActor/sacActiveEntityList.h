#pragma once
// The actor subsystem's list of entities in a temporary state: each entry is a kind, the entity and
// a data word (a tick countdown for kinds 2 and 4, the address of a damage state for kind 5). The
// simulation tick reads kinds and data and counts the countdowns down in place; the entity manager
// walks a copy every simulation step and handles kind 10 (move the entity out of the world) and kind
// 11 (show a hidden entity again). The fire stations add 11 when a unit appears in the level and 10
// when the air unit has finished its strike. Entries keep their order of addition. Main thread only.
// An index of each object's entry kinds beside the entries keeps Add, RemoveAll and the look-ups of
// absent objects constant-time, so arming a level's entries stays linear. RemoveAll only unindexes
// the object and notes where the list ended: its entries are dropped together, in one pass, before
// the entries are next read, so that actors leaving their state every step cost a pass a step, not
// a pass each. Callers may change an entry's data in place, never its object or kind.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <array>
#include <unordered_map>

class weEntity;

enum sacEActiveKind : int32_t
{
    sacACTIVE_COUNTDOWN = 2,
    sacACTIVE_COUNTDOWN_2 = 4,
    sacACTIVE_DAMAGED = 5,
    sacACTIVE_HURT = 9, // losing stamina or life to fire or smoke this step (status gauges)
    sacACTIVE_MOVE_OUT = 10,
    sacACTIVE_SHOW = 11,
};

struct sacActiveEntity
{
    int32_t kind;
    weEntity* object; // not owned
    intptr_t data;    // pointer-sized: a countdown or an address, by kind
};

class sacActiveEntityList
{
public:
    using Entries = kxVector<sacActiveEntity>;

    sacActiveEntityList() = default;
    virtual ~sacActiveEntityList() = default;
    sacActiveEntityList(const sacActiveEntityList&) = delete;
    sacActiveEntityList& operator=(const sacActiveEntityList&) = delete;

    // Appends an entry unless one of the object with that kind exists (kind 0 matches an entry of
    // any kind); an existing entry keeps its data. True when appended.
    bool Add(weEntity* object, int32_t kind, intptr_t data);
    // Removes every entry of the object, whatever its kind; true when one was removed.
    bool RemoveAll(weEntity* object);
    // The first entry of the object whose kind matches (0 matches any kind); null when none.
    sacActiveEntity* Find(weEntity* object, int32_t kind);
    // Removes every entry of that object and kind; true when one was removed.
    bool Remove(weEntity* object, int32_t kind);
    // Removes, in one pass, every entry whose (object, kind) pair is listed in pairs (which holds
    // entries whose data is not looked at). The count removed. For walkers that handle many entries
    // in one step, so that the step stays linear in the list's length.
    uint32_t RemovePairs(const Entries& pairs);
    void Clear()
    {
        m_entries.clear();
        m_kinds.clear();
        m_kindEntries.fill(0);
        m_dropped.clear();
        m_droppedCount = 0;
    }

    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size() - m_droppedCount); }
    const Entries& GetEntries() const
    {
        DropRemoved();
        return m_entries;
    }
    Entries& GetEntries() // for the tick's countdowns, which change data in place
    {
        DropRemoved();
        return m_entries;
    }

private:
    bool Has(const weEntity* object, int32_t kind) const;     // kind 0: any entry of the object
    bool HasKind(const weEntity* object, int32_t kind) const; // an entry of exactly that kind
    void Unindex(const sacActiveEntity& entry);
    void DropRemoved() const; // the pass that takes out the entries of objects RemoveAll unindexed

    mutable Entries m_entries;
    std::unordered_map<const weEntity*, kxVector<int32_t>> m_kinds; // the kinds of each object's entries
    // How many objects m_kinds lists with each small kind: a step asks every actor to drop a kind that
    // most often no entry has, and is answered without reaching into the map.
    static constexpr int32_t COUNTED_KINDS = 32;
    std::array<uint32_t, COUNTED_KINDS> m_kindEntries{};
    void CountKind(int32_t kind, int32_t change)
    {
        if (kind >= 0 && kind < COUNTED_KINDS)
            m_kindEntries[size_t(kind)] += uint32_t(change);
    }
    // Objects whose entries RemoveAll took out, with the list's length at that moment: their entries
    // before it are gone, those added since stay.
    mutable std::unordered_map<const weEntity*, size_t> m_dropped;
    mutable size_t m_droppedCount = 0; // entries still in m_entries that are gone
};
