/*
 * Runs the game's scene node classes through the scene graph's actions and checks what rendering,
 * culling, picking and the searches do with each. Registration writes callbacks into tables
 * indexed by class id, and a traversal looks up a node's callback there and uses its answer to
 * decide whether to go on to the children. Some tests compare the tables themselves, others call
 * one action on one node, and others walk a small tree. The two game picking actions and the fire
 * picking switch are static state, so the fixture installs the actions before registering and
 * resets all three afterwards.
 */
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "GRAPHIC/GraphicElement/geBase.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geCanadairSelection.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "GRAPHIC/GraphicElement/geShape.h"
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// A graphic that counts its drawings.
struct Counted : sgGraphic
{
    // Counts visits only, so the drawing context can stay empty.
    void Draw(dispPluginList&) override { ++draws; }
    int32_t draws = 0;
};

// Every callback of every action of a controller, in one list.
std::vector<const void*> Tables(sgActionCtrl& controller)
{
    // The list is ordered by action and then by class id, so two equal lists mean that each entry
    // of each table is unchanged. The casts let callbacks of different signatures share one
    // vector.
    std::vector<const void*> out;
    for (sgIAction* action : controller.GetActions())
        for (int32_t id = 0; id <= controller.GetMaxClassId(); ++id)
        {
            // Depth-first and priority actions keep their callbacks behind separate interfaces, so
            // the cast finds out which one applies. An action of neither kind adds nothing.
            if (auto* depth = dynamic_cast<sgIActionDepthFirst*>(action))
                out.push_back(reinterpret_cast<const void*>(depth->GetCallback(id)));
            else if (auto* priority = dynamic_cast<sgIActionPriority*>(action))
                out.push_back(reinterpret_cast<const void*>(priority->GetCallback(id)));
        }
    return out;
}

// The tables of the two game picking actions, in one list.
std::vector<const void*> Tables(sgActionPicking& vertical, sgActionPicking& links)
{
    std::vector<const void*> out;
    // The two game actions are members of the fixture and are passed in by hand, apart from the
    // controller's own actions. The upper id is included.
    for (sgActionPicking* action : {&vertical, &links})
        for (int32_t id = 0; id <= geActionVerticalPicking::MAX_CLASS_ID; ++id)
            out.push_back(reinterpret_cast<const void*>(action->GetCallback(id)));
    return out;
}

// Sets up the picking actions and the controller with the classes registered once. Tests that walk
// a tree or read a table rely on this registration.
class geSceneClassesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both actions are installed before the registration, so they are in place when the
        // classes write their entries.
        geActionVerticalPicking::s_Set(&vertical);
        geActionLinksPicking::s_Set(&links);
        geRegisterSceneClasses(actions);
    }
    void TearDown() override
    {
        // The static pointers refer to members of this fixture and have to be cleared before those
        // are destroyed.
        geActionVerticalPicking::s_Set(nullptr);
        geActionLinksPicking::s_Set(nullptr);
        // The switch is static and the test of the spheres leaves it on, which would change how
        // fires are picked in later tests.
        geFire::s_SetPicking(false);
    }

    geActionVerticalPicking vertical;
    geActionLinksPicking links;
    sgActionCtrl actions{42};
};
} // namespace

