#pragma once
// A base that names the tracked heap of a class whose objects are made by new in many places (scene
// nodes, motion event handlers, tracks and keys): every new of the class or of a class derived from it
// takes a block of that heap, and every delete (also an owner's: std::unique_ptr, kxOwner) gives it
// back there, so the memory statistics count the objects on that heap's row. Placement new into
// storage the caller owns (kxMakeHeapOwner, kxMakeHeapShared) stays available.
#include "KXLIB/Core/Base/kxMem.h"

#include <cstddef>
#include <cstdint>
#include <new>

template <int32_t HEAP>
class kxHeapObject
{
public:
    static constexpr int32_t HEAP_INDEX = HEAP;

    // Throws std::bad_alloc when the heap cannot give the block (the manager reports it).
    static void* operator new(std::size_t size)
    {
        if (void* block = kxALLOC(static_cast<uint32_t>(size), 1, HEAP, kxMEM_OBJECT))
            return block;
        throw std::bad_alloc();
    }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept
    {
        if (block)
            kxFREE(block, kxMEM_OBJECT);
    }
    static void operator delete(void*, void*) noexcept {}

protected:
    kxHeapObject() = default;
    ~kxHeapObject() = default;
};
