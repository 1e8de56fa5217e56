#pragma once
// Statistics of one heap (or of the block records): allocations, live blocks, bytes and how well the
// requests fit the heap's node size. Shown by the memory rows of the statistics display.
#include <cstdint>

class kxMemNodeAlloc;

struct kxMemStats
{
    uint64_t allocations = 0; // allocations made in all
    int32_t liveBlocks = 0;
    uint32_t bytes = 0;     // bytes in use (as requested, not rounded)
    uint32_t peakBytes = 0; // peak of bytes
    uint32_t chunks = 0;    // the node allocator's chunk count, copied at each allocation
    uint32_t nodes = 0;     // the node allocator's node total, copied at each allocation
    uint32_t hits = 0;        // requests of at most the node size
    uint32_t halfHits = 0;    // ... of at most half of it
    uint32_t quarterHits = 0; // ... of at most a quarter of it
    uint32_t misses = 0;      // requests larger than the node size
    uint32_t misses15 = 0;    // ... of at least 1.5 times it
    uint32_t misses2 = 0;     // ... of at least twice it
    uint32_t missBytes = 0;   // total bytes of the misses

    float AverageMiss() const { return misses ? static_cast<float>(missBytes) / static_cast<float>(misses) : 0.f; }

    // One allocation of `bytes` requested bytes against the node allocator's current node size.
    // A node size of 0 fits nothing: every request of such a heap is a miss.
    void Count(uint32_t bytes, const kxMemNodeAlloc& nodes); // inline, in kxMemNodeAlloc.h
    // One release of a block of `bytes` requested bytes.
    void Uncount(uint32_t bytes)
    {
        --liveBlocks;
        this->bytes -= bytes;
    }
};