TEST(geSceneClassKindTest, EachClassAnswersOnlyForTheIdsItLists)
{
    geBase base;
    geFire fire(0);
    geQuadTreeNode cell;
    geRope rope;
    geShape shape(0);
    geFireman unit;
    geResupplyLink link;
    geWaterWallSelection wall;
    geBaseActor actor;
    geItem item;
    geCanadairSelection bomberMarker;
    const struct
    {
        const char* name;
        sgINode* node;
        int32_t classId;
        const char* className;
        // The ids for which IsKindOf answers true run from the class up to its ancestors, such as
        // 39, 38, 9, 4, 1 for the item. They need not include the class id itself: the base
        // reports 29 from GetClassId but answers false for 29, while the shape, with the same id,
        // answers true.
        std::vector<int32_t> kinds, notKinds;
    } cases[] = {
        {"base", &base, 29, "sgGraphic", {4, 1}, {29, 30, 9}},
        {"fire", &fire, 34, "geFire", {34, 4, 1}, {29, 30, 9}},
        {"cell", &cell, 30, "geQuadTreeNode", {30, 4, 1}, {29, 34}},
        {"rope", &rope, 41, "geRope", {41, 4, 1}, {29, 9}},
        {"shape", &shape, 29, "geShape", {29, 4, 1}, {30, 9}},
        {"unit", &unit, 35, "geFireman", {35, 9, 4, 1}, {38, 29}},
        {"resupply link", &link, 36, "geResupplyLink", {36, 4, 1}, {9, 29}},
        {"water wall marker", &wall, 37, "geWaterWallSelection", {37, 4, 1}, {9, 29}},
        {"item actor", &actor, 38, "geBaseActor", {38, 9, 4, 1}, {39, 35, 29}},
        {"item", &item, 39, "geItem", {39, 38, 9, 4, 1}, {35, 29}},
        {"water-bomber marker", &bomberMarker, 40, "geCanadairSelection", {40, 4, 1}, {9, 29}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->GetClassId(), c.classId);
        EXPECT_STREQ(c.node->GetClassName(), c.className);
        kxString name;
        // The second form fills a string passed by the caller.
        c.node->GetClassName(name);
        EXPECT_STREQ(name.GetText(), c.className) << "both forms give the same text";
        for (int32_t id : c.kinds)
            EXPECT_TRUE(c.node->IsKindOf(id)) << id;
        for (int32_t id : c.notKinds)
            EXPECT_FALSE(c.node->IsKindOf(id)) << id;
    }
    EXPECT_FALSE(base.IsRenderable());
    EXPECT_FALSE(fire.IsRenderable());
    EXPECT_TRUE(fire.IsInView()) << "a fire starts in view";
    EXPECT_TRUE(shape.IsRenderable());
    EXPECT_TRUE(actor.IsInView()) << "an item actor starts in view";
}

TEST_F(geSceneClassesTest, ASecondRegistrationChangesNothing)
{
    // SetUp has already registered the classes, so this is the state after the first registration
    // and the call below is the second.
    const std::vector<const void*> first = Tables(actions);
    const std::vector<const void*> gameFirst = Tables(vertical, links);
    geRegisterSceneClasses(actions);
    EXPECT_EQ(Tables(actions), first);
    EXPECT_EQ(Tables(vertical, links), gameFirst);
    EXPECT_EQ(actions.GetRender().GetCallback(geRope::CLASS_ID), &geActionAlwaysDraw);
    EXPECT_EQ(actions.GetDebugDraw().GetCallback(geRope::CLASS_ID), actions.GetDebugDraw().GetCallback(sgCLASS_GRAPHIC))
        << "the rope takes the graphic's other entries";
    // With no callback in the two search tables, bases, cells and fires cannot be returned by a
    // search by class or by name. The next test shows that the walk still passes through them.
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
    // The chain is cell, fire, base, mesh, with one class on each level. The mesh can be reached
    // only if the search goes down through all three classes that have no callback of their own.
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
    // The node is named "Flames" and is found as "flames", so the name search ignores case.
    EXPECT_EQ(engine.FindNodeByName(kxString("flames"), nullptr), mesh);
}

TEST_F(geSceneClassesTest, ACellOutOfViewEndsTheDrawingOfItsSubtreeAndAShownRopeIsAlwaysInView)
{
    geQuadTreeNode cell;
    auto* inside = new Counted();
    inside->SetParent(&cell);
    dispPluginList context;
    actions.GetRender().SetContext(&context);
    // The same tree is drawn twice, first with the cell out of view and then in view. One drawing
    // in total means that the first walk stopped at the cell.
    for (const bool inView : {false, true})
    {
        cell.SetInView(inView);
        sgTraverser().Traverse(actions.GetRender(), cell);
    }
    EXPECT_EQ(inside->draws, 1);

    // A view far away from everything.
    mmFrustum away;
    // The eye is a million units up and looks further up, with a depth from 1 to 10. Anything near
    // the origin lies behind it and is out of view.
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
    // Clears the flag first, so that the true below can come only from the culling walk, although
    // the view still points away from the rope.
    rope.SetInView(false);
    sgTraverser().Traverse(actions.GetCulling(), rope);
    EXPECT_TRUE(rope.IsInView());
}

