/*
 * Holds the pair of memory functions that a newly made pl3DHostAllocator copies, malloc and free
 * by default.
 */
#include "PLATFORM/Device3D/pl3DHostMemory.h"

namespace
{
void* CAllocate(std::size_t bytes)
{
    // malloc(0) may answer null, which pl3DHostAllocator takes for lack of memory.
    return std::malloc(bytes ? bytes : 1);
}

void CRelease(void* block)
{
    std::free(block);
}

constexpr pl3DHostMemory kCHeap{&CAllocate, &CRelease};
pl3DHostMemory s_memory = kCHeap;
} // namespace

void pl3DSetHostMemory(const pl3DHostMemory* memory)
{
    // A pair lacking either function also restores the C heap.
    s_memory = memory && memory->allocate && memory->release ? *memory : kCHeap;
}

const pl3DHostMemory& pl3DGetHostMemory()
{
    return s_memory;
}
