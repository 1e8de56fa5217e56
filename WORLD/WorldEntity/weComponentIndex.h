#pragma once
// An entity's components by type id, in increasing id order, an id at most once. An entry may hold
// null (its component was destroyed and the entry kept). The simulation looks components up every
// step for thousands of entities, so the index lives inside the entity, beside its type: the ids in
// one short array (a scan reads a cache line), the components in another, and only an entity with
// more than INLINE components spills to the heap. A look-up then costs no pointer chase into another
// page, where a tree costs a scattered node per level.
//
// Iterates like the ordered map it replaces: entries (pairs with .first the id and .second the
// component, handed out by value) in id order. Adding or erasing an entry moves the entries after it:
// code that changes the index while walking it walks by id (see weEntity::DestroyComponents).
#include <cstddef>
#include <cstdint>
#include <utility>

class weComponent;

class weComponentIndex
{
public:
    static constexpr uint32_t INLINE = 16; // entries held without a heap block
    using value_type = std::pair<uint16_t, weComponent*>;

    class const_iterator
    {
    public:
        using value_type = weComponentIndex::value_type;
        using difference_type = std::ptrdiff_t;
        struct Arrow // what -> points at: an entry handed out by value
        {
            value_type entry;
            const value_type* operator->() const { return &entry; }
        };
        const_iterator() = default;
        const_iterator(const weComponentIndex* index, uint32_t at) : m_index(index), m_at(at) {}
        value_type operator*() const { return {m_index->m_ids[m_at], m_index->m_components[m_at]}; }
        Arrow operator->() const { return Arrow{**this}; }
        const_iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_at == o.m_at && m_index == o.m_index; }
        bool operator!=(const const_iterator& o) const { return !(*this == o); }

    private:
        const weComponentIndex* m_index = nullptr;
        uint32_t m_at = 0;
    };
    using iterator = const_iterator;

    weComponentIndex() = default;
    ~weComponentIndex();
    weComponentIndex(const weComponentIndex&) = delete;
    weComponentIndex& operator=(const weComponentIndex&) = delete;

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_count}; }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    void clear(); // no entry; a heap block is given back

    // The component of that id; null when there is no entry (or it holds null).
    weComponent* Get(uint16_t id) const
    {
        const uint32_t at = Position(id);
        return at < m_count && m_ids[at] == id ? m_components[at] : nullptr;
    }
    bool Contains(uint16_t id) const
    {
        const uint32_t at = Position(id);
        return at < m_count && m_ids[at] == id;
    }
    // Makes the entry of that id hold the component (an entry is added when there is none); the
    // component it held before, or null.
    weComponent* Set(uint16_t id, weComponent* component);
    bool Erase(uint16_t id); // false when there is no entry of that id
    // Entries by position (below size()), and the position of the first entry whose id is above the
    // given one (size() when none): walks that survive changes.
    uint16_t IdAt(size_t at) const { return m_ids[at]; }
    weComponent* ComponentAt(size_t at) const { return m_components[at]; }
    void SetAt(size_t at, weComponent* component) { m_components[at] = component; }
    size_t UpperBound(uint16_t id) const
    {
        const uint32_t at = Position(id);
        return at < m_count && m_ids[at] == id ? at + 1 : at;
    }

private:
    // The first entry whose id is not below the given one. A plain forward scan over the ids: a few
    // dozen bytes, and it stops at the first id not below.
    uint32_t Position(uint16_t id) const
    {
        uint32_t i = 0;
        while (i < m_count && m_ids[i] < id)
            ++i;
        return i;
    }
    void Reserve(uint32_t capacity);

    uint32_t m_count = 0;
    uint32_t m_capacity = INLINE;
    uint16_t* m_ids = m_inlineIds;
    weComponent** m_components = m_inlineComponents;
    uint16_t m_inlineIds[INLINE] = {};
    weComponent* m_inlineComponents[INLINE] = {};
};