TEST_F(geSceneClassesTest, AnItemIsCulledAsAnActorAndOneOutOfViewEndsTheWalk)
{
    mmFrustum away; // a view far away from everything
    away.eye = mmPnt3<float>(0, 0, 1e6f);
    away.direction = mmPnt3<float>(0, 0, 1);
    away.nearDist = 1.0f;
    away.farDist = 10.0f;
    actions.GetCulling().SetFrustum(away);
    for (const int32_t id : {geBaseActor::CLASS_ID, geItem::CLASS_ID})
    {
        SCOPED_TRACE(id);
        std::unique_ptr<geBaseActor> item =
            id == geItem::CLASS_ID ? std::make_unique<geItem>() : std::make_unique<geBaseActor>();
        // The sphere is what culling tests. With a radius of 10 at the origin it is far outside
        // this view.
        item->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 10.0f));
        auto* mesh = new sgGraphic;
        mesh->SetLocalPosition(mmPnt3<float>(0, 0, 100)); // 1 m beyond the item
        mesh->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1.0f));
        mesh->SetParent(item.get());
        mesh->SetInView(true); // an answer from an earlier frame
        sgTraverser().Traverse(actions.GetCulling(), *item);
        EXPECT_FALSE(item->IsInView()) << "made in view, out of view now";
        EXPECT_TRUE(mesh->IsInView()) << "not culled below an item out of view";
        // The item is now 5 beyond the eye, inside the depth range of 1 to 10. The child sits 100
        // further, at a depth of 105, so its sphere of radius 1 is past the far plane and its old
        // flag is finally replaced.
        item->SetLocalPosition(mmPnt3<float>(0, 0, 1e6f + 5.0f));
        sgTraverser().Traverse(actions.GetCulling(), *item);
        EXPECT_TRUE(item->IsInView());
        EXPECT_FALSE(mesh->IsInView()) << "culled below an item in view, beyond the far plane";
    }
}

TEST_F(geSceneClassesTest, BasesAndFiresArePickedByTheirSpheres)
{
    sgActionPicking& picking = actions.GetPicking();
    geBase base;
    // Both nodes have a sphere of radius 50 at x = 1000, so the same rays serve the base and the
    // fire.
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
        // The first flag says whether the node itself is recorded as a hit, the second whether the
        // action lets the walk go on to its children. They are independent: a base that is hit
        // also descends, a fire that is hit does not, and a fire with picking off descends without
        // being a hit.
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
        // Hits collect in the action until they are cleared, so each case has to start empty.
        picking.Clear();
        // The ray runs along x at the height rayY. At 0 it goes through the centre; at 80 it
        // passes outside the radius of 50.
        picking.SetRay(mmPnt3<float>(0, c.rayY, 0), mmPnt3<float>(1, 0, 0));
        EXPECT_EQ(picking.Action(*c.node), c.descends);
        EXPECT_EQ(picking.GetNearest(), c.hit ? c.node : nullptr);
        // A fatal check, because the first hit point is read below.
        ASSERT_EQ(picking.GetHitPoints().size(), c.hit ? 1u : 0u);
        if (c.hit)
        {
            // The ray enters the sphere at x = 950 in the world, which is -50 from the node at
            // 1000.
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
    // The cell covers 0 to 100 in x and y. A vertical ray at (50, 50) falls inside it; the one at
    // (150, 50) passes 50 beyond its edge.
    vertical.SetRay(mmPnt3<float>(50, 50, 1000), mmPnt3<float>(0, 0, -1));
    EXPECT_TRUE(vertical.Action(cell));
    vertical.SetRay(mmPnt3<float>(150, 50, 1000), mmPnt3<float>(0, 0, -1));
    EXPECT_FALSE(vertical.Action(cell));
    EXPECT_TRUE(vertical.Action(actor)) << "an actor is passed through";
    EXPECT_EQ(vertical.GetNearest(), nullptr);
    // Hiding turns the actor's answer from true to false, so the walk leaves out whatever hangs
    // below it.
    actor.Hide();
    mesh.Hide();
    EXPECT_FALSE(vertical.Action(actor));
    EXPECT_FALSE(vertical.Action(mesh));
    EXPECT_EQ(vertical.GetNearest(), nullptr);
}

TEST_F(geSceneClassesTest, UnitItemAndMarkerClassesTakeTheirCallbacksAndTheirParentsEntries)
{
    sgActionPicking& picking = actions.GetPicking();
    sgActionCulling& culling = actions.GetCulling();
    sgActionRender& render = actions.GetRender();
    EXPECT_EQ(picking.GetCallback(geBaseActor::CLASS_ID), &geBaseActor::ActionPicking);
    EXPECT_EQ(picking.GetCallback(geItem::CLASS_ID), &geBaseActor::ActionPicking)
        << "the item's base is written before the item inherits it";
    // Rules out that the item simply took the entry of the engine's actor, which would ignore its
    // picking box.
    EXPECT_NE(picking.GetCallback(geItem::CLASS_ID), picking.GetCallback(sgCLASS_ACTOR));
    // These are the ids of the fireman, the item actor and the item.
    for (int32_t id : {35, 38, 39})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(render.GetCallback(id), render.GetCallback(sgCLASS_ACTOR)) << "drawn as actors";
        EXPECT_EQ(actions.GetDistance().GetCallback(id), actions.GetDistance().GetCallback(sgCLASS_ACTOR));
    }
    EXPECT_EQ(culling.GetCallback(geItem::CLASS_ID), culling.GetCallback(sgCLASS_ACTOR));
    // The fireman has a culling callback of its own, while the item above shares the one of the
    // engine's actor.
    EXPECT_EQ(culling.GetCallback(geFireman::CLASS_ID), &geFireman::ActionCulling);
    // The fireman has the plain node's entry here, unlike bases, cells and fires, whose entries
    // are null.
    EXPECT_EQ(actions.GetPickByClassID().GetCallback(geFireman::CLASS_ID),
              actions.GetPickByClassID().GetCallback(sgCLASS_NODE));
    // The resupply link, the water wall marker and the rope share one drawing callback.
    for (int32_t id : {36, 37, 41})
        EXPECT_EQ(render.GetCallback(id), &geActionAlwaysDraw) << id;
    // The resupply link and the water-bomber marker share the rejecting callback, which keeps the
    // ray away from them and from their children. The water wall marker is not in this list, and
    // the next test shows the difference.
    for (int32_t id : {36, 40})
        EXPECT_EQ(picking.GetCallback(id), &geActionRejectPicking) << id;
    EXPECT_EQ(render.GetCallback(geCanadairSelection::CLASS_ID), render.GetCallback(sgCLASS_GRAPHIC))
        << "the water-bomber marker is an actor drawn as a graphic";
}

