/*
 * Checks the bit stream by writing values, handing its bytes to a second stream and reading them
 * back in the same order and widths, since the bytes do not say what kind of value comes next. A
 * stream that fails once stays failed, so a test that goes on after a failure starts a new reader.
 * The last tests cover the text form of addresses and a 32-bit millisecond clock that wraps round.
 */
#include "PLATFORM/Net/plNetAddress.h"
#include "PLATFORM/Net/plNetBitStream.h"
#include "PLATFORM/Net/plNetSystem.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(plNetBitStream, BitsGoLeastSignificantFirstAcrossBytes)
{
    plNetBitStream s;
    s.WriteBits(1, 1);
    s.WriteBits(0x5, 3);  // 101
    s.WriteBits(0xAB, 8); // straddles the first and second byte
    ASSERT_TRUE(s.IsValid());
    ASSERT_EQ(s.GetBytes().size(), 2u);
    EXPECT_EQ(s.GetBytes()[0], 0xBB); // 1 | 101 << 1 | low nibble of 0xAB << 4
    EXPECT_EQ(s.GetBytes()[1], 0x0A);

    plNetBitStream r(s.GetData(), s.GetBytes().size());
    EXPECT_EQ(r.ReadBits(1), 1u);
    EXPECT_EQ(r.ReadBits(3), 5u);
    EXPECT_EQ(r.ReadBits(8), 0xABu);
    EXPECT_TRUE(r.IsValid());
}

TEST(plNetBitStream, ValuesOfEveryKindComeBackAtAnyAlignment)
{
    // 21 bytes: copied as whole words and a tail of single bytes.
    const std::vector<uint8_t> bytes = {1, 2, 3, 250, 251, 0, 7, 0x80, 0xFF, 9, 10, 11, 12, 13, 14, 15, 16, 0xA5, 0x5A, 1, 0xFE};
    // Tries each start position within a byte, so both the aligned and the shifted copies run.
    // Offset 0 also shows that writing and reading zero bits is allowed and changes nothing.
    for (uint32_t offset = 0; offset < 8; ++offset)
    {
        SCOPED_TRACE(offset);
        plNetBitStream s;
        s.WriteBits(0, offset);
        s.WriteBits(0xFFFFFFFFu, 32);
        s.WriteU64(0x0123456789ABCDEFull);
        s.WriteSignedInt(-1, 10);
        s.WriteSignedInt(300, 10);
        s.WriteFlag(true);
        // The byte buffer carries its own count, so the reader gets the size from the stream.
        // WriteBytes below stores no count, and the reader has to know the length.
        s.WriteByteBuffer(bytes);
        s.WriteString("V1.04c", 40);
        s.WriteBytes(bytes.data(), bytes.size());
        ASSERT_TRUE(s.IsValid());

        plNetBitStream r(s.GetData(), s.GetBytes().size());
        r.ReadBits(offset);
        EXPECT_EQ(r.ReadBits(32), 0xFFFFFFFFu);
        EXPECT_EQ(r.ReadU64(), 0x0123456789ABCDEFull);
        EXPECT_EQ(r.ReadSignedInt(10), -1);
        EXPECT_EQ(r.ReadSignedInt(10), 300);
        EXPECT_TRUE(r.ReadFlag());
        std::vector<uint8_t> buffer;
        EXPECT_TRUE(r.ReadByteBuffer(buffer));
        EXPECT_EQ(buffer, bytes);
        std::string text;
        EXPECT_TRUE(r.ReadString(text, 40));
        EXPECT_EQ(text, "V1.04c");
        std::vector<uint8_t> raw(bytes.size());
        EXPECT_TRUE(r.ReadBytes(raw.data(), raw.size()));
        EXPECT_EQ(raw, bytes);
        EXPECT_TRUE(r.IsValid());
    }
}

TEST(plNetBitStream, MinusOneTravelsAsSignBitAndMagnitudeOne)
{
    plNetBitStream s;
    s.WriteSignedInt(-1, 10);
    plNetBitStream r(s.GetData(), s.GetBytes().size());
    EXPECT_EQ(r.ReadBits(1), 1u); // sign
    // Two's complement would give nine ones here, 511, so a reader of that form would not
    // understand these streams.
    EXPECT_EQ(r.ReadBits(9), 1u); // magnitude
    plNetBitStream tooBig;
    EXPECT_FALSE(tooBig.WriteSignedInt(512, 10)); // 9 bits of magnitude hold 511
    EXPECT_FALSE(tooBig.IsValid());
}

TEST(plNetBitStream, ReadsPastTheEndGiveZerosAndStayFailed)
{
    const uint8_t one = 0xFF;
    plNetBitStream r(&one, 1);
    EXPECT_EQ(r.ReadBits(4), 0xFu);
    // A read that does not fit gives 0 rather than the bits that are left, and marks the stream as
    // failed.
    EXPECT_EQ(r.ReadBits(8), 0u); // only 4 left
    EXPECT_FALSE(r.IsValid());
    EXPECT_EQ(r.ReadBits(4), 0u); // failed for good, though 4 bits remain
    // Starts with one element to show that a failed read empties the buffer and leaves no old data
    // behind.
    std::vector<uint8_t> buffer{1};
    EXPECT_FALSE(r.ReadByteBuffer(buffer));
    EXPECT_TRUE(buffer.empty());
}

