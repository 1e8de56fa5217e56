// The play list: queueing, looping, chaining, skipping, stopping and cross-fades from a frozen pose.
#include "KXLIB/Motion/motMotionData.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "tests/KXLIB/Motion/motTestMotion.h"

#include <gtest/gtest.h>

namespace
{
// A motion of the given length at 30 frames per second (frames = ms x 0.03).
std::shared_ptr<motActorMotion> Motion(uint32_t frames)
{
    // At 30 frames per second 30 frames last 1000 ms and 3 frames last 100 ms. The line moves y
    // from 0 to -10 over that length.
    auto m = std::make_shared<motActorMotion>();
    m->Build(motTestLine(frames, {0, 0, 0}, {0, -10, 0}));
    return m;
}

// The blend time belongs to the incoming entry: it is how long this entry takes to fade in over
// the one before. The default of 0 makes it cut in.
motPlayEntry Entry(const std::shared_ptr<motActorMotion>& m, int32_t mode, float blend = 0.0f)
{
    motPlayEntry e;
    e.motion = m;
    e.playMode = mode;
    e.blendTime = blend;
    return e;
}

// The motion pointer does not own anything. It serves only for identity checks while the test's
// shared pointers keep the motions alive.
struct Slot
{
    const motActorMotion* motion;
    float time;
    float weight;
};

// Copies the slots out of the list's blend set, so the result stays as it was when later updates
// change the set.
std::vector<Slot> Slots(motPlaylist& list)
{
    std::vector<Slot> out;
    const motBlendSet& set = list.GetBlendSet();
    for (int i = 0; i < set.GetCount(); ++i)
        out.push_back({set.GetSlot(i).motion.get(), set.GetSlot(i).time, set.GetSlot(i).weight});
    return out;
}

// Order counts: in the fades tested here the current motion comes first and the frozen one second.
// The size check must stop this helper before the loop indexes expected, but it returns only from
// here, not from the calling test.
void ExpectSlots(motPlaylist& list, const std::vector<Slot>& expected)
{
    const std::vector<Slot> got = Slots(list);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].motion, expected[i].motion);
        EXPECT_NEAR(got[i].time, expected[i].time, 1e-2f);
        EXPECT_NEAR(got[i].weight, expected[i].weight, 1e-5f);
    }
}

const float NO_BLEND = motPlaylist::NO_BLEND;
} // namespace

TEST(motPlaylistTest, ASkipFadesInTheNextEntryWhileTheSkippedOneStaysFrozen)
{
    auto a = Motion(30), b = Motion(30);
    motPlaylist list(0.0f);
    list.Queue(0, Entry(a, motPLAY_LOOP));
    list.Update(0.0f);
    list.Update(500.0f);
    list.Queue(0, Entry(b, motPLAY_ONCE, 300.0f));
    // The skip freezes a at the 500 ms reached by the last update, and b counts from that same
    // moment. At 600 b is 100 ms into its 300 ms fade, so it weighs 1/3 and a keeps 2/3.
    list.SkipToNext(0, NO_BLEND);
    EXPECT_EQ(list.GetLayer(0).GetCount(), 1u) << "the skipped entry is removed";
    list.Update(600.0f);
    ExpectSlots(list, {{b.get(), 100.0f, 1.0f / 3.0f}, {a.get(), 500.0f, 2.0f / 3.0f}});
    list.Update(700.0f);
    ExpectSlots(list, {{b.get(), 200.0f, 2.0f / 3.0f}, {a.get(), 500.0f, 1.0f / 3.0f}});
    // At 300 of 300 ms the fade is complete, and the frozen motion leaves the set instead of
    // staying with weight 0.
    list.Update(800.0f);
    ExpectSlots(list, {{b.get(), 300.0f, 1.0f}});

    // The blend set drives the motions: b at its time with a mixed in.
    list.Update(650.0f); // back in time: b restarts, the fade is dropped
    ExpectSlots(list, {{b.get(), 0.0f, 1.0f}});

    motPlaylist cut(0.0f);
    cut.Queue(0, Entry(a, motPLAY_LOOP));
    cut.Update(0.0f);
    cut.Update(500.0f);
    cut.Queue(0, Entry(b, motPLAY_ONCE, 300.0f));
    // The 0 given here wins over the 300 ms blend stored in b, so b has full weight on the next
    // update.
    cut.SkipToNext(0, 0.0f);
    cut.Update(600.0f);
    ExpectSlots(cut, {{b.get(), 100.0f, 1.0f}});
}