TEST_F(geSceneClassesTest, LinksAndMarkersAreNeverPickedAndNeverHideWhatTheyDoNotCover)
{
    // Every node sits on the ray, its sphere around the origin of its own frame at x = 500.
    sgNode root;
    auto* link = new geResupplyLink();
    auto* wall = new geWaterWallSelection();
    auto* marker = new geCanadairSelection();
    for (sgGraphic* node : std::initializer_list<sgGraphic*>{link, wall, marker})
    {
        node->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 100.0f));
        node->SetLocalPosition(mmPnt3<float>(500, 0, 0));
        node->SetInView(true);
        node->SetParent(&root);
        // The child shares its parent's frame, so its sphere also lies on the ray at x = 500. A
        // missing hit is therefore due to the parent's callback and not to the geometry.
        auto* below = new geBase(); // a child that would be hit
        below->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 100.0f));
        below->SetInView(true);
        below->SetParent(node);
    }
    sgActionPicking& picking = actions.GetPicking();
    picking.Clear();
    picking.SetRay(mmPnt3<float>(0, 0, 0), mmPnt3<float>(1, 0, 0));
    sgTraverser().Traverse(picking, root);
    for (sgINode* hit : picking.GetHitNodes())
    {
        SCOPED_TRACE(hit->GetClassName());
        EXPECT_EQ(hit->GetParent(), wall) << "only what lies under the water wall marker is searched";
    }
    // The loop above would also pass with no hits at all; the count makes sure that the child of
    // the water wall marker was found.
    EXPECT_EQ(picking.GetHitNodes().size(), 1u);

    // Culling: the water-bomber marker is always in view and keeps its subtree out of the walk; a link
    // without targets too, descending.
    mmFrustum away;
    away.eye = mmPnt3<float>(0, 0, 1e6f);
    away.direction = mmPnt3<float>(0, 0, 1);
    away.nearDist = 1.0f;
    away.farDist = 10.0f;
    sgActionCulling& culling = actions.GetCulling();
    culling.SetFrustum(away);
    for (sgGraphic* node : std::initializer_list<sgGraphic*>{link, wall, marker})
        node->SetInView(false);
    // Hidden as well, to show that culling marks the water-bomber marker as in view even then.
    marker->Hide();
    sgTraverser().Traverse(culling, root);
    EXPECT_TRUE(marker->IsInView());
    EXPECT_TRUE(link->IsInView());
    EXPECT_FALSE(wall->IsInView());
    sgNode target;
    target.SetLocalPosition(mmPnt3<float>(700, 0, 0));
    link->SetTargets(kxVector<sgINode*>{&target});
    // The link is at x = 500 and its target at 700. The middle is 600 in the world, so 100 in the
    // link's frame, and the radius is half the distance of 200.
    EXPECT_NEAR(link->GetBoundingSphere().centre.x, 100.0f, 1e-3f) << "halfway, in the link's frame";
    EXPECT_NEAR(link->GetBoundingSphere().radius, 100.0f, 1e-3f);
    sgTraverser().Traverse(culling, root);
    EXPECT_FALSE(link->IsInView()) << "with a target, culled by its sphere";
}

