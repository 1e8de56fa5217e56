/*
 * Pins down three free helpers (thousands grouping, power-of-two rounding, CRC-32) and then how
 * streams behave in each direction. The stream tests share a pattern: write values, go back to the
 * start or copy the bytes into a second stream, and pass through the same calls to read them back.
 * Direction and position belong to the stream, so the order of SetDirection, Seek and the
 * transfers decides what a call does. Refused reads are checked by their return value and, in most
 * places, by what a kxErrorCapture collected while the call ran.
 */
#include "KXLIB/Core/kxStreamIO.h"

#include "tests/KXLIB/Core/kxTestStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(kxFormatThousands, GroupsThousandsWithDots)
{
    struct Case
    {
        int32_t n;
        const char* text;
    };
    // 1005 proves that inner groups keep their zeros. Grouping stops after two dots, so 2147483647
    // keeps its billions joined to the millions as 2147.483.647.
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.000"},
        {1005, "1.005"},
        {999999, "999.999"},
        {1000000, "1.000.000"},
        {1234567, "1.234.567"},
        {2147483647, "2147.483.647"},
        {-1234567, "-1234567"}, // below 1000: plain
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        // The longest expected text, 2147.483.647, has 12 characters, so 13 bytes hold it and its
        // terminator exactly.
        char out[13];
        // With x in each byte, a missing terminator shows up as extra characters in the comparison
        // instead of being hidden by a zero that was already there.
        std::memset(out, 'x', sizeof(out));
        kxFormatThousands(out, c.n);
        EXPECT_STREQ(c.text, out);
    }
}

