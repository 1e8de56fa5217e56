#pragma once
// Tracked memory manager: every block names a heap (0..34), a source file and a line, and is
// recorded in an address table so that foreign frees, counts and per-heap statistics work.
//
// One manager is process-wide: the library globals build it at static start-up, before any other
// static object, and destroy it after every other one (kxGlobals.h). kxGetMem() returns it.
// A manager constructed while the process-wide one exists (a test's own instance, to check
// statistics from a clean state) does not replace it: it serves only the calls made on it directly,
// and its destructor leaves the global pointer alone. Only a manager that published itself clears
// the pointer when destroyed. So a test may build and drop managers freely while every kxALLOC of
// the program stays on the process-wide one.
//
// Threads: allocation, release, resizing, counts, the heap getters and the statistics rows hold the
// manager's lock (re-entrant), so the loading thread may allocate while the main thread runs.
//
// Where the memory comes from: a request up to the heap's node size takes a node; on heap 0 a
// request above the node size and up to 256 bytes takes a node of a size class (16-byte steps);
// anything larger comes from the C heap and goes back to it when freed.
#include "KXLIB/Core/Base/kxMemNodeAlloc.h"
#include "KXLIB/Core/Base/kxMemStats.h"
#include "KXLIB/Core/Base/kxMemLock.h"

#include <cstdint>

class kxMemAllocator;
class kxMemHashTable;
class kxMemoryPool;
struct kxMemBlock;

enum kxEMemKind : int32_t
{
    kxMEM_OBJECT = 1, // single object
    kxMEM_ARRAY = 2,  // array of elements
    kxMEM_RAW = 3,    // raw memory (strings, containers, buffers)
};

enum kxEMemHeap : int32_t
{
    kxHEAP_DEFAULT = 0,
    kxHEAP_MANAGER = 4,
    kxHEAP_MAIN = 5,
    kxHEAP_GRAPHIC = 6,
    kxHEAP_SOUND = 7,
    kxHEAP_IA = 8,
    kxHEAP_VIEW = 9,
    kxHEAP_TOOLS = 10,
    kxHEAP_TEMP = 11,
    kxHEAP_PROPERTIES = 12,
    kxHEAP_STRINGS = 16,
    kxHEAP_UNICODE = 17,
    kxHEAP_TREE = 18,
    kxHEAP_INI = 19,
    kxHEAP_STL = 20,
    kxHEAP_SCRIPT = 34,
    kxHEAP_COUNT = 35,
};

class kxMem
{
public:
    // null: 2^16 buckets. Publishes itself as the global manager when there is none yet (see above).
    explicit kxMem(const uint32_t* bucketBits = nullptr);
    // Frees every chunk, and the C-heap memory of blocks still live (they are not reported); clears the
    // global pointer only when it points to this manager.
    ~kxMem();
    kxMem(const kxMem&) = delete;
    kxMem& operator=(const kxMem&) = delete;

    // elementSize x count bytes on a heap; null (after a report) on failure. Counts above 67108863 (the
    // record's 26 bits), products beyond 32 bits and heap indices outside 0..34 are refused with a
    // report on channel kxERR_MEM_OUT (kxERR_MEM for the heap index). A 0-byte block gets an address of
    // its own from the C heap.
    void* Alloc(uint32_t elementSize, uint32_t count, int32_t heap, int32_t kind, const char* file, int32_t line);
    // An address never handed out is reported and nothing is freed.
    void Free(void* address, int32_t kind, const char* file, int32_t line);
    // Null address: Alloc(newSize, 1, heap, kxMEM_RAW). Else newSize replaces the element size (the count
    // stays) on the block's own heap; null on failure (the old block stays valid). Shrinking keeps the
    // address, except for a C-heap block that shrinks to a node's size, which moves into a node; a
    // block that outgrows its node or size class moves.
    void* Realloc(void* address, uint32_t newSize, int32_t heap, const char* file, int32_t line);
    // Element count recorded for a block; 0 and a report when the address is unknown.
    uint32_t GetBlockCount(const void* address, const char* file, int32_t line);