TEST(motPlaylistTest, StopDropsAtOnceOrKeepsTheStoppedMotionFrozenForTheNextFade)
{
    auto a = Motion(30), b = Motion(30);
    for (float blend : {0.0f, NO_BLEND})
    {
        SCOPED_TRACE(blend);
        motPlaylist list(0.0f);
        list.Queue(0, Entry(a, motPLAY_LOOP));
        list.Update(0.0f);
        list.Update(400.0f);
        list.Stop(0, blend);
        EXPECT_TRUE(list.IsEmpty());
        list.Queue(0, Entry(b, motPLAY_LOOP, 200.0f));
        // With NO_BLEND b is 50 ms into a 200 ms fade, a weight of 0.25, over a frozen at 400. The
        // clock runs on from the stop, so b starts at 400, not at 450.
        list.Update(450.0f);
        if (blend == 0.0f)
            ExpectSlots(list, {{b.get(), 50.0f, 1.0f}});
        else
            ExpectSlots(list, {{b.get(), 50.0f, 0.25f}, {a.get(), 400.0f, 0.75f}});
    }
}

TEST(motPlaylistTest, LoopsWrapAndOnceEntriesChainCarryingTheTimeLeft)
{
    auto loop = Motion(30); // 1000 ms
    motPlaylist list(0.0f);
    list.Queue(0, Entry(loop, motPLAY_LOOP));
    list.Update(0.0f);
    list.Update(900.0f);
    // 900 + 350 = 1250, which wraps past the 1000 ms length to 250. A wrap stays within the entry
    // and does not count as an advance.
    list.Update(1250.0f);
    EXPECT_FLOAT_EQ(list.GetCurrent(), 250.0f);
    EXPECT_FALSE(list.IsAdvanced());

    // One update passes over two 100 ms entries: the third starts 50 ms in and fades from the first.
    auto a = Motion(3), b = Motion(3), c = Motion(30);
    motPlaylist chain(0.0f);
    chain.Queue(0, Entry(a, motPLAY_ONCE_NO_HOLD));
    chain.Queue(0, Entry(b, motPLAY_ONCE_NO_HOLD, 100.0f));
    chain.Queue(0, Entry(c, motPLAY_LOOP, 200.0f));
    chain.Update(0.0f);
    // The 250 ms are spent as 100 on a, 100 on b and 50 on c, giving c a weight of 50 / 200. The
    // frozen motion is a at time 0, the pose of the previous update; b was passed over without
    // ever being shown.
    chain.Update(250.0f);
    EXPECT_TRUE(chain.IsAdvanced());
    EXPECT_EQ(chain.GetCurrentMotion(), c);
    ExpectSlots(chain, {{c.get(), 50.0f, 0.25f}, {a.get(), 0.0f, 0.75f}});
}

TEST(motPlaylistTest, AOnceEntryHoldsJustShortOfItsEndThenTheLayerRunsOut)
{
    auto a = Motion(3); // 100 ms
    motPlaylist list(0.0f);
    list.Queue(0, Entry(a, motPLAY_ONCE));
    list.Update(0.0f);
    // This entry does not chain in the update that passes its end: 150 is held just below 100 ms.
    // Only the next update moves on, and with nothing queued behind it the current motion becomes
    // null.
    list.Update(150.0f);
    EXPECT_NEAR(list.GetCurrent(), 99.999f, 1e-3f);
    EXPECT_EQ(list.GetCurrentMotion(), a);
    list.Update(200.0f);
    EXPECT_EQ(list.GetCurrentMotion(), nullptr);
    EXPECT_EQ(list.GetBlendSet().GetCount(), 0);
    EXPECT_EQ(list.GetLayer(0).GetCount(), 1u) << "finished entries stay until skipped or stopped";

    auto r = Motion(30);
    motPlaylist back(0.0f);
    back.Queue(0, Entry(r, motPLAY_REVERSED));
    back.Update(0.0f);
    // Reversed play counts down from the end: 1000 - 300 = 700.
    back.Update(300.0f);
    ExpectSlots(back, {{r.get(), 700.0f, 1.0f}});
}

TEST(motPlaylistTest, TwoSkipsWithoutAnUpdateFadeOnlyTheFirst)
{
    auto a = Motion(30), b = Motion(30), c = Motion(30);
    motPlaylist list(0.0f);
    list.Queue(0, Entry(a, motPLAY_LOOP));
    list.Queue(0, Entry(b, motPLAY_LOOP, 100.0f));
    list.Queue(0, Entry(c, motPLAY_LOOP, 100.0f));
    list.Update(0.0f);
    list.Update(50.0f);
    list.SkipToNext(0, NO_BLEND);
    // No update has run since the first skip, so b was never shown. The pose frozen at 50 ms
    // therefore stays that of a, and c fades in over it: 25 / 100 = 0.25.
    list.SkipToNext(0, NO_BLEND);
    list.Update(75.0f);
    ExpectSlots(list, {{c.get(), 25.0f, 0.25f}, {a.get(), 50.0f, 0.75f}});
}

