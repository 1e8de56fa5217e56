// What animations do to the simulated world: root motion and the transform at a frame are applied
// in the fixed step from the motion data, so that the actors' desync dump of one scene is the same
// whatever the display's frame rate; frames only move the drawn node.
#include "DISPLAY/DisplayItem/diCoGraphicPosition.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "WORLD/WorldBase/wbSStringProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "tests/SIMU/SimuAnim/sanAnimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

namespace
{
constexpr float STEP_S = 0.04f;

class sanAnimSimulationTest : public sanAnimFixture
{
protected:
    void SetUp() override
    {
        sanAnimFixture::SetUp();
        ASSERT_TRUE(sbSimUtil::s_Create());
    }
    void TearDown() override
    {
        sbSimUtil::s_Destroy();
        sanAnimFixture::TearDown();
    }

    static void Steps(const sanTestActor& a, int count)
    {
        const cglSFrameInfo step = sanTestFrame(STEP_S);
        for (int i = 0; i < count; ++i)
            a.player->StepSimulation(&step);
    }
};

void ExpectNear(const mmPnt3<float>& p, float x, float y, float z = 0.0f)
{
    EXPECT_NEAR(p.x, x, 0.01f);
    EXPECT_NEAR(p.y, y, 0.01f);
    EXPECT_NEAR(p.z, z, 0.01f);
}
} // namespace

TEST_F(sanAnimSimulationTest, RootMotionMovesTheSimulatedPoseInTheStepTurnedByTheHeading)
{
    const float quarter = 1.5707964f;
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(1000, 1000, 0, quarter));
    a.player->PlayTag("WALK"); // 100 cm along -y of the body in 1 s
    Steps(a, 10);              // 0.4 s
    mmPnt3<float> expected;
    mmMatrix44 turn;
    sbCoSimplePosition::s_BuildNodeMatrix(turn, mmPnt3<float>(1000, 1000, 0), mmPnt3<float>(0, 0, quarter));
    mmTransformPoint(expected, turn, mmPnt3<float>(0, -40, 0));
    ExpectNear(Where(a), expected.x, expected.y);
    Steps(a, 40); // past the end: the walk has stopped
    mmTransformPoint(expected, turn, mmPnt3<float>(0, -100, 0));
    ExpectNear(Where(a), expected.x, expected.y);
    EXPECT_EQ(a.player->GetSimulatedCount(), 0u);
}

TEST_F(sanAnimSimulationTest, OnlyDescriptorsWithRootMotionMoveAndLoopsGoOnUntilCancelled)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    a.player->PlayTag("STEPINPLACE");
    Steps(a, 30);
    ExpectNear(Where(a), 0, 0);
    a.player->PlayTag("RUN"); // a 0.5 s loop of 50 cm
    Steps(a, 50);             // 2 s: four loops
    ExpectNear(Where(a), 0, -200);
    a.player->CancelAnim();
    Steps(a, 10);
    ExpectNear(Where(a), 0, -200);
}

TEST_F(sanAnimSimulationTest, FramesMoveOnlyTheDrawnNode)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    sgGraphic* node = MakeNode(mmAABB());
    a.position->AttachNode(node);
    a.position->Place(sbTestPose(0, 0));
    a.player->PlayTag("WALK");
    a.player->PlayAnim(a.player->GetRequestedAnim(), 100.0f); // as the synchroniser would
    const cglSFrameInfo frame = sanTestFrame(0.1f);
    for (int i = 0; i < 5; ++i)
    {
        a.list->Update(&frame);
        a.player->Update(&frame);
    }
    ExpectNear(Where(a), 0, 0);
    sbSPosition drawn;
    a.position->GetGraphicPosition(drawn);
    EXPECT_LT(drawn.position.y, -30.0f) << "the drawn body walks ahead of the step";
    a.position->AttachNode(nullptr);
}

