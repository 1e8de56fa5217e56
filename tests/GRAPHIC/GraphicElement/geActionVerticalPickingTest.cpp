#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "GRAPHIC/GraphicElement/geBase.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// A graphic that counts its drawings.
struct Counted : sgGraphic
{
    void Draw(dispPluginList&) override { ++draws; }
    int32_t draws = 0;
};

// Every callback of every action of a controller, in one list.
std::vector<const void*> Tables(sgActionCtrl& controller)
{
    std::vector<const void*> out;
    for (sgIAction* action : controller.GetActions())
        for (int32_t id = 0; id <= controller.GetMaxClassId(); ++id)
        {
            if (auto* depth = dynamic_cast<sgIActionDepthFirst*>(action))
                out.push_back(reinterpret_cast<const void*>(depth->GetCallback(id)));
            else if (auto* priority = dynamic_cast<sgIActionPriority*>(action))
                out.push_back(reinterpret_cast<const void*>(priority->GetCallback(id)));
        }
    return out;
}

class geSceneClassesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        geActionVerticalPicking::s_Set(&vertical);
        geRegisterSceneClasses(actions);
    }
    void TearDown() override
    {
        geActionVerticalPicking::s_Set(nullptr);
        geFire::s_SetPicking(false);
    }

    geActionVerticalPicking vertical;
    sgActionCtrl actions{42};
};
} // namespace

TEST(geSceneClassKindTest, EachClassAnswersOnlyForTheIdsItLists)
{
    geBase base;
    geFire fire(0);
    geQuadTreeNode cell;
    geRope rope;
    const struct
    {
        const char* name;
        sgINode* node;
        int32_t classId;
        const char* className;
        std::vector<int32_t> kinds, notKinds;
    } cases[] = {
        {"base", &base, 29, "sgGraphic", {4, 1}, {29, 30, 9}},
        {"fire", &fire, 34, "geFire", {34, 4, 1}, {29, 30, 9}},
        {"cell", &cell, 30, "geQuadTreeNode", {30, 4, 1}, {29, 34}},
        {"rope", &rope, 41, "geRope", {41, 4, 1}, {29, 9}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->GetClassId(), c.classId);
        EXPECT_STREQ(c.node->GetClassName(), c.className);
        for (int32_t id : c.kinds)
            EXPECT_TRUE(c.node->IsKindOf(id)) << id;
        for (int32_t id : c.notKinds)
            EXPECT_FALSE(c.node->IsKindOf(id)) << id;
    }
    EXPECT_FALSE(base.IsRenderable());
    EXPECT_FALSE(fire.IsRenderable());
    EXPECT_TRUE(fire.IsInView()) << "a fire starts in view";
}

TEST_F(geSceneClassesTest, ASecondRegistrationChangesNothing)
{
    const std::vector<const void*> first = Tables(actions);
    const auto verticalFirst = vertical.GetCallback(sgCLASS_MESH);
    geRegisterSceneClasses(actions);
    EXPECT_EQ(Tables(actions), first);
    EXPECT_EQ(vertical.GetCallback(sgCLASS_MESH), verticalFirst);
    EXPECT_EQ(actions.GetRender().GetCallback(geRope::CLASS_ID), &geActionAlwaysDraw);
    EXPECT_EQ(actions.GetDebugDraw().GetCallback(geRope::CLASS_ID), actions.GetDebugDraw().GetCallback(sgCLASS_GRAPHIC))
        << "the rope takes the graphic's other entries";
    for (int32_t id : {29, 30, 34})
    {
        EXPECT_EQ(actions.GetPickByClassID().GetCallback(id), nullptr) << id;
        EXPECT_EQ(actions.GetFindByName().GetCallback(id), nullptr) << id;
    }
}

TEST_F(geSceneClassesTest, FiresCellsAndBasesAreNeverCollectedButTheirChildrenAre)
{
    sgGraphEngine engine(&actions);
    sgRoot* root = engine.GetRoot();
    auto* cell = new geQuadTreeNode();
    cell->SetParent(root);
    auto* fire = new geFire(0);
    fire->SetParent(cell);
    auto* base = new geBase();
    base->SetParent(fire);
    auto* mesh = new sgMesh();
    mesh->SetName(kxString("Flames"));
    mesh->SetParent(base);
    for (int32_t id : {34, 30, 29})
    {
        kxVector<sgINode*> found;
        engine.PickByClassID(id, &found, nullptr);
        EXPECT_TRUE(found.empty()) << id;
    }
    kxVector<sgINode*> meshes;
    engine.PickByClassID(sgCLASS_MESH, &meshes, nullptr);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(engine.FindNodeByName(kxString("flames"), nullptr), mesh);
}