TEST(motPlaylistTest, CycleModeWrapsAndSkipsRemoveNothing)
{
    auto a = Motion(3), b = Motion(3);
    motPlaylist list(0.0f);
    list.SetCycle(1);
    list.Queue(0, Entry(a, motPLAY_ONCE_NO_HOLD));
    list.Queue(0, Entry(b, motPLAY_ONCE_NO_HOLD));
    list.Update(0.0f);
    list.Update(150.0f);
    EXPECT_EQ(list.GetCurrentMotion(), b);
    // b was 50 ms in at time 150. Another 100 ms uses up its last 50 and carries 50 into a.
    list.Update(250.0f);
    EXPECT_EQ(list.GetCurrentMotion(), a) << "the last entry is followed by the first";
    // In cycle mode a skip only moves the position, so two skips over two entries lead from a
    // through b back to a.
    list.SkipToNext(0, 0.0f);
    list.SkipToNext(0, 0.0f);
    EXPECT_EQ(list.GetLayer(0).GetCount(), 2u);
    list.Update(260.0f);
    EXPECT_EQ(list.GetCurrentMotion(), a);

    // Entries without length never move by time, even cycling.
    auto none = std::make_shared<motActorMotion>();
    // A motion that was never built has no length, so chaining through such entries would use up
    // none of the time left. The update must still return, however large the step.
    motPlaylist idle(0.0f);
    idle.SetCycle(1);
    idle.Queue(0, Entry(none, motPLAY_ONCE_NO_HOLD));
    idle.Queue(0, Entry(none, motPLAY_ONCE_NO_HOLD));
    idle.Update(0.0f);
    idle.Update(1e9f);
    EXPECT_EQ(idle.GetCurrentMotion(), none);
}

TEST(motPlaylistTest, LayerOneKeepsEntriesAndNegativeTimesResetTheClocks)
{
    auto a = Motion(30);
    motPlaylist list(0.0f);
    list.Queue(1, Entry(a, motPLAY_LOOP));
    list.Update(100.0f);
    EXPECT_EQ(list.GetLayer(1).GetCount(), 1u);
    // IsEmpty and the blend set follow layer 0 only, so an entry on layer 1 neither fills the list
    // nor plays.
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetBlendSet().GetCount(), 0);
    // Stopping a layer of an idle list changes nothing: layer 1 keeps its entry.
    list.Stop(1, 0.0f);
    EXPECT_EQ(list.GetLayer(1).GetCount(), 1u);

    list.Queue(0, Entry(a, motPLAY_LOOP));
    // The entry counts from the previous update at 100, not from this one: it is 200 ms in here
    // and 400 ms in at time 500.
    list.Update(300.0f);
    list.Update(500.0f);
    EXPECT_FLOAT_EQ(list.GetCurrent(), 400.0f);
    // A negative time sets both the list's clock and the entry's to 0 and keeps the entry, so the
    // update to 40 plays on from there.
    list.Update(-5.0f);
    EXPECT_FLOAT_EQ(list.GetTime(), 0.0f);
    EXPECT_FLOAT_EQ(list.GetCurrent(), 0.0f);
    list.Update(40.0f);
    EXPECT_FLOAT_EQ(list.GetCurrent(), 40.0f);
}

TEST(motPlaylistTest, NodeNamesRunAcrossTheEntriesAndAnIndexPastThemIsReported)
{
    kxErrorCapture capture{kxERR_ASSERT};
    motPlaylist list(0.0f);
    EXPECT_EQ(list.GetNodeNameCount(), 0u);
    // With no entries even index 0 is past the end. The call reports an assert and still returns
    // an empty name.
    EXPECT_TRUE(list.GetNodeName(0).IsEmpty());
    EXPECT_TRUE(capture.Has(kxERR_ASSERT, "required actor index wasn't found in the playlist"));

    auto a = Motion(3);
    list.Queue(0, Entry(a, motPLAY_LOOP));
    list.Update(10.0f);
    list.Dump(); // to the debugger output
    // The queued test motion brings no node names, so the count stays 0 even with an entry in the
    // list.
    EXPECT_EQ(list.GetNodeNameCount(), 0u);
    kxString text;
    list.GetBlendSet().Dump(text);
    EXPECT_NE(std::string(text.GetText()).find(" t =   10.0 W = 1.00\t"), std::string::npos) << text.GetText();
}

TEST(motPlaylistTest, TheBlendSetTimesTheCurrentMotionAndMixesTheOther)
{
    auto a = Motion(30), b = Motion(30);
    // Rebuilding gives b a steeper line, 1 unit per frame, so its pose can be told apart from that
    // of a.
    b->Build(motTestLine(30, {0, 0, 0}, {0, -30, 0}));
    motPlaylist list(0.0f);
    list.Queue(0, Entry(a, motPLAY_LOOP));
    list.Update(0.0f);
    list.Update(500.0f); // a at frame 15: y = -5
    list.Queue(0, Entry(b, motPLAY_LOOP, 200.0f));
    list.SkipToNext(0, NO_BLEND);
    list.Update(600.0f); // b at frame 3 (y = -3), weight 0.5; a frozen at -5
    // Apply must come before Eval, since it passes the set's times and weights to the motions.
    // Controller 0 of b then yields the mix: 0.5 x -3 + 0.5 x -5 = -4.
    list.GetBlendSet().Apply();
    a->Eval();
    b->Eval();
    mmMatrix44 m;
    b->GetController(0)->EvalTransform(m);
    EXPECT_NEAR(m.m[3][1], -4.0f, 1e-4f);
}
