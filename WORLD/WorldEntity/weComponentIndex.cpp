/*
 * Keeps an entity's components sorted by id in two parallel arrays, which start inside the object
 * and move to the heap together when a seventeenth entry arrives. Comparing m_ids with m_inlineIds
 * tells which storage is in use, so both pointers and m_capacity must change together. The index
 * never deletes a component.
 */
#include "WORLD/WorldEntity/weComponentIndex.h"

#include "KXLIB/Core/Base/kxSTLAllocator.h"

#include <algorithm>

namespace
{
// Heap blocks come from the engine's tracked memory, as the containers' storage does.
kxSTLAllocator<uint16_t> s_ids;
kxSTLAllocator<weComponent*> s_components;
} // namespace

weComponentIndex::~weComponentIndex()
{
    clear();
}

void weComponentIndex::clear()
{
    if (m_ids != m_inlineIds)
    {
        s_ids.deallocate(m_ids, m_capacity);
        s_components.deallocate(m_components, m_capacity);
        // Pointing back at the inline arrays lets the index be filled again and keeps a second
        // clear, such as the destructor's, from freeing the blocks twice.
        m_ids = m_inlineIds;
        m_components = m_inlineComponents;
        m_capacity = INLINE;
    }
    m_count = 0;
}

void weComponentIndex::Reserve(uint32_t capacity)
{
    if (capacity <= m_capacity)
        return;
    uint16_t* ids = s_ids.allocate(capacity);
    weComponent** components = s_components.allocate(capacity);
    std::copy(m_ids, m_ids + m_count, ids);
    std::copy(m_components, m_components + m_count, components);
    if (m_ids != m_inlineIds)
    {
        s_ids.deallocate(m_ids, m_capacity);
        s_components.deallocate(m_components, m_capacity);
    }
    m_ids = ids;
    m_components = components;
    m_capacity = capacity;
}

weComponent* weComponentIndex::Set(uint16_t id, weComponent* component)
{
    const uint32_t at = Position(id);
    if (at < m_count && m_ids[at] == id)
    {
        weComponent* former = m_components[at];
        m_components[at] = component;
        return former;
    }
    if (m_count == m_capacity)
        Reserve(m_capacity * 2);
    // Copies from the back because the ranges overlap: adding 5 to ids 3, 7, 9 gives position 1,
    // moves 9 and then 7 up, and frees slot 1.
    std::copy_backward(m_ids + at, m_ids + m_count, m_ids + m_count + 1);
    std::copy_backward(m_components + at, m_components + m_count, m_components + m_count + 1);
    m_ids[at] = id;
    m_components[at] = component;
    ++m_count;
    return nullptr;
}

bool weComponentIndex::Erase(uint16_t id)
{
    const uint32_t at = Position(id);
    if (at >= m_count || m_ids[at] != id)
        return false;
    std::copy(m_ids + at + 1, m_ids + m_count, m_ids + at);
    std::copy(m_components + at + 1, m_components + m_count, m_components + at);
    --m_count;
    return true;
}
