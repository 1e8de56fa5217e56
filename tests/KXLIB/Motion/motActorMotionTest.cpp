// Controllers, the actor motion made from a motion file, the motion bank, and event sequences.
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/Motion/motFloatController.h"
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motMovieController.h"
#include "KXLIB/Motion/motMultiFloatController.h"
#include "KXLIB/Motion/motNodeController.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/Motion/motSequence.h"
#include "KXLIB/Motion/motUVXForm.h"
#include "KXLIB/Motion/motVisibilityController.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Motion/motTestHandler.h"
#include "tests/KXLIB/Motion/motTestMotion.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
// The cast is unchecked, so callers must pass a controller of the transform kind.
mmPnt3<float> Position(const motController& c)
{
    return static_cast<const motNodeController&>(c).GetTransform().position;
}

// A motion built from data, with a sequence manager (and its handlers) published while it lives.
struct WithManager
{
    // The handlers are registered before the manager is published. Callers pass them straight from
    // new and never delete them, since they go with the manager.
    explicit WithManager(std::initializer_list<motSeqEventHandler*> handlers)
    {
        for (motSeqEventHandler* h : handlers)
            manager.Register(h);
        motSeqManager::s_Set(&manager);
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the manager still exists and never points to a dead one.
    ~WithManager() { motSeqManager::s_Set(nullptr); }
    motSeqManager manager;
};

// Every controller at one frame (exact, unlike a time in ms), evaluated.
void EvalAtFrame(motActorMotion& motion, float frame)
{
    // A controller's SetTime takes a frame, whereas the motion's own SetTime takes milliseconds
    // and converts them. Setting the controllers directly avoids the rounding of that conversion.
    for (uint32_t i = 0; i < motion.GetControllerCount(); ++i)
        motion.GetController(i)->SetTime(frame);
    motion.Eval();
}

// One node "Bone" moving along x from 0 to 10 over frames 0 to 10, plus the given extras.
motMotionData Bone(float from = 0.0f, float to = 10.0f, const char* name = "Bone")
{
    motMotionData d;
    motNodeRecord r;
    r.name = name;
    r.positionCount = 2;
    d.nodeRecords.push_back(r);
    d.positionKeys.push_back(motVectorKey{0.0f, mmPnt3<float>(from, 0, 0)});
    // Key times are stored at 160 units to a frame, so 1600 is frame 10.
    d.positionKeys.push_back(motVectorKey{1600.0f, mmPnt3<float>(to, 0, 0)});
    return d;
}
} // namespace

TEST(motControllerTest, LoopModeZeroClampsBonesAndVisibilityOnly)
{
    motMotionData d = motTestEveryRecord();
    motActorMotion motion;
    motion.Build(d);
    motion.SetLoopMode(motTRACK_CLAMP);
    EvalAtFrame(motion, 6.25f); // past every track's end
    // The start values lie outside the expected results, so a controller that is missing from the
    // motion fails the checks after the loop.
    float light = -1, vis = -1;
    int32_t movie = -1;
    for (uint32_t i = 0; i < motion.GetControllerCount(); ++i)
    {
        const motController& c = *motion.GetController(i);
        if (c.GetKind() == motCONTROLLER_TRANSFORM && c.GetName().EqualsNoCase("Bip01"))
        {
            EXPECT_NEAR(Position(c).y, -40.0f, 1e-4f) << "the bone holds its last key";
        }
        if (c.GetKind() == motCONTROLLER_FLOAT1)
            light = c.GetValue();
        if (c.GetKind() == motCONTROLLER_VISIBILITY)
            vis = c.GetValue();
        if (c.GetKind() == motCONTROLLER_MOVIE)
            movie = static_cast<const motMovieController&>(c).GetFrameIndex();
    }
    EXPECT_FLOAT_EQ(vis, 0.0f) << "visibility holds its last key";
    EXPECT_NEAR(light, 0.5625f, 1e-5f) << "the float channel keeps looping: frame 6.25 of 4 is frame 2.25";
    EXPECT_EQ(movie, 2) << "the movie keeps looping: a 5-frame cycle, so frame 6.25 shows index 2";
}

