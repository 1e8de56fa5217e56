/*
 * Exercises a memory stream that either owns a growing buffer or works in one attached by the
 * caller, and that can load a whole file. Reads and writes count whole elements and return how
 * many were done, moving the position by just those bytes. Size, capacity and position are checked
 * separately, because a buffer may have room beyond its content.
 */
#include "KXLIB/Core/kxStreamBin.h"

#include "kxErrorCapture.h"
#include "kxFileTestFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(kxStreamBin, NewStreamIsEmptyAndReadsNothing)
{
    kxStreamBin s;
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.GetPosition(), 0u);
    EXPECT_EQ(s.GetDirection(), kxSTREAM_READ);
    uint8_t b[4];
    EXPECT_EQ(s.Read(b, 1, 4), 0u);
}

TEST(kxStreamBin, ReadTakesWholeElementsOnly)
{
    uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    kxStreamBin s;
    // A size of 0 means the whole buffer counts as content, as it does for Attach; a later test
    // passes 4 of 6 instead.
    s.CopyFrom(data, sizeof(data), 0);
    uint32_t out[3] = {};
    // Twelve bytes are wanted and ten are there: two elements are read, and the odd two bytes stay
    // for the next call.
    EXPECT_EQ(s.Read(out, 4, 3), 2u);
    EXPECT_EQ(s.GetPosition(), 8u);
    EXPECT_EQ(s.GetRemaining(), 2u);
    EXPECT_EQ(s.Read(out, 4, 1), 0u); // 2 bytes are not a whole element
    uint8_t tail[2];
    EXPECT_EQ(s.Read(tail, 1, 2), 2u);
    EXPECT_EQ(tail[1], 9);
    EXPECT_EQ(s.Read(tail, 1, 1), 0u); // at the end
}

// A write that does not fit doubles the capacity if it is small, and otherwise adds its own length
// to the capacity; both are rounded up to a multiple of 16. With 60 bytes passed, writing 63 needs
// 123 and doubling gives 128.
TEST(kxStreamBin, GrowthDoublesSmallWritesAndFitsLargeOnes)
{
    struct Case
    {
        uint32_t fill;  // bytes written first into a 64-byte buffer
        uint32_t write; // then this many at the position
        uint32_t capacity;
    };
    const Case cases[] = {
        {0, 100, 176}, // (64 + 100 + 15) & ~15
        {64, 10, 128}, // (2 x 64 + 15) & ~15
        {60, 63, 128},
        {0, 64, 64},   // fits exactly: no growth
    };
    std::vector<uint8_t> bytes(200, 0xAB);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fill << " then " << c.write);
        kxStreamBin s;
        ASSERT_TRUE(s.Allocate(64));
        // Allocate makes all 64 bytes count as content, so the position can move there without a
        // write.
        s.Seek(c.fill, 0);
        EXPECT_EQ(s.Write(bytes.data(), 1, c.write), c.write);
        EXPECT_EQ(s.GetCapacity(), c.capacity);
        EXPECT_EQ(s.GetSize(), std::max<uint32_t>(64, c.fill + c.write));
    }
}

TEST(kxStreamBin, FirstWriteAllocatesExactlyAndKeepsContent)
{
    kxStreamBin s;
    s.SetDirection(kxSTREAM_WRITE);
    uint32_t v = 0x11223344;
    // Serialize follows the direction set above, so here it writes.
    EXPECT_EQ(s.Serialize(&v, 4, 1), 1u);
    EXPECT_EQ(s.GetCapacity(), 4u);
    EXPECT_EQ(s.GetSize(), 4u);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(s.Write(&i, 4, 1), 1u);
    EXPECT_EQ(s.GetSize(), 404u);
    s.Seek(0, 0);
    uint32_t back[101];
    EXPECT_EQ(s.Read(back, 4, 101), 101u);
    EXPECT_EQ(back[0], 0x11223344u); // little-endian bytes, in memory order
    EXPECT_EQ(s.GetBuffer()[0], 0x44);
    EXPECT_EQ(back[100], 99u);
}

