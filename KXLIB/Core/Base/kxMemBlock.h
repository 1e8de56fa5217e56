#pragma once
// The record of one live block of the memory manager, kept in the manager's address table. Records
// hold two pointers and where the memory came from, so they take a 32-byte node of the record
// allocator. The caller's source file, line and allocation kind are not stored.
#include <cstdint>

struct kxMemBlock
{
    static constexpr uint32_t COUNT_BITS = 26;
    static constexpr uint32_t MAX_COUNT = (1u << COUNT_BITS) - 1; // 67108863 elements
    static constexpr uint32_t MAX_HEAP = (1u << (32 - COUNT_BITS)) - 1;

    uint32_t elementSize; // bytes of one element
    uint32_t packed;      // bits 0-25 the element count, bits 26-31 the heap index
    void* address;        // the user address
    kxMemBlock* next;     // next record of the same table bucket
    uint32_t place;       // where the memory came from: PLACE_CHEAP, PLACE_NODE or PLACE_CLASS + class

    static constexpr uint32_t PLACE_CHEAP = 0; // the C heap, at the rounded size
    static constexpr uint32_t PLACE_NODE = 1;  // a node of the heap's node allocator
    static constexpr uint32_t PLACE_CLASS = 2; // a node of one of the heap's size classes

    uint32_t GetCount() const { return packed & MAX_COUNT; }
    int32_t GetHeap() const { return static_cast<int32_t>(packed >> COUNT_BITS); }
    // count <= MAX_COUNT and heap <= MAX_HEAP, checked by the manager before it fills a record.
    void SetCountAndHeap(uint32_t count, int32_t heap)
    {
        packed = (count & MAX_COUNT) | (static_cast<uint32_t>(heap) << COUNT_BITS);
    }
    // Bytes asked for: element size x count (the manager refuses products beyond 32 bits).
    uint32_t GetBytes() const { return elementSize * GetCount(); }
    // The bytes asked for rounded up to a multiple of 16: what the node allocator serves.
    uint32_t GetRawSize() const { return (GetBytes() + 15u) & ~15u; }
};
