// The demo scenes on a real device (llvmpipe, offscreen): the level with its ground, building, sun and
// camera, a fire truck, three firemen built from their scene files by the graph builder and the demo
// tree, drawn from "Camera01" through the graph engine's passes. The pixels at the projections of
// known points show each object in its colours, the building's far level (it stands beyond its
// threshold), a fireman's arm that follows its bone node, the tree's bark and leaves, and the truck's
// ladder raised far out of the truck's bind pose at the view's edge. The frame is saved as
// "DemoScene.png" in the test's folder.
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/Motion/motActorMotion.h"
#include "KXLIB/Motion/motPlaylist.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "tests/KXLIB/Motion/motTestMotion.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgCamera.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgLod.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sgSpeedTree.h"
#include "KXLIB/SceneObject/sgTarget.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DInterface.h"
#include "PLATFORM/Device3D/pl3DSurface.h"

#include <FreeImage.h>
#include "tests/support/tsEngineFixture.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
const std::string kData = BRIGADE_DATA_FOLDER;
constexpr int32_t kWidth = 640, kHeight = 480;
constexpr uint32_t kSky = 0xFF405878;
// The demo tree stands on the free grass right of the square (as Camera01 sees it), 10 m tall.
const mmPnt3<float> kTreeSpot(3600, 4500, 0);
constexpr float kTreeSize = 1000.0f;
constexpr int32_t kTreeSeed = 3;

struct Rgb
{
    int r, g, b;
};

// As the level's display does: the trees its nodes collected in the opaque pass are drawn at its end.
class TreesAfterOpaque : public sgGraphEngineRenderPassCallbackObject
{
public:
    explicit TreesAfterOpaque(stCtrl* trees) : m_trees(trees) {}
    void OnPassEnd(int32_t passId) override
    {
        if (passId == sgPASS_OPAQUE)
            m_trees->Render(true, 0);
    }

private:
    stCtrl* m_trees;
};

class sgDemoScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pl3DInterface::ClearOverrides();
        // The scene's colours are those of the fixed-function forms of its shaders.
        pl3DInterface::SetShaderVersionsOverride(0, 0);
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(m_fixture.Open(options)) << m_fixture.GetError();
        m_engine = m_fixture.GetEngine();
        device = m_engine->GetDevice();
        ctrl = std::make_unique<sgActionCtrl>(41);
        graph = std::make_unique<sgGraphEngine>(ctrl.get());
        context.Resize(7);
    }
    void TearDown() override
    {
        graph.reset(); // the tree nodes first, then their controller
        treePass.reset();
        trees.reset();
        ctrl.reset();
        mshBank::s_GetEngine().RemoveUnused();
        m_fixture.Close();
        m_engine = nullptr;
    }

    // The nodes of a scene file under `parent`, made by the graph builder (meshes, lights, cameras
    // and levels of detail read their side files beside the scene; light targets and levels linked).
    void Build(const char* scene, sgINode* parent)
    {
        const std::string path = kData + "/" + scene;
        sgGraphBuilder builder;
        ASSERT_TRUE(builder.BuildHierarchy(kxString(path.c_str()), parent, graph.get(), nullptr)) << path;
        kxVector<sgINode*> found;
        graph->PickByClassID(sgCLASS_MESH, &found, parent);
        for (sgINode* node : found)
            meshes.push_back(static_cast<sgMesh*>(node));
        found.clear();
        graph->PickByClassID(sgCLASS_LIGHT, &found, parent);
        for (sgINode* node : found)
            lights.push_back(static_cast<sgLight*>(node));
        found.clear();
        graph->PickByClassID(sgCLASS_CAMERA, &found, parent);
        for (sgINode* node : found)
            cameras.push_back(static_cast<sgCamera*>(node));
    }

    // A unit's scene under a node of its own at (x, y) on the ground.
    sgNode* Place(const char* scene, const char* name, float x, float y)
    {
        auto* unit = new sgNode;
        unit->SetName(name);
        unit->SetLocalPosition(mmPnt3<float>(x, y, 0));
        unit->SetParent(graph->GetRoot());
        Build(scene, unit);
        return unit;
    }

    // The fireman's skin bound to the bone nodes of its own scene, by name.
    void BindBones(sgNode* fireman)
    {
        for (sgMesh* mesh : meshes)
            if (mesh->HasSkin() && mesh->GetParent() == fireman)
                for (uint32_t i = 0; i < mesh->GetBoneCount(); ++i)
                {
                    sgINode* bone = graph->FindNodeByName(mesh->GetBoneName(i), fireman);
                    ASSERT_NE(bone, nullptr) << mesh->GetBoneName(i).GetText();
                    mesh->SetBoneNode(i, bone);
                }
    }

    // The level, the truck and three firemen in front of the building.
    void BuildDemo()
    {
        Build("Gfx/Demo/DemoLevel.sg", graph->GetRoot());
        ASSERT_EQ(cameras.size(), 1u);
        camera = cameras[0];
        ASSERT_EQ(camera->GetTarget(), graph->FindNodeByName(kxString("Camera01.Target"), nullptr))
            << "the builder aims the camera at the node its file names";
        Place("Gfx/Unit/FireVehicle/Truck.sg", "Truck01", 4200, 6000);
        for (int i = 0; i < 3; ++i)
        {
            firemen[i] = Place("Gfx/Unit/Fireman/Fireman.sg", "Fireman", 5300.0f + 200.0f * float(i), 6500);
            BindBones(firemen[i]);
        }
        PlantTree();
    }

    // The level's tree controller with the shared composite map, one node of the demo tree, and the
    // controller's render loop after the opaque pass.
    void PlantTree()
    {
        trees = std::make_unique<stCtrl>(kxString((kData + "/Gfx/SpeedTree/General/CompositeMap.tga").c_str()));
        tree = new sgSpeedTree(trees.get(), kxString((kData + "/Gfx/SpeedTree/DemoTree.spt").c_str()), kTreeSize, kTreeSeed);
        ASSERT_TRUE(tree->GetTree());
        tree->SetName(kxString("Tree01"));
        tree->SetLocalPosition(kTreeSpot);
        tree->SetParent(graph->GetRoot());
        treePass = std::make_unique<TreesAfterOpaque>(trees.get());
        for (sgRenderPass& pass : graph->GetRenderPasses())
            if (pass.passId == sgPASS_OPAQUE)
                pass.callback = treePass.get();
    }

    // One frame from the camera: levels chosen, culled, lit, drawn pass by pass, read back.
    void Draw(bool chooseLevels = true)
    {
        camera->Update();
        const mmPnt3<float> eye = camera->GetCamera().position;
        if (chooseLevels)
            graph->SelectLod(&eye, 1.0f, nullptr);
        mmFrustum frustum;
        camera->GetCamera().GetFrustum(frustum);
        graph->Cull(frustum, nullptr);
        graph->UpdateLights(nullptr);
        context.m_cameraPosition[0] = eye.x, context.m_cameraPosition[1] = eye.y, context.m_cameraPosition[2] = eye.z;
        ASSERT_EQ(device->Clear(0, nullptr, pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER, kSky, 1.0f, 0), pl3D_OK);
        if (trees)
            trees->NewFrame();
        ASSERT_EQ(device->BeginScene(), pl3D_OK);
        drawn = graph->Render(context, nullptr);
        ASSERT_EQ(device->EndScene(), pl3D_OK);
        Read();
    }
    void Read()
    {
        pixels.assign(size_t(kWidth) * kHeight, 0xDEADBEEF);
        pl3DSurface* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, 0, &back), pl3D_OK);
        pl3DLockedRect locked{};
        const pl3DRect rect{0, 0, kWidth, kHeight};
        if (back->LockRect(&locked, &rect, pl3DLOCK_READONLY) == pl3D_OK)
        {
            for (int32_t y = 0; y < kHeight; ++y)
                std::memcpy(&pixels[size_t(y) * kWidth], static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch,
                            size_t(kWidth) * 4);
            back->UnlockRect();
        }
        back->Release();
    }
    void Save(const char* file) const
    {
        FIBITMAP* image = FreeImage_Allocate(kWidth, kHeight, 24);
        ASSERT_NE(image, nullptr);
        for (int32_t y = 0; y < kHeight; ++y)
        {
            BYTE* row = FreeImage_GetScanLine(image, kHeight - 1 - y); // bottom-up rows
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const uint32_t p = pixels[size_t(y) * kWidth + x];
                row[x * 3 + FI_RGBA_RED] = BYTE(p >> 16);
                row[x * 3 + FI_RGBA_GREEN] = BYTE(p >> 8);
                row[x * 3 + FI_RGBA_BLUE] = BYTE(p);
            }
        }
        EXPECT_TRUE(FreeImage_Save(FIF_PNG, image, file, 0));
        FreeImage_Unload(image);
    }

    // The pixel where a world point lands.
    void Project(const mmPnt3<float>& world, int32_t& x, int32_t& y)
    {
        mmPnt3<float> screen;
        camera->GetCamera().Project(world, screen);
        x = int32_t(std::lround(screen.x * kWidth - 0.5f));
        y = int32_t(std::lround(screen.y * kHeight - 0.5f));
    }
    Rgb At(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
            return {-1, -1, -1};
        const uint32_t p = pixels[size_t(y) * kWidth + x];
        return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }
    Rgb AtWorld(const mmPnt3<float>& world)
    {
        int32_t x, y;
        Project(world, x, y);
        return At(x, y);
    }
    // Pixels of a square of half side `half` around the point's pixel that pass the test.
    template <typename Test> int CountAround(const mmPnt3<float>& world, int32_t half, Test test)
    {
        int32_t cx, cy, n = 0;
        Project(world, cx, cy);
        for (int32_t y = cy - half; y <= cy + half; ++y)
            for (int32_t x = cx - half; x <= cx + half; ++x)
                n += test(At(x, y)) ? 1 : 0;
        return n;
    }

    tsEngineFixture m_fixture;
    mgEngineDx* m_engine = nullptr; // the fixture's, while open
    pl3DDevice* device = nullptr;
    std::unique_ptr<sgActionCtrl> ctrl;
    std::unique_ptr<sgGraphEngine> graph;
    dispPluginList context;
    std::vector<sgMesh*> meshes;
    std::vector<sgLight*> lights;
    std::vector<sgCamera*> cameras;
    sgCamera* camera = nullptr;
    sgNode* firemen[3] = {};
    std::unique_ptr<stCtrl> trees;
    std::unique_ptr<TreesAfterOpaque> treePass;
    sgSpeedTree* tree = nullptr;
    int32_t drawn = 0;
    std::vector<uint32_t> pixels;
};