TEST(motControllerTest, TheFrameRangeCoversEveryControllerAndTextureWavesStartItAtZero)
{
    motMotionData d = Bone();
    // 800 / 160 = frame 5, which moves the start of the range away from zero and lets the wave
    // record's effect on it show.
    d.positionKeys[0].time = 800.0f; // keys from frame 5 to frame 10
    motActorMotion bones;
    bones.Build(d);
    EXPECT_FLOAT_EQ(bones.GetStartFrame(), 5.0f);
    EXPECT_FLOAT_EQ(bones.GetEndFrame(), 10.0f);
    d.uvXFormRecords.emplace_back();
    motActorMotion withWaves;
    withWaves.Build(d);
    EXPECT_FLOAT_EQ(withWaves.GetStartFrame(), 0.0f);
    // The bone is controller 0 and the wave controller follows it, in load order.
    EXPECT_TRUE(withWaves.GetController(1)->IsUVXForm());

    motActorMotion none;
    none.Build(motMotionData());
    EXPECT_EQ(none.GetEndFrame(), FLT_MAX) << "a motion without controllers never ends";
    EXPECT_EQ(none.GetStartFrame(), 0.0f);
}

TEST(motControllerTest, BlendEntriesMixByWeightInListOrder)
{
    motActorMotion base, a, b;
    // Both keys of each motion have the same value, so the sampling time has no influence and x
    // depends on the weights alone.
    base.Build(Bone(0.0f, 0.0f));
    a.Build(Bone(10.0f, 10.0f, "BONE"));
    b.Build(Bone(20.0f, 20.0f));
    struct Case
    {
        const char* what;
        float wa, wb; // < 0: no entry
        float x;
    };
    // Each entry moves the result so far towards its source by its weight. In the last row 0 goes
    // halfway to 10, giving 5, and 5 goes halfway to 20, giving 12.5. The opposite order would
    // give 10, so the row also pins the order.
    const Case cases[] = {{"no entry", -1, -1, 0.0f},
                          {"weight 0 keeps the values", 0.0f, -1, 0.0f},
                          {"weight 1 takes the source's", 1.0f, -1, 10.0f},
                          {"half", 0.5f, -1, 5.0f},
                          {"a second entry reduces the first one's share", 0.5f, 0.5f, 12.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Blend entries stay on the controllers until cleared, so without this call the entries of
        // earlier rows would count in later ones.
        base.ClearBlend();
        base.SetTime(0.0f);
        if (c.wa >= 0)
            base.AddBlend(a, 0.0f, c.wa);
        if (c.wb >= 0)
            base.AddBlend(b, 0.0f, c.wb);
        base.Eval();
        EXPECT_FLOAT_EQ(Position(*base.GetController(0)).x, c.x);
    }
}

TEST(motControllerTest, AddBlendPairsByKindAndNameWithoutCase)
{
    motMotionData d = Bone();
    motFloatRecord f;
    // The base has a float channel with the same name as its bone. The other motion offers a
    // transform called bONE and a float called Other, so a match on name alone or on kind alone
    // would wrongly give this channel a partner.
    f.name = "Bone";
    d.floatRecordsType1.push_back(f);
    motActorMotion base;
    base.Build(d);
    motMotionData od = Bone(5, 5, "bONE");
    motFloatRecord g;
    g.name = "Other";
    od.floatRecordsType1.push_back(g);
    motActorMotion other;
    other.Build(od);
    base.AddBlend(other, 300.0f, 0.25f);
    const auto& blends = base.GetController(0)->GetBlends();
    ASSERT_EQ(blends.size(), 1u);
    EXPECT_EQ(blends[0].source, other.GetController(0));
    // The time passed in is 300 ms, and at 30 frames per second that is 300 * 30 / 1000 = frame 9.
    EXPECT_FLOAT_EQ(blends[0].time, 9.0f) << "the source's frame at its own rate";
    EXPECT_FLOAT_EQ(blends[0].weight, 0.25f);
    EXPECT_TRUE(base.GetController(1)->GetBlends().empty()) << "the float channel has no partner";
    // Two empty names count as the same name, while an empty name does not match a filled one.
    EXPECT_TRUE(motSameName(kxString(), kxString()));
    EXPECT_FALSE(motSameName(kxString(), kxString("a")));
}

TEST(motControllerTest, AMovieShowsEachFrameForItsShareAndNeverThePastTheEnd)
{
    motMovieRecord r;
    r.frameCount = 10;
    // At a rate of 2 each picture lasts half a frame, so 10 pictures make a cycle of 5 frames.
    r.frameRate = 2.0f;
    motMovieController movie;
    movie.Fill(r);
    for (int half = 0; half < 20; ++half)
    {
        // Sampling mid-interval keeps rounding from tipping the index. For half = 13 the frame is
        // 6.75, which is 1.75 into the second cycle, and 1.75 * 2 = 3.5 shows index 3.
        const float frame = half * 0.5f + 0.25f; // the middle of each half frame over 10 frames
        movie.SetTime(frame);
        movie.Eval(false);
        EXPECT_EQ(movie.GetFrameIndex(), half % 10) << "frame " << frame;
    }
    // The fine steps cover frames 0 to 10, two full cycles, including the wrap points themselves,
    // where rounding could otherwise yield index 10.
    for (int step = 0; step <= 4000; ++step)
    {
        movie.SetTime(step * 0.0025f);
        movie.Eval(false);
        ASSERT_GE(movie.GetFrameIndex(), 0);
        ASSERT_LE(movie.GetFrameIndex(), 9) << "frame " << step * 0.0025f;
    }
    struct Case
    {
        uint32_t count;
        float rate;
    };
    // No pictures, a zero rate and a negative rate all leave no usable cycle, so the movie stays
    // at index 0 whatever the time.
    for (const Case& c : {Case{0, 2.0f}, Case{10, 0.0f}, Case{10, -3.0f}})
    {
        motMovieRecord bad;
        bad.frameCount = c.count;
        bad.frameRate = c.rate;
        motMovieController still;
        still.Fill(bad);
        still.SetTime(3.3f);
        still.Eval(false);
        EXPECT_EQ(still.GetFrameIndex(), 0);
    }
}

TEST(motControllerTest, ComposeScalesRotatesThenTranslatesAndEvalAtRestores)
{
    motNodeTransform t;
    // The point (1,0,0) is scaled to (2,0,0), turned a quarter circle about z to (0,2,0) and moved
    // to (10,2,0). Rotating before scaling would leave y at 1, because only x is scaled.
    t.scale = mmPnt3<float>(2, 1, 1);
    t.rotation.SetRotationAxis(mmPnt3<float>(0, 0, 1), 3.1415927f / 2.0f);
    t.position = mmPnt3<float>(10, 0, 0);
    mmMatrix44 m;
    t.Compose(m);
    mmPnt3<float> p(1, 0, 0);
    // Points are row vectors here: they multiply the matrix from the left and the translation sits
    // in row 3.
    const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    EXPECT_NEAR(x, 10.0f, 1e-5f);
    EXPECT_NEAR(y, 2.0f, 1e-5f);

    motActorMotion motion;
    motion.Build(Bone());
    auto* bone = static_cast<motNodeController*>(motion.GetController(0).get());
    bone->SetTime(2.0f);
    bone->Eval(true);
    mmMatrix44 at;
    // EvalAt samples another frame into the caller's matrix only. The controller's own time and
    // transform must still read 2 afterwards, so a lookup during play does not disturb the pose.
    bone->EvalAt(at, 8.0f);
    EXPECT_FLOAT_EQ(at.m[3][0], 8.0f);
    EXPECT_FLOAT_EQ(bone->GetTime(), 2.0f);
    EXPECT_FLOAT_EQ(bone->GetTransform().position.x, 2.0f);
    // These two write the end keys into the matrix whatever the current time is: x = 10 from the
    // last key, x = 0 from the first.
    bone->ApplyLastKeys(at);
    EXPECT_FLOAT_EQ(at.m[3][0], 10.0f);
    bone->ApplyFirstKeys(at);
    EXPECT_FLOAT_EQ(at.m[3][0], 0.0f);
}

TEST(motControllerTest, ChannelControllersTakeTheirRecordsKeys)
{
    motActorMotion motion;
    motion.Build(motTestEveryRecord());
    EvalAtFrame(motion, 0.5f);
    // The checks sit inside branches on the kind, so the flags prove that both branches were
    // reached.
    bool sawMorph = false, sawWaves = false;
    for (uint32_t i = 0; i < motion.GetControllerCount(); ++i)
    {
        const motController& c = *motion.GetController(i);
        if (c.GetKind() == motCONTROLLER_MULTI_FLOAT)
        {
            const auto& v = static_cast<const motMultiFloatController&>(c).GetValues();
            // An assert rather than an expect, because the lines below index both elements.
            ASSERT_EQ(v.size(), 2u);
            EXPECT_FLOAT_EQ(v[0], 0.5f);
            EXPECT_FLOAT_EQ(v[1], 1.0f);
            sawMorph = true;
        }
        if (c.GetKind() == motCONTROLLER_UVXFORM)
        {
            const auto& uv = static_cast<const motUVXForm&>(c);
            EXPECT_STREQ(uv.GetTextureName().GetText(), "water.dds");
            EXPECT_FLOAT_EQ(uv.GetParameter(0), 0.0f) << "no waves: the construction value";
            EXPECT_FLOAT_EQ(uv.GetParameter(1), 0.0f) << "sawtooth halfway through its cycle";
            EXPECT_FLOAT_EQ(uv.GetParameter(2), 1.0f);
            sawWaves = true;
        }
    }
    EXPECT_TRUE(sawMorph && sawWaves);
    // Kinds in load order.
    const uint32_t kinds[] = {0, 0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(motion.GetControllerCount(), 9u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(motion.GetController(i)->GetKind(), kinds[i]);
}

TEST(motActorMotionTest, TimesAndRates)
{
    motActorMotion motion;
    motion.Build(motTestLine(45, {0, 0, 0}, {0, -90, 0}));
    EXPECT_FLOAT_EQ(motion.GetEndFrame(), 45.0f);
    EXPECT_FLOAT_EQ(motion.GetEndMs(), 1500.0f);
    // The last frame is one before the end frame: 45 - 1 = 44.
    EXPECT_FLOAT_EQ(motion.GetLastFrame(), 44.0f);
    motion.SetFrameRate(60.0f);
    // The 45 frames are unchanged, but at 60 per second they take 45 / 60 s = 750 ms instead of
    // 1500. GetDurationMs below ignores the playback rate and stays at 1500.
    EXPECT_FLOAT_EQ(motion.GetEndMs(), 750.0f) << "the playback rate shortens the motion";
    EXPECT_FLOAT_EQ(motion.GetDurationMs(), 45.0f * 33.333332f) << "the duration keeps 30 frames per second";
    EXPECT_EQ(motion.SetTime(500.0f), 1);
    // 500 ms at 60 frames per second is frame 30, and the motion hands that frame on to its
    // controllers.
    EXPECT_FLOAT_EQ(motion.GetCurrentFrame(), 30.0f);
    EXPECT_FLOAT_EQ(motion.GetController(0)->GetTime(), 30.0f);

    motActorMotion still;
    still.Build(motTestLine(0, {0, 0, 0}, {0, 0, 0}));
    // The end frame is 0 here, so taking one off is limited at zero instead of giving -1.
    EXPECT_FLOAT_EQ(still.GetLastFrame(), 0.0f) << "a one-frame motion's last frame is 0";
}

TEST(motActorMotionTest, SimulationViewsClampAtTheEnds)
{
    motActorMotion motion;
    motion.Build(motTestLine(10, {0, 0, 5}, {0, -100, 5}));
    struct Case
    {
        float frame;
        float y;
    };
    // The root moves -10 in y per frame, so frame 2.5 gives -25. Frames 30 and -4 lie outside the
    // keys and take the value of the nearest end instead of wrapping or extrapolating.
    const Case cases[] = {{0.0f, 0.0f}, {2.5f, -25.0f}, {10.0f, -100.0f}, {30.0f, -100.0f}, {-4.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        mmMatrix44 m;
        // The node is looked up without regard to case, as the two spellings in this test show.
        motion.EvalNodeAtFrame(m, "bip01", c.frame);
        EXPECT_NEAR(m.m[3][1], c.y, 1e-4f);
        EXPECT_FLOAT_EQ(m.m[3][2], 5.0f);
        EXPECT_NEAR(motion.GetRootTranslationAtFrame(c.frame).y, c.y, 1e-4f);
    }
    mmMatrix44 none;
    motion.EvalNode(none, "Bip01 L Hand", 3.0f);
    mmMatrix44 identity;
    identity.SetIdentity();
    EXPECT_FALSE(none != identity) << "a node the motion does not animate stays at identity";
    mmMatrix44 looping;
    // EvalNode takes milliseconds, so frame 12.5 is converted at 30 frames per second. It wraps to
    // 12.5 - 10 = 2.5 and gives -25, where the simulation view would have held -100. The tolerance
    // is wider because of the conversion.
    motion.EvalNode(looping, "BIP01", 1000.0f / 30.0f * 12.5f);
    EXPECT_NEAR(looping.m[3][1], -25.0f, 1e-3f) << "the played motion loops";
}

TEST(motActorMotionTest, UnusableKeysAndRangesOutsideThePoolsAreCutAndReportedOnce)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        motVectorKey second;
    };
    // Each row replaces the second of two keys, with 160 standing for frame 1. The last two rows
    // have usable values but times that break the ascending order.
    const Case cases[] = {{"a value not a number", {160.0f, {nan, 0, 0}}},
                          {"an infinite value", {160.0f, {0, INFINITY, 0}}},
                          {"a time not a number", {nan, {1, 1, 1}}},
                          {"a time before the first", {-160.0f, {1, 1, 1}}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxErrorCapture capture{kxERR_STREAM};
        motMotionData data = motTestLine(1, {0, 0, 0}, {0, -10, 0});
        data.positionKeys[1] = c.second;
        motActorMotion motion;
        motion.Build(data);
        // Frame 0.5 lies between the two keys, so a bad second key would show up in the blend.
        // With it cut, the first key at the origin is all that remains.
        const mmPnt3<float> at = motion.GetRootTranslationAtFrame(0.5f);
        EXPECT_FLOAT_EQ(at.x, 0.0f);
        EXPECT_FLOAT_EQ(at.y, 0.0f);
        EXPECT_EQ(capture.Texts(kxERR_STREAM).size(), 1u);
    }
    kxErrorCapture capture{kxERR_STREAM};
    motMotionData data = motTestLine(4, {0, 0, 0}, {0, -40, 0});
    data.nodeRecords[0].positionFirst = 3;
    // The range starts inside the pool but its count runs far past the end. In 32 bits 3 +
    // 0xFFFFFFFF wraps to 2, so a plain check of first + count against the pool size would let it
    // through.
    data.nodeRecords[0].positionCount = 0xFFFFFFFF;
    // The copy makes a second bad record, and its rotation start is spoiled as well, so several
    // cuts happen in one Build and must still add up to a single report.
    data.nodeRecords.push_back(data.nodeRecords[0]);
    data.nodeRecords[1].rotationFirst = 0xFFFFFFF0;
    motActorMotion motion;
    motion.Build(data);
    EXPECT_EQ(capture.Texts(kxERR_STREAM).size(), 1u) << "one report for the file";
    EXPECT_FLOAT_EQ(motion.GetStartFrame(), 0.0f);
    EXPECT_FLOAT_EQ(motion.GetEndFrame(), 4.0f);
    // Halfway between key 3 at -30 and key 4 at -40 is -35.
    EXPECT_NEAR(motion.GetRootTranslationAtFrame(3.5f).y, -35.0f, 1e-4f) << "keys 3 and 4 stayed";
}

TEST(motActorMotionTest, OutOfRangeLookUpsAreReportedAndAnswerEmpty)
{
    kxErrorCapture capture{kxERR_ASSERT};
    motActorMotion motion;
    motion.Build(Bone());
    EXPECT_TRUE(motion.GetController(0));
    // An index past the end yields an empty pointer and one report. The node name lookup below
    // behaves alike with an empty string, since this motion has no events and so no node names,
    // which makes two reports in all.
    EXPECT_FALSE(motion.GetController(1));
    EXPECT_TRUE(motion.GetNodeName(0).IsEmpty());
    EXPECT_EQ(capture.Texts(kxERR_ASSERT).size(), 2u);
}

TEST(motActorMotionTest, AMissingFileIsReportedAndLeavesTheMotionEmpty)
{
    kxErrorCapture capture{kxERR_ASSERT};
    motActorMotion motion;
    // A failed load returns false and leaves the motion usable: it has no controllers and a
    // duration of 0.
    EXPECT_FALSE(motion.Load(kxString("Data\\Gfx\\Anim\\nowhere.anim")));
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "motion file<Data\\Gfx\\Anim\\nowhere.anim> not found"));
    EXPECT_FLOAT_EQ(motion.GetDurationMs(), 0.0f);
    EXPECT_EQ(motion.GetControllerCount(), 0u);
}

TEST(motActorMotionTest, ControllersSequenceTracksAndKeysLiveOnTheDefaultHeapAndGoBackWithTheMotion)
{
    WithManager with{new motTestHandler("sound"), new motTestHandler("linkconstraint", true)};
    // Counted after the handlers exist, so the difference measured below belongs to the motion
    // alone.
    const int32_t before = kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT);
    {
        motActorMotion motion;
        motion.Build(motTestEveryRecord());
        ASSERT_NE(motion.GetSequence(), nullptr);
        int32_t keys = 0;
        for (uint32_t i = 0; i < motion.GetSequence()->GetTrackCount(); ++i)
            keys += int32_t(motion.GetSequence()->GetTrack(i)->GetKeyCount());
        // One block for each controller, one for the sequence, one for each track and one for each
        // key.
        const int32_t made = int32_t(motion.GetControllerCount()) + 1 +
                             int32_t(motion.GetSequence()->GetTrackCount()) + keys;
        // At least this many, because other allocations of the motion may land on the same heap.
        // Once the motion is gone the count has to match exactly.
        EXPECT_GE(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before + made);
    }
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), before) << "given back by their owners";

    motTestWrite("Data/Gfx/Anim/Heap/a.anim", motTestLine(10, {0, 0, 0}, {0, -10, 0}));
    motActorMotionBank bank;
    // The empty bank is the baseline, so blocks it needs for itself are not mistaken for a leak.
    const int32_t emptyBank = kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT);
    auto held = bank.Get(kxString("Data/Gfx/Anim/Heap/a.anim"));
    EXPECT_GE(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), emptyBank + 2) << "the motion and its node controller";
    // EraseUnused drops only motions that nobody outside the bank holds, so the reference has to
    // go first.
    held.reset();
    EXPECT_EQ(bank.EraseUnused(), 1u);
    EXPECT_EQ(kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT), emptyBank);
}

