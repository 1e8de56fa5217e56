#include "SIMU/SimuActor/sacActiveEntityList.h"

#include <algorithm>
#include <utility>

namespace
{
using Pair = std::pair<const weEntity*, int32_t>;

// Pairs are compared by the entity's address only to find equal pairs; no order of results depends
// on it.
bool PairLess(const Pair& a, const Pair& b)
{
    return std::less<const weEntity*>()(a.first, b.first) || (a.first == b.first && a.second < b.second);
}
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
    kxVector<Pair> sorted;
    sorted.reserve(pairs.size());
    for (const sacActiveEntity& p : pairs)
        sorted.emplace_back(p.object, p.kind);
    std::sort(sorted.begin(), sorted.end(), PairLess);
    const size_t before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const sacActiveEntity& e) {
                                       if (!std::binary_search(sorted.begin(), sorted.end(), Pair(e.object, e.kind),
                                                               PairLess))
                                           return false;
                                       Unindex(e);
                                       return true;
                                   }),
                    m_entries.end());
    return static_cast<uint32_t>(before - m_entries.size());
}
