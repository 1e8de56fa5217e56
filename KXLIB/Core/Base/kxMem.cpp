/*
 * Hands out, resizes and takes back memory blocks for 35 numbered heaps, and keeps one record per
 * block in a table looked up by address. An allocation pops a record, lets the heap's allocator
 * fill it, then adds it to the byte totals and the table; a release takes the record out again and
 * uses it to find the owning heap. The lock covers each such sequence, so table, heaps and totals
 * change together. The second half formats statistics rows from these figures and serves small
 * count blocks from a pool that itself lives on heap 0.
 */
#include "KXLIB/Core/Base/kxMem.h"

#include "KXLIB/Core/Base/kxMemAllocator.h"
#include "KXLIB/Core/Base/kxMemBlock.h"
#include "KXLIB/Core/Base/kxMemHashTable.h"
#include "KXLIB/Core/Base/kxMemoryPool.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxStreamIO.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{

// Heaps the library names when the manager is created, each with 64 nodes taken at once.
struct HeapSetup
{
    int32_t heap;
    const char* name;
    uint32_t nodeSize;
    // Configure takes the growth count before the node size, the reverse of this table: "Strings"
    // has 16-byte nodes and grows by 2048 of them.
    uint32_t nodesPerGrowth;
};
constexpr HeapSetup kLibraryHeaps[] = {
    {kxHEAP_DEFAULT, "Default", 64, 1024}, {kxHEAP_STRINGS, "Strings", 16, 2048}, {kxHEAP_UNICODE, "UNICODE Str", 48, 64},
    {kxHEAP_TREE, "Tree", 32, 64},         {kxHEAP_INI, "Ini", 64, 16},           {kxHEAP_STL, "STL", 32, 1024},
    {kxHEAP_SCRIPT, "Script", 128, 512},
};

// Heap 0 takes objects of every size: above its node size and up to this many bytes its requests
// come from size classes rather than the C heap, a free-list pop instead of a malloc.
constexpr uint32_t kDefaultHeapClassLimit = 256;
constexpr uint32_t kClassNodesPerGrowth = 64;

// Count blocks of shared pointers: 28 bytes, which the pool rounds up to 32-byte nodes.
constexpr uint32_t kCountBlockSize = 28;
// One growth step adds 1024 nodes of 32 bytes, 32768 bytes of nodes.
constexpr uint32_t kCountBlocksPerGrowth = 1024;
constexpr uint32_t kRecordsPerGrowth = 1024;

// PRIXPTR prints an integer of pointer size, so the pointer has to be converted before it is
// formatted.
uintptr_t AddressValue(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

void ReportUnknownAddress(const void* address, const char* file, int32_t line)
{
    kxERROR(kxERR_MEM, "%s(%d) : Address %" PRIXPTR " not found in hash table", file, line, AddressValue(address));
}
} // namespace

// Builds in order of dependence: heaps, address table, heap settings, then the count pool, which
// already allocates through this manager. A failure on the way leaves the later members null, and
// the other methods test for that.
kxMem::kxMem(const uint32_t* bucketBits)
    : m_totalBytes(0), m_peakBytes(0), m_heaps{}, m_table(nullptr), m_recordAlloc(sizeof(kxMemBlock), kRecordsPerGrowth),
      m_recordsTaken(0), m_peakRecords(0), m_countPool(nullptr), m_published(false)
{
    // The result is kept so that the destructor withdraws the global pointer only if this manager
    // was the one published.
    m_published = kxPublishMem(this);
    for (int32_t i = 0; i < kxHEAP_COUNT; ++i)
    {
        m_heaps[i] = new (std::nothrow) kxMemAllocator(static_cast<uint32_t>(i));
        // Returning here leaves m_table null too, so Alloc then fails on every heap, including
        // those already built.
        if (!m_heaps[i])
            return; // the rest stays unconfigured; Alloc refuses those heaps
    }
    m_table = new (std::nothrow) kxMemHashTable(bucketBits ? *bucketBits : 16);
    if (m_table && !m_table->IsValid())
    {
        delete m_table; // without buckets the table cannot record anything: Alloc refuses
        m_table = nullptr;
    }
    if (!m_table)
        return;
    for (const HeapSetup& h : kLibraryHeaps)
        m_heaps[h.heap]->Configure(h.name, 64, h.nodesPerGrowth, h.nodeSize);
    // Runs once heap 0 has its 64-byte nodes, as the classes begin above that size: a request of
    // 100 bytes takes a 112-byte node, one of 300 goes to the C heap.
    m_heaps[kxHEAP_DEFAULT]->EnableSizeClasses(kDefaultHeapClassLimit, kClassNodesPerGrowth);

    // The pool object is an ordinary tracked block, so the table and heap 0 must be ready by now.
    // If this fails, m_countPool stays null and AllocCountBlock returns null.
    void* pool = Alloc(sizeof(kxMemoryPool), 1, kxHEAP_DEFAULT, kxMEM_OBJECT, __FILE__, __LINE__);
    if (pool)
        m_countPool = new (pool) kxMemoryPool(this, kCountBlockSize, kCountBlocksPerGrowth);
}

