// The cursor manager's picking on a real device (the viewport is the device's): a small scene of box
// meshes and an actor picked through the pointer, the ground point on the working plane, the cursor
// modes and the anchoring of the pick to a grabbed point.
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "KXLIB/Graph3D/Mesh/mshBank.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "tests/support/tsEngineFixture.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Drives dwCursorManager against an opened device and a real scene graph, and checks which nodes,
// points and entities a pointer position yields. The fixture builds the device, graph and camera
// for each test, and helpers add box meshes that carry an entity pointer as user data. A test
// places the pointer, calls UpdatePick with the camera, then reads the hits, ground point or
// transforms that this pick left in the manager. Expected values follow from the camera and box
// positions, so moving either means recomputing them.
constexpr int32_t kWidth = 320, kHeight = 240;

// Removes from the origin-to-point vector its part along the unit direction; the length of the
// remainder is the perpendicular distance. The direction must be normalized first, or the
// projection would be scaled. The line counts as infinite both ways, so a point behind the origin
// is measured too.
float DistanceToRay(const mmLine& ray, const mmPnt3<float>& p)
{
    const mmPnt3<float> d = mmNormalize(ray.direction);
    const mmPnt3<float> v = p - ray.origin;
    const float along = v.x * d.x + v.y * d.y + v.z * d.z;
    return (v - d * along).Length();
}

class dwCursorManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Properties come up before property sets, and TearDown releases them in the opposite
        // order.
        wpProperty::s_InitStatic();
        wpPropertySet::s_InitStatic();
        tsDeviceOptions options;
        options.width = kWidth;
        options.height = kHeight;
        ASSERT_TRUE(device.Open(options)) << device.GetError();
        graph = std::make_unique<sgGraphEngine>(&actions.GetActions());
        cursors.Init(graph.get(), graph->GetRoot(), nullptr, nullptr, nullptr);
        // The camera looks along +y at height 100 from y = -2000.
        camera.position = mmPnt3<float>(0, -2000, 100);
        camera.target = mmPnt3<float>(0, 0, 100);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.fov = 1.0f;
        camera.aspect = float(kWidth) / float(kHeight);
        camera.nearDist = 10.0f;
        camera.farDist = 10000.0f;
    }
    void TearDown() override
    {
        // The manager lets go first because Init gave it the graph and its root. The graph goes
        // before the entities, since its nodes hold raw entity pointers as user data, and the bank
        // is purged while the device is still open.
        cursors.Release();
        graph.reset();
        entities.clear();
        mshBank::s_GetEngine().RemoveUnused();
        device.Close();
        wpPropertySet::s_ReleaseStatic();
        wpProperty::s_ReleaseStatic();
    }

    weEntity* Entity(uint16_t type)
    {
        // Each entity has its own allocation, so growing the vector moves only the owning pointers
        // and the raw ones already handed out stay valid until TearDown.
        entities.push_back(std::make_unique<weEntity>());
        entities.back()->SetType(type);
        return entities.back().get();
    }
    // A box mesh of half size 50 centred at the point, in view, under the root.
    sgMesh* Box(const mmPnt3<float>& c, weEntity* entity)
    {
        sgMesh* mesh = tsNewBoxMesh(mmAABB(c.x - 50, c.y - 50, c.z - 50, c.x + 50, c.y + 50, c.z + 50));
        mesh->SetInView(true);
        // A null entity is stored as zero, which makes the mesh pickable without belonging to
        // anyone.
        mesh->SetUserData(reinterpret_cast<uintptr_t>(entity));
        mesh->SetParent(graph->GetRoot());
        return mesh;
    }
    // Pixel (160, 120) sends the ray straight along the view direction; with the SetUp camera it
    // keeps x = 0 and z = 100.
    void Centre() { cursors.SetPointer(kWidth / 2, kHeight / 2); }

    tsEngineFixture device;
    tsScenePicking actions;
    std::unique_ptr<sgGraphEngine> graph;
    dwCursorManager cursors;
    mgCamera camera;
    std::vector<std::unique_ptr<weEntity>> entities;
};
} // namespace

