#pragma once
// 2-D grid of elements (cell grids, rasters, images): element (x, y) at data[x + y · width], no bounds
// check. The array frees its buffer only when it owns it; an owned buffer lives on heap 0 of the
// tracked memory manager (kxALLOC(sizeof(T), count, kxHEAP_DEFAULT, kxMEM_ARRAY)). Elements are never
// destroyed one by one, so T must be trivially destructible.
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"

#include <cstdint>
#include <new>
#include <type_traits>

template <typename T>
class mmArray2
{
    static_assert(std::is_trivially_destructible_v<T>, "mmArray2 frees its buffer without destroying elements");

public:
    mmArray2() = default;                       // no data, 0 x 0, owned
    ~mmArray2() { Free(); }                     // frees an owned buffer
    mmArray2(const mmArray2&) = delete;         // one owner per buffer
    mmArray2& operator=(const mmArray2&) = delete;

    T* Get(uint32_t x, uint32_t y) const { return m_data + (x + y * m_width); } // element (x, y); no bounds check
    // Takes the buffer; the previous one is NOT freed (the caller keeps it).
    void Set(T* data, uint32_t width, uint32_t height, bool owned);
    // Frees the previous buffer when owned, then takes the new one.
    void Attach(T* data, uint32_t width, uint32_t height, bool owned);
    void Free();                                // frees an owned buffer; back to no data, 0 x 0, owned
    // width x height elements: the same element count keeps the buffer and its contents; otherwise the
    // previous buffer is freed when owned and a new owned one is allocated with every element value-
    // initialised. False (and an empty array, after a report) when the size does not fit or memory fails.
    bool Resize(uint32_t width, uint32_t height);

    T* GetData() const { return m_data; }
    uint32_t GetWidth() const { return m_width; }   // elements per row
    uint32_t GetHeight() const { return m_height; } // rows
    bool IsOwned() const { return m_owned; }

private:
    T* m_data = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_owned = true;
};

template <typename T>
void mmArray2<T>::Set(T* data, uint32_t width, uint32_t height, bool owned)
{
    m_data = data;
    m_width = width;
    m_height = height;
    m_owned = owned;
}

template <typename T>
void mmArray2<T>::Attach(T* data, uint32_t width, uint32_t height, bool owned)
{
    if (data != m_data) // attaching the buffer already held must not free it
        Free();
    Set(data, width, height, owned);
}

template <typename T>
void mmArray2<T>::Free()
{
    if (m_owned && m_data)
        kxFREE(m_data, kxMEM_ARRAY);
    Set(nullptr, 0, 0, true);
}

template <typename T>
bool mmArray2<T>::Resize(uint32_t width, uint32_t height)
{
    const uint64_t count = uint64_t(width) * height;
    if (m_data && count == uint64_t(m_width) * m_height)
    {
        m_width = width;
        m_height = height;
        return true;
    }
    Free();
    if (count == 0) // nothing to hold
        return true;
    if (count * sizeof(T) > UINT32_MAX) // the allocator counts bytes in 32 bits
    {
        kxERROR(kxERR_FAILED, "mmArray2::Resize : %u x %u elements are too many", width, height);
        return false;
    }
    void* block = kxALLOC(sizeof(T), uint32_t(count), kxHEAP_DEFAULT, kxMEM_ARRAY);
    if (!block) // already reported by the allocator
        return false;
    T* data = static_cast<T*>(block);
    for (uint64_t i = 0; i < count; ++i)
        new (data + i) T();
    Set(data, width, height, true);
    return true;
}