// Tears down in the reverse order of the constructor, because each stage still uses the ones built
// before it.
kxMem::~kxMem()
{
    if (m_countPool)
    {
        // The pool was built by placement new in a tracked block, so its destructor is called by
        // hand and the storage is freed separately. Both steps need the table, which is why they
        // come first.
        m_countPool->~kxMemoryPool(); // gives its chunks back to heap 0
        Free(m_countPool, kxMEM_OBJECT, __FILE__, __LINE__);
        m_countPool = nullptr;
    }
    if (m_table)
    {
        // Blocks still live are not reported; those on the C heap are given back with the chunks.
        m_table->ForEach([this](kxMemBlock* b) { m_heaps[b->GetHeap()]->FreeBlock(b, b->GetBytes(), 0, nullptr, 0); });
        delete m_table;
        m_table = nullptr;
    }
    // The records lie in these chunks, so they may go only after the walk over the table above has
    // read them.
    m_recordAlloc.FreeAll();
    for (kxMemAllocator*& heap : m_heaps)
    {
        delete heap;
        heap = nullptr;
    }
    if (m_published)
        kxWithdrawMem(this);
}

// Checks that the request fits a record, then does the rest under the lock. The caller gets the
// address; heap, sizes and count stay in the record, so Free needs only the address.
void* kxMem::Alloc(uint32_t elementSize, uint32_t count, int32_t heap, int32_t kind, const char* file, int32_t line)
{
    // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the check below.
    const uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    // The cast turns a negative heap index into a huge one, so one comparison covers both ends.
    // The margin of 15 lets a size be rounded up to a multiple of 16 without overflowing 32 bits.
    if (static_cast<uint32_t>(heap) >= kxHEAP_COUNT || count > kxMemBlock::MAX_COUNT || bytes > UINT32_MAX - 15u)
        [[unlikely]] return Refuse(elementSize, count, heap, file, line);

    kxMemLockScope lock(m_lock);
    kxMemAllocator* allocator = m_heaps[heap];
    // Null stands for three cases: the heap was never built, there is no table, or no record could
    // be had.
    kxMemBlock* block = allocator && m_table ? static_cast<kxMemBlock*>(m_recordAlloc.PopNode()) : nullptr;
    if (!block) [[unlikely]]
    {
        kxERROR(kxERR_MEM, "%s(%d) : can't get a memory block", file, line);
        return nullptr;
    }
    // Counted before the heap is asked, so a request that fails below still counts as a record
    // taken in GetInfoBlockStats.
    ++m_recordsTaken;
    // Every field is written below: the heap fills size, count and address, the table the link.
    if (!allocator->AllocBlock(block, elementSize, count, static_cast<uint32_t>(bytes), kind, file, line))
        [[unlikely]]
    {
        // The record was in use meanwhile: it counts towards the records' peak.
        if (m_table->GetCount() + 1 > m_peakRecords)
            m_peakRecords = m_table->GetCount() + 1;
        // The record never entered the table, so returning it to the free list is all the undoing
        // needed; the byte totals are still untouched.
        m_recordAlloc.PushNode(block);
        return nullptr;
    }
    m_totalBytes += static_cast<uint32_t>(bytes);
    if (m_totalBytes > m_peakBytes)
        m_peakBytes = m_totalBytes;
    // Must follow AllocBlock, which sets the address the table files the record under.
    m_table->Insert(block);
    if (m_table->GetCount() > m_peakRecords)
        m_peakRecords = m_table->GetCount();
    return block->address;
}

