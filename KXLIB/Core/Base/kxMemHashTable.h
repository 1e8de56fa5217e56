#pragma once
// The memory manager's address table: records of live blocks chained in 2^bits buckets, keyed by
// (address >> 4) & (buckets - 1). New records go to the head of their chain. The table never grows.
// Not locked: the manager serialises every call.
#include "KXLIB/Core/Base/kxMemBlock.h"

#include <cstdint>

class kxMemHashTable
{
public:
    explicit kxMemHashTable(uint32_t bucketBits = 16); // bits above 30 are taken as 30
    ~kxMemHashTable();                                 // frees the bucket array, not the records
    kxMemHashTable(const kxMemHashTable&) = delete;
    kxMemHashTable& operator=(const kxMemHashTable&) = delete;

    bool IsValid() const { return m_buckets != nullptr; } // false when the bucket array was refused

    kxMemBlock* Find(const void* address) const; // null when not recorded
    void Insert(kxMemBlock* block);              // at the head of its bucket
    // Unlinks a record; false (reported as "Cannot remove pBlock from allocator" on channel kxERR_MEM)
    // when it is not in its bucket's chain, the table then unchanged.
    bool Remove(kxMemBlock* block);
    // Find and Remove in one walk: the unlinked record, or null (nothing reported) when not recorded.
    kxMemBlock* Take(const void* address);

    uint32_t GetCount() const { return m_count; }
    uint32_t GetBucketCount() const { return m_bucketCount; }

    // Calls fn(block) for every record; fn must not change the table.
    template <class F>
    void ForEach(F fn) const
    {
        for (uint32_t i = 0; i < m_bucketCount && m_buckets; ++i)
            for (kxMemBlock* b = m_buckets[i]; b; b = b->next)
                fn(b);
    }

private:
    uint32_t Bucket(const void* address) const
    {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) >> 4) & (m_bucketCount - 1);
    }

    uint32_t m_count;
    uint32_t m_bucketCount;
    kxMemBlock** m_buckets;
};

inline void kxMemHashTable::Insert(kxMemBlock* block)
{
    kxMemBlock** head = &m_buckets[Bucket(block->address)];
    block->next = *head;
    *head = block;
    ++m_count;
}

inline kxMemBlock* kxMemHashTable::Take(const void* address)
{
    for (kxMemBlock** link = &m_buckets[Bucket(address)]; *link; link = &(*link)->next)
    {
        kxMemBlock* b = *link;
        if (b->address == address)
        {
            *link = b->next;
            b->next = nullptr;
            --m_count;
            return b;
        }
    }
    return nullptr;
}

inline kxMemBlock* kxMemHashTable::Find(const void* address) const
{
    for (kxMemBlock* b = m_buckets[Bucket(address)]; b; b = b->next)
        if (b->address == address)
            return b;
    return nullptr;
}