TEST_F(geSceneClassesTest, ACellOutOfViewEndsTheDrawingOfItsSubtreeAndAShownRopeIsAlwaysInView)
{
    geQuadTreeNode cell;
    auto* inside = new Counted();
    inside->SetParent(&cell);
    dispPluginList context;
    actions.GetRender().SetContext(&context);
    for (const bool inView : {false, true})
    {
        cell.SetInView(inView);
        sgTraverser().Traverse(actions.GetRender(), cell);
    }
    EXPECT_EQ(inside->draws, 1);

    // A view far away from everything.
    mmFrustum away;
    away.eye = mmPnt3<float>(0, 0, 1e6f);
    away.direction = mmPnt3<float>(0, 0, 1);
    away.nearDist = 1.0f;
    away.farDist = 10.0f;
    actions.GetCulling().SetFrustum(away);
    geRope rope;
    rope.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 10.0f));
    sgTraverser().Traverse(actions.GetCulling(), rope);
    EXPECT_FALSE(rope.IsInView()) << "a rope at rest is culled as a graphic";
    rope.Throw(nullptr, mmPnt3<float>(100, 0, 0));
    rope.SetInView(false);
    sgTraverser().Traverse(actions.GetCulling(), rope);
    EXPECT_TRUE(rope.IsInView());
}

TEST_F(geSceneClassesTest, BasesAndFiresArePickedByTheirSpheres)
{
    sgActionPicking& picking = actions.GetPicking();
    geBase base;
    base.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 50.0f));
    base.SetLocalPosition(mmPnt3<float>(1000, 0, 0));
    geFire fire(0);
    fire.SetRadius(50.0f);
    fire.SetLocalPosition(mmPnt3<float>(1000, 0, 0));
    const struct
    {
        const char* name;
        sgGraphic* node;
        bool inView, firePicking;
        float rayY;
        bool hit, descends;
    } cases[] = {
        {"base in view, hit", &base, true, false, 0, true, true},
        {"base in view, missed", &base, true, false, 80, false, false},
        {"base out of view", &base, false, false, 0, false, false},
        {"fire with picking off: searched through", &fire, true, false, 0, false, true},
        {"fire with picking on, hit", &fire, true, true, 0, true, false},
        {"fire with picking on, missed", &fire, true, true, 80, false, false},
        {"fire out of view", &fire, false, true, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.node->SetInView(c.inView);
        geFire::s_SetPicking(c.firePicking);
        picking.Clear();
        picking.SetRay(mmPnt3<float>(0, c.rayY, 0), mmPnt3<float>(1, 0, 0));
        EXPECT_EQ(picking.Action(*c.node), c.descends);
        EXPECT_EQ(picking.GetNearest(), c.hit ? c.node : nullptr);
        ASSERT_EQ(picking.GetHitPoints().size(), c.hit ? 1u : 0u);
        if (c.hit)
        {
            EXPECT_NEAR(picking.GetHitPoints()[0].x, -50.0f, 1e-3f) << "the entry, in the node's space";
        }
    }
}

TEST_F(geSceneClassesTest, VerticalPickingSkipsHiddenMeshesAndActorsAndCellsBesideTheRay)
{
    sgMesh mesh;
    sgActor actor;
    geQuadTreeNode cell;
    cell.Build(0, 0, 0, 100, 100, 0);
    vertical.SetRay(mmPnt3<float>(50, 50, 1000), mmPnt3<float>(0, 0, -1));
    EXPECT_TRUE(vertical.Action(cell));
    vertical.SetRay(mmPnt3<float>(150, 50, 1000), mmPnt3<float>(0, 0, -1));
    EXPECT_FALSE(vertical.Action(cell));
    EXPECT_TRUE(vertical.Action(actor)) << "an actor is passed through";
    EXPECT_EQ(vertical.GetNearest(), nullptr);
    actor.Hide();
    mesh.Hide();
    EXPECT_FALSE(vertical.Action(actor));
    EXPECT_FALSE(vertical.Action(mesh));
    EXPECT_EQ(vertical.GetNearest(), nullptr);
}
