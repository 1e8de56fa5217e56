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

bool sacActiveEntityList::Add(weEntity* object, int32_t kind, intptr_t data)
{
    if (Find(object, kind))
        return false;
    m_entries.push_back(sacActiveEntity{kind, object, data});
    return true;
}

sacActiveEntity* sacActiveEntityList::Find(weEntity* object, int32_t kind)
{
    for (sacActiveEntity& entry : m_entries)
        if (entry.object == object && (kind == 0 || entry.kind == kind))
            return &entry;
    return nullptr;
}

bool sacActiveEntityList::RemoveAll(weEntity* object)
{
    const size_t before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const sacActiveEntity& e) { return e.object == object; }),
                    m_entries.end());
    return m_entries.size() != before;
}

bool sacActiveEntityList::Remove(weEntity* object, int32_t kind)
{
    const size_t before = m_entries.size();
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const sacActiveEntity& e) { return e.object == object && e.kind == kind; }),
                    m_entries.end());
    return m_entries.size() != before;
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
                                       return std::binary_search(sorted.begin(), sorted.end(),
                                                                 Pair(e.object, e.kind), PairLess);
                                   }),
                    m_entries.end());
    return static_cast<uint32_t>(before - m_entries.size());
}
