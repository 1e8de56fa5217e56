#pragma once
// Tracked memory manager: every block names a heap (0..34), a source file and a line, and is
// recorded in an address table so that foreign frees, counts and per-heap statistics work.
#include <cstdint>

class kxMemAllocator;
class kxMemHashTable;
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
    explicit kxMem(const uint32_t* bucketBits = nullptr); // null: 2^16 buckets; publishes itself globally
    ~kxMem();                                               // frees every chunk; live blocks are not reported

    // elementSize x count bytes on a heap; null (after a report) on failure.
    void* Alloc(uint32_t elementSize, uint32_t count, int32_t heap, int32_t kind, const char* file, int32_t line);
    // An address never handed out is reported and nothing is freed.
    void Free(void* address, int32_t kind, const char* file, int32_t line);
    // Null address: Alloc(newSize, 1, heap, kxMEM_RAW). Else resizes on the block's own heap; null on failure
    // (the old block stays valid).
    void* Realloc(void* address, uint32_t newSize, int32_t heap, const char* file, int32_t line);
    // Element count recorded for a block; 0 and a report when the address is unknown.
    uint32_t GetBlockCount(const void* address, const char* file, int32_t line);

    void SetHeap(int32_t heap, const char* name, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);
    void SetHeapSizes(int32_t heap, uint32_t nodesNow, uint32_t nodesPerGrowth, uint32_t nodeSize);
    uint32_t GetHeapBytes(int32_t heap);  // bytes in use on a heap
    int32_t GetHeapBlocks(int32_t heap);  // live blocks on a heap

    // Statistics rows appended to out; false (and totals unchanged) when there is nothing to show.
    bool DumpHeapUsage(char* out, int32_t heap, uint64_t* allocTotal, uint32_t* bytesTotal, uint32_t* realTotal,
                       uint32_t* peakRealTotal);
    bool DumpInfoBlockUsage(char* out, uint64_t* allocTotal, uint32_t* bytesTotal, uint32_t* realTotal,
                            uint32_t* peakRealTotal);
    bool DumpHeapFit(char* out, int32_t heap);
    bool DumpInfoBlockFit(char* out);

    uint32_t GetTotalBytes() const; // bytes in use over all heaps
    uint32_t GetPeakBytes() const;

    // (The implementation adds its private members below.)
};

kxMem* kxGetMem(); // the global manager; exists from static start-up to static shut-down

// Allocation helpers naming the caller's file and line.
#define kxALLOC(size, count, heap, kind) kxGetMem()->Alloc((size), (count), (heap), (kind), __FILE__, __LINE__)
#define kxFREE(ptr, kind) kxGetMem()->Free((ptr), (kind), __FILE__, __LINE__)
#define kxREALLOC(ptr, size, heap) kxGetMem()->Realloc((ptr), (size), (heap), __FILE__, __LINE__)

// count 4-byte elements, kind 2
void* kxMemAllocArray(uint32_t count, int32_t heap, const char* file, int32_t line);
