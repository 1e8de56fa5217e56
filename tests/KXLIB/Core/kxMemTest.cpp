/*
 * Checks the memory manager through its public calls: blocks are allocated, resized and freed on
 * numbered heaps, and the byte, block and fit counts are compared before and after. A request is
 * served from a heap's fixed-size nodes, from its size classes or from the C heap, and many
 * expected numbers follow from that choice. The fixture owns a separate manager, and its starting
 * total is kept because one internal object already lives on heap 0. Refused calls are checked
 * through captured reports and unchanged counts. Further tests work on a single heap allocator or
 * the block table directly, and some share the manager between threads.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/Base/kxMemAllocator.h"
#include "KXLIB/Core/Base/kxMemBlock.h"
#include "KXLIB/Core/Base/kxMemHashTable.h"
#include "KXLIB/Core/Base/kxMemoryPool.h"
#include "kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Code of the reports about misuse: an address the manager does not know, a heap that does not
// exist, or new sizes for a heap in use. The cast is needed because the value does not fit a
// positive int32_t.
constexpr int32_t kMemChannel = static_cast<int32_t>(0x80000000);
// Code of the reports for requests whose count or total size is too large to record.
constexpr int32_t kOutOfMemoryChannel = static_cast<int32_t>(0x80000001);

// Writes an address the way the report texts do, in capital hex digits without a prefix or leading
// zeros, so that whole messages can be compared.
std::string Hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%" PRIXPTR, reinterpret_cast<uintptr_t>(p));
    return text;
}

// A manager of the test's own, so that statistics start from a clean state; the process-wide
// manager stays in place.
class kxMemFixture : public testing::Test
{
protected:
    // The fixed file name and line stand in for a caller's position, which the manager puts into
    // its reports.
    void* Alloc(uint32_t size, uint32_t count, int32_t heap) { return mem.Alloc(size, count, heap, kxMEM_RAW, "t.cpp", 1); }
    void Free(void* p) { mem.Free(p, kxMEM_RAW, "t.cpp", 2); }
    // Returns a reference to the live counters, so a test that wants an earlier state must copy
    // the result.
    const kxMemStats& Stats(int32_t heap) { return mem.GetHeap(heap)->GetStats(); }
    const kxMemNodeAlloc& Nodes(int32_t heap) { return mem.GetHeap(heap)->GetNodeAlloc(); }

    kxMem mem;
    // Must stay declared after mem, as members are initialised in that order and this one asks mem
    // for its total. Tests add their own bytes to it instead of expecting a total of zero.
    const uint32_t base = mem.GetTotalBytes(); // the count pool object lives on heap 0
};
} // namespace

TEST(kxMemGlobal, ATestsOwnManagerDoesNotReplaceTheProcessWideOne)
{
    kxMem* global = kxGetMem();
    ASSERT_NE(global, nullptr);
    {
        kxMem mine;
        // Creating and destroying this second manager must leave the global pointer alone; it is
        // checked both inside the block and after it.
        EXPECT_EQ(kxGetMem(), global);
        void* p = mine.Alloc(10, 1, 0, kxMEM_RAW, "t.cpp", 1);
        EXPECT_NE(p, nullptr);
        mine.Free(p, kxMEM_RAW, "t.cpp", 1);
    }
    EXPECT_EQ(kxGetMem(), global);
    // The macros take no manager, so they show that allocation still goes through the process-wide
    // one after the local manager is gone.
    void* q = kxALLOC(10, 1, kxHEAP_DEFAULT, kxMEM_RAW);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(kxGetMem()->GetBlockCount(q, "t.cpp", 1), 1u);
    kxFREE(q, kxMEM_RAW);
}

TEST_F(kxMemFixture, TheLibraryNamesItsHeapsWithTheirNodeSizes)
{
    struct Case
    {
        int32_t heap;
        const char* name;
        uint32_t nodeSize;
        uint32_t grow;
    };
    // Heap 5 stands for the heaps that the library gives no name; it has the general sizes and
    // takes no nodes until it is used.
    const Case cases[] = {
        {0, "Default", 64, 1024}, {16, "Strings", 16, 2048}, {17, "UNICODE Str", 48, 64}, {18, "Tree", 32, 64},
        {19, "Ini", 64, 16},      {20, "STL", 32, 1024},     {34, "Script", 128, 512},    {5, "NoName", 64, 128},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.heap);
        EXPECT_STREQ(mem.GetHeap(c.heap)->GetName(), c.name);
        EXPECT_EQ(Nodes(c.heap).GetNodeSize(), c.nodeSize);
        EXPECT_EQ(Nodes(c.heap).GetGrowCount(), c.grow);
    }
    EXPECT_EQ(Nodes(16).GetNodeTotal(), 64u); // 64 nodes taken at once
    EXPECT_EQ(Nodes(5).GetNodeTotal(), 0u);
    // The highest valid heap number is 34, so 35 gives null instead of reading past the heaps.
    EXPECT_EQ(mem.GetHeap(35), nullptr);
}

TEST_F(kxMemFixture, RequestsCountAsHitsOrMissesAgainstTheNodeSize)
{
    struct Case
    {
        // With 16-byte nodes, a request of up to 16 bytes is a hit, up to 8 also a half hit and up
        // to 4 also a quarter hit. Larger ones are misses, with further marks from 24 (1.5 times)
        // and from 32 (double). The neighbours 23 and 24, and 31 and 32, pin down both limits.
        uint32_t bytes;
        bool hit, half, quarter, miss, miss15, miss2;
        bool fromCHeap;
    };
    // Heap 16 "Strings": 16-byte nodes.
    const Case cases[] = {
        {16, true, false, false, false, false, false, false}, {8, true, true, false, false, false, false, false},
        {4, true, true, true, false, false, false, false},     {17, false, false, false, true, false, false, true},
        {23, false, false, false, true, false, false, true},   {24, false, false, false, true, true, false, true},
        {31, false, false, false, true, true, false, true},    {32, false, false, false, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        // This is a copy, while "after" below refers to the live counters. Were both references,
        // each difference would be zero.
        const kxMemStats before = Stats(kxHEAP_STRINGS);
        const uint32_t cheapBefore = Nodes(kxHEAP_STRINGS).GetCHeapBytes();
        void* p = Alloc(c.bytes, 1, kxHEAP_STRINGS);
        ASSERT_NE(p, nullptr);
        const kxMemStats& after = Stats(kxHEAP_STRINGS);
        EXPECT_EQ(after.hits - before.hits, c.hit ? 1u : 0u);
        EXPECT_EQ(after.halfHits - before.halfHits, c.half ? 1u : 0u);
        EXPECT_EQ(after.quarterHits - before.quarterHits, c.quarter ? 1u : 0u);
        EXPECT_EQ(after.misses - before.misses, c.miss ? 1u : 0u);
        EXPECT_EQ(after.misses15 - before.misses15, c.miss15 ? 1u : 0u);
        EXPECT_EQ(after.misses2 - before.misses2, c.miss2 ? 1u : 0u);
        // C-heap blocks are counted at their rounded size.
        EXPECT_EQ(Nodes(kxHEAP_STRINGS).GetCHeapBytes() - cheapBefore, c.fromCHeap ? (c.bytes + 15) / 16 * 16 : 0u);
        Free(p);
    }
    const kxMemStats& s = Stats(kxHEAP_STRINGS);
    EXPECT_EQ(s.allocations, 8u);
    // The five misses add up to 127 bytes, so the average below is 127 / 5 = 25.4.
    EXPECT_EQ(s.missBytes, 17u + 23 + 24 + 31 + 32);
    EXPECT_FLOAT_EQ(s.AverageMiss(), (17.f + 23 + 24 + 31 + 32) / 5);
    EXPECT_EQ(s.liveBlocks, 0);
    EXPECT_EQ(s.bytes, 0u);
    // Each block is freed before the next is requested, so the peak is the largest single request
    // and not the sum.
    EXPECT_EQ(s.peakBytes, 32u);
    EXPECT_EQ(Nodes(kxHEAP_STRINGS).GetCHeapBytes(), 64u * 16); // only the first chunk remains
}

TEST_F(kxMemFixture, TotalsFollowAllocationsAndReleases)
{
    // The size is per element: 12 bytes times 10 elements book 120 bytes, and with the 100 on heap
    // 5 the total grows by 220.
    void* a = Alloc(12, 10, 0);
    void* b = Alloc(100, 1, 5);
    EXPECT_EQ(mem.GetTotalBytes(), base + 220u);
    EXPECT_EQ(mem.GetHeapBytes(0), base + 120u);
    // One block is a, the other the count pool object that the manager itself keeps on heap 0.
    EXPECT_EQ(mem.GetHeapBlocks(0), 2);
    EXPECT_EQ(mem.GetHeapBytes(5), 100u);
    EXPECT_EQ(mem.GetBlockCount(a, "t.cpp", 3), 10u);
    EXPECT_EQ(mem.GetLiveBlockCount(), 3u); // with the count pool object
    Free(a);
    EXPECT_EQ(mem.GetTotalBytes(), base + 100u);
    // The peak stays at its highest value after a is freed, while the current total falls.
    EXPECT_EQ(mem.GetPeakBytes(), base + 220u);
    Free(b);
    EXPECT_EQ(mem.GetTotalBytes(), base);
    EXPECT_EQ(mem.GetHeapBlocks(0), 1);
}

TEST_F(kxMemFixture, FreeingTwiceReportsAndKeepsTheTable)
{
    // Stays allocated across the bad calls, so the table is not empty and damage to other entries
    // would show in the counts.
    void* keep = Alloc(40, 1, 0);
    void* p = Alloc(40, 1, 0);
    Free(p);
    // These three values are taken after the valid release. They must not move when the same
    // address is freed again, or a node would be listed as free twice.
    const uint32_t total = mem.GetTotalBytes();
    const uint32_t live = mem.GetLiveBlockCount();
    const uint32_t freeNodes = Nodes(0).GetFreeNodeCount();

    kxErrorCapture capture;
    // The file and line given here are the caller's, and they must appear in the text so that the
    // faulty call can be found.
    mem.Free(p, kxMEM_RAW, "caller.cpp", 77);
    ASSERT_EQ(capture.Reports().size(), 1u);
    const kxCapturedReport& r = capture.Reports()[0];
    EXPECT_EQ(r.code, kMemChannel);
    EXPECT_EQ(r.name, "Unregistered error");
    EXPECT_EQ(r.text, "caller.cpp(77) : Address " + Hex(p) + " not found in hash table");
    EXPECT_NE(r.file.find("kxMem"), std::string::npos); // the manager's own source in the record
    EXPECT_EQ(mem.GetTotalBytes(), total);
    EXPECT_EQ(mem.GetLiveBlockCount(), live);
    EXPECT_EQ(Nodes(0).GetFreeNodeCount(), freeNodes);

    // The same report for resizing and counting an unknown address.
    EXPECT_EQ(mem.Realloc(p, 10, 0, "caller.cpp", 78), nullptr);
    // A count of 0 is also what a block with zero elements gives, so the report is what tells an
    // unknown address apart.
    EXPECT_EQ(mem.GetBlockCount(p, "caller.cpp", 79), 0u);
    ASSERT_EQ(capture.Reports().size(), 3u);
    EXPECT_EQ(capture.Reports()[1].text, "caller.cpp(78) : Address " + Hex(p) + " not found in hash table");
    EXPECT_EQ(capture.Reports()[2].text, "caller.cpp(79) : Address " + Hex(p) + " not found in hash table");
    Free(keep);
}

TEST_F(kxMemFixture, ReallocOfNullAllocatesOneRawBlockOnTheGivenHeap)
{
    void* p = mem.Realloc(nullptr, 24, kxHEAP_TREE, "t.cpp", 1);
    ASSERT_NE(p, nullptr);
    // A null address makes the call an allocation of one element, so 24 bytes are booked and the
    // count is 1.
    EXPECT_EQ(mem.GetHeapBytes(kxHEAP_TREE), 24u);
    EXPECT_EQ(mem.GetBlockCount(p, "t.cpp", 1), 1u);
    Free(p);
}

TEST_F(kxMemFixture, ResizingKeepsContentAndShrinkingKeepsTheAddress)
{
    struct Case
    {
        // Both sizes are for a single element. The address is compared just where it must stay, as
        // a moved block has no fixed place to compare with.
        uint32_t from, to;
        bool sameAddress;
    };
    // Heap 0: 64-byte nodes.
    const Case cases[] = {
        {40, 20, true},   // node to node
        {20, 60, true},   // still fits the node
        {300, 100, true}, // C heap, shrinking in place
        {50, 500, false}, // node to C heap
        {100, 400, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        auto* p = static_cast<unsigned char*>(Alloc(c.from, 1, 0));
        ASSERT_NE(p, nullptr);
        // Each byte gets its own index, so a shifted or partly copied block is noticed. The sizes
        // above 256 wrap, which the cast below repeats.
        for (uint32_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i);
        auto* q = static_cast<unsigned char*>(mem.Realloc(p, c.to, 0, "t.cpp", 1));
        ASSERT_NE(q, nullptr);
        if (c.sameAddress)
        {
            EXPECT_EQ(q, p);
        }
        // Just the common part is defined: growing keeps all old bytes, and shrinking keeps the
        // first ones.
        for (uint32_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i));
        // The booking replaces the old size by the new one. Adding the new size without taking off
        // the old would still show here after a single resize.
        EXPECT_EQ(mem.GetHeapBytes(0), base + c.to);
        EXPECT_EQ(mem.GetTotalBytes(), base + c.to);
        Free(q);
        EXPECT_EQ(mem.GetTotalBytes(), base);
    }
    // What remains is the first chunk, 64 nodes of 64 bytes, or 4096 bytes.
    EXPECT_EQ(Nodes(0).GetCHeapBytes(), 64u * 64); // the C-heap blocks all went back
}

TEST_F(kxMemFixture, ACHeapBlockShrunkToANodeSizeMovesIntoANode)
{
    // Measured before the block exists, so that equality after the resize and again after the
    // release shows that neither step left bytes booked.
    const uint32_t cheapBefore = Nodes(0).GetCHeapBytes();
    void* p = Alloc(200, 1, 0);
    std::memset(p, 7, 200);
    void* q = mem.Realloc(p, 32, 0, "t.cpp", 1);
    ASSERT_NE(q, nullptr);
    // Byte 31 is the last one inside the new 32 bytes, so its value shows that the copy reached
    // the end.
    EXPECT_EQ(static_cast<unsigned char*>(q)[31], 7);
    // The C-heap block went back: its release later goes to the node list, where it now belongs.
    EXPECT_EQ(Nodes(0).GetCHeapBytes(), cheapBefore);
    Free(q);
    EXPECT_EQ(Nodes(0).GetCHeapBytes(), cheapBefore);
}

TEST_F(kxMemFixture, ResizingKeepsTheCountAndReplacesTheElementSize)
{
    // Five elements of 8 bytes book 40 bytes. The size passed to Realloc is again per element, so
    // 20 gives 5 * 20 = 100 bytes.
    void* p = Alloc(8, 5, 0);
    void* q = mem.Realloc(p, 20, 0, "t.cpp", 1);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(mem.GetBlockCount(q, "t.cpp", 1), 5u);
    EXPECT_EQ(mem.GetHeapBytes(0), base + 100u);
    EXPECT_EQ(mem.GetTotalBytes(), base + 100u);
    Free(q);
}

TEST_F(kxMemFixture, AHeapWithNodeSizeZeroServesEverythingFromTheCHeap)
{
    // A null name leaves the present name in place. With a node size of 0 there is nothing a
    // request could fit, so the node count of 15000 gives no nodes to use.
    mem.SetHeap(kxHEAP_INI, nullptr, 15000, 1024, 0);
    EXPECT_STREQ(mem.GetHeap(kxHEAP_INI)->GetName(), "Ini");
    std::vector<void*> blocks;
    // The sizes start at 0, the one value that would equal a node size of 0 and so could be taken
    // for a fit by mistake.
    for (uint32_t bytes : {0u, 1u, 16u, 40u, 4000u})
    {
        SCOPED_TRACE(bytes);
        void* p = Alloc(bytes, 1, kxHEAP_INI); // must neither hang nor fail
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
    }
    EXPECT_EQ(Stats(kxHEAP_INI).hits, 0u);
    // The zero-byte request counts as a miss too, which makes all five.
    EXPECT_EQ(Stats(kxHEAP_INI).misses, 5u);
    char out[512] = "";
    // A fit row needs at least one hit. Without one the call is false and leaves the buffer as it
    // was.
    EXPECT_FALSE(mem.DumpHeapFit(out, kxHEAP_INI));
    EXPECT_STREQ(out, "");
    for (void* p : blocks)
        Free(p);
    EXPECT_EQ(Nodes(kxHEAP_INI).GetCHeapBytes(), 64u * 64); // the chunk of creation stays listed
}

TEST_F(kxMemFixture, ZeroByteRequestsGetAddressesOfTheirOwn)
{
    // Both requests come to zero bytes, one through the size and one through the count, and each
    // must still get an address that can be freed by itself.
    void* a = Alloc(0, 1, kxHEAP_STRINGS);
    void* b = Alloc(16, 0, kxHEAP_STRINGS);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The given count is kept as it is, even though 0 elements were asked for.
    EXPECT_EQ(mem.GetBlockCount(b, "t.cpp", 1), 0u);
    Free(a);
    Free(b);
    EXPECT_EQ(mem.GetLiveBlockCount(), 1u); // the count pool object
}

TEST_F(kxMemFixture, RequestsTheRecordCannotDescribeAreRefusedWithAReport)
{
    struct Case
    {
        uint32_t size, count;
        int32_t heap;
        int32_t channel;
    };
    // The first row exceeds the count alone, as its total of about 64 MiB would fit. The second
    // has an allowed count, but 65536 * 65536 is 2 to the 32nd, one more than 32 bits can hold.
    // The last two are just outside the heap numbers 0 to 34.
    const Case cases[] = {
        {1, kxMemBlock::MAX_COUNT + 1, 0, kOutOfMemoryChannel}, // beyond 26 bits of count
        {65536, 65536, 0, kOutOfMemoryChannel},                 // 4 GiB: beyond 32 bits of size
        {16, 1, 35, kMemChannel},                               // no such heap
        {16, 1, -1, kMemChannel},
    };
    const uint32_t live = mem.GetLiveBlockCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " x " << c.count << " on " << c.heap);
        kxErrorCapture capture;
        EXPECT_EQ(mem.Alloc(c.size, c.count, c.heap, kxMEM_ARRAY, "big.cpp", 9), nullptr);
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].code, c.channel);
        // Searching backwards from position 0 can match just at the start, so this is a test for
        // the prefix with the caller's position.
        EXPECT_EQ(capture.Reports()[0].text.rfind("big.cpp(9) : ", 0), 0u) << capture.Reports()[0].text;
        EXPECT_EQ(mem.GetLiveBlockCount(), live);
        EXPECT_EQ(mem.GetTotalBytes(), base);
    }
    // The largest count the record holds is kept whole.
    void* p = mem.Alloc(0, kxMemBlock::MAX_COUNT, 0, kxMEM_ARRAY, "t.cpp", 1);
    // The element size is 0, so the largest count can be tried without needing memory for it.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem.GetBlockCount(p, "t.cpp", 1), kxMemBlock::MAX_COUNT);
    Free(p);

    // Resizing past 32 bits of size is refused and keeps the block.
    void* q = Alloc(4, 1000, 0);
    kxErrorCapture capture;
    // 0x01000000 bytes times the 1000 elements kept in the record is far beyond 32 bits. The
    // product has to be checked with the stored count, since the size alone would fit.
    EXPECT_EQ(mem.Realloc(q, 0x01000000, 0, "big.cpp", 10), nullptr);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kOutOfMemoryChannel);
    EXPECT_EQ(mem.GetBlockCount(q, "t.cpp", 1), 1000u);
    // After the refusal the old block is still booked with its 4000 bytes and still has to be
    // freed by its owner.
    EXPECT_EQ(mem.GetHeapBytes(0), base + 4000u);
    Free(q);
}

TEST_F(kxMemFixture, AHeapWithLiveBlocksKeepsItsNodeSize)
{
    void* p = Alloc(40, 1, kxHEAP_TREE); // C heap on a 32-byte node heap
    kxErrorCapture capture;
    // The new node size is refused with one report, because a block of this heap is still live.
    mem.SetHeapSizes(kxHEAP_TREE, 0, 64, 64);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kMemChannel);
    EXPECT_EQ(Nodes(kxHEAP_TREE).GetNodeSize(), 32u);
    Free(p); // released as the C-heap block it is
    // The same kind of call is accepted now that the heap is empty.
    mem.SetHeapSizes(kxHEAP_TREE, 10, 64, 64);
    EXPECT_EQ(Nodes(kxHEAP_TREE).GetNodeSize(), 64u);
    // The 74 are the 10 nodes asked for here plus the 64 that the heap had taken before.
    EXPECT_EQ(Nodes(kxHEAP_TREE).GetNodeTotal(), 74u);
}

TEST_F(kxMemFixture, SetHeapNamesAndRoundsTheNodeSize)
{
    // Asks for 100 nodes at once, a growth of 2048 and 28 bytes per node. The node size is rounded
    // up to a multiple of 16, here 32, while the node count is taken as given.
    mem.SetHeap(kxHEAP_PROPERTIES, "_PROPERTIES", 100, 2048, 28);
    EXPECT_STREQ(mem.GetHeap(kxHEAP_PROPERTIES)->GetName(), "_PROPERTIES");
    EXPECT_EQ(Nodes(kxHEAP_PROPERTIES).GetNodeSize(), 32u);
    EXPECT_EQ(Nodes(kxHEAP_PROPERTIES).GetNodeTotal(), 100u);
    EXPECT_EQ(Nodes(kxHEAP_PROPERTIES).GetFreeNodeCount(), 100u);
    void* p = Alloc(28, 1, kxHEAP_PROPERTIES);
    EXPECT_EQ(Stats(kxHEAP_PROPERTIES).hits, 1u);
    // The block came from the list of 100, so no new chunk was needed.
    EXPECT_EQ(Nodes(kxHEAP_PROPERTIES).GetFreeNodeCount(), 99u);
    Free(p);
}

TEST_F(kxMemFixture, UsageRowsSkipHeapsWithNothingInUse)
{
    // The text already in the buffer shows that a row is appended and that nothing is written when
    // the heap has no bytes in use.
    char out[1024] = "head\n";
    // The totals start at different nonzero values, so the test can tell adding from overwriting
    // and notices sums that were swapped.
    uint64_t allocs = 5;
    uint32_t bytes = 6, real = 7, peak = 8;
    EXPECT_FALSE(mem.DumpHeapUsage(out, kxHEAP_UNICODE, &allocs, &bytes, &real, &peak));
    EXPECT_STREQ(out, "head\n");
    EXPECT_EQ(allocs, 5u);
    EXPECT_EQ(bytes, 6u);
    EXPECT_EQ(real, 7u);
    EXPECT_EQ(peak, 8u);

    // 1234 bytes do not fit a 48-byte node, so the block comes from the C heap, rounded up to the
    // next multiple of 16, 1248.
    void* p = Alloc(1234, 1, kxHEAP_UNICODE); // C heap: 48-byte nodes
    EXPECT_TRUE(mem.DumpHeapUsage(out, kxHEAP_UNICODE, &allocs, &bytes, &real, &peak));
    // 64 nodes of 48 bytes plus the 1248 rounded bytes of the block.
    EXPECT_STREQ(out, "head\n| UNICODE Str      |      1.234 |          1 |      4.320 |      4.320 |\n");
    // Each figure of the row is added to what the caller passed in, which lets one set of
    // variables collect the sums over several heaps.
    EXPECT_EQ(allocs, 6u);
    EXPECT_EQ(bytes, 6u + 1234);
    EXPECT_EQ(real, 7u + 4320);
    EXPECT_EQ(peak, 8u + 4320);
    Free(p);

    out[0] = 0;
    // The sums may be left out by passing null, and the row is still written.
    EXPECT_TRUE(mem.DumpInfoBlockUsage(out, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::string(out).rfind("| (InfoBlock)      |", 0), 0u) << out;
}

TEST_F(kxMemFixture, FitRowsOnlyForHeapsWithHits)
{
    char out[1024] = "";
    EXPECT_FALSE(mem.DumpHeapFit(out, kxHEAP_SCRIPT));
    EXPECT_STREQ(out, "");
    // With nodes of 128 bytes a quarter hit goes up to 32, so 30 also counts as a half hit.
    void* a = Alloc(30, 1, kxHEAP_SCRIPT);   // hit, quarter of 128
    // 200 lies between 1.5 times the node size, 192, and double, 256.
    void* b = Alloc(200, 1, kxHEAP_SCRIPT);  // miss, 1.5
    void* c = Alloc(1000, 1, kxHEAP_SCRIPT); // miss, 1.5, double
    EXPECT_TRUE(mem.DumpHeapFit(out, kxHEAP_SCRIPT));
    // The last figure is the average missed size, (200 + 1000) / 2 = 600. The two before it show 2
    // misses from 1.5 times the node size and 1 from double.
    EXPECT_STREQ(out, "| Script           |        64 |         1 |         1 |         1 |         1 |         2 |"
                      "         2 |         1 |       600 |\n");
    out[0] = 0;
    EXPECT_TRUE(mem.DumpInfoBlockFit(out));
    EXPECT_EQ(std::string(out).rfind("| (InfoBlock)      |", 0), 0u) << out;
    Free(a);
    Free(b);
    Free(c);
}

TEST_F(kxMemFixture, TheRecordsStatisticsFollowEveryBlockAsItsOwnRequest)
{
    // Each block takes one record, counted as a request of the record's size against the record
    // allocator's node size; a refused request takes none.
    const kxMemStats start = mem.GetInfoBlockStats();
    // Taken from sizeof, as the record holds pointers and its size depends on the platform; the
    // expected values below are computed from it.
    const uint32_t record = sizeof(kxMemBlock);
    EXPECT_EQ(start.liveBlocks, 1); // the count pool object
    EXPECT_EQ(start.bytes, record);

    std::vector<void*> blocks;
    // Four sizes on three heaps make 12 blocks. However large the block is, it costs one record,
    // so the record figures do not depend on these sizes.
    for (uint32_t bytes : {8u, 40u, 300u, 5000u})
        for (int32_t heap : {kxHEAP_DEFAULT, kxHEAP_STRINGS, kxHEAP_INI})
            blocks.push_back(Alloc(bytes, 1, heap));
    EXPECT_EQ(mem.Alloc(16, 1, 99, kxMEM_RAW, "t.cpp", 1), nullptr);
    // Five of the twelve are freed, which leaves seven next to the count pool object.
    for (size_t i = 0; i < 5; ++i)
        Free(blocks[i]);

    const kxMemStats s = mem.GetInfoBlockStats();
    const uint32_t node = kxMemNodeAlloc::RoundNodeSize(record); // the record allocator's node size
    const bool hit = record <= node;
    EXPECT_EQ(s.allocations, start.allocations + 12);
    EXPECT_EQ(s.liveBlocks, 1 + 7);
    EXPECT_EQ(s.bytes, 8 * record);
    // At the peak, 12 blocks and the count pool object had a record at the same time; the refused
    // request added none.
    EXPECT_EQ(s.peakBytes, 13 * record);
    EXPECT_EQ(s.hits, hit ? static_cast<uint32_t>(s.allocations) : 0u);
    // Twice the record must fit the node for a half hit. The expectation is computed, so it holds
    // for either record size.
    EXPECT_EQ(s.halfHits, record * 2 <= node ? s.hits : 0u);
    EXPECT_EQ(s.misses, hit ? 0u : static_cast<uint32_t>(s.allocations));
    EXPECT_EQ(s.nodes, 1024u); // one growth of the record allocator
    EXPECT_EQ(s.chunks, 1u);

    char out[256] = "";
    uint64_t allocs = 0;
    uint32_t bytes = 0, real = 0, peak = 0;
    EXPECT_TRUE(mem.DumpInfoBlockUsage(out, &allocs, &bytes, &real, &peak));
    EXPECT_EQ(allocs, s.allocations);
    EXPECT_EQ(bytes, s.bytes);
    // The real size counts the whole chunk of 1024 nodes, used or not, unlike the bytes above.
    EXPECT_EQ(real, 1024u * node);
    for (size_t i = 5; i < blocks.size(); ++i)
        Free(blocks[i]);
    EXPECT_EQ(mem.GetInfoBlockStats().liveBlocks, 1);
    EXPECT_EQ(mem.GetInfoBlockStats().peakBytes, 13 * record);
}

TEST_F(kxMemFixture, HeapCountsReturnToZeroAfterNodeAndCHeapBlocksAreFreed)
{
    struct Case
    {
        int32_t heap;
        uint32_t bytes;
    };
    // Node, C-heap and zero-byte blocks on heaps of node size 64, 16 and 0 (after retuning).
    mem.SetHeap(kxHEAP_INI, nullptr, 0, 16, 0);
    // The pairs lie on both sides of the node sizes, 64 and 65 on heap 0 and 16 and 17 on heap 16.
    // Heap 19 has no nodes after the call above, so even 1 byte goes to the C heap.
    const Case cases[] = {{0, 64}, {0, 65}, {0, 0}, {16, 16}, {16, 17}, {19, 1}, {19, 100000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bytes << " on " << c.heap);
        const uint32_t heapBytes = mem.GetHeapBytes(c.heap);
        const int32_t heapBlocks = mem.GetHeapBlocks(c.heap);
        const uint32_t cheap = Nodes(c.heap).GetCHeapBytes();
        void* p = Alloc(c.bytes, 1, c.heap);
        ASSERT_NE(p, nullptr);
        // Fills the full requested size, so a block that is too small can be caught by a memory
        // checker.
        std::memset(p, 0x5A, c.bytes);
        EXPECT_EQ(mem.GetHeapBytes(c.heap), heapBytes + c.bytes);
        EXPECT_EQ(mem.GetHeapBlocks(c.heap), heapBlocks + 1);
        Free(p);
        EXPECT_EQ(mem.GetHeapBytes(c.heap), heapBytes);
        EXPECT_EQ(mem.GetHeapBlocks(c.heap), heapBlocks);
        // The C-heap figure must return as well, or a block would have been booked one way and
        // released the other.
        EXPECT_EQ(Nodes(c.heap).GetCHeapBytes(), cheap);
        // The freed node comes back first: the free list is last in, first out.
        if (!Nodes(c.heap).IsFromCHeap((c.bytes + 15) & ~15u))
        {
            // Asking for the same size straight after the release gives the same address, because
            // no other request came between the two.
            void* q = Alloc(c.bytes, 1, c.heap);
            EXPECT_EQ(q, p);
            Free(q);
        }
    }
    EXPECT_EQ(mem.GetTotalBytes(), base);
}

TEST_F(kxMemFixture, TheDefaultHeapServesRequestsUpTo256BytesFromSizeClasses)
{
    const kxMemAllocator& heap = *mem.GetHeap(kxHEAP_DEFAULT);
    EXPECT_EQ(heap.GetClassLimit(), 256u);
    // Other heaps have a limit of 0, so what does not fit their nodes goes directly to the C heap.
    EXPECT_EQ(mem.GetHeap(kxHEAP_STRINGS)->GetClassLimit(), 0u);
    struct Case
    {
        // Classes lie 16 bytes apart, so a request takes its size rounded up: 65 goes to 80, 100
        // to 112 and 250 to 256. The rows 64 and 257 lie just outside the range on either side.
        uint32_t bytes;
        uint32_t classBytes; // size of the class that serves it; 0: the node or the C heap
    };
    const Case cases[] = {{64, 0}, {65, 80}, {80, 80}, {100, 112}, {250, 256}, {256, 256}, {257, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        // Two figures are watched. The one from Nodes leaves the classes out, and the one from the
        // heap includes them, so together they tell where a block came from.
        const uint32_t nodesCHeap = Nodes(0).GetCHeapBytes();
        const uint32_t heapCHeap = heap.GetCHeapBytes();
        const kxMemStats before = Stats(0);
        auto* p = static_cast<unsigned char*>(Alloc(c.bytes, 1, 0));
        ASSERT_NE(p, nullptr);
        std::memset(p, 0xC3, c.bytes);
        const uint32_t rounded = (c.bytes + 15) / 16 * 16;
        if (c.classBytes)
        {
            EXPECT_EQ(Nodes(0).GetCHeapBytes(), nodesCHeap); // not from the C heap
            // A chunk holds 64 nodes and is fetched when the class has none free. The row for 80
            // finds the class already filled by the row for 65, so the growth may also be 0.
            EXPECT_LE(heap.GetCHeapBytes() - heapCHeap, 64u * c.classBytes); // at most a new class chunk
        }
        else
        {
            const bool node = c.bytes <= 64;
            // A block from the C heap is counted at its rounded size, so 257 bytes add 272; a
            // block from a node adds nothing.
            EXPECT_EQ(Nodes(0).GetCHeapBytes() - nodesCHeap, node ? 0u : rounded);
            EXPECT_EQ(heap.GetCHeapBytes() - heapCHeap, node ? 0u : rounded);
        }
        // Fit statistics still count against the node size.
        EXPECT_EQ(Stats(0).misses - before.misses, c.bytes > 64 ? 1u : 0u);
        EXPECT_EQ(mem.GetHeapBytes(0), base + c.bytes);
        // Noted while the block is live, to show below that freeing it does not give the class
        // chunk back.
        const uint32_t heldWhileLive = heap.GetCHeapBytes();
        Free(p);
        EXPECT_EQ(mem.GetHeapBytes(0), base);
        if (c.classBytes)
        {
            // The class keeps its chunk and hands the same node out again.
            EXPECT_EQ(heap.GetCHeapBytes(), heldWhileLive);
            void* q = Alloc(c.bytes, 1, 0);
            EXPECT_EQ(q, p);
            Free(q);
        }
        else
        {
            // A node or C-heap block leaves the figure where it was before the request.
            EXPECT_EQ(heap.GetCHeapBytes(), heapCHeap);
        }
    }
    // The usage row counts the classes' chunks with the nodes'.
    void* p = Alloc(100, 1, 0);
    char out[256] = "";
    uint32_t real = 0, peak = 0;
    EXPECT_TRUE(mem.DumpHeapUsage(out, kxHEAP_DEFAULT, nullptr, nullptr, &real, &peak));
    EXPECT_EQ(real, heap.GetCHeapBytes());
    // Three classes were used, as 65 and 80 share one and so do 250 and 256. Their chunks hold 64
    // * (80 + 112 + 256) = 28672 bytes, and the 100 bytes just requested fit the existing 112-byte
    // class.
    EXPECT_EQ(real, Nodes(0).GetCHeapBytes() + 64u * (80 + 112 + 256));
    EXPECT_GE(peak, real);
    Free(p);
}

TEST_F(kxMemFixture, ResizingMovesABlockBetweenNodesClassesAndTheCHeapKeepingItsContent)
{
    struct Case
    {
        // Shrinking keeps the place, with two exceptions: a C-heap block that would fit a node
        // moves into one, and a size of 0 takes a new address. So 1000 to 200 stays although a
        // class would suit, while 1000 to 30 moves. Growing moves a block as soon as its node or
        // class is too small.
        uint32_t from, to;
        bool sameAddress;
    };
    // Heap 0: 64-byte nodes, classes up to 256 bytes.
    const Case cases[] = {
        {100, 90, true},   // class, shrinking
        {100, 112, true},  // still fits its class
        {100, 20, true},   // class shrinking to a node's size stays in its class
        {100, 200, false}, // into a larger class
        {40, 150, false},  // node into a class
        {200, 1000, false}, // class into the C heap
        {1000, 200, true}, // C heap shrinking in place
        {1000, 30, false}, // C heap into a node
        {120, 0, false},   // 0 bytes: an address of its own from the C heap
    };
    const uint32_t nodesCHeap = Nodes(0).GetCHeapBytes();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        auto* p = static_cast<unsigned char*>(Alloc(c.from, 1, 0));
        ASSERT_NE(p, nullptr);
        // A step of 7 gives neighbouring bytes different values and repeats after 256 bytes,
        // beyond the largest part compared here, 200.
        for (uint32_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i * 7);
        auto* q = static_cast<unsigned char*>(mem.Realloc(p, c.to, 0, "t.cpp", 1));
        ASSERT_NE(q, nullptr);
        // Compared in both directions, so a block that should move but stays is a failure as well.
        EXPECT_EQ(q == p, c.sameAddress);
        for (uint32_t i = 0; i < std::min(c.from, c.to); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7));
        std::memset(q, 0x11, c.to); // the whole new size is usable
        EXPECT_EQ(mem.GetHeapBytes(0), base + c.to);
        Free(q);
        // Each row has to end at the starting total, which keeps the rows independent of each
        // other.
        EXPECT_EQ(mem.GetTotalBytes(), base);
        EXPECT_EQ(Nodes(0).GetCHeapBytes(), nodesCHeap); // every C-heap block went back
    }
}

TEST(kxMemSizeClasses, AHeapWithNodeSizeZeroLeavesItsClassesIdle)
{
    struct Case
    {
        uint32_t nodeSize;
        uint32_t bytes;
        // The place the record must name. Classes are numbered from 0 in steps of 16 bytes, so 112
        // bytes is number 112 / 16 - 1 = 6, and 200 rounds to 208 and is number 12.
        uint32_t place;
    };
    const Case cases[] = {
        {64, 40, kxMemBlock::PLACE_NODE},
        {64, 100, kxMemBlock::PLACE_CLASS + 6}, // the 112-byte class
        {64, 300, kxMemBlock::PLACE_CHEAP},
        {0, 40, kxMemBlock::PLACE_CHEAP},       // node size 0: everything from the C heap
        {0, 100, kxMemBlock::PLACE_CHEAP},
        {128, 100, kxMemBlock::PLACE_NODE},     // classes below the node size serve nothing
        {128, 200, kxMemBlock::PLACE_CLASS + 12},
    };
    // Works on a single heap allocator without a manager, so the test supplies the block record
    // itself and can read the place from it.
    kxMemAllocator heap(3);
    EXPECT_TRUE(heap.EnableSizeClasses(256, 8));
    EXPECT_FALSE(heap.EnableSizeClasses(512, 8)); // once only
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bytes << " with nodes of " << c.nodeSize);
        // The node size can be changed on each pass because the block of the previous pass has
        // been freed and the heap is empty again.
        heap.Configure(nullptr, 0, 16, c.nodeSize);
        // The limit drops to 0 with node size 0 and comes back with the next nonzero one, so the
        // classes are kept aside and not removed.
        EXPECT_EQ(heap.GetClassLimit(), c.nodeSize ? 256u : 0u);
        kxMemBlock block{};
        ASSERT_TRUE(heap.AllocBlock(&block, c.bytes, 1, c.bytes, kxMEM_RAW, "t.cpp", 1));
        EXPECT_EQ(block.place, c.place);
        // The same record and size are passed to the release, since the record's place tells the
        // heap where the block has to go back.
        heap.FreeBlock(&block, c.bytes, kxMEM_RAW, "t.cpp", 2);
    }
    kxMemAllocator busy(4);
    kxMemBlock block{};
    ASSERT_TRUE(busy.AllocBlock(&block, 8, 1, 8, kxMEM_RAW, "t.cpp", 1));
    // Classes have to be enabled before the first block is handed out. The refusal leaves the heap
    // as it was, so the block can be freed normally below.
    EXPECT_FALSE(busy.EnableSizeClasses(256, 8)); // live blocks: too late
    busy.FreeBlock(&block, 8, kxMEM_RAW, "t.cpp", 2);
}

TEST(kxMemSizeClasses, AManagerDestroyedWithLiveClassBlocksGivesTheirChunksBack)
{
    // Run under the leak checker: the classes' chunks must go with the manager.
    kxMem mem;
    // All sizes are above the 64-byte nodes and at most 256, so each block is served by a class. A
    // step of 7 is smaller than the 16 bytes between classes, so none of them is skipped. The
    // blocks are left for the manager's destructor on purpose.
    for (uint32_t bytes = 65; bytes <= 256; bytes += 7)
        ASSERT_NE(mem.Alloc(bytes, 1, kxHEAP_DEFAULT, kxMEM_RAW, "t.cpp", 1), nullptr);
}

TEST_F(kxMemFixture, ABlockAllocatedOnOneThreadIsFreedOnAnother)
{
    std::vector<void*> blocks;
    std::thread maker([&] {
        // The sizes reach nodes, classes and the C heap, on three heaps with different node sizes,
        // so each way of releasing is used from the second thread.
        for (uint32_t bytes : {16u, 64u, 100u, 256u, 300u, 5000u})
            for (int32_t heap : {kxHEAP_DEFAULT, kxHEAP_STRINGS, kxHEAP_STL})
                blocks.push_back(mem.Alloc(bytes, 1, heap, kxMEM_RAW, "t.cpp", 1));
    });
    // Joining before the second thread starts makes the vector safe to read there without a lock,
    // as the two threads do not run at the same time.
    maker.join();
    std::thread freer([&] {
        for (void* p : blocks)
            mem.Free(p, kxMEM_RAW, "t.cpp", 2);
    });
    freer.join();
    EXPECT_EQ(mem.GetTotalBytes(), base);
    EXPECT_EQ(mem.GetHeapBlocks(kxHEAP_DEFAULT), 1); // the count pool object
    EXPECT_EQ(mem.GetHeapBlocks(kxHEAP_STRINGS), 0);
    EXPECT_EQ(mem.GetHeapBlocks(kxHEAP_STL), 0);
    // Every class node went back: the same sizes are served again without new chunks.
    const uint32_t held = mem.GetHeap(kxHEAP_DEFAULT)->GetCHeapBytes();
    void* p = mem.Alloc(100, 1, kxHEAP_DEFAULT, kxMEM_RAW, "t.cpp", 3);
    // 100 bytes are served by the 112-byte class, whose chunk was fetched by the first thread. An
    // unchanged figure shows that the node freed on the other thread can be used again.
    EXPECT_EQ(mem.GetHeap(kxHEAP_DEFAULT)->GetCHeapBytes(), held);
    mem.Free(p, kxMEM_RAW, "t.cpp", 4);
}

TEST(kxMemHashTable, RemovingARecordThatIsNotInItsBucketReportsAndKeepsTheTable)
{
    // The records live on the test's stack and the table just links them, so they must stay in
    // place until they are removed.
    kxMemHashTable table(4);
    kxMemBlock a{}, b{}, stray{};
    int x, y;
    a.address = &x;
    b.address = &y;
    // Has the same address as a but is a different record. It lands in the same bucket, so the
    // removal has to compare the records themselves and not the addresses.
    stray.address = &x;
    table.Insert(&a);
    table.Insert(&b);
    kxErrorCapture capture;
    EXPECT_FALSE(table.Remove(&stray));
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kMemChannel);
    EXPECT_EQ(capture.Reports()[0].text, "Cannot remove pBlock from allocator");
    EXPECT_EQ(table.GetCount(), 2u);
    // The failed removal must leave the chain whole, so a is still found under the address it
    // shared with the stray record.
    EXPECT_EQ(table.Find(&x), &a);
    EXPECT_TRUE(table.Remove(&a));
    EXPECT_EQ(table.Find(&x), nullptr);
    // Take finds the record by address and unlinks it in one step, where Remove needs the record
    // itself.
    EXPECT_EQ(table.Take(&y), &b);
    EXPECT_EQ(table.GetCount(), 0u);
}

TEST_F(kxMemFixture, ThreadsAllocateAndReleaseTogether)
{
    auto churn = [this](int seed) {
        std::vector<void*> live;
        uint32_t s = static_cast<uint32_t>(seed);
        for (int i = 0; i < 20000; ++i)
        {
            // A simple generator with its state in the thread gives each seed the same sequence on
            // each run. The unsigned arithmetic wraps by definition.
            s = s * 214013u + 2531011u;
            // Allocates in about two of three steps until 64 blocks are held and releases
            // otherwise, so the list fills up and then hovers near its limit.
            if (live.size() < 64 && (s >> 16) % 3 != 0)
            {
                // Sizes run from 1 to 300, so the threads meet on nodes, classes and the C heap.
                // The heap choice uses other bits of the same number.
                const uint32_t bytes = 1 + (s >> 8) % 300;
                void* p = mem.Alloc(bytes, 1, (s >> 4) % 2 ? kxHEAP_DEFAULT : kxHEAP_STRINGS, kxMEM_RAW, "t.cpp", 1);
                // Writes the whole block, so that memory handed to two threads at once can be
                // noticed by a checker.
                std::memset(p, 0xAB, bytes);
                live.push_back(p);
            }
            else if (!live.empty())
            {
                mem.Free(live.back(), kxMEM_RAW, "t.cpp", 1);
                live.pop_back();
            }
        }
        // Returns what this thread still holds, so the totals after the joins can be compared with
        // the start.
        for (void* p : live)
            mem.Free(p, kxMEM_RAW, "t.cpp", 1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(churn, t + 1);
    for (std::thread& t : threads)
        t.join();
    // The counts are read after all threads have ended. A lost update in either direction would
    // leave a difference here.
    EXPECT_EQ(mem.GetTotalBytes(), base);
    EXPECT_EQ(mem.GetHeapBlocks(kxHEAP_DEFAULT), 1); // the count pool object
    EXPECT_EQ(mem.GetHeapBlocks(kxHEAP_STRINGS), 0);
}

TEST_F(kxMemFixture, TheCountPoolTakesItsChunksFromHeapZero)
{
    const kxMemoryPool* pool = mem.GetCountPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(mem.GetCountBlockSize(), 32u);
    // The pool object exists from the start, but its first chunk is fetched with the first block.
    EXPECT_EQ(pool->GetNodeTotal(), 0u);
    const uint32_t heapBytes = mem.GetHeapBytes(0);
    void* a = mem.AllocCountBlock();
    void* b = mem.AllocCountBlock();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    // One growth takes 1024 blocks of 32 bytes, and the second block comes from that same chunk.
    EXPECT_EQ(pool->GetNodeTotal(), 1024u);
    EXPECT_EQ(pool->GetChunkCount(), 1u);
    // One 32 KiB chunk and the one-entry chunk list, both on heap 0.
    EXPECT_EQ(mem.GetHeapBytes(0), heapBytes + 32u * 1024 + sizeof(void*));
    mem.FreeCountBlock(a);
    // The block freed last is handed out first, so the same address comes back without a new
    // chunk.
    EXPECT_EQ(mem.AllocCountBlock(), a); // back on the free list
    mem.FreeCountBlock(a);
    mem.FreeCountBlock(b);
}
