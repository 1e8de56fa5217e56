// The animated actor node: play modes, stop and skip, binding the current motion to the bones,
// holding an in-place root and the root bone's travel between two times.
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgActorLCHandler.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sgSwitch.h"
#include "KXLIB/Motion/motTrackRecord.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "tests/KXLIB/Motion/motTestHandler.h"
#include "tests/KXLIB/Motion/motTestMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
const float NO_BLEND = motPlaylist::NO_BLEND;

// 30 frames (1000 ms at 30 frames per second) moving the root bone in a line.
std::shared_ptr<motActorMotion> Line(const mmPnt3<float>& to, bool inPlace = false)
{
    auto m = std::make_shared<motActorMotion>();
    m->Build(motTestLine(30, {0, 0, 0}, to));
    m->SetRootInPlace(inPlace);
    return m;
}

// An actor with a root bone "Bip01" under a pelvis-less body: actor -> Bip01 -> Prop.
struct ActorFixture : ::testing::Test
{
    ActorFixture()
    {
        actor.SetName(kxString("Fireman"));
        bone = new sgNode;
        bone->SetName(kxString("Bip01"));
        bone->SetParent(&actor);
        prop = new sgNode;
        prop->SetName(kxString("Prop"));
        prop->SetParent(bone);
        actor.BuildChildMap();
    }
    mmPnt3<float> Root() const { return bone->GetLocalPosition(); }
    void Step(float ms)
    {
        actor.SetTime(ms);
        actor.Eval(false);
    }

    sgActor actor;
    sgNode* bone;
    sgNode* prop;
};
} // namespace

TEST_F(ActorFixture, FindsItsRootBoneAndReportsClassNine)
{
    EXPECT_EQ(actor.GetRootBone(), bone);
    EXPECT_STREQ(actor.GetRootBoneName().GetText(), "Bip01");
    EXPECT_TRUE(actor.IsKindOf(sgCLASS_ACTOR));
    EXPECT_TRUE(actor.IsKindOf(sgCLASS_GRAPHIC));
    EXPECT_EQ(actor.GetClassId(), sgCLASS_ACTOR);
    sgActor bare;
    bare.BuildChildMap();
    EXPECT_EQ(bare.GetRootBone(), nullptr);
    EXPECT_STREQ(bare.GetRootBoneName().GetText(), "");
}

TEST_F(ActorFixture, AMotionWithoutControllersMakesNoPlayList)
{
    actor.PlayMotion(0, std::make_shared<motActorMotion>(), 0.0f, motPLAY_LOOP);
    actor.PlayMotion(0, nullptr, 0.0f, motPLAY_LOOP);
    EXPECT_EQ(actor.GetPlaylist(), nullptr);
}

