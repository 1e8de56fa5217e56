/*
 * Checks a component's serialized block byte for byte, and how reading copes with older, newer and
 * truncated blocks. Init gives the component its type id and Link its owner's UID; a successful
 * read does the work of Link and leaves the component linked. The reading tests start from one
 * sample block, patching or cutting copies of it.
 */
#include "WORLD/WorldEntity/weComponent.h"
#include "weTestSupport.h"

namespace
{
using weComponentTest = weWorldFixture;

// 17 bytes, numbers little-endian: 5000001 is 0x4C4B41, stored as 41 4B 4C 00. Tests rely on the
// offsets: the version is byte 4 and the body starts at byte 5.
const std::vector<uint8_t> kBlock = {
    0xAA, 0xAA, 0xFF, 0xFF, 0x02,       // BEGIN, version 2
    0x01, 0xA0,                         // type id 0xA001
    0x41, 0x4B, 0x4C, 0x00,             // owner UID 5000001
    0x0D, 0x00,                         // entity type FIREMAN
    0xCC, 0xCC, 0xBB, 0xBB,             // END
};
} // namespace

TEST_F(weComponentTest, StartsReleasedAndSaved)
{
    weComponent component;
    EXPECT_EQ(component.GetState(), weCOMPONENT_RELEASED);
    EXPECT_TRUE(component.GetSaveFlag());
    EXPECT_EQ(component.GetTypeId(), 0);
    EXPECT_EQ(component.GetPropertySet(), nullptr);
}

TEST_F(weComponentTest, WritesItsBlockOfVersionTwo)
{
    weEntity entity;
    entity.SetType(13);
    weComponent component;
    component.Init(&entity, entity.GetPropertySet(), 0xA001);
    component.Link(5000001);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(component.Serialize(out, 18));
    EXPECT_EQ(Bytes(out), kBlock);
}

TEST_F(weComponentTest, ReadingKeepsTheIdGivenAtInitAndLinksTheComponent)
{
    weComponent component;
    // No entity is given, so the owner UID and entity type checked below can only come from the
    // stream.
    component.Init(nullptr, nullptr, 0xA004);
    kxStreamBin in;
    ForReading(in, kBlock);
    ASSERT_TRUE(component.Serialize(in, 18));
    EXPECT_EQ(component.GetTypeId(), 0xA004) << "the stored id is read and dropped";
    EXPECT_EQ(component.GetOwnerUID(), 5000001u);
    EXPECT_EQ(component.GetEntityType(), 13);
    EXPECT_EQ(component.GetState(), weCOMPONENT_LINKED);
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(weComponentTest, OlderBlocksCarryAnInnerBlockThatIsReadAndDropped)
{
    for (uint8_t version : {0, 1})
    {
        SCOPED_TRACE(static_cast<int>(version));
        // The inner block takes 17 bytes (5 of header, 8 of content, 4 of end) between the version
        // and the type id; an empty remainder shows it was passed over whole.
        std::vector<uint8_t> old = {0xAA, 0xAA, 0xFF, 0xFF, version,
                                    0xAA, 0xAA, 0xFF, 0xFF, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 0xCC, 0xCC, 0xBB, 0xBB};
        old.insert(old.end(), kBlock.begin() + 5, kBlock.end());
        weComponent component;
        kxStreamBin in;
        ForReading(in, old);
        ASSERT_TRUE(component.Serialize(in, version));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_EQ(component.GetOwnerUID(), 5000001u);
        EXPECT_TRUE(capture.Reports().empty());
    }
}

TEST_F(weComponentTest, ANewerVersionIsReportedAndReadOn)
{
    std::vector<uint8_t> newer = kBlock;
    // One above the version the component writes: the read reports it, yet returns true and takes
    // the fields in the version 2 layout.
    newer[4] = 3;
    weComponent component;
    kxStreamBin in;
    ForReading(in, newer);
    ASSERT_TRUE(component.Serialize(in, 18));
    EXPECT_EQ(Reports(kxERR_FAILED), std::vector<std::string>{"Incompatible file version. Unable to load file"});
    EXPECT_EQ(component.GetOwnerUID(), 5000001u);
}

TEST_F(weComponentTest, AShortStreamFailsAtEveryCut)
{
    // Cuts 13 to 16 hold all the fields and lack only some or all of the end marker, and must fail
    // too.
    for (size_t cut = 0; cut < kBlock.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        weComponent component;
        kxStreamBin in;
        ForReading(in, std::vector<uint8_t>(kBlock.begin(), kBlock.begin() + static_cast<long>(cut)));
        EXPECT_FALSE(component.Serialize(in, 18));
    }
}
