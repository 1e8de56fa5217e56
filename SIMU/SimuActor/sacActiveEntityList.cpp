#include "SIMU/SimuActor/sacActiveEntityList.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace
{
// The (object, kind) pairs a walker hands over for removal, as an open-addressing set in a power-of-two
// table at most half full: building it and asking it for every entry of the list are each linear, so
// that a step removing thousands of entries stays linear in the list's length. The address is only
// hashed to find equal pairs; no order of results depends on it.
class PairSet
{
public:
    explicit PairSet(const sacActiveEntityList::Entries& pairs)
    {
        size_t size = 16;
        while (size < pairs.size() * 2)
            size *= 2;
        m_slots.resize(size);
        for (const sacActiveEntity& p : pairs)
        {
            Slot& slot = m_slots[Find(p.object, p.kind)];
            slot = Slot{p.object, p.kind, true};
        }
    }
    bool Contains(const weEntity* object, int32_t kind) const { return m_slots[Find(object, kind)].used; }

private:
    struct Slot
    {
        const weEntity* object = nullptr;
        int32_t kind = 0;
        bool used = false;
    };
    // The slot holding the pair, or the free slot where it would go.
    size_t Find(const weEntity* object, int32_t kind) const
    {
        const uint64_t key = (uint64_t(reinterpret_cast<uintptr_t>(object)) >> 4) ^ (uint64_t(uint32_t(kind)) << 48);
        const size_t mask = m_slots.size() - 1;
        size_t at = size_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
        while (m_slots[at].used && !(m_slots[at].object == object && m_slots[at].kind == kind))
            at = (at + 1) & mask;
        return at;
    }
    kxVector<Slot> m_slots;
};
} // namespace

bool sacActiveEntityList::Has(const weEntity* object, int32_t kind) const
{
    return kind == 0 ? m_kinds.count(object) != 0 : HasKind(object, kind);
}

bool sacActiveEntityList::HasKind(const weEntity* object, int32_t kind) const
{
    if (kind >= 0 && kind < COUNTED_KINDS && m_kindEntries[size_t(kind)] == 0)
        return false; // no object has an entry of that kind
    auto it = m_kinds.find(object);
    return it != m_kinds.end() && std::find(it->second.begin(), it->second.end(), kind) != it->second.end();
}

void sacActiveEntityList::Unindex(const sacActiveEntity& entry)
{
    auto it = m_kinds.find(entry.object);
    if (it == m_kinds.end())
        return;
    kxVector<int32_t>& kinds = it->second;
    const size_t before = kinds.size();
    kinds.erase(std::remove(kinds.begin(), kinds.end(), entry.kind), kinds.end());
    CountKind(entry.kind, -int32_t(before - kinds.size()));
    if (kinds.empty())
        m_kinds.erase(it);
}

void sacActiveEntityList::DropRemoved() const
{
    if (m_dropped.empty())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i)
    {
        auto it = m_dropped.find(m_entries[i].object);
        if (it != m_dropped.end() && i < it->second)
            continue;
        m_entries[kept++] = m_entries[i];
    }
    m_entries.resize(kept);
    m_dropped.clear();
    m_droppedCount = 0;
}

bool sacActiveEntityList::Add(weEntity* object, int32_t kind, intptr_t data)
{
    if (Has(object, kind))
        return false;
    m_entries.push_back(sacActiveEntity{kind, object, data});
    m_kinds[object].push_back(kind);
    CountKind(kind, 1);
    return true;
}

bool sacActiveEntityList::RemoveAll(weEntity* object)
{
    auto it = m_kinds.find(object);
    if (it == m_kinds.end())
        return false;
    m_droppedCount += it->second.size();
    for (int32_t kind : it->second)
        CountKind(kind, -1);
    m_kinds.erase(it);
    m_dropped[object] = m_entries.size(); // its entries all lie before the end
    return true;
}

sacActiveEntity* sacActiveEntityList::Find(weEntity* object, int32_t kind)
{
    if (!Has(object, kind))
        return nullptr;
    DropRemoved();
    for (sacActiveEntity& entry : m_entries)
        if (entry.object == object && (kind == 0 || entry.kind == kind))
            return &entry;
    return nullptr;
}

bool sacActiveEntityList::Remove(weEntity* object, int32_t kind)
{
    if (!HasKind(object, kind))
        return false;
    DropRemoved();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const sacActiveEntity& e) {
                                       if (e.object != object || e.kind != kind)
                                           return false;
                                       Unindex(e);
                                       return true;
                                   }),
                    m_entries.end());
    return true;
}

uint32_t sacActiveEntityList::RemovePairs(const Entries& pairs)
{
    if (pairs.empty() || m_entries.empty())
        return 0;
    DropRemoved();
    const PairSet removed(pairs);
    const size_t before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const sacActiveEntity& e) {
                                       if (!removed.Contains(e.object, e.kind))
                                           return false;
                                       Unindex(e);
                                       return true;
                                   }),
                    m_entries.end());
    return static_cast<uint32_t>(before - m_entries.size());
}