// The colours each object's textures give under the sun, whatever the light's strength.
bool IsSky(const Rgb& c) { return c.r == 0x40 && c.g == 0x58 && c.b == 0x78; }
bool IsGrass(const Rgb& c) { return !IsSky(c) && c.g > c.r && c.g > c.b + 10; }
bool IsBrick(const Rgb& c) { return c.r > c.g + 8 && c.g >= c.b && c.r > 20; }
bool IsRoof(const Rgb& c) { return c.r > 2 * c.g && c.r > 2 * c.b && c.r > 20; }
// The truck's red paint under the additive reflection of its sky cube (the material has no specular
// map to dim it): red above green and blue.
bool IsTruckRed(const Rgb& c) { return c.r > 80 && c.r > c.g + 15 && c.r > c.b + 15; }
bool IsRubber(const Rgb& c) { return c.r >= 0 && c.r < 50 && c.g < 50 && c.b < 50 && !IsGrass(c); }
bool IsUniform(const Rgb& c) { return !IsSky(c) && c.b > c.r + 4 && c.b > c.g + 4; }
// The tree's brown bark and its lit leaves, far brighter green than the grass under them.
bool IsBark(const Rgb& c) { return c.r > 80 && c.r > c.g + 20 && c.g > c.b + 5; }
bool IsLeaf(const Rgb& c) { return c.g > 180 && c.g > c.r + 50 && c.g > c.b + 80; }

std::string Text(const Rgb& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}
} // namespace

TEST_F(sgDemoScene, CameraOneShowsTheGroundBuildingTruckAndFiremenInTheirColours)
{
    BuildDemo();
    ASSERT_NE(camera, nullptr);
    Draw();
    Save("../DemoScene.png"); // beside the test program: the process folder goes at exit
    EXPECT_GT(drawn, 10);

    // The ground fills the view below the horizon, the sky above it.
    EXPECT_TRUE(IsGrass(AtWorld(mmPnt3<float>(3000, 6000, 0)))) << Text(AtWorld(mmPnt3<float>(3000, 6000, 0)));
    EXPECT_TRUE(IsGrass(AtWorld(mmPnt3<float>(7500, 3000, 0)))) << Text(AtWorld(mmPnt3<float>(7500, 3000, 0)));
    EXPECT_TRUE(IsSky(At(kWidth / 2, 2))) << Text(At(kWidth / 2, 2));

    // The building's wall facing the camera, in brick.
    const mmPnt3<float> wall(6000, 4500, 400);
    EXPECT_TRUE(IsBrick(AtWorld(wall))) << Text(AtWorld(wall));

    // The back of the truck's body facing the camera (its top shines white with the sky it reflects).
    const mmPnt3<float> body(4200, 6350, 220);
    EXPECT_GT(CountAround(body, 1, IsTruckRed), 6) << Text(AtWorld(body));
    // Its right rear wheel ("Tyre.004" under "Wheel_RR") below the body, facing the camera's side.
    const mmPnt3<float> wheel(4200 + 130 + 18, 6000 + 230, 30);
    EXPECT_GE(CountAround(wheel, 1, IsRubber), 5) << Text(AtWorld(wheel));

    // Each fireman's back, in the dark blue of the uniform.
    for (int i = 0; i < 3; ++i)
    {
        const mmPnt3<float> back(5300.0f + 200.0f * float(i), 6511, 130);
        EXPECT_GT(CountAround(back, 1, IsUniform), 4) << i << " " << Text(AtWorld(back));
    }
}

