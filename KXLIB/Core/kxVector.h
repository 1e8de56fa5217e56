#pragma once
// The engine's polymorphic vector: a standard vector whose storage comes from the tracked memory
// manager (heap 20 "STL"), with a virtual destructor so that classes deriving from it (kxVString)
// are destroyed whole through a base pointer. Growth is the standard one: an insertion that needs
// room allocates size + max(size, inserted count) elements (at least 1); storage never shrinks by
// itself.
#include "KXLIB/Core/Base/kxSTLAllocator.h"

#include <vector>

template <class T>
class kxVector : public std::vector<T, kxSTLAllocator<T, kxHEAP_STL>>
{
public:
    using Base = std::vector<T, kxSTLAllocator<T, kxHEAP_STL>>;
    using Base::Base;

    kxVector() = default; // no storage
    kxVector(const kxVector&) = default;
    kxVector(kxVector&&) noexcept = default;
    kxVector& operator=(const kxVector&) = default;
    kxVector& operator=(kxVector&&) noexcept = default;
    virtual ~kxVector() = default; // destroys the elements, frees the storage
};
