// The display's animation synchroniser: request ids, pending requests, cancels, jumps, the
// root-motion byte, completion callbacks, requests that wait on the drawn-position timeline of their
// entity, players that go away.
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "SIMU/SimuAnim/sanAnimHooks.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Posts animation requests through a player and checks when the synchroniser turns them into
// playing entries. A request made by PlayTag or CancelAnim waits in the synchroniser until a frame
// reaches it, or, for an entity with a drawn-position timeline, until the drawn node has caught up
// with the pose of the request's step. Each helper frame updates the synchroniser first, then the
// play list, then the player, so an entry started in a frame is seen by the list and player in
// that same frame. The synchroniser is a member shared by the actors of one test, so they draw ids
// from one counter.
class sanAnimSynchronizerTest : public sanAnimFixture
{
protected:
    void Frame(const sanTestActor& a, float dt = 0.0f)
    {
        const cglSFrameInfo frame = sanTestFrame(dt);
        sync.Update(&frame);
        a.list->Update(&frame);
        a.player->Update(&frame);
    }

    dwAnimSynchronizer sync;
};

// Kept at namespace scope because the callback is a plain function and can reach the test only
// through its user pointer. It outlives a test, so a test that reads it clears it first.
std::vector<int32_t> s_done;
void Done(int32_t result, void* data)
{
    // Packs both callback arguments into one number so that a single vector compare checks order,
    // result and user value: result 1 with user value 1 gives 11, result 0 with user value 2 gives
    // 2.
    s_done.push_back(result * 10 + static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
}
} // namespace

// A request passes through three states: pending with no entry, started by a frame, and finished
// with id 0. The id and tag can be read in the first two, so a caller need not know which one the
// request is in.
TEST_F(sanAnimSynchronizerTest, ARequestIsPendingUntilTheFrameStartsIt)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    // The tag is asked for in lower case and read back as WALK, so the lookup ignores case and the
    // reported tag has the spelling of the descriptor.
    const int32_t id = a.player->PlayTag("walk", 100.0f);
    EXPECT_EQ(id, 1) << "ids count from 1";
    EXPECT_EQ(a.player->GetCurrentRequest(), id);
    kxString tag;
    EXPECT_TRUE(a.player->GetCurrentAnimTag(tag));
    EXPECT_STREQ(tag.GetText(), "WALK");
    EXPECT_TRUE(a.player->GetEntries().empty()) << "nothing plays before the display starts it";

    Frame(a);
    ASSERT_EQ(a.player->GetEntries().size(), 1u);
    EXPECT_FLOAT_EQ(a.player->GetEntries()[0]->blendTime, sanCoAnimPlayer::START_BLEND_MS);
    EXPECT_EQ(a.player->GetCurrentRequest(), id) << "now the current request";
    EXPECT_TRUE(a.list->GetRootMotion()) << "the walk carries root motion";
    EXPECT_TRUE(a.player->GetCurrentAnimTag(tag));
    EXPECT_STREQ(tag.GetText(), "WALK");

    EXPECT_EQ(a.player->PlayTag("STEPINPLACE"), 2);
    // No time passes in this frame, so the walk has not ended; the root-motion flag changes
    // because the second request is started, not because the first one finishes.
    Frame(a);
    EXPECT_FALSE(a.list->GetRootMotion()) << "set from each request's descriptor";
    // 25 frames of 0.1 s are 2.5 s, longer than the two one-second motions end to end.
    for (int i = 0; i < 25; ++i)
        Frame(a, 0.1f);
    EXPECT_EQ(a.player->GetCurrentRequest(), 0) << "both played";
    EXPECT_FALSE(a.player->GetCurrentAnimTag(tag));
}

TEST_F(sanAnimSynchronizerTest, ACancelClearsTheQueueWhenTheFrameReachesIt)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    a.player->PlayTag("RUN");
    Frame(a);
    ASSERT_EQ(a.player->GetEntries().size(), 1u);
    // The cancel returns the id already held by RUN, so the current request reads the same before
    // and after it. Only the entry count shows that the cancel is still waiting.
    const int32_t cancel = a.player->CancelAnim();
    EXPECT_EQ(a.player->GetCurrentRequest(), cancel);
    EXPECT_EQ(a.player->GetEntries().size(), 1u);
    Frame(a);
    EXPECT_TRUE(a.player->GetEntries().empty());
    EXPECT_EQ(a.list->GetEntry(0), nullptr);
    EXPECT_EQ(a.player->GetCurrentRequest(), 0);
}