TEST(motActorMotionBankTest, BothSpellingsOfAPathFindOneMotion)
{
    motTestWrite("Data/Gfx/Anim/SingleChar/Walk.anim", motTestLine(30, {0, 0, 0}, {0, -100, 0}));
    kxErrorCapture capture{kxERR_ASSERT}; // the other folder's file is missing
    motActorMotionBank bank;
    // The two paths differ in both slashes and case, and either difference alone could split them
    // into two entries.
    const auto first = bank.Get(kxString("Data\\Gfx\\Anim\\SingleChar\\Walk.anim"));
    const auto second = bank.Get(kxString("data/gfx/anim/singlechar/walk.anim"));
    EXPECT_EQ(first, second);
    EXPECT_EQ(bank.GetCount(), 1u);
    EXPECT_FLOAT_EQ(first->GetEndFrame(), 30.0f) << "the file was read through the file layer";
    // The motion is named after the file, without folder and extension.
    EXPECT_STREQ(first->GetName().GetText(), "Walk");
    const auto other = bank.Get(kxString("Data/Gfx/Anim/Other/Walk.anim"));
    EXPECT_NE(other, first) << "a file of the same name in another folder is another motion";
    EXPECT_EQ(other->GetControllerCount(), 0u) << "a missing file still stores an empty motion";
}

