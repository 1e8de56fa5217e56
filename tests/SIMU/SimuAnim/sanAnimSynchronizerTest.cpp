// The display's animation synchroniser: request ids, pending requests, cancels, jumps, the
// root-motion byte, completion callbacks, entities that have not caught up, players that go away.
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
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

std::vector<int32_t> s_done;
void Done(sanCoAnimPlayer*, int32_t id, void* data)
{
    s_done.push_back(id * 10 + static_cast<int32_t>(reinterpret_cast<intptr_t>(data)));
}

// A component that stands for the drawn position of the display.
class DrawnPosition : public weComponent
{
};
} // namespace

TEST_F(sanAnimSynchronizerTest, ARequestIsPendingUntilTheFrameStartsIt)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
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
    Frame(a);
    EXPECT_FALSE(a.list->GetRootMotion()) << "set from each request's descriptor";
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
    const int32_t cancel = a.player->CancelAnim();
    EXPECT_EQ(a.player->GetCurrentRequest(), cancel);
    EXPECT_EQ(a.player->GetEntries().size(), 1u);
    Frame(a);
    EXPECT_TRUE(a.player->GetEntries().empty());
    EXPECT_EQ(a.list->GetEntry(0), nullptr);
    EXPECT_EQ(a.player->GetCurrentRequest(), 0);
}

TEST_F(sanAnimSynchronizerTest, CallbacksRunAfterTheRequestInRequestOrder)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    s_done.clear();
    sanSAnimDscr walk;
    ASSERT_TRUE(a.player->FindAnimTag("WALK", walk));
    const int32_t first = sync.Request(a.player, sanANIM_REQUEST_PLAY, &walk, &Done, reinterpret_cast<void*>(1));
    const int32_t second = sync.Request(a.player, sanANIM_REQUEST_CANCEL, nullptr, &Done, reinterpret_cast<void*>(2));
    EXPECT_TRUE(s_done.empty());
    Frame(a);
    EXPECT_EQ(s_done, (std::vector<int32_t>{first * 10 + 1, second * 10 + 2}));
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
    a.player->DropCurrent(); // the walk ends now
    Frame(a);
    ASSERT_NE(a.list->GetEntry(0), nullptr);
    EXPECT_STREQ(a.list->GetEntry(0)->tag.GetText(), "WAIT1");
    EXPECT_FLOAT_EQ(a.list->GetClock(), 0.0f) << "the new motion starts at its first frame";
}

TEST_F(sanAnimSynchronizerTest, AnEntityWhoseDrawnBodyLagsWaitsWithAllItsRequests)
{
    const sanTestActor lagging = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    const sanTestActor other = Actor(sbENTITY_FIREMAN, sbTestPose(500, 0));
    DrawnPosition drawn;
    drawn.Init(lagging.entity, lagging.entity->GetPropertySet(), weCOMP_DI_GRAPHIC_POSITION);
    lagging.entity->AddComponent(&drawn);
    sgGraphic* node = MakeNode(mmAABB());
    lagging.position->AttachNode(node);
    lagging.position->SetTeleportMode(false);
    lagging.position->Place(sbTestPose(0, 0));
    lagging.position->Move(sbTestPose(300, 0), false); // the drawn body is still at the origin

    lagging.player->PlayTag("WALK");
    lagging.player->PlayTag("WAIT1");
    other.player->PlayTag("WALK");
    Frame(lagging);
    Frame(other);
    EXPECT_TRUE(lagging.player->GetEntries().empty());
    EXPECT_EQ(other.player->GetEntries().size(), 1u) << "other entities do not wait";
    EXPECT_EQ(sync.GetQueuedCount(), 2u);

    lagging.position->Place(sbTestPose(300, 0)); // caught up
    Frame(lagging);
    EXPECT_EQ(lagging.player->GetEntries().size(), 2u);
    lagging.entity->RemoveComponent(&drawn);
    lagging.position->AttachNode(nullptr);
}

TEST_F(sanAnimSynchronizerTest, APlayerThatGoesAwayLeavesNothingQueued)
{
    sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    a.player->PlayTag("WALK");
    a.player->PlayTag("RUN");
    EXPECT_EQ(sync.GetQueuedCount(), 2u);
    a.player->Release();
    EXPECT_EQ(sync.GetQueuedCount(), 0u);
}

TEST_F(sanAnimSynchronizerTest, WithoutASynchroniserARequestStaysPendingOnThePlayer)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    {
        dwAnimSynchronizer second; // the newest synchroniser's hooks are installed
        EXPECT_EQ(a.player->PlayTag("WALK"), 1);
    } // and removed with it
    const int32_t id = a.player->PlayTag("WAIT1");
    EXPECT_NE(id, 0);
    EXPECT_EQ(a.player->GetCurrentRequest(), id);
    kxString tag;
    EXPECT_TRUE(a.player->GetCurrentAnimTag(tag));
    EXPECT_STREQ(tag.GetText(), "WAIT1");
    a.player->CancelAnim();
    EXPECT_EQ(a.player->GetCurrentRequest(), 0);
}