TEST_F(geSceneClassesTest, UnitsAndItemsArePickedByTheirBoxes)
{
    geFireman unit;
    geItem item;
    auto* mesh = new geBase(); // stands for the model below the item
    // The sphere of radius 500 reaches far above the box top at 180. A ray at z = 400 therefore
    // misses the box but hits the sphere, which is how the last two cases tell the box from the
    // model.
    mesh->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 500.0f));
    mesh->SetInView(true);
    mesh->SetParent(&item);
    item.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 500.0f));
    for (sgGraphic* node : std::initializer_list<sgGraphic*>{&unit, &item})
        node->SetLocalPosition(mmPnt3<float>(1000, 0, 0));
    unit.SetPickingBox(mmAABB(-50, -50, 0, 50, 50, 180));
    item.SetPickingBox(mmAABB(-50, -50, 0, 50, 50, 180));
    // The box starts at -50 and the unit stands at x = 1000, so the first corner is at 950.
    EXPECT_FLOAT_EQ(unit.GetPickingCorners()[0].x, 950.0f) << "the corners under the world matrix";
    const struct
    {
        const char* name;
        sgGraphic* node;
        bool useBox;
        float rayZ;
        // The first flag means that the node itself is nearest, the second that the model below
        // the item is. With both false nothing is hit.
        bool hit, meshHit;
    } cases[] = {
        {"unit through its box", &unit, false, 90, true, false},
        {"unit above its box", &unit, false, 400, false, false},
        {"item with its box on, through it", &item, true, 90, true, false},
        {"item with its box on, above it: its model is not searched", &item, true, 400, false, false},
        {"item with its box off: its model decides", &item, false, 400, false, true},
    };
    sgActionPicking& picking = actions.GetPicking();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The switch belongs to the item and is set for each case, as the item is reused. It plays
        // no part in the two cases of the unit.
        item.SetUsePickingBox(c.useBox);
        picking.Clear();
        picking.SetRay(mmPnt3<float>(0, 0, c.rayZ), mmPnt3<float>(1, 0, 0));
        sgTraverser().Traverse(picking, *c.node);
        EXPECT_EQ(picking.GetNearest(), c.hit ? c.node : (c.meshHit ? mesh : nullptr));
        if (c.hit)
        {
            ASSERT_EQ(picking.GetHitPoints().size(), 1u);
            EXPECT_NEAR(picking.GetHitPoints()[0].x, -50.0f, 1e-3f) << "the box entry, in the node's frame";
            // The two classes report different normals for the same box: the unit gives the face
            // that the ray enters, (-1, 0, 0), and the item gives straight up, (0, 0, 1).
            EXPECT_NEAR(picking.GetHitNormals()[0].x, c.node == &unit ? -1.0f : 0.0f, 1e-6f);
            EXPECT_NEAR(picking.GetHitNormals()[0].z, c.node == &unit ? 0.0f : 1.0f, 1e-6f);
        }
    }
}