TEST_F(dwCursorManagerTest, HitsAreKeptNearestFirstAndPeopleArePickedByTheirActorNotTheirMeshes)
{
    weEntity* fireman = Entity(sbENTITY_FIREMAN);
    weEntity* civilian = Entity(sbENTITY_CIVIL);
    weEntity* item = Entity(sbENTITY_ITEM);
    sgMesh* building = Box(mmPnt3<float>(0, 0, 100), nullptr);
    // Both people's boxes stand in front of the building, with near faces at y = -550 and -350
    // against -50. Were they accepted as hits, they would come before it in the list.
    Box(mmPnt3<float>(0, -500, 100), fireman);
    Box(mmPnt3<float>(0, -300, 100), civilian);
    sgMesh* itemMesh = Box(mmPnt3<float>(0, 500, 100), item);
    // The fireman's actor, picked through its box, nearest of all.
    auto* actor = new geItem;
    actor->SetUsePickingBox(true);
    // The picking box is in the actor's local space: at y = -1000 its front lies at y = -1050, 950
    // from the camera.
    actor->SetPickingBox(mmAABB(-50, -50, -50, 50, 50, 50));
    actor->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 90.0f));
    actor->SetLocalPosition(mmPnt3<float>(0, -1000, 100));
    actor->SetUserData(reinterpret_cast<uintptr_t>(fireman));
    actor->SetParent(graph->GetRoot());

    Centre();
    EXPECT_EQ(cursors.UpdatePick(&camera, nullptr), fireman);
    const kxVector<dwPickedNodeInfos>& hits = cursors.GetPickedNodes();
    std::vector<sgINode*> order;
    for (const dwPickedNodeInfos& hit : hits)
        order.push_back(hit.node);
    EXPECT_EQ(order, (std::vector<sgINode*>{actor, building, itemMesh})) << "people's meshes are never in the list";
    // Stops here on a wrong count, because the indexed checks below need all three hits.
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NEAR(hits[1].point.y, -50.0f, 0.5f) << "the building's near face, in world coordinates";
    // From the camera at y = -2000 to the face at y = -50 is 1950; the item's near face at y = 450
    // gives 2450.
    EXPECT_NEAR(hits[1].distance, 1950.0f, 0.5f);
    EXPECT_LT(hits[1].normal.y, 0.0f) << "facing the camera";
    EXPECT_NEAR(hits[1].normal.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hits[1].normal.z, 0.0f, 1e-3f);
    EXPECT_NEAR(hits[2].distance, 2450.0f, 0.5f);
    EXPECT_EQ(cursors.GetPickedPoint().y, hits[0].point.y);

    // Without the actor the building is the nearest and no entity is picked.
    actor->SetParent(nullptr);
    // The test deletes the actor itself once it is detached, so the graph no longer refers to it
    // when the next pick runs.
    delete actor;
    // The item behind still carries an entity, but only the nearest hit decides, and the building
    // has none.
    EXPECT_EQ(cursors.UpdatePick(&camera, nullptr), nullptr);
    EXPECT_EQ(cursors.GetPickedNodes().front().node, building);
    geTransform t;
    cursors.GetPickedTransform(t);
    EXPECT_NEAR(t.position.y, -50.0f, 0.5f);
    EXPECT_EQ(t.reference.z, 0.0f);
    EXPECT_EQ(t.angles.z, 0.0f);

    cursors.ClearPick();
    EXPECT_TRUE(cursors.GetPickedNodes().empty());
    EXPECT_EQ(cursors.GetPickedEntity(), nullptr);
}

TEST_F(dwCursorManagerTest, TheGroundPointIsOnTheWorkingPlaneAndARayAlongItClamps)
{
    // The centre ray runs at z = 100 parallel to the plane z = 200: t is infinite, x undefined.
    Centre();
    cursors.SetPlaneHeight(200.0f);
    EXPECT_EQ(cursors.UpdatePick(&camera, nullptr), nullptr);
    // t = (200 - 100) / 0 is infinite. The ray's x direction is 0, so x becomes 0 * infinity, not
    // a number, while y runs to plus infinity and clamps high.
    EXPECT_EQ(cursors.GetGroundPoint().x, -dwCursorManager::GROUND_LIMIT) << "not a number clamps low";
    EXPECT_EQ(cursors.GetGroundPoint().y, dwCursorManager::GROUND_LIMIT);
    EXPECT_EQ(cursors.GetGroundPoint().z, 200.0f);

    // Looking down at the ground from above: a miss puts the picked point on the plane, normal up.
    camera.position = mmPnt3<float>(0, -1000, 1000);
    camera.target = mmPnt3<float>(0, 0, 0);
    cursors.SetPlaneHeight(0.0f);
    EXPECT_EQ(cursors.UpdatePick(&camera, nullptr), nullptr);
    EXPECT_NEAR(cursors.GetGroundPoint().x, 0.0f, 0.5f);
    EXPECT_NEAR(cursors.GetGroundPoint().y, 0.0f, 0.5f);
    geTransform t;
    // Non-zero angles beforehand prove that a miss overwrites them instead of leaving them alone.
    t.angles = mmPnt3<float>(7, 7, 7);
    cursors.GetPickedTransform(t);
    EXPECT_NEAR(t.position.y, 0.0f, 0.5f);
    EXPECT_EQ(t.angles.x, 0.0f);
    EXPECT_EQ(t.angles.y, 0.0f);
    EXPECT_EQ(t.angles.z, 0.0f);
    geTransform second;
    second.reference = mmPnt3<float>(1, 2, 3);
    second.angles = mmPnt3<float>(4, 5, 6);
    cursors.SetPlaneHeight(200.0f);
    // The pick is run again so that the ground point is taken at the new height.
    cursors.UpdatePick(&camera, nullptr);
    cursors.GetSecondPoint(second);
    // The view descends at 45 degrees, so dropping from z = 1000 to 200 advances y by 800, from
    // -1000 to -200. Only the position is written: reference and angles keep their earlier values.
    EXPECT_NEAR(second.position.y, -200.0f, 0.5f) << "the plane at 200 is met earlier";
    EXPECT_EQ(second.position.z, 200.0f);
    EXPECT_EQ(second.reference.z, 3.0f);
    EXPECT_EQ(second.angles.y, 5.0f);
}