TEST(plNetBitStream, LengthsAboveTheirMaximumAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<bool(plNetBitStream&)> write;
    };
    const std::vector<uint8_t> big(1024, 1);
    const Case cases[] = {
        {"a byte buffer of 1024 bytes", [&](plNetBitStream& s) { return s.WriteByteBuffer(big); }},
        {"a string above its maximum", [](plNetBitStream& s) { return s.WriteString("123456", 5); }},
        {"a string above 255", [](plNetBitStream& s) { return s.WriteString(std::string(256, 'a'), 255); }},
        {"more bytes than the capacity", [&](plNetBitStream& s) { return s.WriteBytes(big.data(), 1000); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        plNetBitStream s(900);
        EXPECT_FALSE(c.write(s));
        EXPECT_FALSE(s.IsValid());
    }
    // 1023 is the largest count that ten bits hold. The larger capacity makes room for it, so only
    // the count limit is tested.
    plNetBitStream ok(2000);
    EXPECT_TRUE(ok.WriteByteBuffer(std::vector<uint8_t>(1023, 2)));

    // On reading: a count or length above what the reader allows, or above what is there.
    plNetBitStream s;
    s.WriteByteBuffer(std::vector<uint8_t>(40, 3));
    s.WriteString("abcdef");
    plNetBitStream r(s.GetData(), s.GetBytes().size());
    std::vector<uint8_t> buffer;
    EXPECT_FALSE(r.ReadByteBuffer(buffer, 39));
    // The refused read has spoiled r, so a new reader starts from the front. It has to take the
    // buffer first to reach the string, whose six letters are above the limit of 5.
    plNetBitStream r2(s.GetData(), s.GetBytes().size());
    EXPECT_TRUE(r2.ReadByteBuffer(buffer, 40));
    std::string text;
    EXPECT_FALSE(r2.ReadString(text, 5));
    EXPECT_TRUE(text.empty());
    // The count takes ten bits, low ones first: 255 from the first byte and 3 * 256 from the
    // second make 1023. The reader must check it against what is left.
    const uint8_t claims[] = {0xFF, 0x03}; // a count of 1023 with no bytes after it
    plNetBitStream r3(claims, sizeof claims);
    EXPECT_FALSE(r3.ReadByteBuffer(buffer));
}

TEST(plNetAddress, TextsParseToAddressAndPort)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t ip;
        uint16_t port;
    };
    const Case cases[] = {
        {"IP:127.0.0.1:28999", true, 0x7F000001u, 28999},
        {"IP:10.0.0.5:28999", true, 0x0A000005u, 28999},
        {"IP:Any:28999", true, 0, 28999},
        {"IP::28999", true, 0, 28999},
        // The port is the digits after the address; what follows them is not read.
        {"IP:10.0.0.5:3000:28999", true, 0x0A000005u, 3000},
        {"IP:Broadcast:28999", true, 0xFFFFFFFFu, 28999},
        {"10.0.0.5:80", true, 0x0A000005u, 80},
        {"IP:10.0.0.5:70000", false, 0, 0},
        {"IP:no.such.host.invalid:28999", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        plNetAddress a;
        ASSERT_EQ(plNetAddress::Parse(c.text, a), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(a.ip, c.ip);
            EXPECT_EQ(a.port, c.port);
        }
    }
    EXPECT_EQ(plNetAddress::Loopback(28999).ToString(), "IP:127.0.0.1:28999");
    EXPECT_EQ(plNetAddress{}.ToString(), "IP:Any:0");
}

TEST(plNetSystem, TheMillisecondClockComparesAcrossItsWrap)
{
    // The difference is taken modulo 2^32: from 0xFFFFFFF0 it is 16 ms to the wrap and 5 more
    // after it, 21 in all. A plain comparison of the two numbers would put them in the wrong
    // order.
    EXPECT_EQ(plNetTimeSince(5u, 0xFFFFFFF0u), 21u);
    EXPECT_TRUE(plNetTimeBefore(0xFFFFFFF0u, 5u));
    EXPECT_FALSE(plNetTimeBefore(5u, 0xFFFFFFF0u));
    const uint32_t a = plNetGetMilliseconds();
    EXPECT_FALSE(plNetTimeBefore(plNetGetMilliseconds(), a));
    uint64_t x = 0, y = 0;
    EXPECT_TRUE(plNetRandomBytes(&x, sizeof x));
    EXPECT_TRUE(plNetRandomBytes(&y, sizeof y));
    EXPECT_NE(x, y); // 2^-64 of a chance to fail
}
} // namespace