TEST_F(ActorFixture, PlayModesDecideWhereTheRootBoneIs)
{
    struct Case
    {
        int32_t mode;
        float first, second; // ms
        bool playing;        // a current motion after the second step
        float y;             // root bone y after the second step
    } cases[] = {
        {motPLAY_ONCE, 500, 1500, true, -30.0f},          // held at its end
        {motPLAY_LOOP, 500, 1500, true, -15.0f},          // wrapped
        {motPLAY_ONCE_NO_HOLD, 500, 1500, false, -15.0f}, // ran out: the last pose stays
        {motPLAY_ONCE_REVERSED, 100, 250, true, -22.5f},  // backwards from the end
        {motPLAY_ONCE, 200, 500, true, -15.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        sgActor a;
        auto* b = new sgNode;
        b->SetName(kxString("Bip01"));
        b->SetParent(&a);
        a.BuildChildMap();
        auto m = Line({0, -30, 0});
        a.PlayMotion(0, m, 0.0f, c.mode);
        a.SetTime(c.first);
        a.Eval(true);
        a.SetTime(c.second);
        a.Eval(true);
        EXPECT_EQ(a.GetCurrentMotion() != nullptr, c.playing);
        EXPECT_NEAR(b->GetLocalPosition().y, c.y, 1e-2f);
        EXPECT_TRUE(a.GetLastEvalFlag());
        if (c.playing)
        {
            EXPECT_NEAR(a.GetEndTime(), 1000.0f, 1e-3f);
            EXPECT_NEAR(a.GetCurrentFrame() * 1000.0f / 30.0f,
                        c.mode == motPLAY_ONCE_REVERSED ? 1000.0f - c.second : -c.y / 30.0f * 1000.0f, 0.5f);
        }
        else
            EXPECT_EQ(b->GetController(), nullptr); // unbound, pose kept
    }
}

TEST_F(ActorFixture, StopWithoutBlendEndsAtOnceAndKeepsThePose)
{
    actor.PlayMotion(0, Line({0, -30, 0}), 0.0f, motPLAY_LOOP);
    Step(500);
    actor.StopMotion(0, NO_BLEND);
    Step(600);
    EXPECT_EQ(actor.GetCurrentMotion(), nullptr);
    EXPECT_NEAR(Root().y, -15.0f, 1e-3f);
    EXPECT_EQ(bone->GetController(), nullptr);
}

TEST_F(ActorFixture, StopWithBlendFadesTheNextMotionInFromTheFrozenPose)
{
    auto walk = Line({0, -30, 0});
    auto side = Line({30, 0, 0});
    actor.PlayMotion(0, walk, 0.0f, motPLAY_LOOP);
    Step(500);
    actor.StopMotion(0, 200.0f);
    actor.PlayMotion(0, side, 200.0f, motPLAY_LOOP);
    Step(600); // 100 ms into a 200 ms fade: half the frozen walk, half the side step at frame 3
    EXPECT_EQ(actor.GetCurrentMotion(), side);
    EXPECT_NEAR(Root().x, 1.5f, 1e-2f);
    EXPECT_NEAR(Root().y, -7.5f, 1e-2f);
    Step(900); // the fade is over
    EXPECT_NEAR(Root().x, 12.0f, 1e-2f);
    EXPECT_NEAR(Root().y, 0.0f, 1e-2f);
}

TEST_F(ActorFixture, SkipStartsTheNextQueuedMotion)
{
    auto first = Line({0, -30, 0});
    auto second = Line({30, 0, 0});
    actor.PlayMotion(0, first, 0.0f, motPLAY_LOOP);
    actor.PlayMotion(0, second, 0.0f, motPLAY_ONCE);
    Step(200);
    EXPECT_EQ(actor.GetCurrentMotion(), first);
    actor.SkipToNextMotion(0, NO_BLEND);
    Step(300);
    EXPECT_EQ(actor.GetCurrentMotion(), second);
    EXPECT_NEAR(actor.GetCurrentFrame(), 3.0f, 1e-3f);
    EXPECT_NEAR(Root().x, 3.0f, 1e-2f);
    actor.SkipToNextMotion(0, NO_BLEND); // past the last: nothing plays
    Step(400);
    EXPECT_EQ(actor.GetCurrentMotion(), nullptr);
}

TEST_F(ActorFixture, AnInPlaceMotionHoldsTheRootAndReportsItsTravel)
{
    actor.PlayMotion(0, Line({30, 0, 0}, true), 0.0f, motPLAY_LOOP);
    Step(500);
    EXPECT_TRUE(actor.IsInPlace());
    EXPECT_NEAR(Root().x, 0.0f, 1e-5f);
    EXPECT_NEAR(Root().y, 0.0f, 1e-5f);
    struct Case
    {
        float from, to, x;
    } cases[] = {
        {200, 500, 9.0f},  // 6 to 15 frames
        {500, 200, 21.0f}, // wraps: 15 to the end (30), then from the start to 6
        {900, 1100, 6.0f}, // over the loop boundary
        {300, 300, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        mmMatrix44 m;
        actor.GetRootMotion(m, c.from, c.to);
        mmPnt3<float> t;
        m.GetTranslation(t);
        EXPECT_NEAR(t.x, c.x, 1e-3f);
        EXPECT_NEAR(t.y, 0.0f, 1e-5f);
        EXPECT_NEAR(t.z, 0.0f, 1e-5f);
    }
    sgActor bare;
    mmMatrix44 m;
    bare.GetRootMotion(m, 0, 500);
    mmPnt3<float> t;
    m.GetTranslation(t);
    EXPECT_EQ(t.x, 0.0f);
}

TEST_F(ActorFixture, WithoutInPlaceTheRootBoneMovesAndItsChildrenFollow)
{
    actor.PlayMotion(0, Line({30, 0, 0}), 0.0f, motPLAY_LOOP);
    Step(500);
    EXPECT_FALSE(actor.IsInPlace());
    EXPECT_NEAR(Root().x, 15.0f, 1e-3f);
    EXPECT_NEAR(prop->GetWorldPosition().x, 15.0f, 1e-3f);
}

TEST_F(ActorFixture, TheEventsOfThePassedFramesReachTheirHandlersAlsoOverALoop)
{
    auto* sound = new motTestHandler("Sound");
    motSeqManager manager;
    manager.Register(sound);
    motSeqManager::s_Set(&manager);
    motMotionData data = motTestLine(30, {0, 0, 0}, {0, -30, 0});
    motEventRecord events;
    events.name = "Events";
    motEventChannel channel;
    channel.handlerName = "Sound";
    channel.items = {{10.0f, kxString("mid")}, {25.0f, kxString("late")}};
    events.channels.push_back(channel);
    data.eventRecords.push_back(events);
    auto motion = std::make_shared<motActorMotion>();
    motion->Build(data);
    actor.PlayMotion(0, motion, 0.0f, motPLAY_LOOP);
    for (float ms : {200.0f, 500.0f, 900.0f, 1200.0f, 1400.0f})
        Step(ms); // frames 0-6, 6-15, 15-27, 27-30 then 0-6, 6-12
    motSeqManager::s_Set(nullptr);
    EXPECT_EQ(sound->calls,
              (std::vector<std::vector<std::string>>{{"mid"}, {"late"}, {"mid"}}));
}

TEST_F(ActorFixture, AKeyOnAFrameBoundaryComesOnceAlsoWhereTheLoopWraps)
{
    auto* sound = new motTestHandler("Sound");
    motSeqManager manager;
    manager.Register(sound);
    motSeqManager::s_Set(&manager);
    motMotionData data = motTestLine(30, {0, 0, 0}, {0, -30, 0});
    motEventRecord events;
    events.name = "Events";
    motEventChannel channel;
    channel.handlerName = "Sound";
    channel.items = {{0.0f, kxString("start")}, {6.0f, kxString("edge")}, {30.0f, kxString("end")}};
    events.channels.push_back(channel);
    data.eventRecords.push_back(events);
    auto motion = std::make_shared<motActorMotion>();
    motion->Build(data);
    actor.PlayMotion(0, motion, 0.0f, motPLAY_LOOP);
    // Frames 0-6, 6-12, 12-30, 30 wrapping onto 0-6, then 6-12: each frame ends where the next
    // begins, on a key ("edge" at 6, "end" at 30) or on the loop's wrap.
    for (float ms : {200.0f, 400.0f, 1000.0f, 1200.0f, 1400.0f})
        Step(ms);
    motSeqManager::s_Set(nullptr);
    EXPECT_EQ(sound->calls,
              (std::vector<std::vector<std::string>>{{"start", "edge"}, {"end"}, {"start", "edge"}}));
}

TEST_F(ActorFixture, AMotionThatTakesOverRunsItsEventsFromItsOwnStart)
{
    auto* sound = new motTestHandler("Sound");
    motSeqManager manager;
    manager.Register(sound);
    motSeqManager::s_Set(&manager);
    auto quiet = Line({0, -30, 0});
    motMotionData data = motTestLine(30, {0, 0, 0}, {0, -30, 0});
    motEventRecord events;
    events.name = "Events";
    motEventChannel channel;
    channel.handlerName = "Sound";
    channel.items = {{2.0f, kxString("first")}, {28.0f, kxString("last")}};
    events.channels.push_back(channel);
    data.eventRecords.push_back(events);
    auto next = std::make_shared<motActorMotion>();
    next->Build(data);
    actor.PlayMotion(0, quiet, 0.0f, motPLAY_ONCE_NO_HOLD);
    actor.PlayMotion(0, next, 0.0f, motPLAY_ONCE_NO_HOLD);
    // The first motion ends at 1000 ms; at 1100 the second has run 100 ms (frame 3). Its events run
    // from its own start: its first key comes, its last one (frame 28) only when it gets there.
    for (float ms : {900.0f, 1100.0f})
        Step(ms);
    EXPECT_EQ(sound->calls, (std::vector<std::vector<std::string>>{{"first"}}));
    Step(1970.0f); // frame 29
    motSeqManager::s_Set(nullptr);
    EXPECT_EQ(sound->calls, (std::vector<std::vector<std::string>>{{"first"}, {"last"}}));
}

TEST_F(ActorFixture, ARootMotionWhoseRootEndsAtFrameZeroAnswersIdentity)
{
    actor.PlayMotion(0, Line({0, 0, 0}, true), 0.0f, motPLAY_LOOP); // keeps a controller, 30 frames
    auto still = std::make_shared<motActorMotion>();
    still->Build(motTestLine(0, {5, 5, 0}, {5, 5, 0})); // one key: the root ends at frame 0
    still->SetRootInPlace(true);
    actor.StopMotion(0, NO_BLEND);
    actor.PlayMotion(0, still, NO_BLEND, motPLAY_LOOP);
    Step(100);
    Step(300);
    mmMatrix44 m;
    actor.GetRootMotion(m, 100, 300);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
}

// A visibility controller whose value hides its graphic.
struct HidingController : motController
{
    HidingController() : motController(motCONTROLLER_VISIBILITY) {}
    void Eval(bool) override {}
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return 0.0f; }
    float GetEndFrame() const override { return 0.0f; }
    float GetValue() const override { return 0.0f; }
};

TEST_F(ActorFixture, HidingHidesTheSubtreeGraphicsAndShowingShowsThemAlsoWhenOnlyTheControllerHid)
{
    auto* mesh = new sgGraphic;
    mesh->SetName(kxString("Body"));
    mesh->SetParent(&actor);
    actor.BuildChildMap();
    actor.Hide();
    EXPECT_TRUE(actor.IsHidden());
    EXPECT_TRUE(mesh->IsHidden());
    actor.Show();
    EXPECT_FALSE(mesh->IsHidden());

    mesh->Hide();
    actor.SetController(std::make_shared<HidingController>());
    actor.EvalController();
    ASSERT_TRUE(actor.IsHiddenByController());
    actor.Hide(); // hidden already: nothing more
    actor.Show();
    EXPECT_FALSE(mesh->IsHidden()) << "the controller hid the actor: showing shows its graphics";
}

TEST_F(ActorFixture, PickingHitsTheWholeLineThroughTheRayWithinTheSphere)
{
    actor.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 10.0f));
    actor.SetLocalPosition(mmPnt3<float>(100, 0, 0));
    const struct
    {
        mmPnt3<float> origin, direction;
        bool hit;
    } cases[] = {
        {{0, 5, 0}, {1, 0, 0}, true},     // in front
        {{200, 5, 0}, {1, 0, 0}, true},   // behind the origin
        {{0, 11, 0}, {1, 0, 0}, false},   // beside the sphere
        {{100, 0, 50}, {0, 0, 2}, true},  // a direction of any length
    };
    for (const auto& c : cases)
        EXPECT_EQ(sgActor::ActionPicking(actor, c.origin, c.direction), c.hit) << c.origin.x << "," << c.origin.y;
    actor.Hide();
    EXPECT_FALSE(sgActor::ActionPicking(actor, {0, 0, 0}, {1, 0, 0}));
}

