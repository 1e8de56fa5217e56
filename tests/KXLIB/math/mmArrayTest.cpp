/*
 * Checks who frees the buffer of the one- and two-dimensional arrays, and what a resize does to
 * its contents. Ownership is observed from outside: a test notes the number of live blocks on the
 * default heap, hands buffers over and compares the number again, so an extra block means a leak
 * and a missing one an early free. Buffers made by a test use the same heap and allocation kind as
 * the arrays, because an owning array frees them itself. Refused sizes are seen through a handler
 * put on the error channel for as long as a local object lives.
 */
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/math/kxArray1.h"
#include "KXLIB/math/mmArray2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
// Records the reports of the "Failed" channel while it lives.
class FailedReports
{
public:
    FailedReports()
    {
        // The texts are static because the handler is a plain function with no object to reach.
        // They outlast the object, so each new one starts by clearing them, and only one should
        // live at a time.
        s_texts.clear();
        // The old entry has to be saved before the new handler takes its place, or the destructor
        // would have nothing to put back.
        kxGetErrorRegistry()->Lookup(kxERR_FAILED, &m_saved);
        kxGetErrorRegistry()->Register(kxERR_FAILED, m_saved.name, &Record);
    }
    ~FailedReports() { kxGetErrorRegistry()->Register(kxERR_FAILED, m_saved.name, m_saved.handler); }
    const std::vector<std::string>& Texts() const { return s_texts; }

private:
    static bool Record(kxErrorReport* report)
    {
        // Copies the text, so that it can be read after the report is gone.
        s_texts.push_back(report->text);
        return true;
    }
    static inline std::vector<std::string> s_texts;
    kxErrorEntry m_saved{};
};

// Meaningful only as a difference from an earlier call, since other blocks may be alive on this
// heap.
int32_t LiveBlocks() { return kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT); }

// A test that keeps the buffer has to free it with kxMEM_ARRAY too, the kind used here.
int32_t* NewBuffer(uint32_t count)
{
    return static_cast<int32_t*>(kxALLOC(sizeof(int32_t), count, kxHEAP_DEFAULT, kxMEM_ARRAY));
}
} // namespace

TEST(mmArray2, DefaultHoldsNothingAndOwns)
{
    const mmArray2<float> a;
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetWidth(), 0u);
    EXPECT_EQ(a.GetHeight(), 0u);
    EXPECT_TRUE(a.IsOwned());
}

TEST(mmArray2, ElementsAreStoredRowByRow)
{
    int32_t cells[6] = {0, 1, 2, 10, 11, 12};
    mmArray2<int32_t> a;
    a.Set(cells, 3, 2, false);
    EXPECT_EQ(*a.Get(0, 0), 0);
    EXPECT_EQ(*a.Get(2, 0), 2);
    EXPECT_EQ(*a.Get(0, 1), 10);
    EXPECT_EQ(*a.Get(2, 1), 12);
    // The index is y * width + x, here 1 * 3 + 1 = 4.
    EXPECT_EQ(a.Get(1, 1), &cells[4]);
}

