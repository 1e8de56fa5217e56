#pragma once
// The actor subsystem's list of entities in a temporary state: each entry is a kind, the entity and
// a data word (a tick countdown for kinds 2 and 4, the address of a damage state for kind 5). The
// simulation tick reads kinds and data and counts the countdowns down in place; the entity manager
// walks a copy every simulation step and handles kind 10 (move the entity out of the world) and kind
// 11 (show a hidden entity again). The fire stations add 11 when a unit appears in the level and 10
// when the air unit has finished its strike. Entries keep their order of addition. Main thread only.
// An index of the (object, kind) pairs and of each object's entry count beside the entries keeps Add
// and the look-ups of absent objects constant-time, so arming a level's entries stays linear. Callers
// may change an entry's data in place, never its object or kind.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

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
        m_pairs.clear();
        m_counts.clear();
    }

    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }
    const Entries& GetEntries() const { return m_entries; }
    Entries& GetEntries() { return m_entries; } // for the tick's countdowns, which change data in place

private:
    struct PairKey
    {
        const weEntity* object;
        int32_t kind;
        bool operator==(const PairKey& o) const { return object == o.object && kind == o.kind; }
    };
    struct PairHash
    {
        size_t operator()(const PairKey& k) const
        {
            return std::hash<const void*>()(k.object) ^ (static_cast<size_t>(static_cast<uint32_t>(k.kind)) * 0x9E3779B97F4A7C15ull);
        }
    };
    bool Has(const weEntity* object, int32_t kind) const; // kind 0: any entry of the object
    void Unindex(const sacActiveEntity& entry);

    Entries m_entries;
    std::unordered_set<PairKey, PairHash> m_pairs;           // the (object, kind) of every entry
    std::unordered_map<const weEntity*, uint32_t> m_counts; // entries per object
};