TEST(motActorMotionBankTest, ReloadingAKeyReplacesTheMotionWhileHoldersKeepTheOld)
{
    motTestWrite("Data/Gfx/Anim/Reload/a.anim", motTestLine(10, {0, 0, 0}, {0, -10, 0}));
    motActorMotionBank bank;
    auto held = bank.Load(kxString("Data/Gfx/Anim/Reload/a.anim"), kxString("a"));
    motTestWrite("Data/Gfx/Anim/Reload/a.anim", motTestLine(20, {0, 0, 0}, {0, -10, 0}));
    // Load reads the file again even though the key is taken, while Get returns the stored motion.
    // The entry then points to the new motion, and the old one lives on through held.
    auto fresh = bank.Load(kxString("Data/Gfx/Anim/Reload/a.anim"), kxString("a"));
    EXPECT_NE(held, fresh);
    EXPECT_EQ(bank.Find(kxString("a")), fresh);
    EXPECT_FLOAT_EQ(held->GetEndFrame(), 10.0f);
    EXPECT_FLOAT_EQ(fresh->GetEndFrame(), 20.0f);
    held.reset();
    fresh.reset();
    // Only the new motion is still in the bank. The old one left it at the second Load and went
    // away with its last holder, so one entry is erased, not two.
    EXPECT_EQ(bank.EraseUnused(), 1u);
}