TEST(geSceneClassShapesTest, AShapesBoundsFollowItsType)
{
    const struct
    {
        uint32_t type;
        // For a size of 200, types 0, 6 and 7 have a radius of half the size, and type 1 has the
        // whole size. Types 2 and 9 also use half, but their centre is raised by the same 100, so
        // the sphere starts at the origin's height. Type 5 gives 100 for a size of 1000.
        float size, centreZ, radius;
    } cases[] = {
        {0, 200, 0, 100}, {6, 200, 0, 100}, {7, 200, 0, 100}, {1, 200, 0, 200},
        {5, 1000, 0, 100}, {2, 200, 100, 100}, {9, 200, 100, 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        geShape shape(c.type);
        // A new shape of each tested type has this size until SetSize replaces it, and SetSize
        // also updates the bounds read below.
        EXPECT_FLOAT_EQ(shape.GetSize(), 37.5f);
        shape.SetSize(c.size);
        EXPECT_FLOAT_EQ(shape.GetBoundingSphere().centre.z, c.centreZ);
        EXPECT_FLOAT_EQ(shape.GetBoundingSphere().radius, c.radius);
        // The box encloses the sphere: type 2 reaches up to 100 + 100 = 200, type 0 up to 0 + 100
        // = 100.
        EXPECT_FLOAT_EQ(shape.GetBoundingBox().max.z, c.centreZ + c.radius);
        EXPECT_FLOAT_EQ(shape.GetBoundingBox().min.x, -c.radius);
    }
}

// Meshes under a ray straight down at (50, 50), each in its own setting; the vertical action keeps to
// the cell under the ray and to what is shown, the links action reaches every mesh that no hidden
// graphic or actor covers.
TEST_F(geSceneClassesTest, TheGamePickingActionsSelectTheirMeshes)
{
    sgNode root;
    auto* here = new geQuadTreeNode();
    here->Build(0, 0, 0, 100, 100, 0);
    here->SetParent(&root);
    // Only the bounds given to Build are far away. The mesh hung below this cell still lies under
    // the ray, as the links action hits it, so what keeps the vertical action out is its test of
    // the cell.
    auto* away = new geQuadTreeNode();
    away->Build(0, 1000, 1000, 1100, 1100, 0);
    away->SetParent(&root);
    auto* marker = new geCanadairSelection(); // markers and links hold meshes but are never hits
    marker->SetParent(here);
    auto* link = new geResupplyLink();
    link->SetParent(here);
    const struct
    {
        const char* name;
        sgINode* parent;
        bool hideMesh, hideParent;
        // The expected result of each action for the case's mesh. The two columns differ for a
        // hidden mesh and for the cell away from the ray, which the links action accepts and the
        // vertical one does not.
        bool vertical, links;
    } cases[] = {
        {"a shown mesh", here, false, false, true, true},
        {"a hidden mesh", here, true, false, false, true},
        {"under a hidden graphic", new sgGraphic(), false, true, false, false},
        {"under a shown actor", new sgActor(), false, false, true, true},
        {"under a hidden actor", new sgActor(), false, true, false, false},
        {"in a cell away from the ray", away, false, false, false, true},
        {"under the water-bomber marker", marker, false, false, true, true},
        {"under a resupply link", link, false, false, true, true},
    };
    std::vector<sgMesh*> meshes;
    for (const auto& c : cases)
    {
        // The new graphics and actors have no parent yet and are put into the cell under the ray.
        // The cells, the marker and the link already have theirs and stay where they are.
        if (!c.parent->GetParent())
            c.parent->SetParent(here);
        if (c.hideParent)
            static_cast<sgGraphic*>(c.parent)->Hide();
        sgMesh* mesh = tsNewBoxMesh(mmAABB(0, 0, 0, 100, 100, 10));
        // Each box is 10 high and sits 100 above the one before, so the ray meets them one at a
        // time. The meshes line up in one column, which means that the actions have to collect
        // each hit and not just the nearest.
        mesh->SetLocalPosition(mmPnt3<float>(0, 0, 100.0f * float(meshes.size())));
        if (c.hideMesh)
            mesh->Hide();
        // The mesh is stored at the same index as its case, which the checks below rely on.
        mesh->SetParent(c.parent);
        meshes.push_back(mesh);
    }
    for (sgActionPicking* action : std::initializer_list<sgActionPicking*>{&vertical, &links})
    {
        action->Clear();
        action->SetRay(mmPnt3<float>(50, 50, 10000), mmPnt3<float>(0, 0, -1));
        sgTraverser().Traverse(*action, root);
        const kxVector<sgINode*>& hits = action->GetHitNodes();
        // Nodes and points are parallel lists, and the last loop indexes both, so a mismatch has
        // to stop the test.
        ASSERT_EQ(action->GetHitPoints().size(), hits.size());
        for (size_t i = 0; i < meshes.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << cases[i].name << (action == &vertical ? ", vertical" : ", links"));
            const bool hit = std::find(hits.begin(), hits.end(), meshes[i]) != hits.end();
            EXPECT_EQ(hit, action == &vertical ? cases[i].vertical : cases[i].links);
        }
        for (size_t i = 0; i < hits.size(); ++i)
        {
            // Checks the hits from the other side: cells, actors, the marker and the link are not
            // among them.
            EXPECT_EQ(hits[i]->GetClassId(), sgCLASS_MESH);
            // The point is given in the mesh's own frame, so it is 10 for each hit. For the mesh
            // at index 3, placed at z = 300, that is 310 in the world.
            EXPECT_FLOAT_EQ(action->GetHitPoints()[i].z, 10.0f) << "the top face, in the mesh's space";
        }
    }
}
