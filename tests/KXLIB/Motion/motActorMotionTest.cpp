// The motion file, the actor motion made from it and the motion bank.
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/Motion/motMotionData.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Motion/motTestMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
motMotionData Read(const std::vector<uint8_t>& bytes, bool* ok = nullptr)
{
    kxStreamBin in;
    if (!bytes.empty())
        in.CopyFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    in.SetDirection(kxSTREAM_READ);
    motMotionData data;
    const bool result = data.Serialize(in);
    if (ok)
        *ok = result;
    return data;
}
} // namespace

TEST(motMotionDataTest, AnEmptyMotionIsSixtyBytesAndReadsBack)
{
    const std::vector<uint8_t> bytes = motTestBytes(motMotionData());
    ASSERT_EQ(bytes.size(), 60u) << "version, node count, three pools, nine lists and the names";
    uint32_t version;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 110u);
    bool ok = false;
    const motMotionData back = Read(bytes, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(back.nodeRecords.empty());
}

TEST(motMotionDataTest, NodesAndKeyPoolsReadBackAsWritten)
{
    motMotionData line = motTestLine(4, {0, 0, 0}, {0, -40, 0});
    line.nodeRecords[0].reserved = 7;
    bool ok = false;
    const motMotionData back = Read(motTestBytes(line), &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(back.nodeRecords.size(), 1u);
    EXPECT_STREQ(back.nodeRecords[0].name.GetText(), "Bip01");
    EXPECT_EQ(back.nodeRecords[0].reserved, 7u);
    EXPECT_EQ(back.nodeRecords[0].positionCount, 5u);
    ASSERT_EQ(back.positionKeys.size(), 5u);
    EXPECT_FLOAT_EQ(back.positionKeys[4].time, 640.0f);
    EXPECT_FLOAT_EQ(back.positionKeys[4].y, -40.0f);
    EXPECT_EQ(back.rotationKeys.size(), 1u);
}

TEST(motMotionDataTest, DamagedFilesStopWithoutReadingPastTheirEnd)
{
    const std::vector<uint8_t> good = motTestBytes(motTestLine(4, {0, 0, 0}, {10, 0, 0}));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> hugeNodes = good;
    hugeNodes[4] = hugeNodes[5] = hugeNodes[6] = hugeNodes[7] = 0xFF;
    std::vector<Case> cases = {{"empty", {}},
                               {"cut in the nodes", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
                               {"cut in the pools", std::vector<uint8_t>(good.begin(), good.end() - 60)},
                               {"a node count of 4 billion", hugeNodes}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture{kxERR_ASSERT, static_cast<int32_t>(0x80000020)};
        bool ok = true;
        const motMotionData data = Read(c.bytes, &ok);
        EXPECT_FALSE(ok);
        EXPECT_LE(data.positionKeys.size(), 5u);
        // A motion made from what was read plays as a motion of no length or of what survived.
        motActorMotion motion;
        motion.Build(data);
        mmMatrix44 root;
        motion.EvalNodeAtFrame(root, "Bip01", 2.0f);
    }
}

TEST(motActorMotionTest, TimesComeFromTheKeysAtThirtyFramesPerSecond)
{
    motActorMotion motion;
    motion.Build(motTestLine(45, {0, 0, 0}, {0, -90, 0}));
    EXPECT_FLOAT_EQ(motion.GetEndFrame(), 45.0f);
    EXPECT_FLOAT_EQ(motion.GetDurationMs(), 45.0f * 33.333332f);
    EXPECT_FLOAT_EQ(motion.GetEndMs(), 1500.0f);
    motion.SetFrameRate(60.0f);
    EXPECT_FLOAT_EQ(motion.GetEndMs(), 750.0f) << "the playback rate shortens the motion";
    EXPECT_FLOAT_EQ(motion.GetDurationMs(), 45.0f * 33.333332f) << "the duration keeps 30 frames per second";
}

TEST(motActorMotionTest, TheRootBoneIsPlacedBetweenItsKeysAndHeldOutsideThem)
{
    motActorMotion motion;
    motion.Build(motTestLine(10, {0, 0, 5}, {0, -100, 5}));
    struct Case
    {
        float frame;
        float y;
    };
    const Case cases[] = {{0.0f, 0.0f}, {2.5f, -25.0f}, {10.0f, -100.0f}, {30.0f, -100.0f}, {-4.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        mmMatrix44 m;
        motion.EvalNodeAtFrame(m, "bip01", c.frame);
        mmPnt3<float> t;
        m.GetTranslation(t);
        EXPECT_NEAR(t.y, c.y, 1e-4f);
        EXPECT_FLOAT_EQ(t.z, 5.0f);
        EXPECT_NEAR(motion.GetRootTranslationAtFrame(c.frame).y, c.y, 1e-4f);
    }
    mmMatrix44 none;
    motion.EvalNodeAtFrame(none, "Bip01 L Hand", 3.0f);
    mmMatrix44 identity;
    identity.SetIdentity();
    EXPECT_FALSE(none != identity) << "a node the motion does not animate stays at identity";
}

TEST(motActorMotionTest, AMissingFileIsReportedAndLeavesTheMotionEmpty)
{
    kxErrorCapture capture{kxERR_ASSERT};
    motActorMotion motion;
    EXPECT_FALSE(motion.Load(kxString("Data\\Gfx\\Anim\\nowhere.anim")));
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "motion file<Data\\Gfx\\Anim\\nowhere.anim> not found"));
    EXPECT_FLOAT_EQ(motion.GetDurationMs(), 0.0f);
}

TEST(motActorMotionBankTest, BothSpellingsOfAPathFindOneMotion)
{
    motTestWrite("Data/Gfx/Anim/SingleChar/Walk.anim", motTestLine(30, {0, 0, 0}, {0, -100, 0}));
    kxErrorCapture capture{kxERR_ASSERT}; // the other folder's file is missing
    motActorMotionBank bank;
    const auto first = bank.Get(kxString("Data\\Gfx\\Anim\\SingleChar\\Walk.anim"));
    const auto second = bank.Get(kxString("data/gfx/anim/singlechar/walk.anim"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(bank.GetCount(), 1u);
    EXPECT_FLOAT_EQ(first->GetEndFrame(), 30.0f) << "the file was read through the file layer";
    EXPECT_EQ(motActorMotionBank::s_MakeKey(kxString("Data\\Gfx\\Anim\\SingleChar\\Walk.anim")),
              "DATA\\GFX\\ANIM\\SINGLECHAR\\WALK.ANIM");
    const auto other = bank.Get(kxString("Data/Gfx/Anim/Other/Walk.anim"));
    EXPECT_NE(other, first) << "a file of the same name in another folder is another motion";
}

TEST(motActorMotionBankTest, OnlyMotionsNobodyElseHoldsAreErased)
{
    kxErrorCapture capture{kxERR_ASSERT}; // the files are missing: empty motions are stored all the same
    motActorMotionBank bank;
    auto held = bank.Load(kxString("a.anim"), kxString("a.anim"));
    (void)bank.Load(kxString("b.anim"), kxString("b.anim"));
    EXPECT_EQ(bank.GetUseCount(kxString("A.ANIM")), 2);
    EXPECT_EQ(bank.EraseUnused(), 1u);
    EXPECT_TRUE(bank.Find(kxString("a.anim")));
    EXPECT_FALSE(bank.Find(kxString("b.anim")));
}

TEST(motActorMotionTest, TracksWithKeysThatAreNotNumbersOrOutOfOrderAreDropped)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        motVectorKey second;
    };
    const Case cases[] = {{"a value not a number", {160.0f, nan, 0, 0}},
                          {"an infinite value", {160.0f, 0, INFINITY, 0}},
                          {"a time not a number", {nan, 1, 1, 1}},
                          {"a time before the first", {-160.0f, 1, 1, 1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        motMotionData data = motTestLine(1, {0, 0, 0}, {0, -10, 0});
        data.positionKeys[1] = c.second;
        motActorMotion motion;
        motion.Build(data);
        const mmPnt3<float> at = motion.GetRootTranslationAtFrame(0.5f);
        EXPECT_FLOAT_EQ(at.x, 0.0f);
        EXPECT_FLOAT_EQ(at.y, 0.0f);
        EXPECT_FLOAT_EQ(at.z, 0.0f);
    }
}
