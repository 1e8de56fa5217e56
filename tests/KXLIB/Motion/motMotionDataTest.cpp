// The motion file and its records: layouts by version, what each version holds, damaged input, and
// round trips.
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Motion/motMotionData.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Motion/motTestMotion.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Little-endian byte writer for hand-made records.
struct Bytes
{
    std::vector<uint8_t> b;
    // Appends the value lowest byte first, so 0xABCDEF01 becomes 01 EF CD AB. Returning the writer
    // lets a whole record be chained in file order.
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Copies the float's bit pattern unchanged into an integer, so it lands in the bytes as four
    // raw bytes with no numeric conversion.
    Bytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // The stored count includes the terminating zero: "Bip01" is a count of 6 followed by 6 bytes,
    // and an empty text is a count of 1 and a single zero byte.
    Bytes& Text(const char* t)
    {
        const uint32_t n = static_cast<uint32_t>(std::strlen(t)) + 1;
        U32(n);
        b.insert(b.end(), t, t + n);
        return *this;
    }
    // Lays down the fields shared by the named records: version 100, the name, then a zero word.
    // For "Screen" that is 4 + 4 + 7 + 4 = 19 bytes.
    Bytes& Base(const char* name) { return U32(100).Text(name).U32(0); }
};

// Runs the record's own Serialize in the write direction and copies out the stream's buffer. A
// failed Serialize marks the test as failed but does not stop it, and a null buffer becomes an
// empty vector, so callers check the size before indexing.
template <class Record>
std::vector<uint8_t> Write(Record& record)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(record.Serialize(out));
    const uint8_t* p = out.GetBuffer();
    return p ? std::vector<uint8_t>(p, p + out.GetSize()) : std::vector<uint8_t>();
}

// Runs the same Serialize in the read direction on a default-constructed record. Through left the
// caller learns how many bytes were not consumed, which shows exactly where the record ended.
template <class Record>
Record Read(const std::vector<uint8_t>& bytes, uint32_t* left = nullptr)
{
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    Record record;
    EXPECT_TRUE(record.Serialize(in));
    if (left)
        *left = in.GetRemaining();
    return record;
}

// Reads in the host's byte order, so it agrees with Bytes on a little-endian machine. There is no
// bounds check: at + 4 must not exceed the size.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
} // namespace

TEST(motTrackRecordTest, OldNodeAndTextureRecordsReadWithoutTheirLaterFields)
{
    // Version 100 node record: no reserved values, no ranges; a second record follows.
    Bytes node;
    // The float stands for the start of the next record. If the reader took version 100 to have
    // more fields, it would eat into these four bytes and left would not be 4.
    node.Base("Bip01").U32(100).F32(1234.0f);
    uint32_t left = 0;
    const motNodeRecord n = Read<motNodeRecord>(node.b, &left);
    EXPECT_STREQ(n.name.GetText(), "Bip01");
    // Nothing in the bytes supplies these three, so 1 is what a record holds when its version does
    // not store them.
    EXPECT_EQ(n.reserved1, 1u);
    EXPECT_EQ(n.reserved2, 1u);
    EXPECT_EQ(n.reserved3, 1u);
    EXPECT_EQ(n.positionCount + n.rotationCount + n.scaleCount, 0u) << "ranges are empty unless stored";
    EXPECT_EQ(left, 4u) << "the record ends after its version";

    Bytes v101;
    // Version 101 adds the three reserved values but still no ranges, so the record uses up the
    // stream exactly.
    v101.Base("Bip01").U32(101).U32(7).U32(8).U32(9);
    const motNodeRecord m = Read<motNodeRecord>(v101.b, &left);
    EXPECT_EQ(m.reserved3, 9u);
    EXPECT_EQ(left, 0u);

    // Version 100 texture record: five empty sets and no map name.
    Bytes uv;
    uv.Base("Hose").U32(100);
    for (int i = 0; i < 5; ++i)
        uv.U32(100).U32(0);
    // A reader that expected a map name here would take this word as the text's count. Finding it
    // unread shows that version 100 ends after the fifth set.
    uv.U32(0xABCDEF01);
    const motUVXFormRecord t = Read<motUVXFormRecord>(uv.b, &left);
    EXPECT_TRUE(t.mapName.IsEmpty());
    EXPECT_EQ(left, 4u);
}

