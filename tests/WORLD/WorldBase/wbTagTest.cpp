/*
 * Checks how tags and version bytes pass through a stream, on writing and on reading, and which
 * error reports come out. Tests set a kxStreamBin to write or load it with raw bytes, call the
 * function under test, then compare the bytes or the read position with the reports gathered by a
 * kxErrorCapture. Wrong content is reported but read past, whereas a stream that ends too soon
 * makes the call return false. The refusal mark tested last is state kept between calls and
 * cleared by taking it.
 */
#include "WORLD/WorldBase/wbTag.h"
#include "wbTestSupport.h"

namespace
{
// One tag kind with its 32-bit value, its stored bytes and the report for a mismatch. The bytes
// are the value from lowest to highest, so 0xFFFFAAAA is AA AA FF FF.
struct TagCase
{
    int32_t kind;
    uint32_t value;
    std::vector<uint8_t> bytes;
    const char* mismatch;
};

const TagCase kTagCases[] = {
    {wbTAG_BEGIN, 0xFFFFAAAAu, {0xAA, 0xAA, 0xFF, 0xFF}, "File Error : Invalid BEGIN Tag"},
    {wbTAG_END, 0xBBBBCCCCu, {0xCC, 0xCC, 0xBB, 0xBB}, "File Error : Invalid END Tag"},
    {wbTAG_CHECK, 0xDDDDEEEEu, {0xEE, 0xEE, 0xDD, 0xDD}, "File Error : Invalid CHECK Tag"},
    {7, 0xDDDDEEEEu, {0xEE, 0xEE, 0xDD, 0xDD}, "File Error : Invalid CHECK Tag"}, // any other kind is CHECK
};
} // namespace

TEST(wbTag, EachKindWritesItsTagLittleEndianAndReadsItBackSilently)
{
    kxErrorCapture capture{kxERR_FAILED};
    for (const TagCase& c : kTagCases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(wbGetTag(c.kind), c.value);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(wbSerializeTag(out, c.kind));
        EXPECT_EQ(Written(out), c.bytes);

        kxStreamBin in;
        LoadForReading(in, c.bytes);
        EXPECT_TRUE(wbSerializeTag(in, c.kind));
        EXPECT_EQ(in.GetPosition(), 4u);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST(wbTag, AWrongTagIsReportedByKindAndItsBytesStayConsumed)
{
    kxErrorCapture capture{kxERR_FAILED};
    for (const TagCase& c : kTagCases)
    {
        SCOPED_TRACE(c.kind);
        capture.Clear();
        kxStreamBin in;
        // The fifth byte lies behind the tag: position 4 shows that exactly the tag was consumed.
        LoadForReading(in, {0x00, 0x00, 0x00, 0x00, 0x42});
        EXPECT_TRUE(wbSerializeTag(in, c.kind)) << "reading goes on after a wrong tag";
        EXPECT_EQ(in.GetPosition(), 4u);
        ASSERT_EQ(capture.Reports().size(), 1u);
        EXPECT_EQ(capture.Reports()[0].text, c.mismatch);
        EXPECT_EQ(capture.Reports()[0].code, kxERR_FAILED);
    }
}

TEST(wbTag, AStreamThatEndsInsideTheTagReportsItAndStops)
{
    kxErrorCapture capture{kxERR_FAILED};
    kxStreamBin in;
    // The three bytes agree with the start of BEGIN, so the missing fourth is the sole reason for
    // failure.
    LoadForReading(in, {0xAA, 0xAA, 0xFF});
    EXPECT_FALSE(wbSerializeTag(in, wbTAG_BEGIN));
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_EQ(capture.Reports()[0].text, "File Error : Invalid BEGIN Tag");
}

TEST(wbTag, ANewerVersionIsReportedAndStillReturned)
{
    kxErrorCapture capture{kxERR_FAILED};
    struct Case
    {
        uint8_t stored;
        size_t reports;
    };
    // The caller passes 3 as its current version: 3 itself is silent, 4 is the first to be
    // reported.
    for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{4, 1}, Case{255, 1}})
    {
        SCOPED_TRACE(static_cast<int>(c.stored));
        capture.Clear();
        kxStreamBin in;
        LoadForReading(in, {c.stored});
        // A start value outside the tested versions shows that the call really stores the byte it
        // read.
        uint8_t version = 99;
        EXPECT_TRUE(wbSerializeVersion(in, 3, &version));
        EXPECT_EQ(version, c.stored);
        ASSERT_EQ(capture.Reports().size(), c.reports);
        if (c.reports)
        {
            EXPECT_EQ(capture.Reports()[0].text, "Incompatible file version. Unable to load file");
        }
    }

    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    uint8_t written = 0;
    EXPECT_TRUE(wbSerializeVersion(out, 3, &written));
    EXPECT_EQ(written, 3);
    EXPECT_EQ(Written(out), (std::vector<uint8_t>{3}));

    kxStreamBin empty;
    LoadForReading(empty, {});
    EXPECT_FALSE(wbSerializeVersion(empty, 3, &written));
}

// A reader tells an older layout by where the END tag stands: the peek looks that many bytes ahead,
// keeps the position, reports nothing and answers false past the stream's end.
TEST(wbTag, APeekFindsATagThatManyBytesAheadAndKeepsThePosition)
{
    kxErrorCapture capture{kxERR_FAILED};
    kxStreamBin in;
    // END fills offsets 3 to 6 and BEGIN 7 to 10. A peek at 7 ends exactly at the stream's end,
    // byte 11; at 8 just three bytes are left, so the answer is false.
    LoadForReading(in, {0x01, 0x02, 0x03, 0xCC, 0xCC, 0xBB, 0xBB, 0xAA, 0xAA, 0xFF, 0xFF});
    const struct
    {
        int32_t kind;
        uint32_t offset;
        bool found;
    } cases[] = {{wbTAG_END, 3, true},   {wbTAG_END, 0, false},  {wbTAG_BEGIN, 7, true},
                 {wbTAG_BEGIN, 3, false}, {wbTAG_BEGIN, 8, false}, {wbTAG_END, 0x7FFFFFFF, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(wbNextIsTag(in, c.kind, c.offset), c.found);
        EXPECT_EQ(in.GetPosition(), 0u);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST(wbTag, ARefusedLayoutIsReportedAsAnIncompatibleVersionAndMarkedOnce)
{
    kxErrorCapture capture{kxERR_FAILED};
    // Fails if an earlier test left the mark set, since it outlives the call that makes it.
    EXPECT_FALSE(wbTakeLayoutRefusal());
    wbRefuseLayout();
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Incompatible file version. Unable to load file"));
    EXPECT_TRUE(wbTakeLayoutRefusal());
    EXPECT_FALSE(wbTakeLayoutRefusal());
}
