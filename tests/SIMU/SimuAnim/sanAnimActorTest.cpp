// A unit's animations reach its drawn model: the tags its player plays through the display's
// synchroniser play on the animated actor that is the unit's node, the actor is evaluated every frame
// and a cancel stops it with the last pose kept.
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class sanAnimActorTest : public sanAnimFixture
{
protected:
    // A fireman whose unit display holds an actor with a root bone, attached as the position's node.
    sanTestActor Unit()
    {
        actor = std::make_unique<sgActor>();
        actor->SetName(kxString("Fireman"));
        bone = new sgNode;
        bone->SetName(kxString("Bip01"));
        bone->SetParent(actor.get());
        actor->BuildChildMap();
        sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
        duCoUnit* unit = Give<duCoUnit>(a.entity, weCOMP_DU_UNIT);
        unit->SetNode(actor.get());
        a.position->AttachNode(unit->GetNode());
        return a;
    }
    void Frame(const sanTestActor& a, float dt)
    {
        const cglSFrameInfo frame = sanTestFrame(dt);
        sync.Update(&frame);
        a.list->Update(&frame);
        a.player->Update(&frame);
    }
    void TearDown() override
    {
        components.clear(); // before the actor the position points at
        actor.reset();
        sanAnimFixture::TearDown();
    }

    dwAnimSynchronizer sync;
    std::unique_ptr<sgActor> actor;
    sgNode* bone = nullptr;
};
} // namespace

TEST_F(sanAnimActorTest, APlayedTagDrivesTheUnitsActorUntilCancelled)
{
    const sanTestActor a = Unit();
    EXPECT_EQ(a.list->GetActor(), actor.get()) << "found through the position before anything is queued";
    a.player->PlayTag("STEPINPLACE"); // 1 s, the root bone 100 cm forward, no root motion
    Frame(a, 0.0f);
    EXPECT_EQ(a.list->GetActor(), actor.get());
    ASSERT_NE(actor->GetCurrentMotion(), nullptr) << "the tag's motion plays on the actor";
    EXPECT_STREQ(actor->GetCurrentMotion()->GetName().GetText(), "walk");
    const uint32_t evals = actor->GetEvalCount();
    for (int i = 0; i < 5; ++i)
        Frame(a, 0.1f);
    EXPECT_GE(actor->GetEvalCount(), evals + 5) << "evaluated every frame";
    EXPECT_NEAR(bone->GetLocalPosition().y, -50.0f, 1.0f) << "the bones follow the frames";
    EXPECT_NEAR(actor->GetCurrentFrame(), 15.0f, 0.5f);

    a.player->CancelAnim();
    Frame(a, 0.1f);
    Frame(a, 0.1f);
    EXPECT_EQ(actor->GetCurrentMotion(), nullptr) << "a cancel stops the actor";
    const float kept = bone->GetLocalPosition().y;
    Frame(a, 0.1f);
    EXPECT_EQ(bone->GetLocalPosition().y, kept) << "the last pose stays";
}

TEST_F(sanAnimActorTest, ARootMotionTagHoldsTheRootBoneAndMovesOnlyTheDrawnNode)
{
    const sanTestActor a = Unit();
    const mmPnt3<float> simulated = Where(a);
    a.player->PlayTag("WALK");
    Frame(a, 0.0f);
    ASSERT_NE(actor->GetCurrentMotion(), nullptr);
    EXPECT_TRUE(actor->IsInPlace());
    for (int i = 0; i < 5; ++i)
        Frame(a, 0.1f);
    EXPECT_NEAR(bone->GetLocalPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(bone->GetLocalPosition().y, 0.0f, 1e-3f) << "the root bone stays in place";
    EXPECT_LT(actor->GetLocalPosition().y, simulated.y - 10.0f) << "the drawn node walks";
    EXPECT_EQ(Where(a).y, simulated.y) << "the simulated pose moves only in the fixed step";
}

TEST_F(sanAnimActorTest, AQueuedTagFollowsOnTheActorWhenTheFirstEnds)
{
    const sanTestActor a = Unit();
    a.player->PlayTag("STEPINPLACE");
    a.player->PlayTag("WAIT1");
    Frame(a, 0.0f);
    ASSERT_NE(actor->GetCurrentMotion(), nullptr);
    EXPECT_STREQ(actor->GetCurrentMotion()->GetName().GetText(), "walk");
    for (int i = 0; i < 14 && !(actor->GetCurrentMotion() && std::string(actor->GetCurrentMotion()->GetName().GetText()) == "wait"); ++i)
        Frame(a, 0.1f);
    ASSERT_NE(actor->GetCurrentMotion(), nullptr);
    EXPECT_STREQ(actor->GetCurrentMotion()->GetName().GetText(), "wait");
    ASSERT_NE(actor->GetPlaylist(), nullptr);
    EXPECT_LE(actor->GetPlaylist()->GetLayer(0).GetCount(), 1u) << "the actor keeps no finished entries";
}

// A skin reset puts the drawn skeleton back: the root bone at the origin of the animation last
// started, the bones in the first pose of the reset animation, which then fades out.
TEST_F(sanAnimActorTest, AResetSkinPutsTheDrawnSkeletonIntoTheResetPose)
{
    const sanTestActor a = Unit();
    a.player->PlayTag("STEPINPLACE"); // the root bone walks 100 cm forward in 1 s, in the bones only
    Frame(a, 0.0f);
    for (int i = 0; i < 5; ++i)
        Frame(a, 0.1f);
    ASSERT_NEAR(bone->GetLocalPosition().y, -50.0f, 1.0f);

    a.player->ResetSkin("Char\\none"); // no such animation: no pose, the root bone still goes back
    EXPECT_NEAR(bone->GetLocalPosition().y, 0.0f, 1e-3f) << "the root bone back at its origin at once";
    Frame(a, 0.1f);
    ASSERT_NEAR(bone->GetLocalPosition().y, -60.0f, 1.0f) << "the walk goes on";

    a.player->ResetSkin(nullptr);
    EXPECT_NEAR(bone->GetLocalPosition().y, 0.0f, 1e-3f);
    ASSERT_NE(actor->GetPlaylist(), nullptr);
    ASSERT_NE(actor->GetPlaylist()->GetBlendOutMotion(), nullptr);
    EXPECT_STREQ(actor->GetPlaylist()->GetBlendOutMotion()->GetName().GetText(), "wait")
        << "the pose of the tag wait1 is the one that fades out";
    EXPECT_EQ(actor->GetPlaylist()->GetBlendOutMotionTime(), 0.0f) << "from its first frame";
    Frame(a, 0.05f);
    EXPECT_NEAR(bone->GetLocalPosition().y, 0.0f, 1.0f) << "the walk does not take the bones back";

    // A file of its own gives the pose.
    a.player->ResetSkin("Char\\run");
    ASSERT_NE(actor->GetPlaylist()->GetBlendOutMotion(), nullptr);
    EXPECT_STREQ(actor->GetPlaylist()->GetBlendOutMotion()->GetName().GetText(), "run");
}
