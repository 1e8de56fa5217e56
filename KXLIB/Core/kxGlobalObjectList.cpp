/*
 * Keeps registered objects in order in a C-heap pointer array that doubles as it fills. Teardown
 * runs backwards, so an object can still use those registered before it. A failed allocation
 * leaves the list with the slots it has.
 */
#include "KXLIB/Core/kxGlobalObjectList.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobalObject.h"

#include <cstdlib>

kxGlobalObjectList::kxGlobalObjectList() : m_objects(nullptr), m_capacity(0), m_count(0)
{
    m_objects = static_cast<kxGlobalObject**>(std::calloc(INITIAL_CAPACITY, sizeof(kxGlobalObject*)));
    // Without the array the capacity stays 0, so Add refuses every object.
    if (m_objects)
        m_capacity = INITIAL_CAPACITY;
}

kxGlobalObjectList::~kxGlobalObjectList()
{
    DestroyAll();
    std::free(m_objects);
}

kxGlobalObject* kxGlobalObjectList::Add(kxGlobalObject* object)
{
    if (!object || m_count >= m_capacity)
    {
        kxERROR(kxERR_FAILED, "can't register global object (%d of %d slots used)", m_count, m_capacity);
        return nullptr;
    }
    m_objects[m_count++] = object;
    // With 32 slots, the 31st object triggers growth to 64.
    if (m_capacity - m_count == 1)
    {
        const int32_t capacity = m_capacity * 2;
        auto* grown = static_cast<kxGlobalObject**>(std::realloc(m_objects, capacity * sizeof(kxGlobalObject*)));
        if (!grown)
        {
            // The last slot stays free for one more object; registrations after it are refused.
            kxERROR(kxERR_FAILED, "can't grow the global object list to %d slots", capacity);
            return object;
        }
        for (int32_t i = m_capacity; i < capacity; ++i)
            grown[i] = nullptr;
        m_objects = grown;
        m_capacity = capacity;
    }
    return object;
}

void kxGlobalObjectList::DestroyAll()
{
    for (int32_t i = m_count - 1; i >= 0; --i)
    {
        kxGlobalObject* object = m_objects[i];
        if (!object)
            continue;
        // Cleared first, so Get returns null for this object while its destructor runs.
        m_objects[i] = nullptr;
        // Must precede the destructor call, because dynamic_cast needs the object still alive.
        void* whole = dynamic_cast<void*>(object); // the allocation starts at the most-derived object
        object->~kxGlobalObject();
        kxFREE(whole, kxMEM_OBJECT);
    }
    m_count = 0;
}
