// The water canon's and the helicopter's records, and what the canon's setup does to its unit.
#include "KXLIB/Core/kxStreamBin.h"
#include "tests/KXLIB/Core/kxStreamTestBytes.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacUnitCanon.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuActor/sacUnitHelico.h"
#include "WORLD/WorldBase/wbF32Property.h"
#include "WORLD/WorldBase/wbTag.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/SIMU/SimuBase/sbSpatialTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A canon block of the version, field by field, newest first; every float is its position in the
// block (1, 2, ...) and the wall flags of versions 3 to 5 are set.
std::vector<uint8_t> CanonBlock(uint8_t version)
{
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    float next = 1.0f;
    // Each call writes the next whole number, so a value read back tells which position in the
    // block it came from. In version 6 the thirteen calls write 1 to 13, with the synced reserve
    // at 12 and the radius at 13.
    auto f = [&] { float v = next++; EXPECT_TRUE(out.Move(v)); };
    auto b = [&](uint8_t v) { EXPECT_TRUE(out.Move(v)); };
    EXPECT_TRUE(wbSerializeTag(out, wbTAG_BEGIN));
    b(version);
    if (version >= 5)
        for (int i = 0; i < 5; ++i)
            f();
    if (version >= 4)
        f();
    if (version >= 3)
    {
        // Only versions 3 to 5 hold these two flag bytes. Written into a version 6 block, they
        // would shift the fields behind them by two bytes.
        if (version <= 5)
        {
            b(1);
            b(1);
        }
        for (int i = 0; i < 5; ++i)
            f();
    }
    if (version >= 2)
    {
        b(1);
        f();
    }
    f();
    EXPECT_TRUE(wbSerializeTag(out, wbTAG_END));
    return Bytes(out);
}

bool Read(sacUnitCanon& canon, const std::vector<uint8_t>& bytes)
{
    kxStreamBin in;
    in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    // The position check turns the result false when the reader stops short of the block's end, so
    // a layout read with a field too few fails even if Serialize returns true.
    return canon.Serialize(in) && in.GetPosition() == bytes.size();
}
} // namespace

TEST(sacUnitPartsTest, EveryCanonBlockVersionReadsItsFieldsButNeverRaisesTheWall)
{
    // A field that a version lacks must keep the canon's default: a version 1 block holds the
    // radius alone, so the width stays 1000 and the consumption 5. In version 4 the floats are the
    // consumption at 1, the wall's five at 2 to 6 with the width second at 3, the synced reserve
    // at 7 and the radius at 8.
    const struct
    {
        uint8_t version;
        float radius, synced, width, consumption, splashEffect;
        bool deployed;
    } cases[] = {
        // The fields by version: newest first, so the radius is always last.
        {1, 1, 0, 1000, 5, 0, false},
        {2, 2, 1, 1000, 5, 0, true},
        {3, 7, 6, 2, 5, 0, true},
        {4, 8, 7, 3, 1, 0, true},
        {5, 13, 12, 8, 6, 5, true},
        {6, 13, 12, 8, 6, 5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.version));
        sacUnitCanon canon;
        ASSERT_TRUE(Read(canon, CanonBlock(c.version)));
        EXPECT_FLOAT_EQ(canon.GetProps().resupplyRadius, c.radius);
        EXPECT_FLOAT_EQ(canon.GetSyncedReserve(), c.synced);
        EXPECT_FLOAT_EQ(canon.GetProps().wallWidth, c.width);
        EXPECT_FLOAT_EQ(canon.GetProps().wallConsumption, c.consumption);
        EXPECT_FLOAT_EQ(canon.GetProps().splashEffect, c.splashEffect);
        EXPECT_EQ(canon.IsDeployed(), c.deployed);
        EXPECT_FALSE(canon.IsWallRequested()) << "a wall rises again only on a new order";
        EXPECT_FALSE(canon.IsWallActive());
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        ASSERT_TRUE(canon.Serialize(out));
        const std::vector<uint8_t> written = Bytes(out);
        EXPECT_EQ(written[4], sacUnitCanon::VERSION);
        // 62 bytes are 4 for BEGIN, 1 for the version, 52 for thirteen floats, 1 for the deployed
        // flag and 4 for END. The size is the same for each case because an old block is written
        // back in the current layout.
        EXPECT_EQ(written.size(), 62u) << "BEGIN, version, 15 floats, deployed, END";
        sacUnitCanon again;
        ASSERT_TRUE(Read(again, written));
        EXPECT_FLOAT_EQ(again.GetProps().resupplyRadius, c.radius);
    }

    // A later version is reported; reading goes on with the layout it knows.
    std::vector<uint8_t> later = CanonBlock(6);
    // Byte 4 is the version, right after the four bytes of BEGIN. The fields behind it stay those
    // of version 6, so Read succeeds only if version 7 is taken through that same layout to the
    // end.
    later[4] = 7;
    kxErrorCapture capture({kxERR_FAILED});
    sacUnitCanon canon;
    EXPECT_TRUE(Read(canon, later));
    EXPECT_TRUE(capture.Has(kxERR_FAILED, "Incompatible file version. Unable to load file"));
}

