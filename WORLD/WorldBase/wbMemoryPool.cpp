#include "WORLD/WorldBase/wbMemoryPool.h"

#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/Base/kxMemNodeAlloc.h"
#include "KXLIB/Core/kxError.h"

wbMemoryPool::wbMemoryPool()
    : m_blocks(nullptr), m_blockCount(0), m_free(nullptr), m_totalNodes(0), m_nodeSize(64), m_growthCount(128),
      m_bytesAllocated(0), m_peakBytes(0)
{
}

wbMemoryPool::~wbMemoryPool()
{
    Release();
}

void wbMemoryPool::Init(uint32_t nodeSize, uint32_t growthCount)
{
    m_nodeSize = kxMemNodeAlloc::RoundNodeSize(nodeSize);
    m_growthCount = growthCount;
    m_free = nullptr;
}

void* wbMemoryPool::Alloc()
{
    if (!m_free)
    {
        // One growth only: a growth that fails cannot succeed by trying again, and would loop for ever.
        if (m_nodeSize == 0)
        {
            kxERROR(kxERR_FAILED, "can't allocate PoolNode size of %d", 0);
            return nullptr;
        }
        if (!Grow(m_growthCount ? m_growthCount : 1))
            return nullptr; // reported
    }
    FreeNode* node = m_free;
    m_free = node->next;
    return node;
}

void wbMemoryPool::Free(void* node)
{
    if (!node)
        return;
    FreeNode* freed = static_cast<FreeNode*>(node);
    freed->next = m_free;
    m_free = freed;
}

bool wbMemoryPool::Grow(uint32_t nodes)
{
    if (m_nodeSize == 0 || nodes == 0)
        return false; // nothing to carve
    const uint64_t bytes = static_cast<uint64_t>(nodes) * m_nodeSize;
    // A product beyond 32 bits would be cut by the memory manager's size: refuse it here.
    void* block = bytes <= UINT32_MAX ? kxALLOC(static_cast<uint32_t>(bytes), 1, kxHEAP_MAIN, kxMEM_RAW) : nullptr;
    if (!block)
    {
        kxERROR(kxERR_FAILED, "can't allocate PoolNode size of %d", static_cast<int32_t>(bytes));
        return false;
    }
    const uint32_t tableBytes = (m_blockCount + 1) * static_cast<uint32_t>(sizeof(void*));
    void** table = static_cast<void**>(kxREALLOC(m_blocks, tableBytes, kxHEAP_MAIN));
    if (!table)
    {
        // An unrecorded block could never be given back: return it and add no nodes.
        kxFREE(block, kxMEM_RAW);
        kxERROR(kxERR_FAILED, "can't reallocate PoolNode management list size = %d", static_cast<int32_t>(tableBytes));
        return false;
    }
    m_blocks = table;
    m_blocks[m_blockCount++] = block;
    m_bytesAllocated += static_cast<uint32_t>(bytes);
    if (m_bytesAllocated > m_peakBytes)
        m_peakBytes = m_bytesAllocated;

    // Chain the nodes in address order; the last one points to the former free list.
    char* base = static_cast<char*>(block);
    for (uint32_t i = 0; i + 1 < nodes; ++i)
        reinterpret_cast<FreeNode*>(base + static_cast<size_t>(i) * m_nodeSize)->next =
            reinterpret_cast<FreeNode*>(base + static_cast<size_t>(i + 1) * m_nodeSize);
    reinterpret_cast<FreeNode*>(base + static_cast<size_t>(nodes - 1) * m_nodeSize)->next = m_free;
    m_free = reinterpret_cast<FreeNode*>(base);
    m_totalNodes += nodes;
    return true;
}

void wbMemoryPool::Release()
{
    for (uint32_t i = 0; i < m_blockCount; ++i)
        kxFREE(m_blocks[i], kxMEM_RAW);
    if (m_blocks)
        kxFREE(m_blocks, kxMEM_RAW);
    m_blocks = nullptr;
    m_blockCount = 0;
    // The free nodes lay in the blocks just freed.
    m_free = nullptr;
    m_totalNodes = 0;
    m_bytesAllocated = 0;
}

uint32_t wbMemoryPool::GetFreeNodeCount() const
{
    uint32_t n = 0;
    for (const FreeNode* node = m_free; node; node = node->next)
        ++n;
    return n;
}