// Tests the causes in the same order as Alloc, so the first one that applies is reported. The size
// shown is rounded up to 16 in 64 bits: 4294967288 bytes are reported as 4294967296.
void* kxMem::Refuse(uint32_t elementSize, uint32_t count, int32_t heap, const char* file, int32_t line)
{
    if (heap < 0 || heap >= kxHEAP_COUNT)
        kxERROR(kxERR_MEM, "%s(%d) : heap %d does not exist", file, line, heap);
    else if (count > kxMemBlock::MAX_COUNT)
        // The record keeps 26 bits of count: a larger count would be cut and the block mis-sized.
        kxERROR(kxERR_MEM_OUT, "%s(%d) : Request for allocation failed. Element count %u above %u", file, line, count,
                kxMemBlock::MAX_COUNT);
    else
        kxERROR(kxERR_MEM_OUT, "%s(%d) : Request for allocation failed. Out of memory (need %" PRIu64 ")", file, line,
                (static_cast<uint64_t>(elementSize) * count + 15u) & ~uint64_t(15));
    return nullptr;
}

// Taking the record out of the table is also the check that the address is known. A null address
// has no shortcut and goes through the same lookup.
void kxMem::Free(void* address, int32_t kind, const char* file, int32_t line)
{
    {
        kxMemLockScope lock(m_lock);
        kxMemBlock* block = m_table ? m_table->Take(address) : nullptr;
        if (block) [[likely]]
        {
            // Read before the record goes back to the free list, where its contents no longer
            // belong to this block.
            const uint32_t bytes = block->GetBytes();
            m_totalBytes -= bytes;
            // The heap comes from the record, so a caller cannot return a block to the wrong one.
            m_heaps[block->GetHeap()]->FreeBlock(block, bytes, kind, file, line);
            m_recordAlloc.PushNode(block);
            return;
        }
    }
    // Reached only for an unknown address, after the inner scope has released the lock.
    ReportUnknownAddress(address, file, line);
}

// Takes the record out of the table, resizes the block and files the record again, since its key,
// the address, may change. The heap argument matters only for a null address; an existing block
// stays on its recorded heap.
void* kxMem::Realloc(void* address, uint32_t newSize, int32_t heap, const char* file, int32_t line)
{
    if (!address)
        return Alloc(newSize, 1, heap, kxMEM_RAW, file, line);

    kxMemLockScope lock(m_lock);
    kxMemBlock* block = m_table ? m_table->Take(address) : nullptr;
    if (!block)
    {
        ReportUnknownAddress(address, file, line);
        return nullptr;
    }
    const uint32_t count = block->GetCount();
    // The new size is per element: a block of 10 elements resized to 8 asks for 80 bytes.
    const uint64_t newBytes = static_cast<uint64_t>(newSize) * count;
    // Must be read before ReallocBlock, which gives the record its new size.
    const uint32_t oldBytes = block->GetBytes();
    bool resized = false;
    if (newBytes > UINT32_MAX - 15u)
        kxERROR(kxERR_MEM_OUT, "%s(%d) : Request for reallocation failed. Out of memory (need %" PRIu64 ")", file, line,
                (newBytes + 15u) & ~uint64_t(15));
    else
        resized = m_heaps[block->GetHeap()]->ReallocBlock(block, newSize, file, line);
    // Done before the result is tested: after a failed resize the old block is still live and must
    // remain known to Free.
    m_table->Insert(block); // under its new address, or its old one when it stayed
    if (!resized)
        return nullptr;
    // Unsigned wrap-around makes this work for shrinking too: from 100 to 40 bytes it adds 2^32 -
    // 60, which lowers the total by 60.
    m_totalBytes += static_cast<uint32_t>(newBytes) - oldBytes;
    if (m_totalBytes > m_peakBytes)
        m_peakBytes = m_totalBytes;
    return block->address;
}