TEST(motSequenceTest, LoadedEventsAndLinkConstraintsReachTheirHandlers)
{
    auto* sound = new motTestHandler("sound");
    auto* link = new motTestHandler("linkconstraint", true);
    WithManager with{sound, link};
    EXPECT_EQ(with.manager.GetLinkConstraintHandler(), link);
    motMotionData d = motTestEveryRecord();
    motEventChannel unknown;
    // No handler is registered under this name, so Build has nothing to connect the channel to.
    unknown.handlerName = "Particle";
    unknown.items = {{1.0f, kxString("burst")}};
    d.eventRecords[0].channels.push_back(unknown);
    motActorMotion motion;
    motion.Build(d);
    ASSERT_NE(motion.GetSequence(), nullptr);
    EXPECT_EQ(motion.GetSequence()->GetTrackCount(), 2u) << "the unhandled channel was dropped";
    ASSERT_EQ(motion.GetNodeNameCount(), 2u);
    EXPECT_STREQ(motion.GetNodeName(1).GetText(), "ROOT");

    // 100 ms at 30 frames per second is 3 frames. Each handler gets one call for the interval,
    // with the texts of all its keys in it.
    motion.RunSequence(nullptr, 0.0f, 100.0f); // frames 0 to 3
    ASSERT_EQ(link->calls.size(), 1u);
    EXPECT_EQ(link->calls[0], (std::vector<std::string>{"Hose>Bip01 R Hand", "Hose>ROOT"}));
    ASSERT_EQ(sound->calls.size(), 1u);
    EXPECT_EQ(sound->calls[0], (std::vector<std::string>{"step_left"}));
    with.manager.DisableLinkConstraints();
    EXPECT_FALSE(link->IsEnabled());
    with.manager.EnableLinkConstraints();
    EXPECT_TRUE(link->IsEnabled());

    motActorMotion without;
    // The manager is looked up during Build, so it has to be withdrawn before that call. The guard
    // sets the pointer to null a second time at its end, which changes nothing.
    motSeqManager::s_Set(nullptr);
    without.Build(d);
    EXPECT_EQ(without.GetSequence(), nullptr) << "no manager: no events";
    EXPECT_EQ(without.GetNodeNameCount(), 0u);
}