// Motions bind through the child map: by exact name, to the last node of that name in depth-first
// order, never to unnamed nodes, and to the inactive items of a switch too.
TEST(sgActorChildMap, AMotionBindsToTheLastNodeOfItsExactName)
{
    struct Scene
    {
        sgActor actor;
        sgNode* first;
        sgNode* lower;
        sgNode* last;
        sgNode* unnamed;
        sgNode* shown;
        sgNode* stored;
        Scene()
        {
            actor.SetName(kxString("Truck"));
            auto add = [](sgINode* parent, const char* name) {
                auto* n = new sgNode;
                n->SetName(kxString(name));
                n->SetParent(parent);
                return n;
            };
            first = add(&actor, "Arm");
            lower = add(&actor, "arm");
            unnamed = add(&actor, "");
            last = add(add(&actor, "Holder"), "Arm"); // deeper, but visited after the first "Arm"
            auto* hoses = new sgSwitch;
            hoses->SetName(kxString("Hoses"));
            hoses->SetParent(&actor);
            shown = add(nullptr, "HoseRolled");
            stored = add(nullptr, "HoseLaid");
            hoses->AddItem(shown);
            hoses->AddItem(stored);
            hoses->SetActive(0);
            actor.BuildChildMap();
        }
        std::vector<sgNode*> All() const { return {first, lower, last, unnamed, shown, stored}; }
    };
    const struct
    {
        const char* controller;
        sgNode* Scene::*bound; // null: no node takes it
    } cases[] = {
        {"Arm", &Scene::last},
        {"arm", &Scene::lower},
        {"ARM", nullptr},
        {"", nullptr},
        {"HoseLaid", &Scene::stored},
        {"HoseRolled", &Scene::shown},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.controller);
        Scene scene;
        auto motion = std::make_shared<motActorMotion>();
        motion->Build(motTestLine(30, {0, 0, 0}, {0, -30, 0}, c.controller));
        scene.actor.PlayMotion(0, motion, 0.0f, motPLAY_LOOP);
        scene.actor.SetTime(500);
        for (sgNode* node : scene.All())
            EXPECT_EQ(node->GetController() != nullptr, c.bound && node == scene.*c.bound)
                << "\"" << node->GetName().GetText() << "\"";
        EXPECT_EQ(scene.actor.FindChild(kxString(c.controller)), c.bound ? scene.*c.bound : nullptr);
    }
}

