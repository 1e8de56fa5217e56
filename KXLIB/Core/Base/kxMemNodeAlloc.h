#pragma once
// Fixed-size node allocator of one heap: carves chunks of nodes from the C heap and keeps the free
// nodes in a list linked through their first word. Requests larger than a node go to the C heap.
// Not locked: the memory manager serialises every call.
#include "KXLIB/Core/Base/kxMemStats.h"

#include <cstdint>
#include <cstdlib>

class kxMemNodeAlloc
{
public:
    // nodeSize is rounded up to a multiple of 16 (0 stays 0: every request then goes to the C heap).
    explicit kxMemNodeAlloc(uint32_t nodeSize = 64, uint32_t growCount = 128);
    ~kxMemNodeAlloc(); // FreeAll
    kxMemNodeAlloc(const kxMemNodeAlloc&) = delete;
    kxMemNodeAlloc& operator=(const kxMemNodeAlloc&) = delete;

    // Sets node size and grow count and empties the free list. Chunks already taken stay listed (and
    // are freed with the allocator), so blocks still living in them stay valid.
    void Init(uint32_t nodeSize, uint32_t growCount);
    // Sets node size and grow count and keeps the lists; free nodes are dropped only when the node
    // size changes (nodes of the old size cannot serve the new one).
    void SetSizes(uint32_t nodeSize, uint32_t growCount);
    // Adds n nodes in one chunk; true when nodes were added. Nothing (false) when the node size or n is
    // 0; false after a report on channel kxERR_MEM when the C heap refuses the chunk or the chunk
    // list cannot grow.
    bool Grow(uint32_t n);

    // bytes: a request of 0 bytes, or larger than a node (or any request when the node size is 0),
    // goes to the C heap; else one node. Null when no memory can be had (a failed growth is reported).
    void* Alloc(uint32_t bytes);
    // bytes must be the size the block was allocated or last resized with.
    void Free(void* p, uint32_t bytes);
    // Frees every chunk and the chunk list; the free list and counters of nodes start again empty.
    void FreeAll();

    // One node or its release, for callers whose every request fits a node (the manager's records).
    void* PopNode();
    void PushNode(void* p);
    // A block of the C heap counted in this allocator's C-heap bytes, or its release (bytes: the size
    // it was taken or last resized with).
    void* AllocLarge(uint32_t bytes)
    {
        void* p = std::malloc(bytes ? bytes : 1); // a 0-byte block still needs an address of its own
        if (p)
            AddCHeapBytes(bytes);
        return p;
    }
    void FreeLarge(void* p, uint32_t bytes)
    {
        std::free(p);
        m_cHeapBytes -= bytes;
    }
    // A C-heap block resized in place or moved by the C heap; null on failure (the block stays).
    void* ReallocLarge(void* p, uint32_t newBytes, uint32_t oldBytes);

    // True when a request of `bytes` is served by the C heap rather than by a node.
    // (0 wraps round to the largest value: above every node size.)
    bool IsFromCHeap(uint32_t bytes) const { return bytes - 1u >= m_nodeSize; }

    uint32_t GetNodeSize() const { return m_nodeSize; }
    uint32_t GetGrowCount() const { return m_growCount; }
    uint32_t GetChunkCount() const { return m_chunkCount; }
    uint32_t GetNodeTotal() const { return m_nodeTotal; }   // nodes created in all
    uint32_t GetCHeapBytes() const { return m_cHeapBytes; } // chunks plus large blocks
    uint32_t GetPeakCHeapBytes() const { return m_peakCHeapBytes; }
    uint32_t GetFreeNodeCount() const; // walks the free list

    static uint32_t RoundNodeSize(uint32_t nodeSize) { return (nodeSize + 15u) & ~15u; }

private:
    struct FreeNode
    {
        FreeNode* next;
    };

    void AddCHeapBytes(uint32_t bytes)
    {
        m_cHeapBytes += bytes;
        if (m_cHeapBytes > m_peakCHeapBytes)
            m_peakCHeapBytes = m_cHeapBytes;
    }

    void** m_chunks;
    uint32_t m_chunkCount;
    FreeNode* m_free;
    uint32_t m_nodeTotal;
    uint32_t m_nodeSize;
    uint32_t m_growCount;
    uint32_t m_cHeapBytes;
    uint32_t m_peakCHeapBytes;
};

inline void* kxMemNodeAlloc::PopNode()
{
    // One growth only: a growth that fails has reported, and trying again would loop for ever.
    if (!m_free && !Grow(m_growCount ? m_growCount : 1)) [[unlikely]]
        return nullptr;
    FreeNode* node = m_free;
    m_free = node->next;
    return node;
}

inline void kxMemNodeAlloc::PushNode(void* p)
{
    FreeNode* node = static_cast<FreeNode*>(p);
    node->next = m_free;
    m_free = node;
}

inline void* kxMemNodeAlloc::Alloc(uint32_t bytes)
{
    if (IsFromCHeap(bytes))
        return AllocLarge(bytes);
    return PopNode();
}

inline void kxMemNodeAlloc::Free(void* p, uint32_t bytes)
{
    if (IsFromCHeap(bytes))
        FreeLarge(p, bytes);
    else
        PushNode(p);
}

inline void kxMemStats::Count(uint32_t requested, const kxMemNodeAlloc& alloc)
{
    ++allocations;
    ++liveBlocks;
    bytes += requested;
    if (bytes > peakBytes)
        peakBytes = bytes;
    chunks = alloc.GetChunkCount();
    nodes = alloc.GetNodeTotal();

    const uint64_t b = requested;
    const uint64_t node = alloc.GetNodeSize();
    if (node != 0 && b <= node)
    {
        ++hits;
        halfHits += b * 2 <= node;
        quarterHits += b * 4 <= node;
        return;
    }
    ++misses;
    misses15 += b * 2 >= node * 3;
    misses2 += b >= node * 2;
    missBytes += requested;
}