TEST_F(sgDemoScene, TheBuildingStandsBeyondItsThresholdSoItsFarLevelIsDrawn)
{
    BuildDemo();
    ASSERT_NE(camera, nullptr);
    sgLod* lod = static_cast<sgLod*>(graph->FindNodeByName(kxString("Building01"), nullptr));
    ASSERT_NE(lod, nullptr);
    ASSERT_EQ(lod->GetItemCount(), 2);

    // Half a metre down the near level's roof slope facing the camera: the far level is a flat box
    // of 8 m, and the ray to that point passes over it to the ground behind.
    const mmPnt3<float> roof(6000, 4050, 1070);
    Draw();
    EXPECT_EQ(lod->GetActiveIndex(), 1) << "Camera01 is 59 m away, the threshold 40 m";
    EXPECT_EQ(CountAround(roof, 1, IsRoof), 0) << Text(AtWorld(roof));
    EXPECT_TRUE(IsBrick(AtWorld(mmPnt3<float>(6000, 4500, 400))));

    lod->SetActive(0);
    Draw(false);
    EXPECT_EQ(CountAround(roof, 1, IsRoof), 9) << "the near level's roof: " << Text(AtWorld(roof));
}

TEST_F(sgDemoScene, AFiremansArmFollowsItsBoneNode)
{
    BuildDemo();
    ASSERT_NE(camera, nullptr);
    sgINode* upperArm = graph->FindNodeByName(kxString("Bip01 L UpperArm"), firemen[0]);
    ASSERT_NE(upperArm, nullptr);

    // The left hand held out sideways at shoulder height: 55 cm beside the shoulder, in the air.
    const mmPnt3<float> heldOut(5300.0f - 20.0f - 40.0f, 6500, 155);
    Draw();
    EXPECT_EQ(CountAround(heldOut, 2, IsUniform), 0) << "the arm hangs: " << Text(AtWorld(heldOut));

    // A quarter turn about y at the shoulder swings the hanging arm out along -x.
    mmMatrix44 raised;
    raised.SetRotationY(3.14159265f / 2.0f);
    raised.SetTranslation(upperArm->GetLocalPosition());
    upperArm->SetLocalMatrix(raised);
    Draw();
    Save("../DemoSceneArm.png");
    EXPECT_GT(CountAround(heldOut, 2, IsUniform), 2) << "the raised arm: " << Text(AtWorld(heldOut));
    // The other firemen keep their arms down.
    const mmPnt3<float> other(5500.0f - 20.0f - 40.0f, 6500, 155);
    EXPECT_EQ(CountAround(other, 2, IsUniform), 0) << Text(AtWorld(other));
}

TEST_F(sgDemoScene, TheDemoTreeStandsOnTheGrassInBarkAndLeaves)
{
    BuildDemo();
    ASSERT_NE(camera, nullptr);
    // The bare trunk a metre and a half up, and the middle of the crown 8 m up.
    const mmPnt3<float> trunk(kTreeSpot.x, kTreeSpot.y, 150), crown(kTreeSpot.x, kTreeSpot.y, 800);
    Draw();
    EXPECT_EQ(trees->GetSlot(0).size(), 1u);
    EXPECT_EQ(CountAround(trunk, 1, IsBark), 9) << Text(AtWorld(trunk));
    EXPECT_GT(CountAround(crown, 2, IsLeaf), 12) << Text(AtWorld(crown));

    // With the level's trees hidden the node leaves the view and the grass shows in both places.
    trees->SetHideTrees(true);
    Draw();
    EXPECT_FALSE(tree->IsInView());
    EXPECT_TRUE(trees->GetSlot(0).empty());
    EXPECT_EQ(CountAround(trunk, 1, IsBark), 0) << Text(AtWorld(trunk));
    EXPECT_EQ(CountAround(crown, 2, IsLeaf), 0) << Text(AtWorld(crown));
    EXPECT_EQ(CountAround(trunk, 1, IsGrass), 9) << Text(AtWorld(trunk));
    EXPECT_EQ(CountAround(crown, 2, IsGrass), 25) << Text(AtWorld(crown));
}

