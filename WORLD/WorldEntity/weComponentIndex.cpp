#include "WORLD/WorldEntity/weComponentIndex.h"

weComponent*& weComponentIndex::operator[](uint16_t id)
{
    const size_t at = Position(id, false);
    if (at > 0 && m_entries[at - 1].first == id)
        return m_entries[at - 1].second;
    return m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), value_type{id, nullptr})->second;
}