TEST_F(dwCursorManagerTest, APointerOutsideTheViewportPicksAlongItsEdge)
{
    const struct
    {
        // The edge is the full width or height, not the last pixel: x = 900 clamps to 320 and y =
        // 999 to 240. The other coordinate is untouched.
        int32_t x, y, edgeX, edgeY;
    } cases[] = {{-500, 120, 0, 120}, {900, 30, kWidth, 30}, {40, -9, 40, 0}, {-1, 999, 0, kHeight}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        mmLine outside, edge;
        cursors.SetPointer(c.x, c.y);
        ASSERT_TRUE(cursors.ComputePickRay(outside, camera));
        cursors.SetPointer(c.edgeX, c.edgeY);
        ASSERT_TRUE(cursors.ComputePickRay(edge, camera));
        EXPECT_NEAR((outside.direction - edge.direction).Length(), 0.0f, 1e-6f);
    }
}

TEST_F(dwCursorManagerTest, CursorModesSetTheModeAndThePlaneOrNothing)
{
    const struct
    {
        int32_t mode;
        int32_t expectedMode;
        // Modes 0, 1, 2, 4 and 5 are taken and put the plane back to 0. Modes 3, 9 and -1 are
        // ignored, leaving the starting mode 4 and height 50.
        float expectedPlane;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 4, 50}, {4, 4, 0}, {5, 5, 0}, {9, 4, 50}, {-1, 4, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        cursors.SetCursorMode(4);
        // The height has to be set after the mode, because accepting mode 4 resets it to 0.
        cursors.SetPlaneHeight(50.0f);
        cursors.SetCursorMode(c.mode);
        EXPECT_EQ(cursors.GetCursorMode(), c.expectedMode);
        EXPECT_EQ(cursors.GetPlaneHeight(), c.expectedPlane);
    }
    cursors.SetPlaneHeight(50.0f);
    // SetMode also zeroes the plane height, just as an accepted cursor mode does.
    cursors.SetMode(2);
    EXPECT_EQ(cursors.GetCursorMode(), 2);
    EXPECT_EQ(cursors.GetPlaneHeight(), 0.0f);
}

TEST_F(dwCursorManagerTest, AnAnchoredPickGoesThroughThePointInAnOffsetViewport)
{
    const mmPnt3<float> grab(300, 0, 150);
    sgMesh* target = Box(grab, nullptr);
    cursors.SetPointer(10, 10);
    cursors.AnchorPickToPoint(grab);
    EXPECT_EQ(cursors.GetPickOffsetX(), 0.0f) << "nothing before the first pick";

    const struct
    {
        const char* name;
        float x, y, w, h;
    } viewports[] = {{"whole window", 0, 0, kWidth, kHeight}, {"at (100, 50)", 100, 50, 160, 120}};
    for (const auto& v : viewports)
    {
        SCOPED_TRACE(v.name);
        mgViewport viewport;
        viewport.Set(v.x, v.y, v.w, v.h, 0.0f, 1.0f);
        viewport.Apply();
        camera.aspect = v.w / v.h;
        cursors.ResetPickOffset();
        // The pointer is in window pixels, so the viewport origin is added: (20, 20) for the whole
        // window, (120, 70) for the offset one. Both lie 20 pixels in from the viewport's corner,
        // away from the grabbed point.
        cursors.SetPointer(int32_t(v.x) + 20, int32_t(v.y) + 20);
        // Anchoring has no effect until a pick has been made, so this one must come first.
        cursors.UpdatePick(&camera, nullptr);
        cursors.AnchorPickToPoint(grab);
        mmLine ray;
        ASSERT_TRUE(cursors.ComputePickRay(ray, camera));
        EXPECT_LT(DistanceToRay(ray, grab), 2.0f);
        // The offset persists into the next pick: with the pointer unmoved, the ray now passes
        // within 2 units of the box centre and hits the box, whose half size is 50.
        cursors.UpdatePick(&camera, nullptr);
        ASSERT_FALSE(cursors.GetPickedNodes().empty());
        EXPECT_EQ(cursors.GetPickedNodes().front().node, target);
        cursors.ResetPickOffset();
        EXPECT_EQ(cursors.GetPickOffsetX(), 0.0f);
        EXPECT_EQ(cursors.GetPickOffsetY(), 0.0f);
    }
}
