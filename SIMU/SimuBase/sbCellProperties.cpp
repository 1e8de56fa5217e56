/*
 * Keeps, for one cell, how many holders each counted flag has and which entities stand there. Flag
 * changes go through the counts to the cell's own flag word, so a bit shared by several holders
 * survives until the last one leaves. The entity list lives inside the record while it is small
 * and wholly in a vector beyond that; m_count decides which storage is valid.
 */
#include "SIMU/SimuBase/sbCellProperties.h"

#include <algorithm>

namespace
{
// A bit's position here is its index in m_counts.
constexpr uint16_t kCountedBits[sbCellProperties::COUNT_SLOTS] = {
    sbCELL_BLOCKED,      sbCELL_FIRE_ZONE_1,  sbCELL_FIRE_ZONE_2, sbCELL_FIRE_ZONE_3,   sbCELL_FIRE_ZONE_4,
    sbCELL_FIRE_ZONE_5,  sbCELL_OCCUPATION_2, sbCELL_OCCUPATION_1, sbCELL_OPENING, sbCELL_ENTITY_ORIGIN,
    sbCELL_OPENING_RAISED};
} // namespace

sbCellProperties::sbCellProperties(sbCell* cell) : m_cell(cell), m_count(0), m_inline{}, m_counts{}
{
}

int32_t sbCellProperties::s_CountSlot(uint16_t bit)
{
    for (int32_t i = 0; i < COUNT_SLOTS; ++i)
        if (kCountedBits[i] == bit)
            return i;
    return -1;
}

// Expects a single bit: a combination of flags matches no slot and gives 0.
uint32_t sbCellProperties::GetHolderCount(uint16_t flag) const
{
    const int32_t slot = s_CountSlot(flag);
    return slot < 0 ? 0 : m_counts[slot];
}

void sbCellProperties::AddFlags(uint16_t flags)
{
    // A full counter stays at its maximum, since wrapping to 0 would lose all holders.
    if (flags & COUNTED_FLAGS)
        for (int32_t i = 0; i < COUNT_SLOTS; ++i)
            if ((flags & kCountedBits[i]) && m_counts[i] != UINT16_MAX)
                ++m_counts[i];
    m_cell->flags |= flags;
}

void sbCellProperties::RemoveFlags(uint16_t flags)
{
    // With two holders the bit is dropped from clear and the count becomes 1; the next removal
    // clears it. Uncounted flags clear at once.
    uint16_t clear = flags;
    if (flags & COUNTED_FLAGS)
        for (int32_t i = 0; i < COUNT_SLOTS; ++i)
        {
            if (!(flags & kCountedBits[i]))
                continue;
            if (m_counts[i] > 1)
                clear &= static_cast<uint16_t>(~kCountedBits[i]); // another holder remains
            if (m_counts[i] > 0)
                --m_counts[i];
        }
    m_cell->flags &= static_cast<uint16_t>(~clear);
}

// Duplicates are not checked, so an entity added twice needs two removals.
void sbCellProperties::AddEntity(weEntity* entity)
{
    if (m_count < INLINE_ENTITIES)
    {
        m_inline[m_count++] = entity;
        return;
    }
    if (m_count == INLINE_ENTITIES) // moving out of the record
    {
        m_overflow.reserve(INLINE_ENTITIES * 2);
        m_overflow.assign(m_inline, m_inline + INLINE_ENTITIES);
    }
    else if (m_overflow.capacity() == m_overflow.size())
        m_overflow.reserve(m_overflow.size() * 2);
    m_overflow.push_back(entity);
    ++m_count;
}

bool sbCellProperties::RemoveEntity(weEntity* entity)
{
    if (m_count <= INLINE_ENTITIES)
    {
        weEntity** end = m_inline + m_count;
        weEntity** it = std::find(m_inline, end, entity);
        if (it == end)
            return false;
        // Closes the gap, keeping the order of the rest.
        std::copy(it + 1, end, it);
        --m_count;
        return true;
    }
    auto it = std::find(m_overflow.begin(), m_overflow.end(), entity);
    if (it == m_overflow.end())
        return false;
    m_overflow.erase(it);
    if (--m_count == INLINE_ENTITIES) // back into the record
    {
        std::copy(m_overflow.begin(), m_overflow.end(), m_inline);
        m_overflow.clear();
    }
    return true;
}
