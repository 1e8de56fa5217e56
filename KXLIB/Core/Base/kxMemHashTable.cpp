/*
 * Creates and frees the bucket array and unlinks records from their chains, leaving the records
 * themselves to the caller.
 */
#include "KXLIB/Core/Base/kxMemHashTable.h"

#include "KXLIB/Core/kxError.h"

#include <cstdlib>

kxMemHashTable::kxMemHashTable(uint32_t bucketBits) : m_count(0), m_bucketCount(0), m_buckets(nullptr)
{
    if (bucketBits > 30)
        bucketBits = 30;
    // A power of two, so that Bucket can mask with the count minus one.
    const uint32_t n = 1u << bucketBits;
    m_buckets = static_cast<kxMemBlock**>(std::calloc(n, sizeof(kxMemBlock*)));
    if (m_buckets)
        m_bucketCount = n;
}

kxMemHashTable::~kxMemHashTable()
{
    std::free(m_buckets);
}

bool kxMemHashTable::Remove(kxMemBlock* block)
{
    // Walking the links rather than the records lets a chain's head be unlinked like any other.
    for (kxMemBlock** link = &m_buckets[Bucket(block->address)]; *link; link = &(*link)->next)
    {
        if (*link == block)
        {
            *link = block->next;
            block->next = nullptr;
            --m_count;
            return true;
        }
    }
    kxERROR(kxERR_MEM, "Cannot remove pBlock from allocator");
    return false;
}