// The bounds hold every graphic of the subtree, also one without a name and each of two of one name
// (the name map keeps only the last of a name and no unnamed node).
TEST(sgActorBounds, EveryGraphicOfTheSubtreeCountsNamedOrNot)
{
    sgActor actor;
    const struct
    {
        const char* name;
        float x;
    } parts[] = {{"Cab", -500.0f}, {"", 500.0f}, {"Cab", 0.0f}};
    for (const auto& part : parts)
    {
        auto* g = new sgGraphic;
        g->SetName(kxString(part.name));
        g->SetParent(&actor);
        g->SetLocalPosition(mmPnt3<float>(part.x, 0, 0));
        g->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 10));
        g->SetBoundingBox(mmAABB(-10, -10, -10, 10, 10, 10));
    }
    actor.BuildChildMap();
    actor.BuildBoundingBox();
    EXPECT_NEAR(actor.GetBoundingBox().min.x, -510.0f, 1e-3f);
    EXPECT_NEAR(actor.GetBoundingBox().max.x, 510.0f, 1e-3f);
    EXPECT_NEAR(actor.GetBoundingSphere().radius, 510.0f, 1e-2f);
}

// The bounds follow the animation: Eval (true) builds the pose bounds and the world sphere the
// actions test; the local sphere and box stay the ones built or set.
TEST(sgActorBounds, EvaluatingWithBoundsMakesTheWorldSphereFollowThePose)
{
    sgActor actor;
    actor.SetLocalPosition(mmPnt3<float>(1000, 0, 0));
    auto* boom = new sgGraphic;
    boom->SetName(kxString("Boom"));
    boom->SetParent(&actor);
    boom->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 10));
    boom->SetBoundingBox(mmAABB(-10, -10, -10, 10, 10, 10));
    actor.BuildChildMap();
    actor.BuildBoundingBox();
    ASSERT_TRUE(actor.HasPoseBounds());
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.x, 1000.0f, 1e-3f);

    auto raise = std::make_shared<motActorMotion>();
    raise->Build(motTestLine(30, {0, 0, 0}, {0, 0, 300}, "Boom"));
    actor.PlayMotion(0, raise, 0.0f, motPLAY_ONCE);
    actor.SetTime(1000); // held at its end: the boom 300 up
    actor.Eval(false);
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.z, 0.0f, 1e-3f) << "without bounds, the old pose's";
    actor.Eval(true);
    const mmSphere& world = actor.GetWorldBoundingSphere();
    EXPECT_NEAR(world.centre.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(world.centre.z, 300.0f, 1e-2f);
    EXPECT_NEAR(world.radius, 10.0f, 1e-3f);
    EXPECT_NEAR(actor.GetPoseBoundingSphere().centre.z, 300.0f, 1e-2f);
    EXPECT_NEAR(actor.GetPoseBoundingBox().min.z, 290.0f, 1e-2f);
    EXPECT_NEAR(actor.GetPoseBoundingBox().max.z, 310.0f, 1e-2f);
    EXPECT_NEAR(actor.GetBoundingSphere().centre.z, 0.0f, 1e-3f) << "the local sphere stays the built one";
    EXPECT_NEAR(actor.GetBoundingBox().max.z, 10.0f, 1e-3f) << "and so does the local box";

    actor.SetLocalPosition(mmPnt3<float>(2000, 0, 0));
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.x, 2000.0f, 1e-3f) << "the pose sphere moves with the actor";
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.z, 300.0f, 1e-2f);

    actor.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 50), 5));
    EXPECT_FALSE(actor.HasPoseBounds());
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.z, 50.0f, 1e-3f) << "a sphere set replaces the pose's";
    actor.SetLocalPosition(mmPnt3<float>(3000, 0, 0));
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.z, 50.0f, 1e-3f);
    actor.Eval(true);
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.z, 300.0f, 1e-2f) << "until the next evaluation with bounds";
}