// A block allocated with count 0 also gives 0, but without a report, so the result alone does not
// tell the two cases apart.
uint32_t kxMem::GetBlockCount(const void* address, const char* file, int32_t line)
{
    {
        kxMemLockScope lock(m_lock);
        const kxMemBlock* block = m_table ? m_table->Find(address) : nullptr;
        if (block)
            return block->GetCount();
    }
    ReportUnknownAddress(address, file, line);
    return 0;
}

// An index out of range or a heap that was never built is ignored without a report, unlike in
// Alloc.
void kxMem::SetHeap(int32_t heap, const char* name, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize)
{
    kxMemLockScope lock(m_lock);
    if (heap >= 0 && heap < kxHEAP_COUNT && m_heaps[heap])
        m_heaps[heap]->Configure(name, nodesNow, nodesPerGrowth, nodeSize);
}

void kxMem::SetHeapSizes(int32_t heap, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize)
{
    kxMemLockScope lock(m_lock);
    if (heap >= 0 && heap < kxHEAP_COUNT && m_heaps[heap])
        m_heaps[heap]->SetSizes(nodesNow, nodesPerGrowth, nodeSize);
}

uint32_t kxMem::GetHeapBytes(int32_t heap)
{
    kxMemLockScope lock(m_lock);
    const kxMemAllocator* h = GetHeap(heap);
    return h ? h->GetStats().bytes : 0;
}

int32_t kxMem::GetHeapBlocks(int32_t heap)
{
    kxMemLockScope lock(m_lock);
    const kxMemAllocator* h = GetHeap(heap);
    return h ? h->GetStats().liveBlocks : 0;
}

// Takes no lock itself; the getters and row methods in this file that call it take the lock first,
// so the pointer and the figures read through it belong together.
const kxMemAllocator* kxMem::GetHeap(int32_t heap) const
{
    return heap >= 0 && heap < kxHEAP_COUNT ? m_heaps[heap] : nullptr;
}

uint32_t kxMem::GetTotalBytes() const
{
    return m_totalBytes;
}

uint32_t kxMem::GetPeakBytes() const
{
    return m_peakBytes;
}

kxMemStats kxMem::GetInfoBlockStats() const
{
    // What counting every record as a request of its own size would have given.
    kxMemStats s;
    s.allocations = m_recordsTaken;
    s.liveBlocks = static_cast<int32_t>(GetLiveBlockCount());
    s.bytes = GetLiveBlockCount() * uint32_t(sizeof(kxMemBlock));
    s.peakBytes = m_peakRecords * uint32_t(sizeof(kxMemBlock));
    s.chunks = m_recordAlloc.GetChunkCount();
    s.nodes = m_recordAlloc.GetNodeTotal();
    // Every record has the same size, so one sample gives the fit of all: if it counts as one hit,
    // 500 records taken give 500 hits.
    kxMemStats one; // the fit of one record, then taken as many times as there were records
    one.Count(sizeof(kxMemBlock), m_recordAlloc);
    const uint32_t n = static_cast<uint32_t>(m_recordsTaken);
    s.hits = one.hits * n;
    s.halfHits = one.halfHits * n;
    s.quarterHits = one.quarterHits * n;
    s.misses = one.misses * n;
    s.misses15 = one.misses15 * n;
    s.misses2 = one.misses2 * n;
    s.missBytes = one.missBytes * n;
    return s;
}

uint32_t kxMem::GetLiveBlockCount() const
{
    return m_table ? m_table->GetCount() : 0;
}

// ---------------------------------------------------------------------------------------------
// Statistics rows

