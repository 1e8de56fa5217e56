/*
 * Keeps an ordered list of entity pointers in step with a hash table that maps each pointer to its
 * place in the list. Whatever alters the list calls BeforeChange first, so that rounds under way
 * can save what they are walking. Probing in the table ends at a free entry, which Add guarantees
 * by growing the table before it would pass half full.
 */
#include "SIMU/SimuActor/sacLevelActorList.h"

sacLevelActorList::Round::Round(const sacLevelActorList& list)
    : m_list(list), m_outer(list.m_rounds), m_count(list.m_items.size())
{
    list.m_rounds = this;
}

sacLevelActorList::Round::~Round()
{
    // Rounds end in the reverse order of their start (they live on the stack).
    m_list.m_rounds = m_outer;
}

weEntity* sacLevelActorList::Round::At(size_t i) const
{
    if (i >= m_count)
        return nullptr;
    if (!m_copied)
        return m_list.m_items[i]; // unchanged since the round began: every entity is still listed
    // An entity brought in during the round is not in the copy; one that left and came back is
    // found at its old position. The check compares addresses and does not read the entity.
    weEntity* entity = m_copy[i];
    return entity && m_list.Contains(entity) ? entity : nullptr;
}

void sacLevelActorList::BeforeChange() const
{
    // Rounds that already have a copy are skipped, as the list has changed since they began.
    for (Round* round = m_rounds; round; round = round->m_outer)
        if (!round->m_copied)
        {
            round->m_copy.assign(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(round->m_count));
            round->m_copied = true;
        }
}

bool sacLevelActorList::Add(weEntity* entity)
{
    if (!entity || FindEntry(entity) != kNone)
        return false;
    BeforeChange();
    // With 16 entries the eighth entity still fits (16 > 16 fails), while the ninth doubles the
    // table to 32.
    if ((m_count + 1) * 2 > m_table.size())
        Grow();
    Place(entity, m_items.size());
    m_items.push_back(entity);
    ++m_count;
    return true;
}

bool sacLevelActorList::Remove(const weEntity* entity)
{
    const size_t at = entity ? FindEntry(entity) : kNone;
    if (at == kNone)
        return false;
    // Must precede the null written below, or a round's copy would lack the entry.
    BeforeChange();
    m_items[m_table[at].index] = nullptr;
    Erase(at);
    --m_count;
    if (++m_holes * 2 > m_items.size())
        Compact();
    return true;
}

void sacLevelActorList::Clear()
{
    BeforeChange();
    m_items.clear();
    m_table.clear();
    m_count = 0;
    m_holes = 0;
}

size_t sacLevelActorList::FindEntry(const weEntity* entity) const
{
    // An empty table has no valid mask, so Home cannot be used on it.
    if (m_table.empty())
        return kNone;
    const size_t mask = m_table.size() - 1;
    for (size_t at = Home(entity);; at = (at + 1) & mask)
    {
        if (m_table[at].entity == entity)
            return at;
        if (!m_table[at].entity)
            return kNone;
    }
}

void sacLevelActorList::Place(const weEntity* entity, size_t index)
{
    const size_t mask = m_table.size() - 1;
    size_t at = Home(entity);
    while (m_table[at].entity)
        at = (at + 1) & mask;
    m_table[at] = Entry{entity, index};
}

// Closes the gap without tombstones, since FindEntry stops at the first free entry. With the hole
// at 5, an entry at 6 whose home is 5 moves back, while one whose home is 6 stays.
void sacLevelActorList::Erase(size_t at)
{
    const size_t mask = m_table.size() - 1;
    size_t hole = at;
    for (size_t next = (hole + 1) & mask; m_table[next].entity; next = (next + 1) & mask)
    {
        const size_t home = Home(m_table[next].entity);
        // The entry stays when its home lies cyclically in (hole, next].
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays)
            continue;
        m_table[hole] = m_table[next];
        hole = next;
    }
    m_table[hole] = Entry{nullptr, 0};
}

void sacLevelActorList::Grow()
{
    kxVector<Entry> old;
    old.swap(m_table);
    m_table.assign(old.empty() ? 16 : old.size() * 2, Entry{nullptr, 0});
    // Home depends on the table's length, so the entries are placed afresh.
    for (const Entry& e : old)
        if (e.entity)
            Place(e.entity, e.index);
}

void sacLevelActorList::Compact() const
{
    if (m_holes == 0)
        return;
    BeforeChange();
    size_t kept = 0;
    // Works in place because kept never passes the entry being read: {A, null, B} becomes {A, B},
    // and B's index changes from 2 to 1.
    for (weEntity* entity : m_items)
    {
        if (!entity)
            continue;
        m_items[kept] = entity;
        m_table[FindEntry(entity)].index = kept;
        ++kept;
    }
    m_items.resize(kept);
    m_holes = 0;
}