// A turned actor with a turned child away from its origin (a truck's cab or ladder): the child's
// sphere goes through the child's own placement first and only then into the actor's space, so the
// pose and world spheres sit where the child is drawn. Translations alone cannot tell the order.
TEST(sgActorBounds, ATurnedChildOfATurnedActorBoundsWhereItIsDrawn)
{
    const float kPi = 3.14159265f;
    sgActor actor;
    mmMatrix44 turned;
    turned.SetRotationZ(kPi / 2);
    turned.SetTranslation(mmPnt3<float>(1000, 0, 0));
    actor.SetLocalMatrix(turned);
    auto* cab = new sgGraphic;
    cab->SetName(kxString("Cab"));
    cab->SetParent(&actor);
    mmMatrix44 offset;
    offset.SetRotationZ(kPi / 6);
    offset.SetTranslation(mmPnt3<float>(200, 0, 0));
    cab->SetLocalMatrix(offset);
    cab->SetBoundingSphere(mmSphere(mmPnt3<float>(50, 0, 0), 10));
    cab->SetBoundingBox(mmAABB(40, -10, -10, 60, 10, 10));
    actor.BuildChildMap();
    actor.BuildBoundingBox();

    // (50, 0, 0) turned 30 degrees, then 200 along x: the cab's sphere in the actor's space.
    const mmPnt3<float> pose(200 + 50 * std::cos(kPi / 6), 50 * std::sin(kPi / 6), 0);
    const mmSphere& local = actor.GetPoseBoundingSphere();
    EXPECT_NEAR(local.centre.x, pose.x, 1e-2f);
    EXPECT_NEAR(local.centre.y, pose.y, 1e-2f);
    EXPECT_NEAR(local.radius, 10.0f, 1e-3f);
    mmPnt3<float> corner;
    mmTransformPoint(corner, offset, mmPnt3<float>(40, -10, -10));
    EXPECT_NEAR(actor.GetPoseBoundingBox().min.x, corner.x, 1e-2f);
    EXPECT_NEAR(actor.GetPoseBoundingBox().min.y, corner.y, 1e-2f);

    // The actor turned 90 degrees: (x, y) becomes (-y, x), then 1000 along x. Culling, distances,
    // picking and the light sets read this sphere.
    const mmSphere& world = actor.GetWorldBoundingSphere();
    EXPECT_NEAR(world.centre.x, 1000 - pose.y, 1e-2f);
    EXPECT_NEAR(world.centre.y, pose.x, 1e-2f);
    EXPECT_NEAR(world.centre.z, 0.0f, 1e-2f);
    actor.Eval(true); // the evaluation's bounds agree
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.x, 1000 - pose.y, 1e-2f);
    EXPECT_NEAR(actor.GetWorldBoundingSphere().centre.y, pose.x, 1e-2f);
}