// Motions of the engine's bank live as long as the process; the sequence manager and its handlers go
// with the engine. A motion loaded with events, played after its manager is gone, calls nobody (a
// track that kept the handler itself would call freed memory under ASan).
TEST(motSequenceTest, AMotionOutlivingItsSequenceManagerPlaysItsEventsToNobody)
{
    motTestWrite("Data/Gfx/Anim/Outlive/events.anim", motTestEveryRecord());
    const kxString path("Data/Gfx/Anim/Outlive/events.anim");
    // Declared outside the block so that it outlives the manager and the handlers created inside.
    motActorMotionBank::Motion motion;
    {
        auto* sound = new motTestHandler("sound");
        WithManager with{sound, new motTestHandler("linkconstraint", true)};
        // The load has to happen while the manager is published, otherwise the motion would have
        // no sequence and the later checks would have nothing to test.
        motion = motActorMotionBank::s_GetEngine().Get(path);
        ASSERT_NE(motion->GetSequence(), nullptr);
        ASSERT_EQ(motion->GetSequence()->GetTrackCount(), 2u);
        // The order of the two tracks is left open, so either one may belong to the sound handler.
        EXPECT_TRUE(motion->GetSequence()->GetTrack(0)->GetHandler() == sound ||
                    motion->GetSequence()->GetTrack(1)->GetHandler() == sound);
        motion->RunSequence(nullptr, 0.0f, 100.0f);
        EXPECT_EQ(sound->calls.size(), 1u);
    }
    for (uint32_t i = 0; i < motion->GetSequence()->GetTrackCount(); ++i)
        EXPECT_EQ(motion->GetSequence()->GetTrack(i)->GetHandler(), nullptr) << "track " << i;
    motion->RunSequence(nullptr, 0.0f, 100.0f);
    // The engine's bank is shared by the whole process. Dropping this reference first lets
    // EraseUnused remove the motion, so that it does not stay behind for other tests.
    motion.reset();
    motActorMotionBank::s_GetEngine().EraseUnused();
}

