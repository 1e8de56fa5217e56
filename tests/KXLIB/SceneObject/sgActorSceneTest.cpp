// The demo fireman built from its scene file as an actor (bones, skinned body bound to them) and
// walking in place with the demo walk: the root bone stays on its spot while the actor reports the
// walk's even travel, also over the loop's end.
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/Motion/motTrackRecord.h"
#include "KXLIB/SceneObject/sgActorLCHandler.h"
#include "tests/KXLIB/Motion/motTestMotion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
const std::string kData = BRIGADE_DATA_FOLDER;

// Gives only the translation of the root motion. Times are in milliseconds, and toMs may lie past
// the end of the loop.
mmPnt3<float> Travel(sgActor& actor, float fromMs, float toMs)
{
    mmMatrix44 m;
    actor.GetRootMotion(m, fromMs, toMs);
    mmPnt3<float> t;
    m.GetTranslation(t);
    return t;
}
} // namespace

TEST(sgActorScene, TheDemoFiremanWalksInPlaceAndReportsAnEvenPace)
{
    sgActionCtrl ctrl(41);
    sgGraphEngine engine(&ctrl);
    // The constructor hangs the actor under the engine's root itself, so no SetParent follows.
    auto* actor = new sgActor(kxString((kData + "/Gfx/Unit/Fireman/Fireman.sg").c_str()), &engine, nullptr, nullptr);
    ASSERT_EQ(actor->GetParent(), engine.GetRoot());
    ASSERT_NE(actor->GetRootBone(), nullptr);
    EXPECT_STREQ(actor->GetRootBone()->GetName().GetText(), "Bip01");
    sgMesh* body = nullptr;
    // Looks at direct children only; with several meshes the last one would be taken.
    for (int32_t i = 0; i < actor->GetChildCount(); ++i)
        if (actor->GetChild(i)->GetClassId() == sgCLASS_MESH)
            body = static_cast<sgMesh*>(actor->GetChild(i));
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->HasSkin());
    ASSERT_EQ(body->GetBoneNodes().size(), body->GetBoneCount());
    for (sgINode* bone : body->GetBoneNodes())
        EXPECT_NE(bone, nullptr) << "every bone of the skin is a node of the scene";
    EXPECT_GT(actor->GetBoundingSphere().radius, 50.0f) << "the bounds enclose the body";

    auto walk = std::make_shared<motActorMotion>();
    ASSERT_TRUE(walk->Load(kxString((kData + "/Gfx/Anim/Fireman/fm_walk.anim").c_str())));
    walk->SetRootInPlace(true);
    actor->PlayMotion(0, walk, motPlaylist::NO_BLEND, motPLAY_LOOP);
    const float frameMs = 1000.0f / walk->GetFrameRate();
    // Half-frame steps also sample the pose between whole frames, and 40 frames run past the
    // 24-frame cycle, so the wrap is covered too.
    for (float ms = 0.0f; ms <= 40.0f * frameMs; ms += 0.5f * frameMs)
    {
        actor->SetTime(ms);
        actor->Eval(true);
        // Only x and y must stay at zero; the height is left unchecked.
        const mmPnt3<float> root = actor->GetRootBone()->GetLocalPosition();
        ASSERT_NEAR(root.x, 0.0f, 1e-4f) << ms;
        ASSERT_NEAR(root.y, 0.0f, 1e-4f) << ms;
    }
    // A 24-frame cycle: 6 to 18, and 18 to 6 of the next cycle, are both half a cycle of the pace.
    const mmPnt3<float> inside = Travel(*actor, 6 * frameMs, 18 * frameMs);
    const mmPnt3<float> across = Travel(*actor, 18 * frameMs, 30 * frameMs);
    // Twelve frames make 75 units along negative y, which is 6.25 a frame or 150 for the whole
    // cycle.
    EXPECT_NEAR(inside.y, -75.0f, 0.5f);
    EXPECT_NEAR(across.x, inside.x, 1e-3f);
    EXPECT_NEAR(across.y, inside.y, 1e-3f);
    EXPECT_EQ(across.z, 0.0f);
}