TEST_F(sanAnimSimulationTest, ATransformAtAFrameIsAppliedByTheStepWhenTheFrameIsReached)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    mmMatrix44 target;
    target.SetRotationZ(0.5f);
    target.SetTranslation(mmPnt3<float>(250, 400, 0));
    a.player->SetTransformAtFrame(15, target, nullptr); // reference: the tag wait1, root at the origin
    a.player->PlayTag("STEPINPLACE");                   // its root bone goes 100 cm along -y in 30 frames
    Steps(a, 12);                                       // frame 14.4
    ExpectNear(Where(a), 0, 0);
    Steps(a, 1); // frame 15.6: the root bone at (0, -52), taken back, then turned and placed by the target
    ExpectNear(Where(a), 250.0f - 52.0f * std::sin(0.5f), 400.0f + 52.0f * std::cos(0.5f));
    sbSPosition pose;
    a.position->GetPosition(pose);
    EXPECT_NEAR(pose.rotation.z, 0.5f, 1e-4f);
    Steps(a, 20);
    ExpectNear(Where(a), 250.0f - 52.0f * std::sin(0.5f), 400.0f + 52.0f * std::cos(0.5f)); // applied once
}

// The new pose is the root bone's transform at the frame taken back, then the reference animation's
// root origin, then the transform asked for.
TEST_F(sanAnimSimulationTest, ATransformAtAFrameGoesThroughTheReferenceOriginBeforeTheTransform)
{
    motTestWrite("Data/Gfx/Anim/Char/kneel.anim", motTestLine(15, {0, -30, 0}, {0, -30, 0}));
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0));
    mmMatrix44 target;
    target.SetRotationZ(0.5f);
    target.SetTranslation(mmPnt3<float>(250, 400, 0));
    a.player->SetTransformAtFrame(15, target, "Char\\kneel"); // its root bone stands at (0, -30)
    a.player->PlayTag("STEPINPLACE");
    Steps(a, 13); // frame 15.6: the root bone at (0, -52)
    // (0, 52) back from the root bone, (0, -30) to the reference origin: 22 cm, then turned and placed.
    ExpectNear(Where(a), 250.0f - 22.0f * std::sin(0.5f), 400.0f + 22.0f * std::cos(0.5f));
}

TEST_F(sanAnimSimulationTest, ResetSkinUsesTheRootBoneWhereTheStepLeftIt)
{
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(0, 0, 0, 3.1415927f));
    a.player->PlayTag("STEPINPLACE");
    Steps(a, 15); // 0.6 s: the root bone 60 cm out, the pose unmoved
    ExpectNear(Where(a), 0, 0);
    a.player->ResetSkin(nullptr);
    {
        SCOPED_TRACE("the travel turned by pi");
        ExpectNear(Where(a), 0, 60);
    }
    a.player->ResetSkin(nullptr);
    SCOPED_TRACE("once reset, the body is at its origin: a second reset moves nothing");
    ExpectNear(Where(a), 0, 60);
}