TEST_F(sanAnimSynchronizerTest, CallbacksGetThePlaysResultInRequestOrder)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    s_done.clear();
    sanSAnimDscr walk;
    ASSERT_TRUE(a.player->FindAnimTag("WALK", walk));
    // Posts directly to the synchroniser because the callback and its user value are arguments of
    // PostRequest. Both requests are handled in one frame, in the order posted.
    const int32_t first = sync.PostRequest(a.player, sanANIM_REQUEST_PLAY, &walk, &Done, reinterpret_cast<void*>(1));
    const int32_t second = sync.PostRequest(a.player, sanANIM_REQUEST_CANCEL, nullptr, &Done, reinterpret_cast<void*>(2));
    EXPECT_EQ(second, first) << "a cancel returns the counter without advancing it";
    EXPECT_TRUE(s_done.empty());
    Frame(a);
    EXPECT_EQ(s_done, (std::vector<int32_t>{1 * 10 + 1, 0 * 10 + 2})) << "the walk's entry id, then the cancel's 0";
    EXPECT_TRUE(a.player->GetEntries().empty()) << "the cancel came after the play";
}

TEST_F(sanAnimSynchronizerTest, APendingRequestCanBeToldToStartAtItsStart)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    a.player->PlayTag("WALK");
    Frame(a);
    Frame(a, 0.5f); // half the walk played
    a.player->PlayTag("WAIT1");
    a.player->JumpPendingToStart();
    // With the walk dropped, WAIT1 has to become the front entry in the next frame. That frame
    // lasts 0 s, so a clock of 0 can only come from the start position and not from time added
    // afterwards.
    a.player->DropCurrent(); // the walk ends now
    Frame(a);
    ASSERT_NE(a.list->GetEntry(0), nullptr);
    EXPECT_STREQ(a.list->GetEntry(0)->tag.GetText(), "WAIT1");
    EXPECT_FLOAT_EQ(a.list->GetClock(), 0.0f) << "the new motion starts at its first frame";
}

// An entity whose drawn node follows its steps along the drawn-position timeline.
class sanAnimTimelineTest : public sanAnimSynchronizerTest
{
protected:
    // A step is exactly two frames long. Both values are powers of two, so the summed times carry
    // no rounding error and the drawn positions can be compared with plain equality.
    static constexpr float STEP = 0.25f;
    static constexpr float HALF = 0.125f;

    // Teleport mode is turned off before the pose is placed, so later requests wait on the
    // timeline. The entity receives only a raw pointer to the component; the fixture's list owns
    // it and must keep it while the entity refers to it. The drawn pointer follows the latest
    // call, so a test can step one timed actor through TimedFrame.
    sanTestActor Timed(const sbSPosition& pose)
    {
        const sanTestActor a = Actor(sbENTITY_FIREMAN, pose);
        a.position->AttachNode(MakeNode(mmAABB()));
        a.position->SetTeleportMode(false);
        a.position->Place(pose);
        auto component = std::make_unique<diCoGraphicPosition>();
        component->Setup(a.entity, a.entity->GetPropertySet());
        a.entity->AddComponent(component.get());
        drawn = component.get();
        components.push_back(std::move(component));
        return a;
    }
    // A frame of HALF seconds, with a step when stepped, after the simulation moved the entity to x.
    void TimedFrame(const sanTestActor& a, bool stepped, float x)
    {
        // The move comes before the component's update so that a stepped frame samples the new
        // pose. The component then runs before the synchroniser, list and player, so a request
        // released by the timeline is playing by the end of the same frame.
        a.position->Move(sbTestPose(x, 0), false);
        now += HALF;
        cglSFrameInfo frame = sanTestFrame(HALF);
        frame.step = stepped ? STEP : 0.0f;
        frame.realTime = now;
        drawn->Update(&frame);
        sync.Update(&frame);
        a.list->Update(&frame);
        a.player->Update(&frame);
    }
    float DrawnX(const sanTestActor& a) const
    {
        sbSPosition pose;
        a.position->GetGraphicPosition(pose);
        return pose.position.x;
    }

    diCoGraphicPosition* drawn = nullptr;
    float now = 5.0f;
};

