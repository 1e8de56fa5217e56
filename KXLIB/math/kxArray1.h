#pragma once
// 1-D array of elements with an ownership flag. The array frees its buffer only when it owns it; an
// owned buffer lives on heap 0 of the tracked memory manager (kxALLOC(sizeof(T), count,
// kxHEAP_DEFAULT, kxMEM_ARRAY)). Elements are never destroyed one by one, so T must be trivially
// destructible.
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"

#include <cstdint>
#include <new>
#include <type_traits>

template <typename T>
class kxArray1
{
    static_assert(std::is_trivially_destructible_v<T>, "kxArray1 frees its buffer without destroying elements");

public:
    kxArray1() = default;                       // no data, count 0, owned
    ~kxArray1() { Free(); }                     // frees an owned buffer
    kxArray1(const kxArray1&) = delete;         // one owner per buffer
    kxArray1& operator=(const kxArray1&) = delete;

    T* Get(uint32_t i) const { return m_data + i; } // element i; no bounds check
    // Takes the buffer; the previous one is NOT freed (the caller keeps it).
    void Set(T* data, uint32_t count, bool owned);
    // Frees the previous buffer when owned, then takes the new one.
    void Attach(T* data, uint32_t count, bool owned);
    void Free();                                // frees an owned buffer; back to no data, count 0, owned
    // count elements: the same count keeps the buffer and its contents; otherwise the previous buffer is
    // freed when owned and a new owned one is allocated with every element value-initialised. False (and
    // an empty array, after a report) when the size does not fit or memory fails.
    bool Resize(uint32_t count);

    T* GetData() const { return m_data; }
    uint32_t GetCount() const { return m_count; }
    bool IsOwned() const { return m_owned; }

private:
    T* m_data = nullptr;
    uint32_t m_count = 0;
    bool m_owned = true;
};

template <typename T>
void kxArray1<T>::Set(T* data, uint32_t count, bool owned)
{
    m_data = data;
    m_count = count;
    m_owned = owned;
}

template <typename T>
void kxArray1<T>::Attach(T* data, uint32_t count, bool owned)
{
    if (data != m_data) // attaching the buffer already held must not free it
        Free();
    Set(data, count, owned);
}

template <typename T>
void kxArray1<T>::Free()
{
    if (m_owned && m_data)
        kxFREE(m_data, kxMEM_ARRAY);
    Set(nullptr, 0, true);
}

template <typename T>
bool kxArray1<T>::Resize(uint32_t count)
{
    if (m_data && count == m_count)
        return true;
    Free();
    if (count == 0) // nothing to hold
        return true;
    if (uint64_t(count) * sizeof(T) > UINT32_MAX) // the allocator counts bytes in 32 bits
    {
        kxERROR(kxERR_FAILED, "kxArray1::Resize : %u elements are too many", count);
        return false;
    }
    void* block = kxALLOC(sizeof(T), count, kxHEAP_DEFAULT, kxMEM_ARRAY);
    if (!block) // already reported by the allocator
        return false;
    T* data = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        new (data + i) T();
    Set(data, count, true);
    return true;
}
