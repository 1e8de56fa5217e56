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
    if (kind == 0)
        return m_counts.count(object) != 0;
    return m_pairs.count(PairKey{object, kind}) != 0;
}

void sacActiveEntityList::Unindex(const sacActiveEntity& entry)
{
    m_pairs.erase(PairKey{entry.object, entry.kind});
    auto count = m_counts.find(entry.object);
    if (count != m_counts.end() && --count->second == 0)
        m_counts.erase(count);
}

bool sacActiveEntityList::Add(weEntity* object, int32_t kind, intptr_t data)
{
    if (Has(object, kind))
        return false;
    m_entries.push_back(sacActiveEntity{kind, object, data});
    m_pairs.insert(PairKey{object, kind});
    ++m_counts[object];
    return true;
}

sacActiveEntity* sacActiveEntityList::Find(weEntity* object, int32_t kind)
{
    if (!Has(object, kind))
        return nullptr;
    for (sacActiveEntity& entry : m_entries)
        if (entry.object == object && (kind == 0 || entry.kind == kind))
            return &entry;
    return nullptr;
}

bool sacActiveEntityList::RemoveAll(weEntity* object)
{
    if (!Has(object, 0))
        return false;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const sacActiveEntity& e) {
                                       if (e.object != object)
                                           return false;
                                       Unindex(e);
                                       return true;
                                   }),
                    m_entries.end());
    return true;
}

bool sacActiveEntityList::Remove(weEntity* object, int32_t kind)
{
    if (kind == 0 ? !m_pairs.count(PairKey{object, 0}) : !Has(object, kind))
        return false;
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