// The scene of a network game played at two frame rates: a fireman walks, runs and walks again
// under requests made in the step; the frames carry the synchroniser, the play lists and players,
// which also drive the fireman's drawn actor. With a drawn-position timeline the requests start when
// the drawn body reaches their step's pose, at moments that depend on the frames.
TEST_F(sanAnimSimulationTest, TheActorDumpIsTheSameAtEveryFrameRate)
{
    for (const bool timeline : {false, true})
    {
        SCOPED_TRACE(timeline ? "with a drawn-position timeline" : "without");
        auto run = [this, timeline](float framePeriod) {
            sacActorManager manager;
            manager.Init(nullptr);
            dwAnimSynchronizer sync;
            sbSimUtil::s_SetSeed(1);
            const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(1234.5f, 876.25f, 0, 0.7f));
            auto unit = std::make_unique<sacCoUnit>();
            unit->Setup(a.entity, a.entity->GetPropertySet(), weCOMP_SAC_UNIT, &manager.GetActiveEntityList());
            a.entity->AddComponent(unit.get());
            manager.OnEntityEnterLevel(0, a.entity);
            sgActor body;
            auto* bone = new sgNode;
            bone->SetName(kxString("Bip01"));
            bone->SetParent(&body);
            body.BuildChildMap();
            a.position->AttachNode(&body);
            a.position->Place(sbTestPose(1234.5f, 876.25f, 0, 0.7f));
            diCoGraphicPosition drawn;
            if (timeline)
            {
                a.position->SetTeleportMode(false);
                drawn.Setup(a.entity, a.entity->GetPropertySet());
                a.entity->AddComponent(&drawn);
            }

            const cglSFrameInfo step = sanTestFrame(STEP_S);
            cglSFrameInfo frame = sanTestFrame(framePeriod);
            int steps = 0;
            double now = 0.0;
            while (steps < 90)
            {
                now += framePeriod;
                frame.realTime = static_cast<float>(now);
                frame.step = 0.0f;
                while (steps < 90 && (steps + 1) * double(STEP_S) <= now + 1e-9)
                {
                    frame.step = STEP_S;
                    ++steps;
                    if (steps == 1)
                        a.player->PlayTag("WALK");
                    else if (steps == 20)
                        a.player->PlayTag("RUN");
                    else if (steps == 55)
                    {
                        a.player->CancelAnim();
                        a.player->PlayTag("WALK");
                    }
                    a.player->StepSimulation(&step);
                }
                if (timeline)
                    drawn.Update(&frame);
                sync.Update(&frame);
                a.list->Update(&frame);
                a.player->Update(&frame);
            }
            kxStreamBin out;
            out.SetDirection(kxSTREAM_WRITE);
            EXPECT_EQ(manager.WriteSyncDump(out, 0), 0u);
            const std::vector<uint8_t> dump = Bytes(out);
            const mmPnt3<float> where = Where(a);
            EXPECT_GT(body.GetEvalCount(), 0u) << "the drawn actor was driven";
            manager.OnEntityLeaveLevel(0, a.entity);
            a.entity->RemoveComponent(unit.get());
            if (timeline)
                a.entity->RemoveComponent(&drawn);
            a.position->AttachNode(nullptr);
            manager.Release();
            return std::make_pair(dump, where);
        };
        const auto at60 = run(1.0f / 60.0f);
        const auto at25 = run(1.0f / 25.0f);
        const auto at13 = run(1.0f / 13.0f);
        EXPECT_EQ(at60.first, at25.first);
        EXPECT_EQ(at60.first, at13.first);
        const float moved = std::hypot(at60.second.x - 1234.5f, at60.second.y - 876.25f);
        EXPECT_GT(moved, 150.0f) << "the scene moved the fireman";
    }
}

namespace
{
// A scene file whose root holds the named nodes, each under the one before ("" parent: the root).
void WriteChain(const char* path, std::initializer_list<const char*> names)
{
    siGraph graph;
    const char* parent = "";
    for (const char* name : names)
    {
        auto* node = new siNode;
        node->name = name;
        node->parentName = parent;
        node->classId = 1;
        graph.AddNode(node);
        parent = name;
    }
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    ASSERT_TRUE(graph.Serialize(out, false));
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.GetBuffer()), out.GetSize());
}
} // namespace