namespace
{
struct Number
{
    char text[16];
    explicit Number(int64_t n) { kxFormatThousands(text, static_cast<int32_t>(n)); }
};

// real, peakReal: bytes held from the C heap and their peak.
bool UsageRow(char* out, const char* name, const kxMemStats& stats, uint32_t real, uint32_t peakReal,
              uint64_t* allocTotal, uint32_t* bytesTotal, uint32_t* realTotal, uint32_t* peakRealTotal)
{
    // A heap with nothing in use gets no row and adds nothing to the totals, even if it still
    // holds chunks from the C heap.
    if (stats.bytes == 0)
        return false;
    const uint32_t allocLow = static_cast<uint32_t>(stats.allocations);
    // Appends at the terminator, so out must already be a terminated string, empty at first, with
    // room for the row.
    std::sprintf(out + std::strlen(out), "| %-16s | %10s | %10s | %10s | %10s |\n", name, Number(stats.bytes).text,
                 Number(allocLow).text, Number(real).text, Number(peakReal).text);
    // Each total is optional; a null pointer skips it.
    if (allocTotal)
        *allocTotal += stats.allocations;
    if (bytesTotal)
        *bytesTotal += stats.bytes;
    if (realTotal)
        *realTotal += real;
    if (peakRealTotal)
        *peakRealTotal += peakReal;
    return true;
}

bool FitRow(char* out, const char* name, const kxMemStats& s)
{
    // Only hits decide: a heap whose requests all missed gets no row.
    if (s.hits == 0)
        return false;
    std::sprintf(out + std::strlen(out), "| %-16s | %9s | %9s | %9s | %9s | %9s | %9s | %9s | %9s | %9s |\n", name,
                 Number(s.nodes).text, Number(s.chunks).text, Number(s.hits).text, Number(s.halfHits).text,
                 Number(s.quarterHits).text, Number(s.misses).text, Number(s.misses15).text, Number(s.misses2).text,
                 Number(static_cast<int64_t>(s.AverageMiss())).text);
    return true;
}
} // namespace

bool kxMem::DumpHeapUsage(char* out, int32_t heap, uint64_t* allocTotal, uint32_t* bytesTotal, uint32_t* realTotal,
                          uint32_t* peakRealTotal)
{
    // Held while the row is formatted, so that all its figures describe the same moment.
    kxMemLockScope lock(m_lock);
    const kxMemAllocator* h = GetHeap(heap);
    return h && UsageRow(out, h->GetName(), h->GetStats(), h->GetCHeapBytes(), h->GetPeakCHeapBytes(), allocTotal,
                         bytesTotal, realTotal, peakRealTotal);
}

// The records come from their own node allocator and are not part of GetTotalBytes, so their cost
// shows up only in this row.
bool kxMem::DumpInfoBlockUsage(char* out, uint64_t* allocTotal, uint32_t* bytesTotal, uint32_t* realTotal,
                               uint32_t* peakRealTotal)
{
    kxMemLockScope lock(m_lock);
    return UsageRow(out, "(InfoBlock)", GetInfoBlockStats(), m_recordAlloc.GetCHeapBytes(),
                    m_recordAlloc.GetPeakCHeapBytes(), allocTotal, bytesTotal, realTotal, peakRealTotal);
}

bool kxMem::DumpHeapFit(char* out, int32_t heap)
{
    kxMemLockScope lock(m_lock);
    const kxMemAllocator* h = GetHeap(heap);
    return h && FitRow(out, h->GetName(), h->GetStats());
}

bool kxMem::DumpInfoBlockFit(char* out)
{
    kxMemLockScope lock(m_lock);
    return FitRow(out, "(InfoBlock)", GetInfoBlockStats());
}

// ---------------------------------------------------------------------------------------------
// Count blocks

void* kxMem::AllocCountBlock()
{
    // If the pool has to grow, it asks this manager for a chunk and takes the lock a second time,
    // which works because the lock is re-entrant.
    kxMemLockScope lock(m_lock);
    return m_countPool ? m_countPool->Alloc() : nullptr;
}

void kxMem::FreeCountBlock(void* block)
{
    if (!block)
        return;
    kxMemLockScope lock(m_lock);
    if (m_countPool)
        m_countPool->Free(block);
}

// Gives the pool's rounded node size, 32 for the 28 bytes asked, or 0 when there is no pool.
uint32_t kxMem::GetCountBlockSize() const
{
    return m_countPool ? m_countPool->GetNodeSize() : 0;
}

// Passes on the file and line it was given; the kxALLOC macro used here would record this file for
// every caller.
void* kxMemAllocArray(uint32_t count, int32_t heap, const char* file, int32_t line)
{
    return kxGetMem()->Alloc(4, count, heap, kxMEM_ARRAY, file, line);
}