TEST(kxNextPowerOfTwo, GivesTheSmallestPowerNotBelow)
{
    struct Case
    {
        uint32_t n;
        uint32_t expected;
    };
    // Some inputs do not follow plain rounding: 0 gives 2 although 1 gives 1, and 0x7FFFFFFF and
    // 0xFFFFFFFF come back unchanged.
    const Case cases[] = {
        {0, 2},           {1, 1},           {2, 2},           {3, 4},
        {4, 4},           {17, 32},         {1024, 1024},     {1025, 2048},
        {0x40000001u, 0x80000000u},         {0x7FFFFFFFu, 0x7FFFFFFFu},
        {0x80000000u, 0x80000000u},         {0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(c.expected, kxNextPowerOfTwo(c.n));
    }
}

TEST(kxCrc32, MatchesTheStandardCheckValues)
{
    const std::string check = "123456789";
    EXPECT_EQ(0xCBF43926u, kxCrc32(reinterpret_cast<const uint8_t*>(check.data()), 9));
    // An empty input gives 0 and may come with a null pointer.
    EXPECT_EQ(0u, kxCrc32(nullptr, 0));
    const std::string fox = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(0x414FA339u, kxCrc32(reinterpret_cast<const uint8_t*>(fox.data()), static_cast<uint32_t>(fox.size())));
}

TEST(kxCrc32, RebuildingTheTableForTheStandardPolynomialKeepsResults)
{
    const uint8_t data[] = {0x00, 0xFF, 0x10, 0x80};
    const uint32_t before = kxCrc32(data, sizeof(data));
    // The table is shared by later kxCrc32 calls, so the same function now yields the Castagnoli
    // check value.
    kxCrc32BuildTable(0x82F63B78u); // Castagnoli
    EXPECT_EQ(0xE3069283u, kxCrc32(reinterpret_cast<const uint8_t*>("123456789"), 9));
    // Puts the standard polynomial back; without this, later CRC checks in the same process would
    // use the Castagnoli table.
    kxCrc32BuildTable(0xEDB88320u);
    EXPECT_EQ(before, kxCrc32(data, sizeof(data)));
}

TEST(kxStreamIO, SerializeFollowsTheDirection)
{
    kxTestStream stream;
    EXPECT_EQ(kxSTREAM_READ, stream.GetDirection());
    stream.SetDirection(kxSTREAM_WRITE);
    uint32_t value = 0x11223344u;
    // The result counts items, not bytes: one item of 4 bytes gives 1.
    EXPECT_EQ(1u, stream.Serialize(&value, 4, 1));
    ASSERT_EQ(4u, stream.bytes.size());
    EXPECT_EQ(0x44, stream.bytes[0]); // memory order, little-endian
    EXPECT_EQ(0x11, stream.bytes[3]);

    stream.SetDirection(kxSTREAM_READ);
    stream.Seek(0, 0);
    uint32_t back = 0;
    EXPECT_EQ(1u, stream.Serialize(&back, 4, 1));
    EXPECT_EQ(value, back);
    EXPECT_EQ(0u, stream.Serialize(&back, 4, 1)); // at the end: nothing moves

    stream.SetDirection(0); // neither: the writer side takes it
    // The read left the position at 4, the end of the data, so this write appends and the size
    // becomes 8.
    EXPECT_EQ(1u, stream.Serialize(&value, 4, 1));
    EXPECT_EQ(8u, stream.GetSize());
}

#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

TEST(kxStreamIO, ChunkHeaderChecksTagAndVersion)
{
    kxStreamBin s;
    s.SetDirection(kxSTREAM_WRITE);
    uint32_t version = 100;
    // A header is the four tag characters followed by the version in 4 little-endian bytes; 100 is
    // 0x64.
    ASSERT_TRUE(s.SerializeHeader(version, 90, 'M', 'P', 'A', 'K', "MPAK"));
    ASSERT_EQ(s.GetSize(), 8u);
    EXPECT_EQ(std::memcmp(s.GetBuffer(), "MPAK\x64\0\0\0", 8), 0);

    struct Case
    {
        uint32_t minimum;
        char c3;
        bool ok;
        const char* report;
    };
    // An equal minimum passes. The last row uses minimum 1 so that only the tag can fail, and its
    // report quotes the name passed in, not the tag found in the stream.
    const Case cases[] = {
        {100, 'K', true, ""},
        {101, 'K', false, "Serialize Error : module <MPAK> version is too old (100) expected (101)"},
        {1, 'X', false, "Serialize Error : Stream content is not a <MPAX>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.report);
        kxErrorCapture capture;
        s.SetDirection(kxSTREAM_READ);
        s.Seek(0, 0);
        uint32_t read = 0;
        const char name[] = {'M', 'P', 'A', c.c3, 0};
        EXPECT_EQ(s.SerializeHeader(read, c.minimum, 'M', 'P', 'A', c.c3, name), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(read, 100u);
            EXPECT_TRUE(capture.Reports().empty());
        }
        else
        {
            ASSERT_EQ(capture.Reports().size(), 1u);
            EXPECT_EQ(capture.Reports()[0].code, kxERR_STREAM);
            EXPECT_EQ(capture.Reports()[0].text, c.report);
        }
    }
    // A stream that ends inside the header fails too.
    kxStreamBin cut;
    cut.CopyFrom("MPA", 3, 0);
    kxErrorCapture capture;
    EXPECT_FALSE(cut.SerializeHeader(version, 0, 'M', 'P', 'A', 'K', "MPAK"));
}

TEST(kxStreamIO, CountsReadFromAStreamAreCheckedAgainstWhatRemains)
{
    kxStreamBin s;
    s.CopyFrom("0123456789", 10, 0);
    kxErrorCapture capture;
    // Arguments are item size and item count: 8 and 10 bytes fit into the 10 that remain, 12 do
    // not. Asking consumes nothing, or the second call would find only 2 bytes left.
    EXPECT_TRUE(s.CanRead(4, 2, "array"));
    EXPECT_TRUE(s.CanRead(1, 10, "array"));
    EXPECT_FALSE(s.CanRead(4, 3, "array"));
    EXPECT_FALSE(s.CanRead(4, 0x40000001u, "array")); // 32-bit wrap-around to 4 bytes is no escape
    EXPECT_EQ(capture.Reports().size(), 2u);
    s.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(s.CanRead(4, 1000, "array")); // writing: nothing to check
}

TEST(kxStreamIO, TypedFieldsRoundTripAndStopAtTheEnd)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    int32_t i = -7;
    float f = 2.5f;
    bool yes = true;
    kxString name = "Station0";
    ASSERT_TRUE(out.Move(i));
    ASSERT_TRUE(out.Move(f));
    ASSERT_TRUE(out.MoveBool(yes));
    ASSERT_TRUE(out.Skip(3));
    ASSERT_TRUE(out.MoveText(name, 64, "name"));

    kxStreamBin in;
    // No direction is set on this stream: once filled, it reads. The calls below must repeat the
    // writer's order, including the 3 skipped bytes.
    in.CopyFrom(out.GetBuffer(), out.GetSize(), 0);
    int32_t i2 = 0;
    float f2 = 0;
    bool yes2 = false;
    kxString name2;
    EXPECT_TRUE(in.Move(i2));
    EXPECT_TRUE(in.Move(f2));
    EXPECT_TRUE(in.MoveBool(yes2));
    EXPECT_TRUE(in.Skip(3));
    EXPECT_TRUE(in.MoveText(name2, 64, "name"));
    EXPECT_EQ(-7, i2);
    EXPECT_EQ(2.5f, f2);
    EXPECT_TRUE(yes2);
    EXPECT_STREQ("Station0", name2.GetText());
    // The text was the last field, so not even one byte is left to skip.
    uint32_t past = 0;
    EXPECT_FALSE(in.Move(past));
    EXPECT_FALSE(in.Skip(1));
}

TEST(kxStreamIO, ABoundedTextRefusesCountsItCannotBack)
{
    struct Case
    {
        uint32_t count;
        uint32_t max;
    };
    // The count includes the terminator, so 0 is invalid even for an empty text. The 1000 passes
    // its limit of 4096 but only 8 bytes follow it.
    const Case cases[] = {{0, 16}, {17, 16}, {1000, 4096}}; // empty, over the limit, over what remains
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        uint8_t bytes[12] = {};
        std::memcpy(bytes, &c.count, 4);
        std::memcpy(bytes + 4, "abcdefg", 8);
        kxStreamBin in;
        in.CopyFrom(bytes, sizeof(bytes), 0);
        kxErrorCapture capture;
        kxString text = "kept";
        EXPECT_FALSE(in.MoveText(text, c.max, "title"));
        EXPECT_STREQ("kept", text.GetText());
        EXPECT_FALSE(capture.Reports().empty());
    }
}

#include "KXLIB/Core/kxFile.h"

#include <fstream>
#include <iterator>
#include <vector>

// The file router keeps its direction in the stream it opened: the typed helpers follow it, so a text
// written through a file opened "wb" is written, not read.
TEST(kxStreamIO, TypedHelpersFollowTheDirectionOfAFileOpenedForWriting)
{
    {
        kxFile file;
        ASSERT_TRUE(file.Open("typed.bin", "wb"));
        file.SetDirection(kxSTREAM_WRITE);
        kxString text = "abc";
        EXPECT_TRUE(file.MoveText(text, 16, "text"));
        EXPECT_TRUE(file.CanRead(1, 1000000, "anything")) << "a writer is never refused";
        EXPECT_TRUE(file.Skip(2));
        file.Close();
    }
    std::ifstream in("typed.bin", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The count 4 covers abc and its terminator, and the last two zeros come from Skip(2). CanRead
    // added nothing.
    EXPECT_EQ(bytes, (std::vector<char>{4, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0}));
}
