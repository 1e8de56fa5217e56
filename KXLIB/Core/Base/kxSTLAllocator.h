#pragma once
// The allocator of the engine's standard containers: storage comes from the tracked memory manager,
// heap 20 "STL" by default, as raw memory (kind 3) named after the source "Core\kxMemSTL".
// When the manager refuses (it has reported why), the installed new-handler is called and the
// request tried again; with no new-handler the allocation throws std::bad_alloc, as a standard
// allocator must (a container cannot go on without its storage).
#include "KXLIB/Core/Base/kxMem.h"

#include <cstddef>
#include <cstdint>
#include <new>

template <class T, int32_t HEAP = kxHEAP_STL>
class kxSTLAllocator
{
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using is_always_equal = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;

    template <class U>
    struct rebind
    {
        using other = kxSTLAllocator<U, HEAP>;
    };

    kxSTLAllocator() noexcept = default;
    template <class U>
    kxSTLAllocator(const kxSTLAllocator<U, HEAP>&) noexcept
    {
    }

    // max(n, 1) x sizeof(T) bytes, count 1, on HEAP.
    T* allocate(size_type n)
    {
        if (n > max_size())
            throw std::bad_array_new_length();
        const uint32_t bytes = static_cast<uint32_t>((n ? n : 1) * sizeof(T));
        for (;;)
        {
            if (void* p = kxGetMem()->Alloc(bytes, 1, HEAP, kxMEM_RAW, "Core\\kxMemSTL", __LINE__))
                return static_cast<T*>(p);
            std::new_handler handler = std::get_new_handler();
            if (!handler)
                throw std::bad_alloc();
            handler();
        }
    }

    void deallocate(T* p, size_type) noexcept
    {
        if (p)
            kxGetMem()->Free(p, kxMEM_RAW, "Core\\kxMemSTL", __LINE__);
    }

    // Requests are limited to what one block record of the manager can describe.
    size_type max_size() const noexcept { return (UINT32_MAX - 15u) / sizeof(T); }

    template <class U>
    bool operator==(const kxSTLAllocator<U, HEAP>&) const noexcept
    {
        return true;
    }
};
