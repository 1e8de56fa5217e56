#include "KXLIB/Core/Base/kxMemNodeAlloc.h"

#include "KXLIB/Core/kxError.h"

#include <cstdlib>

kxMemNodeAlloc::kxMemNodeAlloc(uint32_t nodeSize, uint32_t growCount)
    : m_chunks(nullptr), m_chunkCount(0), m_free(nullptr), m_nodeTotal(0), m_nodeSize(RoundNodeSize(nodeSize)),
      m_growCount(growCount), m_cHeapBytes(0), m_peakCHeapBytes(0)
{
}

kxMemNodeAlloc::~kxMemNodeAlloc()
{
    FreeAll();
}

void kxMemNodeAlloc::Init(uint32_t nodeSize, uint32_t growCount)
{
    m_nodeSize = RoundNodeSize(nodeSize);
    m_growCount = growCount;
    m_free = nullptr;
}

void kxMemNodeAlloc::SetSizes(uint32_t nodeSize, uint32_t growCount)
{
    const uint32_t rounded = RoundNodeSize(nodeSize);
    if (rounded != m_nodeSize)
        m_free = nullptr; // free nodes of the old size cannot serve the new one
    m_nodeSize = rounded;
    m_growCount = growCount;
}

bool kxMemNodeAlloc::Grow(uint32_t n)
{
    if (m_nodeSize == 0 || n == 0)
        return false; // a node size of 0 means the C heap
    const uint64_t chunkBytes = static_cast<uint64_t>(n) * m_nodeSize;
    void* chunk = chunkBytes <= UINT32_MAX ? std::malloc(chunkBytes) : nullptr;
    if (!chunk)
    {
        kxERROR(kxERR_MEM, "can't allocate Node size of %d",
                static_cast<int32_t>(chunkBytes));
        return false;
    }
    void** list = static_cast<void**>(std::realloc(m_chunks, (m_chunkCount + 1) * sizeof(void*)));
    if (!list)
    {
        // An unlisted chunk could never be freed: give it back and add no nodes.
        std::free(chunk);
        kxERROR(kxERR_MEM, "can't reallocate Node management list size = %d",
                static_cast<int32_t>((m_chunkCount + 1) * sizeof(void*)));
        return false;
    }
    m_chunks = list;
    m_chunks[m_chunkCount++] = chunk;
    AddCHeapBytes(static_cast<uint32_t>(chunkBytes));

    // Link the nodes in address order; the last one points to the old head.
    char* base = static_cast<char*>(chunk);
    for (uint32_t i = 0; i + 1 < n; ++i)
        reinterpret_cast<FreeNode*>(base + static_cast<size_t>(i) * m_nodeSize)->next =
            reinterpret_cast<FreeNode*>(base + static_cast<size_t>(i + 1) * m_nodeSize);
    reinterpret_cast<FreeNode*>(base + static_cast<size_t>(n - 1) * m_nodeSize)->next = m_free;
    m_free = reinterpret_cast<FreeNode*>(base);
    m_nodeTotal += n;
    return true;
}

void* kxMemNodeAlloc::ReallocLarge(void* p, uint32_t newBytes, uint32_t oldBytes)
{
    if (newBytes <= oldBytes)
    {
        m_cHeapBytes -= oldBytes - newBytes; // stays in place, counted at its new size
        return p;
    }
    void* q = std::realloc(p, newBytes);
    if (q)
        AddCHeapBytes(newBytes - oldBytes);
    return q;
}

void kxMemNodeAlloc::FreeAll()
{
    for (uint32_t i = 0; i < m_chunkCount; ++i)
        std::free(m_chunks[i]);
    std::free(m_chunks);
    m_chunks = nullptr;
    m_chunkCount = 0;
    m_free = nullptr;
    m_nodeTotal = 0;
    m_cHeapBytes = 0;
}

uint32_t kxMemNodeAlloc::GetFreeNodeCount() const
{
    uint32_t n = 0;
    for (const FreeNode* node = m_free; node; node = node->next)
        ++n;
    return n;
}