// The link constraints of one actor: the scene root, a hand bone under the root bone and a prop.
struct LinkFixture : ActorFixture
{
    LinkFixture()
    {
        root.SetName(kxString("ROOT"));
        actor.SetParent(&root);
        actor.SetLocalPosition(mmPnt3<float>(1000, 0, 0));
        bone->SetLocalPosition(mmPnt3<float>(0, 0, 90));
        hand = new sgNode;
        hand->SetName(kxString("Bip01 R Hand"));
        hand->SetParent(bone);
        hand->SetLocalPosition(mmPnt3<float>(20, 0, 0));
        for (sgINode* node : {static_cast<sgINode*>(&root), static_cast<sgINode*>(hand), static_cast<sgINode*>(prop)})
            actor.AddLinkedNode(node, true);
        sgActorLCHandler::s_SetCurrentActor(&actor);
    }
    ~LinkFixture() override
    {
        sgActorLCHandler::s_SetCurrentActor(nullptr);
        actor.SetParent(nullptr);
    }
    void Run(const char* owner, const char* parent, const mmPnt3<float>& offset)
    {
        motLinkTarget target;
        target.ownerName = owner;
        target.parentName = parent;
        target.position = offset;
        std::unique_ptr<motSeqEventKey> key(handler.CreateKey(&target));
        kxVector<motSeqEventKey*> keys;
        keys.push_back(key.get());
        handler.OnEvents(nullptr, keys);
    }