// The truck as an actor whose ladder a motion raises 20 m, parked just below the view's lower edge:
// its bind-pose sphere lies out of view, the raised ladder in it. The actor's bounds follow its pose
// (an evaluation with bounds), so it is culled in, the ladder is drawn and a ray through it picks it;
// with the bind-pose sphere put back the truck is culled out and neither happens.
TEST_F(sgDemoScene, ALadderRaisedOutOfTheTrucksBindPoseIsDrawnAndPickedAtTheViewsEdge)
{
    Build("Gfx/Demo/DemoLevel.sg", graph->GetRoot());
    ASSERT_EQ(cameras.size(), 1u);
    camera = cameras[0];
    camera->Update();
    mmFrustum frustum;
    camera->GetCamera().GetFrustum(frustum);
    const mmPnt3<float> eye = camera->GetCamera().position;

    auto* truck = new sgActor(kxString((kData + "/Gfx/Unit/FireVehicle/Truck.sg").c_str()), graph.get(), nullptr, nullptr);
    auto* ladder = static_cast<sgGraphic*>(graph->FindNodeByName(kxString("Ladder"), truck));
    ASSERT_NE(ladder, nullptr);
    const mmSphere bindPose = truck->GetBoundingSphere();
    const mmPnt3<float> rest = ladder->GetLocalPosition();
    auto raise = std::make_shared<motActorMotion>();
    raise->Build(motTestLine(30, rest, rest + mmPnt3<float>(0, 0, 2000), "Ladder"));
    truck->PlayMotion(0, raise, motPlaylist::NO_BLEND, motPLAY_ONCE);
    truck->SetTime(1000.0f); // held at its end

    // Toward the camera from the view's centre until the bind-pose sphere leaves the view, with the
    // raised ladder's middle still on screen.
    bool found = false;
    for (float y = 5000; y < 9000 && !found; y += 25)
    {
        truck->SetLocalPosition(mmPnt3<float>(5000, y, 0));
        truck->Eval(true);
        const mmSphere was = bindPose.Transform(truck->GetWorldMatrix());
        const mmSphere top = ladder->GetWorldBoundingSphere();
        int32_t x = -1, row = -1;
        Project(top.centre, x, row);
        found = !frustum.TestSphere(was.centre, was.radius) && frustum.TestSphere(top.centre, 0.0f) && x >= 0 &&
                x < kWidth && row >= 0 && row < kHeight - 20;
    }
    ASSERT_TRUE(found) << "a place where the bind pose is out of view and the ladder in it";
    // The ray through the top of the ladder's turntable (a solid plate, unlike the rungs).
    mmPnt3<float> target;
    mmTransformPoint(target, ladder->GetWorldMatrix(), mmPnt3<float>(0, -125, 8));
    const mmLine ray{eye, mmNormalize(target - eye)};

    // The frame without the truck, to tell its pixels.
    truck->Hide();
    Draw(false);
    const std::vector<uint32_t> without = pixels;
    truck->Show();
    const auto changed = [&] {
        int n = 0;
        for (size_t i = 0; i < pixels.size(); ++i)
            n += pixels[i] != without[i] ? 1 : 0;
        return n;
    };
    const auto picked = [&] {
        graph->Pick(ray, nullptr, true);
        const kxVector<sgINode*>& hits = graph->GetPickNodeList();
        return std::find(hits.begin(), hits.end(), ladder) != hits.end();
    };

    Draw(false);
    Save("../DemoSceneLadder.png");
    EXPECT_TRUE(truck->IsInView());
    const int drawnPixels = changed();
    EXPECT_GT(drawnPixels, 100) << "the raised ladder is drawn";
    EXPECT_TRUE(picked()) << "and picked";

    truck->SetBoundingSphere(bindPose); // the actor's sphere as built, as if the pose had not moved it
    Draw(false);
    EXPECT_FALSE(truck->IsInView());
    EXPECT_EQ(changed(), 0);
    EXPECT_FALSE(picked());
    RecordProperty("TruckY", int(truck->GetWorldPosition().y));
    RecordProperty("BindPoseRadius", int(bindPose.radius));
    RecordProperty("PoseRadius", int(truck->GetPoseBoundingSphere().radius));
    RecordProperty("LadderPixels", drawnPixels);
}