TEST(motSequenceTest, KeysAtTheEndsOfIntervalsAndOfOneTime)
{
    motTestHandler handler("Sound");
    motSeqTrack track(&handler);
    kxString texts[] = {kxString("a"), kxString("b"), kxString("c"), kxString("late"), kxString("early")};
    // The keys are added out of time order, and three share one time, to show that the track sorts
    // by time and keeps equal times in the order they were added.
    const float times[] = {5.0f, 5.0f, 5.0f, 9.0f, 1.0f};
    for (int i = 0; i < 5; ++i)
    {
        motSeqEventKey* key = handler.CreateKey(&texts[i]);
        key->time = times[i];
        EXPECT_EQ(track.AddKey(key), static_cast<uint32_t>(i + 1));
    }
    // An interval leaves out its start and includes its end. The keys at 5 therefore fire here and
    // not again in the interval from 5 to 8, so adjoining intervals neither repeat nor lose a key.
    track.Eval(nullptr, 0.0f, 5.0f);
    track.Eval(nullptr, 5.0f, 8.0f);
    track.Eval(nullptr, 9.5f, 12.0f);
    // This interval lies before the previous one, so the track has to find its keys from the given
    // bounds and not from where the last call stopped.
    track.Eval(nullptr, 8.0f, 9.0f);
    ASSERT_EQ(handler.calls.size(), 2u) << "an interval without keys calls nobody";
    EXPECT_EQ(handler.calls[0], (std::vector<std::string>{"early", "a", "b", "c"}));
    EXPECT_EQ(handler.calls[1], (std::vector<std::string>{"late"})) << "a key on an interval's end is in it";
}