TEST(motTrackRecordTest, LayoutsOfNamesMoviesAndRecordsThatOpenWithTheirOwnFields)
{
    motFloatRecord unnamed;
    const std::vector<uint8_t> f = Write(unnamed);
    // Version 4, empty name 5 (count and terminator), the base's zero word 4, and the record's own
    // 4 bytes: 17 in all.
    ASSERT_EQ(f.size(), 4u + 5u + 4u + 4u);
    EXPECT_EQ(U32At(f, 4), 1u) << "an empty name is a count of 1";
    EXPECT_EQ(f[8], 0);
    EXPECT_TRUE(Read<motFloatRecord>(f).name.IsEmpty());

    motMovieRecord movie;
    movie.name = "Screen";
    movie.mapName = "news";
    movie.frameCount = 12;
    movie.frameRate = 2.5f;
    movie.reservedByte = 3;
    const std::vector<uint8_t> m = Write(movie);
    const size_t base = 4 + 4 + 7 + 4;
    // After the base come the tag, version, map name count, frame count and frame rate at 4 bytes
    // each, plus the reserved byte: 21. "news" with its terminator adds 5, for 45 in total.
    ASSERT_EQ(m.size(), base + 21 + 5);
    EXPECT_EQ(std::memcmp(m.data() + base, "MOVI", 4), 0);
    const motMovieRecord back = Read<motMovieRecord>(m);
    EXPECT_STREQ(back.mapName.GetText(), "news");
    EXPECT_EQ(back.frameCount, 12u);
    EXPECT_EQ(back.frameRate, 2.5f);
    EXPECT_EQ(back.reservedByte, 3);

    motMultiFloatRecord multi;
    multi.name = "Face";
    const std::vector<uint8_t> mf = Write(multi);
    EXPECT_EQ(U32At(mf, 0), 100u);
    EXPECT_EQ(U32At(mf, 4), 100u) << "then the base record's version";
    EXPECT_EQ(U32At(mf, 8), 5u) << "then the name";

    // An event record puts its tag and its own version, 101, ahead of the base record's version,
    // 100.
    motEventRecord events;
    const std::vector<uint8_t> e = Write(events);
    EXPECT_EQ(std::memcmp(e.data(), "SEQN", 4), 0);
    EXPECT_EQ(U32At(e, 4), 101u);
    EXPECT_EQ(U32At(e, 8), 100u);
}

TEST(motTrackRecordTest, TagsAndVersionsAreNotCompared)
{
    Bytes e;
    // The tag, the record's version and the base version all differ from the "SEQN", 101 and 100
    // that a write produces, yet the fields after them must still be read in the same layout.
    e.U32(0x21212121).U32(5).U32(7).Text("Events").U32(0).U32(1);
    e.U32(3).Text("Sound").U32(1).F32(4.0f).Text("step");
    const motEventRecord r = Read<motEventRecord>(e.b);
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_STREQ(r.channels[0].handlerName.GetText(), "Sound");
    ASSERT_EQ(r.channels[0].items.size(), 1u);
    EXPECT_STREQ(r.channels[0].items[0].text.GetText(), "step");

    Bytes m;
    // The last push_back supplies the movie's single reserved byte. It has to end the chain
    // because it returns nothing.
    m.Base("Screen").U32(0x58585858).U32(1).Text("tv").U32(4).F32(1.0f).b.push_back(0);
    EXPECT_STREQ(Read<motMovieRecord>(m.b).mapName.GetText(), "tv");
}

TEST(motMotionDataTest, AnEmptyMotionIsSixtyBytesAndAnEmptyStreamReadsEmpty)
{
    const std::vector<uint8_t> bytes = motTestBytes(motMotionData());
    // The version word plus 14 zero words: 4 + 14 x 4 = 60.
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(U32At(bytes, 0), 110u);
    for (size_t at = 4; at < 60; at += 4)
        EXPECT_EQ(U32At(bytes, at), 0u);
    const motMotionData none = motTestRead({});
    EXPECT_TRUE(none.nodeRecords.empty());
    EXPECT_TRUE(none.nodeNames.empty());
    EXPECT_TRUE(none.movieRecords.empty());
}

