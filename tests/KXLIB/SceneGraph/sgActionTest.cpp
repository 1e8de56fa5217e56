/*
 * Runs depth-first actions over small node trees. An action holds callbacks by class id; the
 * traverser calls the one for a node's class, and its return value decides whether the walk goes
 * on below that node. The callbacks are plain functions that report through a global list or
 * through the action itself. Picking adds a ray and a hit list, and the controller supplies
 * ready-made culling and render actions for the speed tree.
 */
#include "KXLIB/SceneGraph/sgActionPicking.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgSpeedTree.h"
#include "KXLIB/SpeedTree/stCtrl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
// Callbacks get only the node and the action, so Visit records the names here; a test must clear
// the list before it traverses.
std::vector<std::string> g_visited;

bool Visit(sgINode& node, sgIActionDepthFirst&)
{
    g_visited.push_back(node.GetName().GetText());
    return node.GetName().GetText() != std::string("stop");
}
// Never called: it serves as a second address that differs from Visit when a test compares
// callbacks.
bool Other(sgINode&, sgIActionDepthFirst&)
{
    return true;
}
// Reports every visible graphic whose name starts with 'h' as hit.
bool HitByName(sgINode& node, sgIActionDepthFirst& action)
{
    // The downcast holds because only the picking test installs this callback. The hit is decided
    // by name, not by geometry.
    if (node.GetName().GetText()[0] == 'h')
        static_cast<sgActionPicking&>(action).SetHit();
    return true;
}

sgINode* Named(sgINode* node, const char* name, sgINode* parent)
{
    kxString text;
    text = name;
    node->SetName(text);
    if (parent)
        node->SetParent(parent);
    return node;
}
} // namespace

TEST(sgActionTest, NodesWithoutACallbackArePassedThroughAndFalseSkipsTheSubtree)
{
    sgNode root;
    Named(&root, "root", nullptr);
    sgINode* stop = Named(new sgGraphic(), "stop", &root);
    Named(new sgGraphic(), "hidden-below-stop", stop);
    sgINode* plain = Named(new sgNode(), "plain", &root);
    Named(new sgGraphic(), "leaf", plain);
    sgIActionDepthFirst action(10);
    action.SetCallback(sgCLASS_GRAPHIC, &Visit);
    g_visited.clear();
    sgTraverser().Traverse(action, root);
    EXPECT_EQ(g_visited, (std::vector<std::string>{"stop", "leaf"}));
}

TEST(sgActionTest, InheritingNeverReplacesACallbackAndIdsOutsideTheTableAreIgnored)
{
    sgIActionDepthFirst action(6);
    action.SetCallback(sgCLASS_GRAPHIC, &Visit);
    action.SetCallback(sgCLASS_LIGHT, &Other);
    // The mesh entry is empty and takes Visit; the light entry in the next call already holds
    // Other and keeps it.
    action.InheritCallback(sgCLASS_MESH, sgCLASS_GRAPHIC);
    action.InheritCallback(sgCLASS_LIGHT, sgCLASS_GRAPHIC);
    EXPECT_EQ(action.GetCallback(sgCLASS_MESH), &Visit);
    EXPECT_EQ(action.GetCallback(sgCLASS_LIGHT), &Other);
    action.SetCallback(40, &Visit);
    EXPECT_EQ(action.GetCallback(40), nullptr);
}

TEST(sgActionTest, PickingKeepsEveryHitAndTheNearestByWorldSphere)
{
    sgNode root;
    // The far node is added first, so hit order and distance order differ: from the ray's start at
    // z 100 the sphere centres lie 100 and 10 away.
    auto* far = static_cast<sgGraphic*>(Named(new sgGraphic(), "h-far", &root));
    auto* near = static_cast<sgGraphic*>(Named(new sgGraphic(), "h-near", &root));
    Named(new sgGraphic(), "miss", &root);
    far->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    near->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 90), 1));
    sgActionPicking picking(10);
    picking.SetCallback(sgCLASS_GRAPHIC, &HitByName);
    picking.SetRay(mmPnt3<float>(0, 0, 100), mmPnt3<float>(0, 0, -1));
    sgTraverser().Traverse(picking, root);
    ASSERT_EQ(picking.GetHitNodes().size(), 2u);
    EXPECT_EQ(picking.GetHitNodes()[0], far);
    EXPECT_EQ(picking.GetNearest(), near);

    picking.Clear();
    picking.SetRay(mmPnt3<float>(0, 0, 100), mmPnt3<float>(0, 0, -1));
    picking.SetPickAll(false);
    sgTraverser().Traverse(picking, root);
    EXPECT_EQ(picking.GetHitNodes().size(), 1u) << "without pick all the first hit ends the search";
    EXPECT_TRUE(picking.GetHitPoints().empty());
}

TEST(sgActionTest, TreesTakeTheGraphicCallbacksButCullThemselvesWhenTheControllerHidesThem)
{
    sgActionCtrl actions(42);
    EXPECT_EQ(actions.GetCulling().GetCallback(sgCLASS_SPEED_TREE), &sgActionCulling::CullSpeedTree);
    EXPECT_EQ(actions.GetRender().GetCallback(sgCLASS_SPEED_TREE), actions.GetRender().GetCallback(sgCLASS_GRAPHIC));
    // Two null callbacks would also compare equal, so the check above needs this one.
    EXPECT_NE(actions.GetRender().GetCallback(sgCLASS_SPEED_TREE), nullptr);

    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tree is made from it.
    std::ofstream("tree.spt", std::ios::binary) << "BrigadeTree 1\ntrunk 10 0.5 0.6 8 6\n";
    stCtrl trees;
    sgSpeedTree tree(&trees, kxString("tree.spt"), 800.0f, 1);
    // A view 50 m south of the tree looking north, 90 degrees wide: the tree is in it.
    mmFrustum view;
    view.eye = mmPnt3<float>(0, -5000, 400);
    view.direction = mmPnt3<float>(0, 1, 0);
    view.nearDist = 1.0f;
    view.farDist = 100000.0f;
    const float s = 0.70710678f;
    // The side normals point out of the view. Seen from the eye, the origin lies at (0, 5000,
    // -400); its dot product with the third normal is (-5000 + 400) * s, about -3253, and negative
    // means inside.
    view.sideNormal[0] = mmPnt3<float>(-s, -s, 0);
    view.sideNormal[1] = mmPnt3<float>(s, -s, 0);
    view.sideNormal[2] = mmPnt3<float>(0, -s, -s);
    view.sideNormal[3] = mmPnt3<float>(0, -s, s);
    view.UpdateAnchors();
    actions.GetCulling().SetFrustum(view);
    sgTraverser traverser;
    for (const bool hidden : {true, false})
    {
        SCOPED_TRACE(hidden);
        trees.SetHideTrees(hidden);
        tree.SetInView(hidden); // the culling must change it either way
        traverser.Traverse(actions.GetCulling(), tree);
        EXPECT_EQ(tree.IsInView(), !hidden);
    }
}