TEST(sacUnitPartsTest, TheHelicopterBlockIsBeginVersionZeroEndAndAnyOtherVersionIsReported)
{
    sacUnitHelico helicopter;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(helicopter.Serialize(out));
    const std::vector<uint8_t> written = Bytes(out);
    EXPECT_EQ(written, (std::vector<uint8_t>{0xAA, 0xAA, 0xFF, 0xFF, 0, 0xCC, 0xCC, 0xBB, 0xBB}));
    for (uint8_t version : {0, 1, 255})
    {
        SCOPED_TRACE(int(version));
        std::vector<uint8_t> block = written;
        block[4] = version;
        // A new capture for each pass keeps a report of version 1 from counting for version 255.
        kxErrorCapture capture({kxERR_FAILED});
        kxStreamBin in;
        in.CopyFrom(block.data(), static_cast<uint32_t>(block.size()), 0);
        in.SetDirection(kxSTREAM_READ);
        EXPECT_TRUE(helicopter.Serialize(in)) << "reading goes on";
        EXPECT_EQ(in.GetPosition(), block.size());
        EXPECT_EQ(capture.Has(kxERR_FAILED, "Incompatible file version. Unable to load file"), version != 0);
    }
    kxStreamBin cut;
    // Four bytes hold BEGIN and nothing more, so the version byte is already missing.
    cut.CopyFrom(written.data(), 4, 0);
    cut.SetDirection(kxSTREAM_READ);
    EXPECT_FALSE(helicopter.Serialize(cut)) << "a stream that ends";
}

namespace
{
class sacUnitCanonSetupTest : public sbSpatialFixture
{
};
} // namespace

TEST_F(sacUnitCanonSetupTest, TheCanonEmptiesItsUnitsReserveAndDeclaresItsClassValues)
{
    weEntity* e = nullptr;
    MakePositioned(sbENTITY_FIREMAN, sbTestPose(0, 0), &e);
    // The class gives two of the values under their keys as spelled in the class files.
    wpPropertySet cls;
    // The odd spelling of both keys is part of the data and must stay. 8 differs from the default
    // consumption of 5, so the check below shows that the value came through the template.
    cls.DeclareF32("CANON", "WaterWall_ReserveComsumption", nullptr, 0x10)->SetRaw(8.0f);
    cls.DeclareF32("CANON", "SplashHeigth", nullptr, 0x10)->SetRaw(250.0f);
    e->GetPropertySet()->SetTemplate(&cls);
    auto capacity = std::make_unique<sacCoCapacity>();
    capacity->Init(e, e->GetPropertySet(), weCOMP_SAC_CAPACITY);
    e->AddComponent(capacity.get());
    // The reference stays valid when the capacity is moved into components further down, since
    // moving a unique_ptr hands over the pointer and leaves the object where it is.
    sacCapacityReserve& reserve = capacity->GetUnitSet()->reserve;
    reserve.reserveMax = reserve.reservePoints = 300.0f;
    components.push_back(std::move(capacity));
    sacUnitCanon canon;
    canon.Setup(e, e->GetPropertySet(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_FLOAT_EQ(reserve.reserveMax, 0.0f);
    EXPECT_FLOAT_EQ(reserve.reservePoints, 0.0f);
    // The class declares neither the radius, the width nor the wall height, so these three are the
    // canon's own defaults.
    EXPECT_FLOAT_EQ(canon.GetProps().resupplyRadius, 600.0f);
    EXPECT_FLOAT_EQ(canon.GetProps().wallWidth, 1000.0f);
    EXPECT_FLOAT_EQ(canon.GetProps().wallHeight, 700.0f);
    EXPECT_FLOAT_EQ(canon.GetProps().wallConsumption, 8.0f);
    EXPECT_FLOAT_EQ(canon.GetProps().splashHeight, 250.0f);
    // Without a grid or a supplier it finds none and cannot raise a wall, deployed or not.
    canon.SetDeployed(true);
    canon.Update(nullptr);
    EXPECT_FALSE(canon.IsSupplied());
    EXPECT_FALSE(canon.SetWaterWall(true, mmPnt3<float>(0.0f, -500.0f, 0.0f)));
}