TEST(motMotionDataTest, EachVersionReadsWhatItStores)
{
    const motMotionData full = motTestEveryRecord();
    struct Case
    {
        uint32_t version;
        bool pools, events, names, links, movies;
    };
    // The versions bracket the points where lists appear: events are absent at 100 and present at
    // 104, names and links arrive at 105, movies are there by 109 and the key pools by 110.
    const Case cases[] = {{100, false, false, false, false, false}, {104, false, true, false, false, false},
                          {105, false, true, true, true, false},    {109, false, true, true, true, true},
                          {110, true, true, true, true, true},      {111, true, true, true, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        const motMotionData d = motTestRead(motTestBytesAt(full, c.version));
        EXPECT_EQ(d.version, c.version);
        EXPECT_EQ(d.nodeRecords.size(), 2u);
        // Comparing empty() with the negated flag checks both ways: a list must be empty when its
        // version lacks it and filled when its version has it.
        EXPECT_EQ(d.positionKeys.empty(), !c.pools);
        EXPECT_EQ(d.scaleKeys.empty(), !c.pools);
        EXPECT_EQ(d.eventRecords.empty(), !c.events);
        EXPECT_EQ(d.nodeNames.empty(), !c.names);
        EXPECT_EQ(d.linkConstraintRecords.empty(), !c.links);
        EXPECT_EQ(d.movieRecords.empty(), !c.movies);
        EXPECT_EQ(d.floatRecordsType1.empty(), c.version < 101);
        EXPECT_EQ(d.floatRecordsType6.empty(), c.version < 108);
    }
}

TEST(motMotionDataTest, EverythingButLinkOwnersRoundTripsByteForByte)
{
    motMotionData full = motTestEveryRecord();
    // Sets a field the file does not carry. The bytes still match after the round trip although
    // the copy's owner is empty, which shows that the owner is never written.
    full.linkConstraintRecords[0].targets[0].ownerName = "Hose";
    const std::vector<uint8_t> bytes = motTestBytes(full);
    const motMotionData back = motTestRead(bytes);
    EXPECT_EQ(motTestBytes(back), bytes);
    ASSERT_EQ(back.linkConstraintRecords.size(), 1u);
    EXPECT_TRUE(back.linkConstraintRecords[0].targets[0].ownerName.IsEmpty());
    EXPECT_STREQ(back.linkConstraintRecords[0].targets[0].parentName.GetText(), "Bip01 R Hand");
    ASSERT_EQ(back.nodeNames.size(), 2u);
    // An empty name in the list keeps its place, so later names do not shift to another index.
    EXPECT_TRUE(back.nodeNames[1].IsEmpty());
    ASSERT_EQ(back.uvXFormRecords.size(), 1u);
    EXPECT_STREQ(back.uvXFormRecords[0].mapName.GetText(), "water.dds");
    EXPECT_EQ(back.uvXFormRecords[0].waveforms[1].waves.size(), 1u);
    EXPECT_EQ(back.multiFloatRecords[0].channels[1].size(), 1u);
    EXPECT_STREQ(back.eventRecords[0].channels[0].items[1].text.GetText(), "step_right");
    EXPECT_EQ(back.fourChannelRecords[0].vectorKeys[0].value.y, 0.5f);
}

TEST(motMotionDataTest, DamagedFilesLoadAsFarAsTheirDataGoesWithoutHugeLists)
{
    const std::vector<uint8_t> good = motTestBytes(motTestEveryRecord());
    std::vector<uint8_t> hugeNodes = good;
    // Bytes 4 to 7, right after the file version, hold the node record count. This makes it
    // 0xFFFFFFFF.
    std::memset(hugeNodes.data() + 4, 0xFF, 4);
    std::vector<uint8_t> hugePool = good;
    // The position pool's count follows the two node records.
    const size_t nodes = 4 + 4 + (4 + 10 + 4 + 4 + 12 + 24) + (4 + 17 + 4 + 4 + 12 + 24);
    // Guards the offset: if the node layout or the test motion changes, the test stops here
    // instead of damaging some other field.
    ASSERT_EQ(U32At(good, nodes), 5u);
    std::memset(hugePool.data() + nodes, 0xEE, 4);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t nodeRecords;
    };
    // Twenty bytes reach only 12 bytes into the first 58-byte node record, so no node is kept. The
    // cut at nodes + 30 leaves both node records whole.
    const Case cases[] = {{"cut in the first node", {good.begin(), good.begin() + 20}, 0},
                          {"cut in the pools", {good.begin(), good.begin() + nodes + 30}, 2},
                          {"a node count of 4 billion", hugeNodes, 0},
                          {"a pool of 4 billion keys", hugePool, 2},
                          {"cut in the last record", {good.begin(), good.end() - 3}, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture{kxERR_ASSERT, kxERR_STREAM};
        const motMotionData d = motTestRead(c.bytes);
        EXPECT_EQ(d.nodeRecords.size(), c.nodeRecords);
        // The limits are what the undamaged file can give, so a damaged count may shorten a list
        // but never lengthen it.
        EXPECT_LE(d.positionKeys.size(), 5u);
        EXPECT_LE(d.movieRecords.size(), 1u);
    }
}