    // Names a heap (null keeps the name; the text is not copied), sets its node size (rounded up to a
    // multiple of 16; 0 sends every request to the C heap) and grow count, empties its free list and
    // takes nodesNow nodes at once. Meant for a heap without live blocks: a heap that has some keeps
    // its node size (with a report on channel kxERR_MEM).
    void SetHeap(int32_t heap, const char* name, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);
    // The same without the name and keeping the free nodes: nodesNow more nodes are added.
    void SetHeapSizes(int32_t heap, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);
    uint32_t GetHeapBytes(int32_t heap);  // bytes in use on a heap
    int32_t GetHeapBlocks(int32_t heap);  // live blocks on a heap

    // Statistics rows appended to out (numbers with dot-separated thousands); false (and totals
    // unchanged) when there is nothing to show: no bytes in use for the usage rows, no hits for the fit
    // rows. Usage row: name, bytes in use, allocations made, bytes held from the C heap and their peak.
    // Fit row: name, nodes created, chunks taken, hits, 1/2 hits, 1/4 hits, misses, 1.5 misses,
    // double misses, average miss size. The records appear as "(InfoBlock)".
    bool DumpHeapUsage(char* out, int32_t heap, uint64_t* allocTotal, uint32_t* bytesTotal, uint32_t* realTotal,
                       uint32_t* peakRealTotal);
    bool DumpInfoBlockUsage(char* out, uint64_t* allocTotal, uint32_t* bytesTotal, uint32_t* realTotal,
                            uint32_t* peakRealTotal);
    bool DumpHeapFit(char* out, int32_t heap);
    bool DumpInfoBlockFit(char* out);

    uint32_t GetTotalBytes() const; // bytes in use over all heaps
    uint32_t GetPeakBytes() const;

    // The heap's allocator (statistics, node allocator); null outside 0..34. For the statistics display
    // and tests; read without the lock.
    const kxMemAllocator* GetHeap(int32_t heap) const;
    kxMemStats GetInfoBlockStats() const; // the records themselves, as a heap's statistics
    uint32_t GetLiveBlockCount() const; // records in the address table

    // Count blocks of shared pointers (kxSharedCountAllocator.h): one count-pool node of
    // GetCountBlockSize() bytes, under the manager's lock. Null when the pool cannot grow.
    void* AllocCountBlock();
    void FreeCountBlock(void* block); // null is ignored
    uint32_t GetCountBlockSize() const;
    const kxMemoryPool* GetCountPool() const { return m_countPool; }

private:
    // Reports why a request the record cannot describe (or on no heap) is refused; null.
    static void* Refuse(uint32_t elementSize, uint32_t count, int32_t heap, const char* file, int32_t line);

    uint32_t m_totalBytes;
    uint32_t m_peakBytes;
    kxMemAllocator* m_heaps[kxHEAP_COUNT];
    kxMemHashTable* m_table;
    kxMemNodeAlloc m_recordAlloc;
    // The records' statistics follow from these two and the table: every record is the same size,
    // so its live count, bytes and fit are derived when shown instead of counted at every allocation.
    uint64_t m_recordsTaken; // records taken in all (an allocation that failed took one too)
    uint32_t m_peakRecords;  // peak of the records in the table
    kxMemLock m_lock; // the critical section of allocation, release, resizing and the heap getters
    kxMemoryPool* m_countPool;
    bool m_published;
};

// The global manager; exists from static start-up to static shut-down. Read inline, as every
// allocation asks for it: the pointer is defined with the library globals (kxGlobals.cpp), which
// publish and withdraw it.
extern kxMem* g_kxMem;
inline kxMem* kxGetMem()
{
    return g_kxMem;
}

// Allocation helpers naming the caller's file and line.
#define kxALLOC(size, count, heap, kind) kxGetMem()->Alloc((size), (count), (heap), (kind), __FILE__, __LINE__)
#define kxFREE(ptr, kind) kxGetMem()->Free((ptr), (kind), __FILE__, __LINE__)
#define kxREALLOC(ptr, size, heap) kxGetMem()->Realloc((ptr), (size), (heap), __FILE__, __LINE__)

// count 4-byte elements, kind 2
void* kxMemAllocArray(uint32_t count, int32_t heap, const char* file, int32_t line);