// The same scene drawn by the unit display: the fireman walks and runs, sprays while the simulation
// has his sprinkler on, dies, shows his dead model and sinks. The display's timeline, sprinkler
// hand-shake and burial run at moments that depend on the frames; the simulated world may not.
TEST_F(sanAnimSimulationTest, TheActorDumpIsTheSameAtEveryFrameRateWithTheUnitDisplay)
{
    WriteChain("Data/Gfx/Placeable/noitem.sg", {"root"});
    WriteChain("Data/Gfx/Unit/Fireman/Walker.sg", {"root", "Bip01"});
    WriteChain("Data/Gfx/Unit/Fireman/Fallen.sg", {"root", "Fallen"});
    auto run = [this](float framePeriod) {
        sacActorManager manager;
        manager.Init(nullptr);
        dwAnimSynchronizer sync;
        sgActionCtrl actions(64);
        sgGraphEngine graph(&actions);
        sbSimUtil::s_SetSeed(1);
        const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(1234.5f, 876.25f, 0, 0.7f));
        wpPropertySet classSet;
        const auto name = [&classSet](const char* key, const char* value) {
            static_cast<wbSStringProperty*>(classSet.DeclareString("DISPLAY", key, nullptr, wpFLAG_KEPT))->SetString(value);
        };
        name("Model", "Walker");
        name("DeadModel", "Fallen");
        name("DeadDecayTime", "0.5");
        name("DeadVanishTime", "1");
        wpPropertySet* props = a.entity->GetPropertySet();
        props->SetTemplate(&classSet);
        auto unit = std::make_unique<sacCoUnit>();
        unit->Setup(a.entity, props, weCOMP_SAC_UNIT, &manager.GetActiveEntityList());
        a.entity->AddComponent(unit.get());
        diCoGraphicPosition drawn;
        drawn.Setup(a.entity, props);
        a.entity->AddComponent(&drawn);
        duCoUnit display;
        EXPECT_TRUE(display.Setup(&graph, nullptr, a.entity, props, nullptr));
        a.entity->AddComponent(&display);
        EXPECT_EQ(display.GetDeadDecayTime(), 0.5f) << "the class's times";
        EXPECT_EQ(display.GetDeadVanishTime(), 1.0f);
        display.GetActor()->SetParent(graph.GetRoot());
        a.position->AttachNode(display.GetNode());
        a.position->Place(sbTestPose(1234.5f, 876.25f, 0, 0.7f));
        manager.OnEntityEnterLevel(0, a.entity);

        const cglSFrameInfo step = sanTestFrame(STEP_S);
        cglSFrameInfo frame = sanTestFrame(framePeriod);
        int steps = 0;
        double now = 0.0;
        bool sprayed = false;
        while (steps < 120)
        {
            now += framePeriod;
            frame.realTime = static_cast<float>(now);
            frame.step = 0.0f;
            while (steps < 120 && (steps + 1) * double(STEP_S) <= now + 1e-9)
            {
                frame.step = STEP_S;
                ++steps;
                if (steps == 1)
                    a.player->PlayTag("WALK");
                else if (steps == 20)
                    a.player->PlayTag("RUN");
                else if (steps == 30)
                    unit->SwitchSprinkler(true);
                else if (steps == 50)
                    unit->SwitchSprinkler(false);
                else if (steps == 55)
                {
                    a.player->CancelAnim();
                    a.player->PlayTag("WALK");
                }
                else if (steps == 95) // 1 s before the end: half-way down
                    unit->SetState(sacVITAL_DEAD);
                a.player->StepSimulation(&step);
            }
            display.Update(&frame);
            sprayed |= display.GetDisplayActive();
            sync.Update(&frame);
            a.list->Update(&frame);
            a.player->Update(&frame);
        }
        EXPECT_TRUE(sprayed) << "the jet showed";
        EXPECT_TRUE(display.IsDeadModelShown());
        sbSPosition shown, simulated;
        a.position->GetGraphicPosition(shown);
        a.position->GetPosition(simulated);
        EXPECT_LT(shown.position.z, simulated.position.z - 10.0f) << "the drawn body sinks";
        kxStreamBin out;
        out.SetDirection(kxSTREAM_WRITE);
        EXPECT_EQ(manager.WriteSyncDump(out, 0), 0u);
        const std::vector<uint8_t> dump = Bytes(out);
        const mmPnt3<float> where = Where(a);
        manager.OnEntityLeaveLevel(0, a.entity);
        a.position->AttachNode(nullptr);
        a.entity->RemoveComponent(&display);
        display.Release();
        a.entity->RemoveComponent(&drawn);
        a.entity->RemoveComponent(unit.get());
        props->SetTemplate(nullptr);
        manager.Release();
        return std::make_pair(dump, where);
    };
    const auto at60 = run(1.0f / 60.0f);
    const auto at25 = run(1.0f / 25.0f);
    const auto at13 = run(1.0f / 13.0f);
    EXPECT_EQ(at60.first, at25.first);
    EXPECT_EQ(at60.first, at13.first);
    EXPECT_EQ(at60.second.z, at13.second.z);
    const float moved = std::hypot(at60.second.x - 1234.5f, at60.second.y - 876.25f);
    EXPECT_GT(moved, 150.0f) << "the scene moved the fireman";
}

TEST_F(sanAnimSimulationTest, ATravelThatOverflowsLeavesThePoseWhereItIs)
{
    motMotionData far = motTestLine(1, {0, 0, 0}, {0, 0, 0}); // keys at the ends of the float range
    far.positionKeys[0].value.x = -3e38f;
    far.positionKeys[1].value.x = 3e38f;
    motTestWrite("Data/Gfx/Anim/Char/far.anim", far);
    const sanTestActor a = Actor(sbENTITY_FIREMAN, sbTestPose(500, 500));
    kxVector<sanSAnimDscr> tags;
    tags.push_back(sanTestDscr("FAR", "Char\\far", 0, 1));
    a.player->SetAnimTags(tags);
    a.player->PlayTag("FAR");
    Steps(a, 5);
    ExpectNear(Where(a), 500, 500);
}
