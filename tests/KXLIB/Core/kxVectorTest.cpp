/*
 * Pins down which heap a vector's storage comes from and how its capacity grows, using heap
 * counters and capacity().
 */
#include "KXLIB/Core/kxVector.h"

#include "KXLIB/Core/Base/kxMem.h"

#include <gtest/gtest.h>

TEST(kxVector, StorageLivesOnTheStlHeap)
{
    kxMem* mem = kxGetMem();
    const int32_t blocks = mem->GetHeapBlocks(kxHEAP_STL);
    const uint32_t bytes = mem->GetHeapBytes(kxHEAP_STL);
    {
        kxVector<int> v;
        EXPECT_EQ(blocks, mem->GetHeapBlocks(kxHEAP_STL)); // empty: no storage
        v.assign(10, 3);
        EXPECT_EQ(blocks + 1, mem->GetHeapBlocks(kxHEAP_STL));
        // Ten ints of 4 bytes each give the 40 bytes.
        EXPECT_EQ(bytes + 40u, mem->GetHeapBytes(kxHEAP_STL));
    }
    EXPECT_EQ(blocks, mem->GetHeapBlocks(kxHEAP_STL));
}

TEST(kxVector, GrowsBySizePlusTheLargerOfSizeAndInsertedCount)
{
    kxVector<int> v;
    std::vector<size_t> capacities;
    for (int i = 0; i < 9; ++i)
    {
        v.push_back(i);
        capacities.push_back(v.capacity());
    }
    // A full vector grows by size + max(size, 1): 0 to 1, 1 to 2, 2 to 4, 4 to 8, 8 to 16.
    EXPECT_EQ((std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8, 16}), capacities);

    kxVector<int> w(3, 0);
    const int more[] = {1, 2, 3, 4, 5};
    w.insert(w.end(), std::begin(more), std::end(more));
    EXPECT_EQ(8u, w.capacity()); // 3 + max(3, 5)
    w.clear();
    EXPECT_EQ(8u, w.capacity()); // never shrinks by itself
}
