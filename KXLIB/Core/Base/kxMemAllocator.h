#pragma once
// One heap of the memory manager: its index, name, statistics and node allocator. Used only by kxMem,
// which serialises every call.
#include "KXLIB/Core/Base/kxMemBlock.h"
#include "KXLIB/Core/Base/kxMemNodeAlloc.h"
#include "KXLIB/Core/Base/kxMemStats.h"

#include <cstdint>

class kxMemAllocator
{
public:
    explicit kxMemAllocator(uint32_t index); // name "NoName"; node size 64, 128 nodes per growth
    kxMemAllocator(const kxMemAllocator&) = delete;
    kxMemAllocator& operator=(const kxMemAllocator&) = delete;

    // Fills the record (element size, count, this heap) and gives it memory for its rounded size.
    // False after a report "Request for allocation failed" on channel kxERR_MEM_OUT when no memory can
    // be had.
    bool AllocBlock(kxMemBlock* block, uint32_t elementSize, uint32_t count, int32_t kind, const char* file,
                    int32_t line);
    // Returns the record's memory and uncounts it.
    void FreeBlock(kxMemBlock* block, int32_t kind, const char* file, int32_t line);
    // New element size for the record (the count stays); the memory moves as needed. False after a
    // report "Request for reallocation failed" on channel kxERR_MEM_OUT, the record then unchanged.
    bool ReallocBlock(kxMemBlock* block, uint32_t newSize, const char* file, int32_t line);

    // Names the heap (null keeps the name), sets its node size and grow count, empties its free list,
    // then takes nodesNow nodes when not 0. Meant for a heap that has no chunks yet.
    void Configure(const char* name, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);
    // The same without a name and keeping the lists: nodesNow more nodes are added.
    void SetSizes(uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);

    uint32_t GetIndex() const { return m_index; }
    const char* GetName() const { return m_name; }
    const kxMemStats& GetStats() const { return m_stats; }
    const kxMemNodeAlloc& GetNodeAlloc() const { return m_nodes; }

private:
    // A heap with live blocks keeps its node size: a block goes back according to the node size of
    // the moment it is released, so a change would hand nodes to the C heap or the reverse.
    uint32_t CheckedNodeSize(uint32_t nodeSize);
    static void ReportOutOfMemory(const char* what, const char* file, int32_t line, uint32_t rawSize);

    uint32_t m_index;
    kxMemStats m_stats;
    const char* m_name;
    kxMemNodeAlloc m_nodes;
};

inline bool kxMemAllocator::AllocBlock(kxMemBlock* block, uint32_t elementSize, uint32_t count, int32_t,
                                       const char* file, int32_t line)
{
    block->elementSize = elementSize;
    block->SetCountAndHeap(count, static_cast<int32_t>(m_index));
    const uint32_t raw = block->GetRawSize();
    void* p = m_nodes.Alloc(raw);
    if (!p)
    {
        ReportOutOfMemory("allocation", file, line, raw);
        return false;
    }
    block->address = p;
    m_stats.Count(block->GetBytes(), m_nodes);
    return true;
}

inline void kxMemAllocator::FreeBlock(kxMemBlock* block, int32_t, const char*, int32_t)
{
    m_stats.Uncount(block->GetBytes());
    m_nodes.Free(block->address, block->GetRawSize());
}
