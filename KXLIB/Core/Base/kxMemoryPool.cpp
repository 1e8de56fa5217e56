/*
 * Hands out fixed-size nodes carved from larger chunks of the owner's memory. Free nodes form a
 * last-in, first-out list threaded through their own first bytes, so the list needs no storage of
 * its own: Alloc pops its head, Free pushes onto it and Grow refills it. Single chunks are not
 * given back; FreeAll returns them together, which ends the life of nodes that callers still hold.
 */
#include "KXLIB/Core/Base/kxMemoryPool.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/Base/kxMemNodeAlloc.h"
#include "KXLIB/Core/kxError.h"

kxMemoryPool::kxMemoryPool(kxMem* owner, uint32_t nodeSize, uint32_t growCount)
    : m_chunks(nullptr), m_chunkCount(0), m_free(nullptr), m_nodeTotal(0),
      m_nodeSize(kxMemNodeAlloc::RoundNodeSize(nodeSize)), m_growCount(growCount), m_cHeapBytes(0),
      m_peakCHeapBytes(0), m_owner(owner)
{
}

kxMemoryPool::~kxMemoryPool()
{
    FreeAll();
}

void* kxMemoryPool::Alloc()
{
    // One growth only: a failed growth has reported, and trying again would loop for ever.
    if (!m_free && !Grow(m_growCount ? m_growCount : 1))
        return nullptr;
    FreeNode* node = m_free;
    m_free = node->next;
    return node;
}

void kxMemoryPool::Free(void* p)
{
    if (!p)
        return;
    // The link overwrites the first bytes of the node, so its content is lost here. The node must
    // come from this pool and must not be on the list already.
    FreeNode* node = static_cast<FreeNode*>(p);
    node->next = m_free;
    m_free = node;
}

bool kxMemoryPool::Grow(uint32_t n)
{
    if (m_nodeSize == 0 || n == 0)
        return false;
    // Multiplied in 64 bits so that an oversized request is refused instead of wrapping:
    // 0x10000000 nodes of 32 bytes give 0x200000000, above UINT32_MAX, and no allocation is tried.
    const uint64_t chunkBytes = static_cast<uint64_t>(n) * m_nodeSize;
    void* chunk = chunkBytes <= UINT32_MAX
                      ? m_owner->Alloc(static_cast<uint32_t>(chunkBytes), 1, kxHEAP_DEFAULT, kxMEM_RAW, __FILE__, __LINE__)
                      : nullptr;
    if (!chunk)
    {
        kxERROR(kxERR_FAILED, "can't allocate PoolNode size of %d", static_cast<int32_t>(chunkBytes));
        return false;
    }
    const uint32_t listBytes = (m_chunkCount + 1) * static_cast<uint32_t>(sizeof(void*));
    void** list = static_cast<void**>(m_owner->Realloc(m_chunks, listBytes, kxHEAP_DEFAULT, __FILE__, __LINE__));
    if (!list)
    {
        // An unlisted chunk could never be freed: give it back and add no nodes.
        m_owner->Free(chunk, kxMEM_RAW, __FILE__, __LINE__);
        kxERROR(kxERR_FAILED, "can't reallocate PoolNode management list size = %d", static_cast<int32_t>(listBytes));
        return false;
    }
    // Assigned only once Realloc has succeeded, so a refusal leaves the member on the old list.
    m_chunks = list;
    m_chunks[m_chunkCount++] = chunk;
    m_cHeapBytes += static_cast<uint32_t>(chunkBytes);
    if (m_cHeapBytes > m_peakCHeapBytes)
        m_peakCHeapBytes = m_cHeapBytes;

    char* base = static_cast<char*>(chunk);
    // Links the new nodes in address order: with n = 3 and 32-byte nodes, offset 0 points to 32
    // and 32 to 64.
    for (uint32_t i = 0; i + 1 < n; ++i)
        reinterpret_cast<FreeNode*>(base + static_cast<size_t>(i) * m_nodeSize)->next =
            reinterpret_cast<FreeNode*>(base + static_cast<size_t>(i + 1) * m_nodeSize);
    // The last new node leads to the former head, so growing a pool that still has free nodes
    // loses none.
    reinterpret_cast<FreeNode*>(base + static_cast<size_t>(n - 1) * m_nodeSize)->next = m_free;
    m_free = reinterpret_cast<FreeNode*>(base);
    m_nodeTotal += n;
    return true;
}

void kxMemoryPool::FreeAll()
{
    // The chunks go first, since the list holds their only addresses.
    for (uint32_t i = 0; i < m_chunkCount; ++i)
        m_owner->Free(m_chunks[i], kxMEM_RAW, __FILE__, __LINE__);
    if (m_chunks)
        m_owner->Free(m_chunks, kxMEM_RAW, __FILE__, __LINE__);
    m_chunks = nullptr;
    m_chunkCount = 0;
    m_free = nullptr;
    m_nodeTotal = 0;
    m_cHeapBytes = 0;
}
