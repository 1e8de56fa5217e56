#pragma once
// Where the device layer takes the CPU copies of texture levels from. By default the C heap; a
// user of the layer (the graphics engine) may hand it a pair of functions so that this memory is
// counted where the user counts its own. Each block is given back through the pair it came from,
// so changing the pair later leaves earlier blocks sound.
#include <cstddef>
#include <cstdlib>
#include <new>

struct pl3DHostMemory
{
    void* (*allocate)(std::size_t bytes); // null when there is no memory
    void (*release)(void* block);
};

// The pair new blocks come from; null puts back the C heap. Main thread only.
void pl3DSetHostMemory(const pl3DHostMemory* memory);
const pl3DHostMemory& pl3DGetHostMemory();

// A standard allocator over the pair that was current when it was made (copies keep that pair).
template <class T>
class pl3DHostAllocator
{
public:
    using value_type = T;

    pl3DHostAllocator() noexcept : m_memory(pl3DGetHostMemory()) {}
    template <class U>
    pl3DHostAllocator(const pl3DHostAllocator<U>& other) noexcept : m_memory(other.m_memory)
    {
    }

    T* allocate(std::size_t n)
    {
        void* block = n <= static_cast<std::size_t>(-1) / sizeof(T) ? m_memory.allocate(n * sizeof(T)) : nullptr;
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) noexcept { m_memory.release(p); }

    template <class U>
    bool operator==(const pl3DHostAllocator<U>& other) const noexcept
    {
        return m_memory.allocate == other.m_memory.allocate && m_memory.release == other.m_memory.release;
    }

private:
    template <class U>
    friend class pl3DHostAllocator;
    pl3DHostMemory m_memory;
};
