#pragma once
// weComponentCast<T>(component): what dynamic_cast<T*>(component) gives, for the per-step look-ups of
// thousands of entities. The answer depends only on the component's dynamic class and the place of
// the weComponent part in it, and both are told by the object's virtual table: the cast remembers, per
// target class and thread, the answers of the last few tables it met (the offset to add, or "not a T")
// and takes dynamic_cast only for a table it has not met yet. A hit reads the object's first word,
// which the caller reads anyway to use the component, and a few words of its own, instead of walking
// the class hierarchy's type infos.
#include "WORLD/WorldEntity/weComponent.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace weComponentCastDetail
{
struct Memo
{
    static constexpr uint32_t SLOTS = 4; // the classes one target meets in a step: a few at most
    const void* table[SLOTS] = {};
    std::ptrdiff_t offset[SLOTS] = {};
    bool isA[SLOTS] = {};
    uint32_t next = 0; // the slot the next new table takes (oldest first)
};

// The object's virtual table pointer: its first word (every weComponent is polymorphic).
inline const void* TableOf(const weComponent* component)
{
    const void* table;
    std::memcpy(&table, static_cast<const void*>(component), sizeof table);
    return table;
}
} // namespace weComponentCastDetail

template <class T>
T* weComponentCast(weComponent* component)
{
    static_assert(std::is_polymorphic_v<weComponent> && std::is_base_of_v<weComponent, T>);
    if (!component)
        return nullptr;
    thread_local weComponentCastDetail::Memo memo;
    const void* table = weComponentCastDetail::TableOf(component);
    char* const base = reinterpret_cast<char*>(component);
    for (uint32_t i = 0; i < weComponentCastDetail::Memo::SLOTS; ++i)
        if (memo.table[i] == table)
            return memo.isA[i] ? reinterpret_cast<T*>(base + memo.offset[i]) : nullptr;
    T* cast = dynamic_cast<T*>(component);
    const uint32_t slot = memo.next;
    memo.next = (slot + 1) % weComponentCastDetail::Memo::SLOTS;
    memo.table[slot] = table;
    memo.isA[slot] = cast != nullptr;
    memo.offset[slot] = cast ? reinterpret_cast<char*>(cast) - base : 0;
    return cast;
}

template <class T>
const T* weComponentCast(const weComponent* component)
{
    return weComponentCast<T>(const_cast<weComponent*>(component));
}
