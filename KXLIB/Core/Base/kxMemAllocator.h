#pragma once
// One heap of the memory manager: its index, name, statistics and node allocator. Used only by kxMem,
// which serialises every call.
//
// A heap may also keep size classes: free lists of 16, 32, 48 ... bytes up to a limit, each a node
// allocator of its own, which serve the requests above the node size that would otherwise go to the
// C heap. A block taken from a class goes back to it, and the classes' chunks, like the nodes', stay
// until the manager is destroyed. Statistics are unchanged by them: hits and misses are still counted
// against the node size, and the bytes held from the C heap are those of the node allocator plus
// the classes' chunks.
#include "KXLIB/Core/Base/kxMemBlock.h"
#include "KXLIB/Core/Base/kxMemNodeAlloc.h"
#include "KXLIB/Core/Base/kxMemStats.h"

#include <cstdint>

class kxMemAllocator
{
public:
    explicit kxMemAllocator(uint32_t index); // name "NoName"; node size 64, 128 nodes per growth
    ~kxMemAllocator();
    kxMemAllocator(const kxMemAllocator&) = delete;
    kxMemAllocator& operator=(const kxMemAllocator&) = delete;

    // Fills the record (element size, count, this heap) and gives it memory for its rounded size.
    // False after a report "Request for allocation failed" on channel kxERR_MEM_OUT when no memory can
    // be had.
    // bytes: elementSize x count, which the manager has checked to fit 32 bits with room to round.
    bool AllocBlock(kxMemBlock* block, uint32_t elementSize, uint32_t count, uint32_t bytes, int32_t kind,
                    const char* file, int32_t line);
    // Returns the record's memory and uncounts it; bytes: the record's GetBytes().
    void FreeBlock(kxMemBlock* block, uint32_t bytes, int32_t kind, const char* file, int32_t line);
    // New element size for the record (the count stays); the memory moves as needed. False after a
    // report "Request for reallocation failed" on channel kxERR_MEM_OUT, the record then unchanged.
    bool ReallocBlock(kxMemBlock* block, uint32_t newSize, const char* file, int32_t line);

    // Names the heap (null keeps the name), sets its node size and grow count, empties its free list,
    // then takes nodesNow nodes when not 0. Meant for a heap that has no chunks yet.
    void Configure(const char* name, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);
    // The same without a name and keeping the lists: nodesNow more nodes are added.
    void SetSizes(uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);
    // Serves requests above the node size and up to `limit` bytes (rounded down to a multiple of 16,
    // at most MAX_CLASS_LIMIT) from size classes, each growing by classNodesPerGrowth nodes. Once only,
    // before the heap has live blocks; false (nothing changed) otherwise or when memory is short.
    // While the node size is 0 the classes serve nothing either: that heap asked for the C heap.
    bool EnableSizeClasses(uint32_t limit, uint32_t classNodesPerGrowth);
    static constexpr uint32_t MAX_CLASS_LIMIT = 4096;

    // Bytes held from the C heap by the node allocator and the size classes, and their peak.
    uint32_t GetCHeapBytes() const;
    uint32_t GetPeakCHeapBytes() const;
    uint32_t GetClassLimit() const { return m_classLimit; } // 0: no size classes serving now

    uint32_t GetIndex() const { return m_index; }
    const char* GetName() const { return m_name; }
    const kxMemStats& GetStats() const { return m_stats; }
    const kxMemNodeAlloc& GetNodeAlloc() const { return m_nodes; }

private:
    // A heap with live blocks keeps its node size: a block goes back according to the node size of
    // the moment it is released, so a change would hand nodes to the C heap or the reverse.
    uint32_t CheckedNodeSize(uint32_t nodeSize);
    static void ReportOutOfMemory(const char* what, const char* file, int32_t line, uint32_t rawSize);

    // Takes the memory of a block of raw (rounded) bytes by size: node, size class or C heap.
    void* Take(uint32_t raw, uint32_t* place);
    // Gives back the memory of a block taken from `place` with raw (rounded) bytes.
    void GiveBack(void* p, uint32_t raw, uint32_t place);
    // Bytes a block can grow to in place: the node or class size (0 for the C heap).
    uint32_t Capacity(uint32_t place) const;

    uint32_t m_index;
    kxMemStats m_stats;
    const char* m_name;
    kxMemNodeAlloc m_nodes;
    void UpdateClassLimit(); // after a change of node size

    kxMemNodeAlloc* m_classes = nullptr; // class k holds nodes of 16 x (k + 1) bytes
    uint32_t m_classCount = 0;
    uint32_t m_classLimit = 0; // largest class size serving requests; 0 when none does
};

inline void* kxMemAllocator::Take(uint32_t raw, uint32_t* place)
{
    // raw - 1 wraps round for 0 bytes: those go to the C heap for an address of their own.
    if (raw - 1u < m_nodes.GetNodeSize())
    {
        *place = kxMemBlock::PLACE_NODE;
        return m_nodes.PopNode();
    }
    if (raw - 1u < m_classLimit)
    {
        const uint32_t k = raw / 16u - 1u;
        *place = kxMemBlock::PLACE_CLASS + k;
        return m_classes[k].PopNode();
    }
    *place = kxMemBlock::PLACE_CHEAP;
    return m_nodes.AllocLarge(raw);
}

inline void kxMemAllocator::GiveBack(void* p, uint32_t raw, uint32_t place)
{
    if (place == kxMemBlock::PLACE_NODE)
        m_nodes.PushNode(p);
    else if (place == kxMemBlock::PLACE_CHEAP)
        m_nodes.FreeLarge(p, raw);
    else
        m_classes[place - kxMemBlock::PLACE_CLASS].PushNode(p);
}

inline bool kxMemAllocator::AllocBlock(kxMemBlock* block, uint32_t elementSize, uint32_t count, uint32_t bytes,
                                       int32_t, const char* file, int32_t line)
{
    const uint32_t raw = (bytes + 15u) & ~15u;
    uint32_t place;
    void* p = Take(raw, &place);
    if (!p) [[unlikely]]
    {
        ReportOutOfMemory("allocation", file, line, raw);
        return false;
    }
    block->elementSize = elementSize;
    block->SetCountAndHeap(count, static_cast<int32_t>(m_index));
    block->address = p;
    block->place = place;
    m_stats.Count(bytes, m_nodes);
    return true;
}

inline void kxMemAllocator::FreeBlock(kxMemBlock* block, uint32_t bytes, int32_t, const char*, int32_t)
{
    m_stats.Uncount(bytes);
    GiveBack(block->address, (bytes + 15u) & ~15u, block->place);
}