TEST_F(sanAnimTimelineTest, ARequestPlaysWhenTheDrawnNodeCompletesTheSegmentItWasPostedIn)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    const sanTestActor other = Actor(sbENTITY_FIREMAN, sbTestPose(500, 0));
    TimedFrame(a, true, 100);
    TimedFrame(a, false, 100);
    TimedFrame(a, true, 200);
    // The drawn node runs behind the simulation, so it still has to travel from 0 to 100 and from
    // 100 to 200 before this request may start.
    a.player->PlayTag("WAIT1"); // the sample at 200 is the last one queued
    other.player->PlayTag("WALK");
    TimedFrame(a, false, 200);
    TimedFrame(a, true, 300); // the drawn node starts towards 100
    Frame(other);
    EXPECT_EQ(other.player->GetEntries().size(), 1u) << "an entity without a timeline does not wait";
    EXPECT_TRUE(a.player->HasPendingRequest());
    int frames = 0;
    // Each 100-unit segment takes one step of 0.25 s, or two frames. Two segments from the frame
    // before the loop make four frames, with the steps falling on the second and fourth. The limit
    // of 20 ends the loop if the request never starts.
    while (a.player->GetEntries().empty() && frames < 20)
    {
        TimedFrame(a, frames % 2 == 1, 300);
        ++frames;
        if (a.player->GetEntries().empty())
        {
            EXPECT_LT(DrawnX(a), 200.0f) << "not before the node reaches 200";
        }
    }
    EXPECT_EQ(DrawnX(a), 200.0f) << "played as the node reached the pose of its step";
    EXPECT_EQ(frames, 4);
    EXPECT_FALSE(a.player->HasPendingRequest());
    EXPECT_EQ(sync.GetQueuedCount(), 0u);
}

// Even when the pose does not change, the request waits for the timeline: the first step after it
// is not enough, and the second starts it. The tests below that run two stepped frames in a row
// rely on this count.
TEST_F(sanAnimTimelineTest, ARequestAtRestPlaysInTheUpdateOfTheSecondStepAfter)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    a.player->PlayTag("WAIT1");
    TimedFrame(a, false, 0);
    TimedFrame(a, true, 0);
    TimedFrame(a, false, 0);
    EXPECT_TRUE(a.player->GetEntries().empty());
    TimedFrame(a, true, 0);
    EXPECT_EQ(a.player->GetEntries().size(), 1u);
}

TEST_F(sanAnimTimelineTest, InTeleportModeARequestPlaysAtOnce)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    a.position->SetTeleportMode(true);
    a.player->PlayTag("WAIT1");
    EXPECT_EQ(a.player->GetEntries().size(), 1u) << "no frame needed";
    EXPECT_FALSE(a.player->HasPendingRequest());
}

TEST_F(sanAnimTimelineTest, ACancelClearsTheQueueWhenItFiresAndLeavesTheCounter)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    // Teleport mode is on just long enough to start RUN inside the PlayTag call, giving the cancel
    // something to clear. It is off again before the cancel, which therefore has to wait.
    a.position->SetTeleportMode(true);
    const int32_t run = a.player->PlayTag("RUN");
    a.position->SetTeleportMode(false);
    ASSERT_EQ(a.player->GetEntries().size(), 1u);
    EXPECT_EQ(a.player->CancelAnim(), run) << "the counter after a cancel";
    EXPECT_EQ(sync.GetCounter(), static_cast<uint32_t>(run));
    EXPECT_EQ(a.player->GetEntries().size(), 1u) << "the cancel waits on the timeline";
    TimedFrame(a, true, 0);
    TimedFrame(a, true, 0);
    EXPECT_TRUE(a.player->GetEntries().empty());
}

TEST_F(sanAnimTimelineTest, RequestIdsSkipZeroWhenTheCounterWraps)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    // Two ids before the wrap: the first request takes 0xFFFFFFFF, which is -1 as a signed id and
    // hence the cast. The next increment would give 0, the value that means no current request, so
    // the counter moves on to 1.
    sync.SetCounter(0xFFFFFFFEu);
    EXPECT_EQ(static_cast<uint32_t>(a.player->PlayTag("WAIT1")), 0xFFFFFFFFu);
    EXPECT_EQ(a.player->PlayTag("WAIT1"), 1);
}

TEST_F(sanAnimTimelineTest, AJumpAndThePendingQueryConcernThePlayersLastRequest)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    a.player->PlayTag("WALK");
    const int32_t wait = a.player->PlayTag("WAIT1");
    kxString tag;
    kxString file;
    EXPECT_EQ(sync.GetPending(a.player, &tag, &file), wait);
    EXPECT_STREQ(tag.GetText(), "WAIT1");
    EXPECT_STREQ(file.GetText(), "Char\\wait");
    // Applies to WAIT1, the later of the two pending requests. After two steps nothing is pending
    // and WAIT1 is at the front of the list, although WALK was posted before it.
    a.player->JumpPendingToEnd();
    TimedFrame(a, true, 0);
    TimedFrame(a, true, 0);
    EXPECT_FALSE(a.player->HasPendingRequest());
    ASSERT_NE(a.list->GetEntry(0), nullptr);
    EXPECT_STREQ(a.list->GetEntry(0)->tag.GetText(), "WAIT1");
}