TEST(mmArray2, AttachFreesAnOwnedBufferAndSetDoesNot)
{
    const int32_t before = LiveBlocks();
    int32_t* first = NewBuffer(4);
    int32_t* second = NewBuffer(4);
    {
        mmArray2<int32_t> a;
        a.Attach(first, 2, 2, true);
        a.Attach(second, 4, 1, true); // first is freed
        EXPECT_EQ(LiveBlocks(), before + 1);
        EXPECT_EQ(a.GetData(), second);
        EXPECT_EQ(a.GetWidth(), 4u);
        EXPECT_EQ(a.GetHeight(), 1u);

        int32_t* third = NewBuffer(2);
        // Set drops the old pointer without freeing it even though it was owned, so second and
        // third are both alive and second must be freed by hand.
        a.Set(third, 2, 1, true); // second stays with the caller
        EXPECT_EQ(LiveBlocks(), before + 2);
        kxFREE(second, kxMEM_ARRAY);
    } // the destructor frees third
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(mmArray2, ABufferThatIsNotOwnedIsNeverFreed)
{
    const int32_t before = LiveBlocks();
    int32_t* caller = NewBuffer(4);
    {
        mmArray2<int32_t> a;
        a.Attach(caller, 2, 2, false);
        // Letting go of a borrowed buffer by attaching null leaves the block alive, although the
        // array is marked as owning from here on.
        a.Attach(nullptr, 0, 0, true);
        EXPECT_EQ(LiveBlocks(), before + 1);
        a.Attach(caller, 2, 2, false);
        a.Free();
        EXPECT_EQ(LiveBlocks(), before + 1);
        EXPECT_EQ(a.GetData(), nullptr);
        EXPECT_TRUE(a.IsOwned());
        a.Set(caller, 2, 2, false);
    } // nor by the destructor
    EXPECT_EQ(LiveBlocks(), before + 1);
    kxFREE(caller, kxMEM_ARRAY);
}

TEST(mmArray2, AttachingTheBufferAlreadyHeldKeepsIt)
{
    const int32_t before = LiveBlocks();
    mmArray2<int32_t> a;
    ASSERT_TRUE(a.Resize(2, 2));
    int32_t* held = a.GetData();
    *a.Get(1, 1) = 42;
    // Attach normally frees the owned buffer first, which here would free the very one being
    // attached. Only the shape changes: cell (1, 1) of 2 x 2 and cell (3, 0) of 4 x 1 are both
    // index 3.
    a.Attach(held, 4, 1, true);
    EXPECT_EQ(LiveBlocks(), before + 1); // not freed
    EXPECT_EQ(*a.Get(3, 0), 42);
    a.Free();
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(mmArray2, ResizeAllocatesZeroedOwnedCellsOnTheDefaultHeap)
{
    const int32_t before = LiveBlocks();
    mmArray2<float> a;
    ASSERT_TRUE(a.Resize(3, 4));
    EXPECT_EQ(LiveBlocks(), before + 1);
    EXPECT_TRUE(a.IsOwned());
    EXPECT_EQ(a.GetWidth(), 3u);
    EXPECT_EQ(a.GetHeight(), 4u);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(*a.Get(x, y), 0.0f);

    *a.Get(2, 3) = 5.0f;
    float* data = a.GetData();
    // 3 x 4 and 4 x 3 are both 12 elements. The value set at (2, 3) sits at 3 * 3 + 2 = 11 and
    // stays there, so it now belongs to cell (3, 2): cells keep their index, not their place.
    ASSERT_TRUE(a.Resize(4, 3)); // same element count: same buffer, same contents
    EXPECT_EQ(a.GetData(), data);
    EXPECT_EQ(a.GetWidth(), 4u);
    EXPECT_EQ(a.GetData()[11], 5.0f);

    ASSERT_TRUE(a.Resize(5, 5)); // new size: the old buffer goes
    EXPECT_EQ(LiveBlocks(), before + 1);
    EXPECT_EQ(*a.Get(4, 4), 0.0f);

    // A size with no elements frees the buffer and succeeds, leaving null data.
    ASSERT_TRUE(a.Resize(0, 7));
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(mmArray2, ResizeRefusesASizeBeyondTheAllocatorsRange)
{
    FailedReports reports;
    mmArray2<uint32_t> a;
    ASSERT_TRUE(a.Resize(2, 2));
    // In 32 bits this product wraps to 0 and would pass for an empty array, so the size has to be
    // checked before it is multiplied. The refusal also empties the array instead of keeping its 2
    // x 2 cells.
    EXPECT_FALSE(a.Resize(65536, 65536)); // 2^32 elements
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(reports.Texts()[0], "mmArray2::Resize : 65536 x 65536 elements are too many");
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetWidth(), 0u);
    EXPECT_EQ(a.GetHeight(), 0u);
}

TEST(kxArray1, OwnershipRules)
{
    const int32_t before = LiveBlocks();
    {
        kxArray1<int32_t> a;
        EXPECT_EQ(a.GetData(), nullptr);
        EXPECT_EQ(a.GetCount(), 0u);
        EXPECT_TRUE(a.IsOwned());

        int32_t* first = NewBuffer(3);
        int32_t* second = NewBuffer(5);
        a.Attach(first, 3, true);
        a.Attach(second, 5, true); // first is freed
        EXPECT_EQ(LiveBlocks(), before + 1);
        EXPECT_EQ(a.GetCount(), 5u);

        int32_t local[2] = {7, 8};
        // An array on the stack can only be set as not owned; freeing it would corrupt the heap.
        a.Set(local, 2, false); // second stays with the caller
        EXPECT_EQ(*a.Get(1), 8);
        a.Free(); // not owned: nothing freed
        EXPECT_EQ(LiveBlocks(), before + 1);
        EXPECT_EQ(a.GetCount(), 0u);
        EXPECT_TRUE(a.IsOwned());
        kxFREE(second, kxMEM_ARRAY);

        ASSERT_TRUE(a.Resize(4));
        EXPECT_EQ(*a.Get(3), 0);
        int32_t* data = a.GetData();
        ASSERT_TRUE(a.Resize(4));
        EXPECT_EQ(a.GetData(), data);
        // Without the check for the same pointer this would free the buffer now, and the
        // destructor would free it a second time.
        a.Attach(data, 4, true); // the buffer already held is kept
        EXPECT_EQ(LiveBlocks(), before + 1);
    } // the destructor frees the resized buffer
    EXPECT_EQ(LiveBlocks(), before);
}

TEST(kxArray1, ResizeRefusesASizeBeyondTheAllocatorsRange)
{
    FailedReports reports;
    kxArray1<uint64_t> a;
    // The count fits in 32 bits but the bytes don't: 2^30 * 8 = 2^33, which would wrap to 0. The
    // limit therefore has to take the element size into account.
    EXPECT_FALSE(a.Resize(0x40000000u)); // 8 GiB
    ASSERT_EQ(reports.Texts().size(), 1u);
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetCount(), 0u);
}
