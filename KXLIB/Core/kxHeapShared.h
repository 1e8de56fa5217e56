#pragma once
// Shared engine objects on the tracked heaps. kxMakeHeapShared<T>(heap, args...) constructs the
// object in a block of the named heap (so the memory statistics count it on that heap's row) and
// shares it through kxMakeSharedPtr (its count block from the count pool); when the last reference
// goes, the object's destructor runs and its block goes back to its heap. Like std::make_shared it
// never answers null: an exhausted heap (reported by the manager) or a throwing constructor throws,
// with nothing left allocated.
#include "KXLIB/Core/Base/kxSharedCountAllocator.h"
#include "KXLIB/Core/kxGlobals.h"

#include <memory>
#include <new>
#include <utility>

template <class T, class... A>
std::shared_ptr<T> kxMakeHeapShared(int32_t heap, A&&... args)
{
    void* block = kxALLOC(static_cast<uint32_t>(sizeof(T)), 1, heap, kxMEM_OBJECT);
    if (!block)
        throw std::bad_alloc();
    T* object = nullptr;
    try
    {
        object = new (block) T(std::forward<A>(args)...);
    }
    catch (...)
    {
        kxFREE(block, kxMEM_OBJECT);
        throw;
    }
    return kxMakeSharedPtr(object, kxHeapDelete<T>());
}