TEST_F(sanAnimTimelineTest, AMatchingCancelWithdrawsARequestAndItsEventDoesNothing)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    sanSAnimDscr walk;
    ASSERT_TRUE(a.player->FindAnimTag("WALK", walk));
    sync.PostRequest(a.player, sanANIM_REQUEST_PLAY, &walk, nullptr, nullptr);
    sanSAnimDscr other = walk;
    // The tag and file differ from the posted ones only in case and still match. The callback and
    // user value belong to the match too, so a caller withdraws only the request it posted with
    // the same pair.
    other.tag = "walk";
    other.file = "CHAR\\WALK";
    sync.CancelMatching(a.player, sanANIM_REQUEST_PLAY, &other, nullptr, reinterpret_cast<void*>(1));
    EXPECT_EQ(sync.GetQueuedCount(), 1u) << "another user value does not match";
    sync.CancelMatching(a.player, sanANIM_REQUEST_PLAY, &other, nullptr, nullptr);
    EXPECT_EQ(sync.GetQueuedCount(), 0u);
    EXPECT_FALSE(a.player->HasPendingRequest());
    // Two steps go past the point where the request would have started, so an empty player shows
    // that the withdrawal held and that the event was used up without effect.
    TimedFrame(a, true, 0);
    TimedFrame(a, true, 0);
    EXPECT_TRUE(a.player->GetEntries().empty());
    EXPECT_EQ(drawn->GetEventCount(), 0u);
}

TEST_F(sanAnimTimelineTest, ADeferredSkinResetMovesOnlyTheDrawnNode)
{
    const sanTestActor a = Timed(sbTestPose(0, 0));
    a.player->PlayTag("STEPINPLACE"); // its root bone walks off in the simulation, the pose stays
    const cglSFrameInfo step = sanTestFrame(0.1f);
    // Half a second of steps carries the root bone about 50 cm out, so a reset that wrongly used
    // this travel would show up in the simulated position checked at the end.
    for (int i = 0; i < 5; ++i)
        a.player->StepSimulation(&step);
    sanHookAnimSkinReset(a.player, "wait1");
    EXPECT_EQ(sync.GetPendingResetCount(), 1u);
    sbSPosition off = sbTestPose(30, 0);
    a.position->SetGraphicPosition(off); // the drawn node away from the simulated pose
    TimedFrame(a, true, 0);
    EXPECT_EQ(DrawnX(a), 30.0f) << "waits for the timeline";
    TimedFrame(a, true, 0);
    EXPECT_EQ(sync.GetPendingResetCount(), 0u);
    EXPECT_EQ(DrawnX(a), 0.0f) << "the drawn node back on the simulated pose";
    // Each TimedFrame puts the entity back at the origin before the synchroniser runs, so these
    // checks cover what the reset did in the last frame.
    EXPECT_EQ(Where(a).x, 0.0f);
    EXPECT_EQ(Where(a).y, 0.0f) << "the simulated pose stays where the step left it";
}

TEST_F(sanAnimSynchronizerTest, APlayerThatGoesAwayLeavesNothingQueued)
{
    sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    a.player->PlayTag("WALK");
    a.player->PlayTag("RUN");
    EXPECT_EQ(sync.GetQueuedCount(), 2u);
    // Releasing the player withdraws its requests at once, with no frame in between. Queued
    // requests refer to their player, so any left behind would be handled in a later update for a
    // player that has gone.
    a.player->Release();
    EXPECT_EQ(sync.GetQueuedCount(), 0u);
}

TEST_F(sanAnimSynchronizerTest, WithoutASynchroniserARequestStaysPendingOnThePlayer)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    {
        // The fixture's own synchroniser is still alive, but the newer one takes over the hooks,
        // as the id 1 from its fresh counter fits. Its destruction leaves no hooks, and the older
        // one's are not put back.
        dwAnimSynchronizer second; // the newest synchroniser's hooks are installed
        EXPECT_EQ(a.player->PlayTag("WALK"), 1);
    } // and removed with it
    const int32_t id = a.player->PlayTag("WAIT1");
    EXPECT_NE(id, 0);
    EXPECT_EQ(a.player->GetCurrentRequest(), id);
    kxString tag;
    EXPECT_TRUE(a.player->GetCurrentAnimTag(tag));
    EXPECT_STREQ(tag.GetText(), "WAIT1");
    // With no synchroniser to wait for, the cancel clears the pending request immediately, whereas
    // in the tests above it takes effect only in a later frame.
    a.player->CancelAnim();
    EXPECT_EQ(a.player->GetCurrentRequest(), 0);
}
