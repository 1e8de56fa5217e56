#pragma once
// Shared pointers whose reference-count block comes from the memory manager's count pool.
//
// A std::shared_ptr made from an object pointer keeps its counts in a separate control block; given
// this allocator, that block is taken from the count pool (32-byte nodes) of the process-wide manager
// when it fits a node, and from heap 0 otherwise, and goes back there when the last reference goes.
//
//     std::shared_ptr<mgTexture> tex = kxMakeSharedPtr(texture);                 // delete texture
//     std::shared_ptr<mgShadowMap> map = kxMakeSharedPtr(shadowMap, MyDeleter{});
//
// The count pool takes the manager's lock, so pointers may be shared and dropped on any thread.
#include "KXLIB/Core/Base/kxMem.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

template <class T>
class kxSharedCountAllocator
{
public:
    using value_type = T;
    using is_always_equal = std::true_type;

    kxSharedCountAllocator() noexcept = default;
    template <class U>
    kxSharedCountAllocator(const kxSharedCountAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        kxMem* mem = kxGetMem();
        const std::size_t bytes = n * sizeof(T);
        void* p = bytes <= mem->GetCountBlockSize()
                      ? mem->AllocCountBlock()
                      : (bytes <= UINT32_MAX - 15u ? mem->Alloc(static_cast<uint32_t>(bytes), 1, kxHEAP_DEFAULT, kxMEM_RAW,
                                                                __FILE__, __LINE__)
                                                   : nullptr);
        if (!p)
            throw std::bad_alloc(); // reported by the manager; a shared pointer cannot exist without its counts
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        kxMem* mem = kxGetMem();
        if (n * sizeof(T) <= mem->GetCountBlockSize())
            mem->FreeCountBlock(p);
        else
            mem->Free(p, kxMEM_RAW, __FILE__, __LINE__);
    }

    template <class U>
    bool operator==(const kxSharedCountAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Shares an object whose count block comes from the count pool; the deleter runs when the last
// reference goes (std::default_delete by default).
template <class T, class D = std::default_delete<T>>
std::shared_ptr<T> kxMakeSharedPtr(T* object, D deleter = D())
{
    return std::shared_ptr<T>(object, std::move(deleter), kxSharedCountAllocator<T>());
}
