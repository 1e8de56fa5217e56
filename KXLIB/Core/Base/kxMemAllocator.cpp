/*
 * Sets up a heap's size classes and node size, totals the bytes it holds, and resizes blocks. Each
 * block's record carries the place its memory came from, and resizing compares the new rounded
 * size with that place's capacity to choose between staying put and moving. A change of node size
 * is followed by a recomputed class limit, because Take reads both to pick node, class or C heap.
 */
#include "KXLIB/Core/Base/kxMemAllocator.h"

#include "KXLIB/Core/Base/kxMemBlock.h"
#include "KXLIB/Core/kxError.h"

#include <cstring>
#include <new>

kxMemAllocator::kxMemAllocator(uint32_t index) : m_index(index), m_name("NoName"), m_nodes(64, 128)
{
}

kxMemAllocator::~kxMemAllocator()
{
    delete[] m_classes; // each class frees its chunks
}

bool kxMemAllocator::EnableSizeClasses(uint32_t limit, uint32_t classNodesPerGrowth)
{
    // A limit of 100 becomes 96 and gives six classes of 16 to 96 bytes; anything below 16 becomes
    // 0 and is refused.
    limit = (limit < MAX_CLASS_LIMIT ? limit : MAX_CLASS_LIMIT) & ~15u;
    if (m_classes || m_stats.liveBlocks > 0 || limit == 0)
        return false;
    const uint32_t n = limit / 16u;
    m_classes = new (std::nothrow) kxMemNodeAlloc[n];
    if (!m_classes)
        return false;
    // Init only sets sizes: a class takes its first chunk when a request finds its free list
    // empty.
    for (uint32_t k = 0; k < n; ++k)
        m_classes[k].Init(16u * (k + 1), classNodesPerGrowth);
    m_classCount = n;
    UpdateClassLimit();
    return true;
}

void kxMemAllocator::UpdateClassLimit()
{
    // With node size 64 and 16 classes the limit is 256; Take tries nodes first, so the classes up
    // to 64 bytes stay idle.
    m_classLimit = m_nodes.GetNodeSize() != 0 ? 16u * m_classCount : 0;
}

uint32_t kxMemAllocator::GetCHeapBytes() const
{
    uint32_t bytes = m_nodes.GetCHeapBytes();
    for (uint32_t k = 0; k < m_classCount; ++k)
        bytes += m_classes[k].GetCHeapBytes();
    return bytes;
}

uint32_t kxMemAllocator::GetPeakCHeapBytes() const
{
    // The classes never give their chunks back, so what they hold is their peak.
    uint32_t bytes = m_nodes.GetPeakCHeapBytes();
    for (uint32_t k = 0; k < m_classCount; ++k)
        bytes += m_classes[k].GetCHeapBytes();
    return bytes;
}

uint32_t kxMemAllocator::Capacity(uint32_t place) const
{
    if (place == kxMemBlock::PLACE_NODE)
        return m_nodes.GetNodeSize();
    if (place == kxMemBlock::PLACE_CHEAP)
        return 0;
    // Place 4 is class 2, so 16 x 3 = 48 bytes.
    return 16u * (place - kxMemBlock::PLACE_CLASS + 1);
}

void kxMemAllocator::ReportOutOfMemory(const char* what, const char* file, int32_t line, uint32_t rawSize)
{
    kxERROR(kxERR_MEM_OUT, "%s(%d) : Request for %s failed. Out of memory (need %d)", file, line, what,
            static_cast<int32_t>(rawSize));
}

bool kxMemAllocator::ReallocBlock(kxMemBlock* block, uint32_t newSize, const char* file, int32_t line)
{
    const uint32_t oldBytes = block->GetBytes();
    const uint32_t oldRaw = block->GetRawSize();
    const uint32_t newBytes = newSize * block->GetCount(); // the manager checked the product
    const uint32_t newRaw = (newBytes + 15u) & ~15u;
    void* p = block->address;
    uint32_t place = block->place;
    // A new size of 0 wraps to the largest value and fits no node, so a C-heap block then stays
    // where it is.
    if (place == kxMemBlock::PLACE_CHEAP && !(newRaw - 1u < m_nodes.GetNodeSize()))
    {
        // Stays on the C heap: shrinking keeps the address, growing is the C heap's to do.
        p = m_nodes.ReallocLarge(p, newRaw, oldRaw);
    }
    else if (place == kxMemBlock::PLACE_CHEAP || !(newRaw - 1u < Capacity(place)))
    {
        // Into a node or class that fits, or out of one that does not: a block is given back where
        // it was taken, so it moves whenever its place changes.
        void* q = Take(newRaw, &place);
        if (q)
        {
            // Copy before giving back: PushNode overwrites the block's first word with its
            // free-list link.
            std::memcpy(q, p, newRaw < oldRaw ? newRaw : oldRaw);
            GiveBack(p, oldRaw, block->place);
        }
        p = q;
    }
    // Only locals have changed on this path, so the record still describes the old block, which
    // was neither freed nor moved.
    if (!p)
    {
        ReportOutOfMemory("reallocation", file, line, newRaw);
        return false;
    }
    block->address = p;
    block->place = place;
    block->elementSize = newSize;
    m_stats.bytes += newBytes - oldBytes;
    if (m_stats.bytes > m_stats.peakBytes)
        m_stats.peakBytes = m_stats.bytes;
    return true;
}

uint32_t kxMemAllocator::CheckedNodeSize(uint32_t nodeSize)
{
    // Rounding first lets a request for 50 pass on a live heap of 64-byte nodes.
    const uint32_t rounded = kxMemNodeAlloc::RoundNodeSize(nodeSize);
    if (m_stats.liveBlocks > 0 && rounded != m_nodes.GetNodeSize())
    {
        kxERROR(kxERR_MEM, "heap %s (%u) has %d live blocks: node size stays %u, not %u", m_name, m_index,
                m_stats.liveBlocks, m_nodes.GetNodeSize(), rounded);
        return m_nodes.GetNodeSize();
    }
    return rounded;
}

void kxMemAllocator::Configure(const char* name, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize)
{
    if (name)
        m_name = name;
    m_nodes.Init(CheckedNodeSize(nodeSize), nodesPerGrowth);
    UpdateClassLimit();
    if (nodesNow)
        m_nodes.Grow(nodesNow);
}

void kxMemAllocator::SetSizes(uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize)
{
    m_nodes.SetSizes(CheckedNodeSize(nodeSize), nodesPerGrowth);
    UpdateClassLimit();
    if (nodesNow)
        m_nodes.Grow(nodesNow);
}