// A hose picked up by the hand at frame 5 of a motion and dropped to the scene at frame 20, through
// the motion's link-constraint events and the engine's handler.
TEST(sgActorScene, AMotionsLinkConstraintsMoveAPropIntoTheHandAndBackToTheScene)
{
    motSeqManager manager;
    manager.Register(new sgActorLCHandler);
    motSeqManager::s_Set(&manager);
    sgActionCtrl ctrl(41);
    sgGraphEngine engine(&ctrl);
    auto* actor = new sgActor;
    actor->SetName(kxString("Fireman"));
    actor->SetParent(engine.GetRoot());
    // With the hand 100 above the actor, its world place starts at (500, 0, 100), while the hose
    // lies at x 510, so a pick-up shows in both x and z.
    actor->SetLocalPosition(mmPnt3<float>(500, 0, 0));
    auto* bip = new sgNode;
    bip->SetName(kxString("Bip01"));
    bip->SetParent(actor);
    auto* hand = new sgNode;
    hand->SetName(kxString("Bip01 R Hand"));
    hand->SetParent(bip);
    hand->SetLocalPosition(mmPnt3<float>(0, 0, 100));
    auto* hose = new sgNode;
    hose->SetName(kxString("Hose"));
    hose->SetParent(engine.GetRoot());
    hose->SetLocalPosition(mmPnt3<float>(510, 0, 0));
    // Must follow the naming and parenting above, since motions find their nodes by name through
    // this map.
    actor->BuildChildMap();

    // The root bone moves 30 units along y in 30 frames, one unit a frame, and carries the hand
    // with it.
    motMotionData data = motTestLine(30, {0, 0, 0}, {0, 30, 0});
    data.nodeNames = {kxString("Hose"), kxString("Bip01 R Hand"), kxString()};
    motLinkConstraintRecord link;
    link.name = "Hose";
    motLinkTarget target;
    target.parentName = "Bip01 R Hand";
    target.time = 5.0f; // event times count frames, as the other motion events do
    target.position = mmPnt3<float>(0, 4, 0);
    link.targets.push_back(target);
    // An empty parent name stands for the scene root. The reused target still holds the offset (0,
    // 4, 0), but a link to the root keeps the prop's world placement instead.
    target.parentName = kxString();
    target.time = 20.0f;
    link.targets.push_back(target);
    data.linkConstraintRecords.push_back(link);
    auto motion = std::make_shared<motActorMotion>();
    motion->Build(data);

    actor->AddLinkedNode(engine.GetRoot(), true);
    actor->AddLinkedNode(actor, true);
    // Playing comes before linking: the motion brings the three link names, which LinkNamedNodes
    // then looks up in the scene.
    actor->PlayMotion(0, motion, motPlaylist::NO_BLEND, motPLAY_LOOP);
    EXPECT_EQ(actor->GetLinkNameCount(), 3u);
    actor->LinkNamedNodes(&engine);
    ASSERT_EQ(actor->GetLinkedNodeCount(), 4) << "the hose and the hand join; \"ROOT\" is there already";

    const float frameMs = 1000.0f / 30.0f;
    // The step from frame 3 to frame 10 passes the key at 5, which is enough to fire it; no step
    // has to land on the key.
    for (float frame : {1.0f, 3.0f, 10.0f})
    {
        actor->SetTime(frame * frameMs);
        actor->Eval(false);
    }
    ASSERT_EQ(hose->GetParent(), hand);
    mmPnt3<float> held = hose->GetWorldPosition();
    EXPECT_NEAR(held.x, 500.0f, 1e-3f);
    EXPECT_NEAR(held.z, 100.0f, 1e-3f);
    // Measured against the hand because the hand itself travels along y with the root bone.
    EXPECT_NEAR(held.y - hand->GetWorldPosition().y, 4.0f, 1e-3f) << "at the key's offset from the hand";

    // Half a frame before the drop key the hose is still in the hand; this place is the reference
    // for the drop.
    actor->SetTime(19.5f * frameMs);
    actor->Eval(false);
    held = hose->GetWorldPosition();
    // Passes the key at frame 20. Only x and z are compared below, because the hand moves on along
    // y between the two evaluations.
    actor->SetTime(22.0f * frameMs);
    actor->Eval(false);
    ASSERT_EQ(hose->GetParent(), engine.GetRoot());
    const mmPnt3<float> dropped = hose->GetWorldPosition();
    EXPECT_NEAR(dropped.x, held.x, 1e-3f);
    EXPECT_NEAR(dropped.z, held.z, 1e-3f);
    // The manager is a local object, so the global pointer to it must be cleared before it goes
    // out of scope.
    motSeqManager::s_Set(nullptr);
}
