/*
 * Checks a fixed-size node allocator that carves heap blocks into nodes and keeps the unused ones
 * on a free list. Init sets the node size and growth count, Alloc takes the front node and grows
 * the pool when the list is empty, and Free puts a node back at the front. Release returns the
 * blocks to the heap and leaves the pool ready to grow again. Byte counts are compared with the
 * main heap's own figures, so bookkeeping that drifts from the real allocations shows up.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "WORLD/WorldBase/wbMemoryPool.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

TEST(wbMemoryPoolTest, StartsEmptyWithTheDefaultSizes)
{
    wbMemoryPool pool;
    EXPECT_EQ(pool.GetNodeSize(), 64u);
    EXPECT_EQ(pool.GetGrowthCount(), 128u);
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetTotalNodes(), 0u);
    EXPECT_EQ(pool.GetFreeNodeCount(), 0u);
}

TEST(wbMemoryPoolTest, InitRoundsTheNodeSizeToSixteen)
{
    // Sizes go up to the next multiple of 16: 17 becomes 32 and 36 becomes 48, while exact
    // multiples and 0 stay as they are.
    const struct
    {
        uint32_t asked, rounded;
    } cases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {36, 48}, {64, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        wbMemoryPool pool;
        pool.Init(c.asked, 10);
        EXPECT_EQ(pool.GetNodeSize(), c.rounded);
        EXPECT_EQ(pool.GetGrowthCount(), 10u);
    }
}

TEST(wbMemoryPoolTest, FirstAllocTakesOneBlockOfTheGrowthCountFromHeapFive)
{
    wbMemoryPool pool;
    pool.Init(36, 1024);
    const uint32_t before = kxGetMem()->GetHeapBytes(kxHEAP_MAIN);
    void* node = pool.Alloc();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(pool.GetNodeSize(), 48u);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    // 36 rounds up to 48, and 48 * 1024 nodes gives 49152 bytes. The block table is not part of
    // this figure, which is why the heap comparison below adds one pointer.
    EXPECT_EQ(pool.GetBytesAllocated(), 49152u);
    EXPECT_EQ(pool.GetPeakBytes(), 49152u);
    EXPECT_EQ(pool.GetTotalNodes(), 1024u);
    EXPECT_EQ(pool.GetFreeNodeCount(), 1023u);
    // The block and the one-entry block table.
    EXPECT_EQ(kxGetMem()->GetHeapBytes(kxHEAP_MAIN) - before, 49152u + sizeof(void*));
    pool.Release();
    EXPECT_EQ(kxGetMem()->GetHeapBytes(kxHEAP_MAIN), before);
}

TEST(wbMemoryPoolTest, NodesComeInAddressOrderAndAFreedNodeComesBackFirst)
{
    wbMemoryPool pool;
    pool.Init(20, 8);
    char* previous = static_cast<char*>(pool.Alloc());
    ASSERT_NE(previous, nullptr);
    for (int i = 1; i < 8; ++i)
    {
        char* next = static_cast<char*>(pool.Alloc());
        ASSERT_NE(next, nullptr);
        // A request of 20 rounds up to 32, so neighbouring nodes lie 32 bytes apart. This holds
        // within one block, and the loop stops at the eighth node for that reason.
        EXPECT_EQ(next - previous, 32);
        // Filling a node that is in use must not disturb the free list: the next pass would get a
        // wrong address if a link lived inside it.
        std::memset(next, 0xAB, 32); // the whole node is the caller's
        previous = next;
    }
    EXPECT_EQ(pool.GetFreeNodeCount(), 0u);
    pool.Free(previous);
    EXPECT_EQ(pool.Alloc(), previous);
    pool.Free(nullptr); // ignored
    EXPECT_EQ(pool.GetFreeNodeCount(), 0u);
}

TEST(wbMemoryPoolTest, AnEmptyFreeListGrowsByAnotherBlockInFrontOfTheOldNodes)
{
    wbMemoryPool pool;
    pool.Init(16, 2);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    void* c = pool.Alloc(); // second block
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 2u);
    EXPECT_EQ(pool.GetTotalNodes(), 4u);
    EXPECT_EQ(pool.GetBytesAllocated(), 64u);
    // Grow chains the new block ahead of what is still free.
    pool.Free(a);
    // Two nodes are free before this call, a and the unused half of the second block, so three new
    // ones make five.
    ASSERT_TRUE(pool.Grow(3));
    EXPECT_EQ(pool.GetFreeNodeCount(), 5u);
    void* first = pool.Alloc();
    // The three new nodes are handed out first, then a, which was freed last, and then the node
    // that was free before it.
    EXPECT_NE(first, a);
    pool.Alloc();
    pool.Alloc();
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.Alloc(), static_cast<char*>(c) + 16); // the rest of the second block
}

TEST(wbMemoryPoolTest, GrowthCountZeroStillHandsOutNodes)
{
    wbMemoryPool pool;
    pool.Init(16, 0);
    EXPECT_NE(pool.Alloc(), nullptr);
    // A growth count of 0 still yields one node when Alloc has to grow, whereas an explicit
    // Grow(0) is refused.
    EXPECT_EQ(pool.GetTotalNodes(), 1u);
    EXPECT_FALSE(pool.Grow(0));
}

TEST(wbMemoryPoolTest, AllocThatCannotGrowReportsAndReturnsNull)
{
    kxErrorCapture capture{kxERR_FAILED};
    {
        SCOPED_TRACE("node size 0");
        wbMemoryPool pool;
        pool.Init(0, 16);
        EXPECT_EQ(pool.Alloc(), nullptr);
        EXPECT_FALSE(pool.Grow(16));
        EXPECT_EQ(pool.GetBlockCount(), 0u);
    }
    // Two calls failed above but one report was made, so a failing Alloc and a failing Grow do not
    // both add one.
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_FAILED);
    capture.Clear();
    {
        SCOPED_TRACE("block beyond 32 bits");
        wbMemoryPool pool;
        // 0x10000000 * 32 is 2^33, which wraps to 0 in 32-bit arithmetic. The size has to be
        // checked before it is cut down, or the pool would count nodes it has no memory for.
        pool.Init(0x10000000u, 32); // 8 GiB in one block
        EXPECT_EQ(pool.Alloc(), nullptr);
        EXPECT_EQ(pool.GetBlockCount(), 0u);
        EXPECT_EQ(pool.GetTotalNodes(), 0u);
        EXPECT_EQ(pool.GetBytesAllocated(), 0u);
    }
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_FAILED);
    EXPECT_EQ(capture.Reports()[0].text.rfind("can't allocate PoolNode size of ", 0), 0u);
}

TEST(wbMemoryPoolTest, ReleaseFreesEveryBlockAndThePoolCanGrowAgain)
{
    const uint32_t before = kxGetMem()->GetHeapBytes(kxHEAP_MAIN);
    wbMemoryPool pool;
    pool.Init(32, 4);
    // Nine nodes at four to a block need three blocks, twelve nodes in all, so three are still
    // free when Release runs.
    for (int i = 0; i < 9; ++i)
        ASSERT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 3u);
    pool.Release();
    EXPECT_EQ(pool.GetBlockCount(), 0u);
    EXPECT_EQ(pool.GetTotalNodes(), 0u);
    EXPECT_EQ(pool.GetFreeNodeCount(), 0u); // no node of a freed block is handed out again
    // The peak outlives Release: 3 blocks * 4 nodes * 32 bytes = 384.
    EXPECT_EQ(pool.GetPeakBytes(), 384u);
    EXPECT_EQ(kxGetMem()->GetHeapBytes(kxHEAP_MAIN), before);
    EXPECT_NE(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.GetBlockCount(), 1u);
}
