#pragma once
// Fixed-size nodes for structures that allocate and free many small records (the cell grid's
// per-cell property records, the path finder's nodes). Blocks of nodes are taken from heap 5 of the
// tracked memory manager and only given back by Release; allocation and release are constant-time
// list operations. Free nodes are chained through their first pointer-sized word. Not locked: the
// owner's thread only.
#include <cstdint>

class wbMemoryPool
{
public:
    wbMemoryPool(); // no block; node size 64 bytes, growth count 128 nodes
    ~wbMemoryPool(); // Release
    wbMemoryPool(const wbMemoryPool&) = delete;
    wbMemoryPool& operator=(const wbMemoryPool&) = delete;

    // Sets the node size (bytes, rounded up to a multiple of 16) and the growth count (nodes per
    // block) and empties the free list. Blocks already taken stay recorded and are freed by Release.
    void Init(uint32_t nodeSize, uint32_t growthCount);

    // One node of GetNodeSize() bytes, growing by one block of the growth count (1 when it is 0) when
    // no node is free. Null, with a report on channel -1, when the node size is 0 or the block
    // cannot be had.
    void* Alloc();
    // Pushes the node back on the free list; it is the next one handed out. The node must come from
    // this pool. Null is ignored.
    void Free(void* node);
    // Adds one block of `nodes` nodes, chained in address order in front of the free list. False when
    // nothing was added: node size or count 0 (silently), or a block or block-table entry that could
    // not be had (reported on channel -1).
    bool Grow(uint32_t nodes);
    // Frees every block and the block table; the pool is then empty (no free node) and may grow again.
    void Release();

    uint32_t GetNodeSize() const { return m_nodeSize; }         // bytes
    uint32_t GetGrowthCount() const { return m_growthCount; }   // nodes per block
    uint32_t GetBlockCount() const { return m_blockCount; }
    uint32_t GetTotalNodes() const { return m_totalNodes; }     // nodes in all blocks
    uint32_t GetBytesAllocated() const { return m_bytesAllocated; } // bytes of the blocks
    uint32_t GetPeakBytes() const { return m_peakBytes; }
    uint32_t GetFreeNodeCount() const; // walks the free list

private:
    struct FreeNode
    {
        FreeNode* next;
    };

    void** m_blocks; // owned, heap 5
    uint32_t m_blockCount;
    FreeNode* m_free;
    uint32_t m_totalNodes;
    uint32_t m_nodeSize;
    uint32_t m_growthCount;
    uint32_t m_bytesAllocated;
    uint32_t m_peakBytes;
};
