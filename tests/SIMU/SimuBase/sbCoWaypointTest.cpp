/*
 * Checks how a waypoint component starts up, finds its entity's position component and passes
 * through a binary stream. The expected streams are put together by hand in Block, so the written
 * bytes are compared with a layout spelled out here and not merely with what the component reads
 * back. The same helper makes streams of older, newer and shortened versions. The fixture supplies
 * one entity of the waypoint type, and a component must be given to it through Init before it is
 * serialized.
 */
#include "KXLIB/Core/kxStreamBin.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbCoWaypoint.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/WORLD/WorldEntity/weTestSupport.h"

#include <memory>

namespace
{
// Lowest byte first: 0x11 goes out as 11 00 00 00, whatever the byte order of the machine.
void Append32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

class sbCoWaypointTest : public weWorldFixture
{
protected:
    void SetUp() override
    {
        weWorldFixture::SetUp();
        entity = std::make_unique<weEntity>();
        entity->SetType(sbENTITY_WAYPOINT);
    }
    void TearDown() override
    {
        // The entity was made after the base fixture was set up, so it goes before the base is
        // torn down.
        entity.reset();
        weWorldFixture::TearDown();
    }

    // Lets a plain weComponent with the same entity and type id write itself, so the expected
    // streams follow the base class's own layout instead of a copy of it.
    std::vector<uint8_t> ComponentBlock()
    {
        weComponent base;
        base.Init(entity.get(), nullptr, weCOMP_SB_WAYPOINT);
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_TRUE(base.Serialize(out, 18));
        return Bytes(out);
    }
    // BEGIN, version, the component's block, the fields, END.
    std::vector<uint8_t> Block(uint8_t version, std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> b;
        Append32(b, 0xFFFFAAAAu);
        b.push_back(version);
        const std::vector<uint8_t> base = ComponentBlock();
        b.insert(b.end(), base.begin(), base.end());
        for (uint32_t w : words)
            Append32(b, w);
        Append32(b, 0xBBBBCCCCu);
        return b;
    }

    std::unique_ptr<weEntity> entity;
};

TEST_F(sbCoWaypointTest, StartsAsAPlainWaypointOfSizeFiveHundred)
{
    sbCoWaypoint waypoint;
    waypoint.Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_WAYPOINT);
    EXPECT_EQ(waypoint.GetFlags(), 0u);
    EXPECT_EQ(waypoint.GetWaypointType(), sbCoWaypoint::TYPE_WAYPOINT);
    EXPECT_EQ(waypoint.GetSize(), 500.0f);
    EXPECT_EQ(waypoint.GetEntityPosition(), nullptr);
}

TEST_F(sbCoWaypointTest, InitFindsTheEntityPositionComponent)
{
    auto* position = new sbCoSimplePosition();
    position->Init(entity.get(), nullptr, weCOMP_SB_ENTITY_POSITION);
    entity->AddComponent(position);
    sbCoWaypoint waypoint;
    waypoint.Init(entity.get(), entity->GetPropertySet(), weCOMP_SB_WAYPOINT);
    EXPECT_EQ(waypoint.GetEntityPosition(), position);
    // The position was handed to the entity, so it is released through the entity and not deleted
    // here.
    entity->DestroyComponents();
}

TEST_F(sbCoWaypointTest, WritesVersionThreeAndReadsItBack)
{
    sbCoWaypoint waypoint;
    waypoint.Init(entity.get(), nullptr, weCOMP_SB_WAYPOINT);
    waypoint.SetWaypointType(sbCoWaypoint::TYPE_WIND);
    waypoint.SetSize(250.0f);
    waypoint.SetFlags(0x11);
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(waypoint.Serialize(out, 18));
    // TYPE_WIND is written as 1, so the three words are type, size and flags in that order.
    EXPECT_EQ(Bytes(out), Block(3, {1, 0x437A0000u /* 250.0f */, 0x11}));

    sbCoWaypoint copy;
    copy.Init(entity.get(), nullptr, weCOMP_SB_WAYPOINT);
    kxStreamBin in;
    ForReading(in, Bytes(out));
    ASSERT_TRUE(copy.Serialize(in, 18));
    EXPECT_EQ(copy.GetWaypointType(), 1u);
    EXPECT_EQ(copy.GetSize(), 250.0f);
    EXPECT_EQ(copy.GetFlags(), 0x11u);
}

TEST_F(sbCoWaypointTest, OlderVersionsCarryOnlyTheFlagsAfterTheirOldBytes)
{
    // Version 2 holds the flags alone. Versions 1 and 0 have three more words before them, and 7,
    // 8 and 9 differ from 0x5, so flags taken from the wrong word would show.
    const struct
    {
        uint8_t version;
        std::initializer_list<uint32_t> words;
    } cases[] = {{2, {0x5}}, {1, {7, 8, 9, 0x5}}, {0, {7, 8, 9, 0x5}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.version));
        sbCoWaypoint waypoint;
        waypoint.Init(entity.get(), nullptr, weCOMP_SB_WAYPOINT);
        kxStreamBin in;
        ForReading(in, Block(c.version, c.words));
        ASSERT_TRUE(waypoint.Serialize(in, 18));
        EXPECT_EQ(in.GetRemaining(), 0u);
        EXPECT_EQ(waypoint.GetFlags(), 0x5u);
        // These versions hold no size, so the value set at the start must survive the load.
        EXPECT_EQ(waypoint.GetSize(), 500.0f);
    }
    EXPECT_TRUE(capture.Reports().empty());
}

TEST_F(sbCoWaypointTest, NewerVersionIsReportedAndAShortStreamFails)
{
    sbCoWaypoint waypoint;
    waypoint.Init(entity.get(), nullptr, weCOMP_SB_WAYPOINT);
    kxStreamBin in;
    // The fields are laid out as in version 3. Flags of 3 afterwards show that reading went on
    // past the report.
    ForReading(in, Block(4, {0, 0x43000000u, 3}));
    EXPECT_TRUE(waypoint.Serialize(in, 18));
    EXPECT_EQ(Reports(kxERR_FAILED), (std::vector<std::string>{"Incompatible file version. Unable to load file"}));
    EXPECT_EQ(waypoint.GetFlags(), 3u);

    std::vector<uint8_t> cut = Block(3, {0, 0, 3});
    // Seven bytes are the four of the end mark and three of the flags, so the stream breaks off
    // inside the flags word.
    cut.resize(cut.size() - 7);
    kxStreamBin shortIn;
    ForReading(shortIn, cut);
    EXPECT_FALSE(waypoint.Serialize(shortIn, 18));
}