TEST(kxStreamBin, AttachedBufferStopsAtItsCapacity)
{
    uint8_t buffer[10] = {};
    kxStreamBin s;
    s.Attach(buffer, sizeof(buffer), 0);
    EXPECT_EQ(s.GetSize(), 10u);
    uint32_t values[3] = {1, 2, 3};
    // An attached buffer does not grow: 8 of its 10 bytes take two elements, a third does not fit,
    // and single bytes can still fill the last two.
    EXPECT_EQ(s.Write(values, 4, 3), 2u); // two whole elements fit
    EXPECT_EQ(s.GetPosition(), 8u);
    EXPECT_EQ(s.Write(values, 4, 1), 0u);
    EXPECT_EQ(s.Write(values, 1, 2), 2u);
    EXPECT_EQ(s.Write(values, 1, 1), 0u); // full
    EXPECT_EQ(s.GetCapacity(), 10u);
    uint32_t first;
    // Reads the caller's own array, which shows that the stream wrote there and not into a copy.
    std::memcpy(&first, buffer, 4);
    EXPECT_EQ(first, 1u);
}

TEST(kxStreamBin, SeekStaysWithinTheSize)
{
    kxStreamBin s;
    s.Allocate(16);
    // Returns 0 when done, 1 beyond the end and -1 before the start or for an unknown origin; a
    // refused seek leaves the position alone. Origins 0, 1 and 2 are start, current position and
    // end, so -4 from the end of 16 gives 12.
    EXPECT_EQ(s.Seek(16, 0), 0);
    EXPECT_EQ(s.GetPosition(), 16u);
    EXPECT_EQ(s.Seek(17, 0), 1);
    EXPECT_EQ(s.GetPosition(), 16u);
    EXPECT_EQ(s.Seek(-4, 2), 0);
    EXPECT_EQ(s.GetPosition(), 12u);
    EXPECT_EQ(s.Seek(-13, 1), -1);
    EXPECT_EQ(s.Seek(0, 3), -1);
    EXPECT_EQ(s.GetPosition(), 12u);
}

TEST(kxStreamBin, HugeElementCountsDoNotWrapAround)
{
    kxStreamBin s;
    s.Allocate(8);
    uint8_t small[8] = {};
    // 4 x 0x40000001 wraps to 4 in 32 bits: the read must not take it as 4 bytes.
    EXPECT_EQ(s.Read(small, 4, 0x40000001u), 2u);
    kxStreamBin w;
    // A write of this length cannot be met in part as a read can: it is refused whole and the
    // stream stays empty.
    EXPECT_EQ(w.Write(small, 4, 0x40000001u), 0u);
    EXPECT_EQ(w.GetSize(), 0u);
}

TEST(kxStreamBin, CopyFromAndAllocateReplaceTheBuffer)
{
    const char text[] = "abcdef";
    kxStreamBin s;
    s.CopyFrom(text, 6, 4);
    EXPECT_EQ(s.GetSize(), 4u);
    EXPECT_EQ(s.GetCapacity(), 6u);
    char out[6] = {};
    EXPECT_EQ(s.Read(out, 1, 6), 4u);
    EXPECT_EQ(std::string(out, 4), "abcd");
    s.Allocate(0);
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.Read(out, 1, 1), 0u);
}

using kxStreamBinFile = kxFileTestFolder;

TEST_F(kxStreamBinFile, OpenLoadsAWholeFileUnderAnyCase)
{
    // The length is given because the text holds a zero byte; all eight bytes, line ending
    // included, must arrive unchanged.
    WriteFile("Data/Config/Start.ini", std::string("line\r\n\0x", 8));
    kxStreamBin s;
    ASSERT_TRUE(s.Open("DATA\\config\\START.INI"));
    EXPECT_EQ(s.GetSize(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetBuffer()), 8), std::string("line\r\n\0x", 8));
}

TEST_F(kxStreamBinFile, OpenOfAMissingFileReportsTwice)
{
    kxErrorCapture capture({kxERR_FAILED});
    kxStreamBin s;
    EXPECT_FALSE(s.Open("missing.bin"));
    ASSERT_EQ(capture.Reports().size(), 2u);
    EXPECT_EQ(capture.Reports()[0].code, kxERR_STREAM);
    EXPECT_EQ(capture.Reports()[0].text, "failed to open file <missing.bin>");
    // rfind with position 0 tests only the beginning, so the rest of the message is free to vary.
    EXPECT_EQ(capture.Reports()[1].text.rfind("file not opened <missing.bin> <", 0), 0u);
}