    sgRoot root;
    sgNode* hand;
    sgActorLCHandler handler;
};

TEST_F(LinkFixture, AHandBoneTakesThePropAtTheKeyOffsetAndTheSceneRootKeepsItsWorldPlacement)
{
    EXPECT_STREQ(handler.GetName().GetText(), "LinkConstraint");
    Run("Prop", "Bip01 R Hand", {0, 3, 0});
    ASSERT_EQ(prop->GetParent(), hand);
    const mmPnt3<float> held = prop->GetWorldPosition();
    EXPECT_NEAR(held.x, 1020.0f, 1e-3f);
    EXPECT_NEAR(held.y, 3.0f, 1e-3f);
    EXPECT_NEAR(held.z, 90.0f, 1e-3f);

    Run("prop", "root", {50, 50, 50}); // names without case; the root ignores the offset
    ASSERT_EQ(prop->GetParent(), &root);
    const mmPnt3<float> dropped = prop->GetWorldPosition();
    EXPECT_NEAR(dropped.x, held.x, 1e-3f);
    EXPECT_NEAR(dropped.y, held.y, 1e-3f);
    EXPECT_NEAR(dropped.z, held.z, 1e-3f);

    Run("Prop", "Nobody", {0, 0, 0}); // not a linked node: skipped
    EXPECT_EQ(prop->GetParent(), &root);
    handler.SetEnabled(false);
    Run("Prop", "Bip01 R Hand", {0, 0, 0});
    EXPECT_EQ(prop->GetParent(), &root) << "a disabled handler moves nothing";
    prop->SetParent(nullptr);
    delete prop;
}

TEST_F(LinkFixture, ALinkWhoseParentLiesBelowItsChildIsRefusedWithAReport)
{
    actor.AddLinkedNode(bone, true);
    kxErrorCapture capture({kxERR_WARNING});
    Run("Bip01", "Bip01 R Hand", {0, 0, 0}); // the hand lies below the root bone
    EXPECT_EQ(bone->GetParent(), &actor);
    EXPECT_EQ(hand->GetParent(), bone);
    Run("Bip01", "Bip01", {0, 0, 0});
    EXPECT_EQ(bone->GetParent(), &actor);
    ASSERT_EQ(capture.Reports().size(), 2u);
    EXPECT_NE(capture.Reports()[0].text.find("Bip01 R Hand"), std::string::npos);

    actor.RestoreLinkedNodes(true, true);
    EXPECT_EQ(prop->GetParent(), bone) << "saved parents come back";

    // The prop dropped to the root, then the root bone hung under it: the prop's saved parent (the
    // bone) now lies below the prop, so restoring it would close a loop.
    Run("Prop", "ROOT", {0, 0, 0});
    Run("Bip01", "Prop", {0, 0, 0});
    ASSERT_EQ(bone->GetParent(), prop);
    capture.Clear();
    actor.RestoreLinkedNodes(false, true);
    EXPECT_EQ(bone->GetParent(), &actor);
    EXPECT_EQ(hand->GetParent(), bone);
    EXPECT_TRUE(prop->GetParent() == &root || prop->GetParent() == bone);
    for (const sgINode* n = prop->GetParent(); n; n = n->GetParent())
        ASSERT_NE(n, prop) << "no loop";
    if (prop->GetParent() == &root)
    {
        prop->SetParent(nullptr);
        delete prop;
    }
}
