#include "KXLIB/Core/Base/kxMemAllocator.h"

#include "KXLIB/Core/Base/kxMemBlock.h"
#include "KXLIB/Core/kxError.h"

kxMemAllocator::kxMemAllocator(uint32_t index) : m_index(index), m_name("NoName"), m_nodes(64, 128)
{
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
    void* p = m_nodes.Realloc(block->address, newRaw, oldRaw);
    if (!p)
    {
        ReportOutOfMemory("reallocation", file, line, newRaw);
        return false;
    }
    block->address = p;
    block->elementSize = newSize;
    m_stats.bytes += newBytes - oldBytes;
    if (m_stats.bytes > m_stats.peakBytes)
        m_stats.peakBytes = m_stats.bytes;
    return true;
}

uint32_t kxMemAllocator::CheckedNodeSize(uint32_t nodeSize)
{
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
    if (nodesNow)
        m_nodes.Grow(nodesNow);
}

void kxMemAllocator::SetSizes(uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize)
{
    m_nodes.SetSizes(CheckedNodeSize(nodeSize), nodesPerGrowth);
    if (nodesNow)
        m_nodes.Grow(nodesNow);
}
