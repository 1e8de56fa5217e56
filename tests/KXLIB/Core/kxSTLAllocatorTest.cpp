/*
 * Measures heap use before and after containers, raw allocations and shared pointers, and compares
 * only the differences, since other code may already hold blocks. Allocator tests read the
 * counters of the heap named in the template argument. The shared pointer test instead expects the
 * default heap to stand still once the count pool exists.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/Base/kxMemAllocator.h"
#include "KXLIB/Core/Base/kxMemoryPool.h"
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/Base/kxSharedCountAllocator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

TEST(kxSTLAllocator, ContainersTakeTheirStorageFromHeapTwenty)
{
    kxMem* mem = kxGetMem();
    const int32_t blocks = mem->GetHeapBlocks(kxHEAP_STL);
    const uint32_t bytes = mem->GetHeapBytes(kxHEAP_STL);
    {
        std::vector<int, kxSTLAllocator<int>> v;
        // Reserving first makes one block of exactly 100 x 4 = 400 bytes; growing step by step
        // could end with a larger capacity.
        v.reserve(100);
        for (int i = 0; i < 100; ++i)
            v.push_back(i);
        EXPECT_EQ(mem->GetHeapBlocks(kxHEAP_STL), blocks + 1);
        EXPECT_EQ(mem->GetHeapBytes(kxHEAP_STL), bytes + 400);

        // Node containers rebind the allocator to their node type: still heap 20.
        std::map<int, double, std::less<int>, kxSTLAllocator<std::pair<const int, double>>> m;
        for (int i = 0; i < 10; ++i)
            m[i] = i;
        // One block for the vector and one for each of the ten map nodes. A standard library whose
        // empty map allocates a head node would count one more.
        EXPECT_EQ(mem->GetHeapBlocks(kxHEAP_STL), blocks + 11);
        EXPECT_EQ(v[99], 99);
    }
    EXPECT_EQ(mem->GetHeapBlocks(kxHEAP_STL), blocks);
    EXPECT_EQ(mem->GetHeapBytes(kxHEAP_STL), bytes);
}

TEST(kxSTLAllocator, AnEmptyRequestStillTakesOneElement)
{
    kxSTLAllocator<double> alloc;
    const uint32_t bytes = kxGetMem()->GetHeapBytes(kxHEAP_STL);
    double* p = alloc.allocate(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(kxGetMem()->GetHeapBytes(kxHEAP_STL), bytes + sizeof(double));
    // The count passed back is the 0 that was asked for, yet the whole element has to leave the
    // heap total.
    alloc.deallocate(p, 0);
    alloc.deallocate(nullptr, 0); // ignored
    EXPECT_EQ(kxGetMem()->GetHeapBytes(kxHEAP_STL), bytes);
}

TEST(kxSTLAllocator, AnotherHeapCanBeNamed)
{
    const int32_t blocks = kxGetMem()->GetHeapBlocks(kxHEAP_TOOLS);
    std::vector<char, kxSTLAllocator<char, kxHEAP_TOOLS>> v(10, 'a');
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_TOOLS), blocks + 1);
}

namespace
{
// Counts destructor calls through a pointer, so the counter must outlive each object.
struct Counted
{
    explicit Counted(int* deaths) : deaths(deaths) {}
    ~Counted() { ++*deaths; }
    int* deaths;
};
} // namespace

TEST(kxMakeSharedPtr, CountBlocksComeFromTheCountPool)
{
    kxMem* mem = kxGetMem();
    int deaths = 0;
    // The first one may grow the pool; from then on heap 0 does not move.
    std::shared_ptr<Counted> first = kxMakeSharedPtr(new Counted(&deaths));
    const kxMemoryPool* pool = mem->GetCountPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_GE(pool->GetNodeTotal(), 1024u);
    const uint32_t heap0 = mem->GetHeapBytes(kxHEAP_DEFAULT);
    {
        std::shared_ptr<Counted> second = kxMakeSharedPtr(new Counted(&deaths));
        // The copy and the weak pointer share the count block of second, and use_count leaves the
        // weak one out: two, not three.
        std::shared_ptr<Counted> copy = second;
        std::weak_ptr<Counted> weak = second;
        EXPECT_EQ(second.use_count(), 2);
        EXPECT_EQ(mem->GetHeapBytes(kxHEAP_DEFAULT), heap0);
    }
    EXPECT_EQ(deaths, 1);
    first.reset();
    EXPECT_EQ(deaths, 2);

    // A deleter of its own still fits a count block.
    bool deleted = false;
    int value = 5;
    {
        // The value lives on the stack, so the given deleter must run in place of delete.
        std::shared_ptr<int> p = kxMakeSharedPtr(&value, [&deleted](int*) { deleted = true; });
        EXPECT_EQ(*p, 5);
        EXPECT_EQ(mem->GetHeapBytes(kxHEAP_DEFAULT), heap0);
    }
    EXPECT_TRUE(deleted);
}
