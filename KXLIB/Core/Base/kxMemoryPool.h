#pragma once
// A pool of fixed-size nodes whose chunks (and chunk list) come from heap 0 of a memory manager,
// as raw memory. The manager keeps one for the count blocks of shared pointers.
// Not locked by itself: the manager serialises the count pool's calls under its own lock.
#include <cstdint>

class kxMem;

class kxMemoryPool
{
public:
    // nodeSize is rounded up to a multiple of 16 (the count pool's 28 bytes become 32).
    kxMemoryPool(kxMem* owner, uint32_t nodeSize, uint32_t growCount);
    ~kxMemoryPool(); // FreeAll
    kxMemoryPool(const kxMemoryPool&) = delete;
    kxMemoryPool& operator=(const kxMemoryPool&) = delete;

    // One node of GetNodeSize() bytes; grows by the grow count when empty. Null when the pool cannot
    // grow (reported on channel -1).
    void* Alloc();
    void Free(void* node); // pushes the node back on the free list; null is ignored
    // Adds n nodes in one chunk; true when nodes were added.
    bool Grow(uint32_t n);
    // Frees every chunk and the chunk list through the owning manager.
    void FreeAll();

    uint32_t GetNodeSize() const { return m_nodeSize; }
    uint32_t GetChunkCount() const { return m_chunkCount; }
    uint32_t GetNodeTotal() const { return m_nodeTotal; }
    uint32_t GetCHeapBytes() const { return m_cHeapBytes; } // bytes of the chunks
    uint32_t GetPeakCHeapBytes() const { return m_peakCHeapBytes; }

private:
    struct FreeNode
    {
        FreeNode* next;
    };

    void** m_chunks;
    uint32_t m_chunkCount;
    FreeNode* m_free;
    uint32_t m_nodeTotal;
    uint32_t m_nodeSize;
    uint32_t m_growCount;
    uint32_t m_cHeapBytes;
    uint32_t m_peakCHeapBytes;
    kxMem* m_owner;
};
