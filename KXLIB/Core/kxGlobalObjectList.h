#pragma once
// The library's global object list: objects registered at start-up and destroyed at shut-down from
// the last registered to the first. The slot array lives on the C heap. Not locked: registration
// happens on the main thread.
#include <cstdint>

class kxGlobalObject;

class kxGlobalObjectList
{
public:
    static constexpr int32_t INITIAL_CAPACITY = 32;

    kxGlobalObjectList();  // 32 empty slots
    ~kxGlobalObjectList(); // DestroyAll, then frees the slot array
    kxGlobalObjectList(const kxGlobalObjectList&) = delete;
    kxGlobalObjectList& operator=(const kxGlobalObjectList&) = delete;

    // Appends the object and returns it. When the append leaves exactly one free slot the capacity is
    // doubled. Null (after a report on channel -1) when the object is null or the list cannot grow
    // (the object is then not registered).
    kxGlobalObject* Add(kxGlobalObject* object);
    // From the last object to the first: runs its destructor, frees it through kxMem::Free (kind 1,
    // on the whole object even when kxGlobalObject is not its first base) and clears its slot.
    void DestroyAll();

    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    kxGlobalObject* Get(int32_t index) const { return index >= 0 && index < m_count ? m_objects[index] : nullptr; }

private:
    kxGlobalObject** m_objects;
    int32_t m_capacity;
    int32_t m_count;
};
