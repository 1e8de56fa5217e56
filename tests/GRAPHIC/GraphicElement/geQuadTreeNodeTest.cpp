/*
 * Checks a tree of ground cells, each widened by a margin, that holds scene nodes and lists the
 * display components of their entities. Nodes are inserted at the root and sink to a small cell
 * that holds their box, and that cell and those above it gain a height range. Culling, picking,
 * the debug distance, light collection and particle updates then use these ranges and lists to
 * skip whole branches. The particle update relies on the in-view flags that an earlier culling
 * pass has set. The last test fills two equal trees and compares the cells' own subtree culling
 * with a plain walk node by node.
 */
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "WORLD/WorldEntity/weComponent.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "tests/support/tsScenePicking.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace
{
int32_t CountCells(const geQuadTreeNode& cell)
{
    // Counts the cell itself and then its children. For depth 4 that is 1 + 4 + 16 + 64 + 256 =
    // 341.
    int32_t n = 1;
    for (const geQuadTreeNode* child : cell.GetCells())
        n += CountCells(*child);
    return n;
}

// A graphic with a local box placed at a world position.
sgGraphic* Box(float x, float y, float halfX, float halfY, float z0 = 0, float z1 = 10)
{
    auto* node = new sgGraphic();
    // The box is relative to the node, so the tree sees it shifted by the position: x = 800 with a
    // half width of 100 covers 700 to 900.
    node->SetBoundingBox(mmAABB(-halfX, -halfY, z0, halfX, halfY, z1));
    node->SetLocalPosition(mmPnt3<float>(x, y, 0));
    return node;
}

// An entity with a unit display, an item display and a light component.
struct Displayed
{
    Displayed()
    {
        // All three components join the same entity, so a node carrying that entity's address
        // should put one entry in each of a cell's three lists.
        unit.Init(&entity, entity.GetPropertySet(), weCOMP_DU_UNIT);
        item.Init(&entity, entity.GetPropertySet(), weCOMP_DI_ITEM);
        light.Init(&entity, entity.GetPropertySet(), weCOMP_DL_LIGHT);
        for (weComponent* c : {&unit, &item, &light})
            entity.AddComponent(c);
    }
    uintptr_t Word() { return reinterpret_cast<uintptr_t>(&entity); }
    weComponent unit, item, light; // the entity lets its components go without deleting them
    // Declared last and therefore destroyed first, while the components it points to still exist.
    weEntity entity;
};

class geQuadTreeNodeTest : public ::testing::Test
{
protected:
    // Four levels halve the side of 1600 four times, so a leaf is 100 wide before the margin of
    // 150 is added on every side.
    void SetUp() override { root.Build(4, 0, 0, 1600, 1600, 150); }
    geQuadTreeNode root;
};
} // namespace

TEST_F(geQuadTreeNodeTest, BuildingDepthFourGivesThreeHundredFortyOneWidenedCells)
{
    EXPECT_EQ(CountCells(root), 341);
    EXPECT_EQ(root.GetClassId(), sgCLASS_GE_QUADTREE);
    EXPECT_TRUE(root.IsKindOf(sgCLASS_GRAPHIC));
    // The name shows the square before widening, while the cell box below includes the margin.
    EXPECT_STREQ(root.GetName().GetText(), "QuadTreeNode_4_[0,0]-[1600,1600]");
    EXPECT_FLOAT_EQ(root.GetCellBox().min.x, -150.0f);
    EXPECT_FLOAT_EQ(root.GetCellBox().max.y, 1750.0f);
    EXPECT_TRUE(root.IsZRangeEmpty());
    // Child 3 takes the upper half in both x and y, which starts at (800, 800). Three steps into
    // child 0 then keep that corner while the side shrinks from 800 to 100.
    const geQuadTreeNode* leaf = root.GetCells()[3]->GetCells()[0]->GetCells()[0]->GetCells()[0];
    EXPECT_TRUE(leaf->GetCells().empty());
    EXPECT_STREQ(leaf->GetName().GetText(), "QuadTreeNode_0_[800,800]-[900,900]");
    EXPECT_STREQ(leaf->GetName().GetText(), "QuadTreeNode_0_[800,800]-[900,900]") << "asked twice";
    EXPECT_FLOAT_EQ(leaf->GetCellBox().min.x, 800.0f - 150.0f);
    EXPECT_FLOAT_EQ(leaf->GetCellBox().max.x, 900.0f + 150.0f);
}

TEST_F(geQuadTreeNodeTest, ANodeGoesIntoTheSmallestCellThatHoldsItsBox)
{
    sgGraphic* small = Box(50, 50, 10, 10);
    ASSERT_TRUE(root.Insert(small, false));
    const geQuadTreeNode* leaf = root.GetCells()[0]->GetCells()[0]->GetCells()[0]->GetCells()[0];
    EXPECT_EQ(small->GetParent(), leaf);
    EXPECT_FALSE(leaf->IsZRangeEmpty());
    EXPECT_FALSE(root.IsZRangeEmpty()) << "the z range grows up to the root";

    // The box covers x from 700 to 900. The leaf from 700 to 800 reaches from 550 to 950 once
    // widened and holds it. Its right neighbour, from 650 to 1050, would hold it too, but the
    // lower-numbered branch is tried first.
    sgGraphic* straddling = Box(800, 50, 100, 10); // across the middle by 100: the margin holds it
    root.Insert(straddling, false);
    const auto* holder = static_cast<const geQuadTreeNode*>(straddling->GetParent());
    EXPECT_TRUE(holder->GetCells().empty()) << "a leaf holds it thanks to the margin";
    EXPECT_FLOAT_EQ(holder->GetCellBox().min.x, 700.0f - 150.0f) << "the leaf (700, 0)-(800, 100), widened";

    // Covers x from -1200 to 2800, far beyond the widened root, yet the node must not be refused
    // or lost.
    sgGraphic* huge = Box(800, 800, 2000, 10);
    root.Insert(huge, false);
    EXPECT_EQ(huge->GetParent(), &root) << "sticking out of the root: the root takes it";
}

TEST_F(geQuadTreeNodeTest, AnEntityIsIndexedOncePerCellAndRemovalKeepsTheZRange)
{
    // The user word of an entity's node is the entity's address: the cell lists its display parts.
    Displayed shown;
    const uintptr_t entity = shown.Word();
    sgGraphic* a = Box(50, 50, 10, 10, 0, 40);
    sgGraphic* b = Box(60, 60, 10, 10);
    a->SetUserData(entity);
    b->SetUserData(entity);
    root.Insert(a, false);
    root.Insert(b, false);
    auto* cell = static_cast<geQuadTreeNode*>(a->GetParent());
    EXPECT_EQ(b->GetParent(), cell) << "the second node is still hung under the cell";
    EXPECT_TRUE(cell->HasEntity(entity));
    for (const auto* list : {&cell->GetUnits(), &cell->GetItems(), &cell->GetLights()})
        EXPECT_EQ(list->size(), 1u) << "listed once";
    EXPECT_EQ(cell->GetUnits()[0], &shown.unit);
    EXPECT_EQ(cell->GetLights()[0], &shown.light);
    const float top = cell->GetCellBox().max.z;
    // One removal clears the entity from the cell although the second node with the same word
    // still hangs there: entries are kept per entity and not counted per node.
    cell->Remove(a);
    EXPECT_FALSE(cell->HasEntity(entity));
    for (const auto* list : {&cell->GetUnits(), &cell->GetItems(), &cell->GetLights()})
        EXPECT_TRUE(list->empty());
    EXPECT_EQ(a->GetParent(), cell) << "the caller detaches the node";
    // The height range only grows. It stays at 40 after the tall node's removal, so the cell may
    // be larger than its contents need but never too small for them.
    EXPECT_FLOAT_EQ(cell->GetCellBox().max.z, top);
}

TEST_F(geQuadTreeNodeTest, VerticalPickingEntersCellsUnderTheRayAndHitsVisibleBoxes)
{
    tsScenePicking actions;
    auto mesh = [](float x, float y, float top) {
        sgMesh* node = tsNewBoxMesh(mmAABB(-40, -40, 0, 40, 40, top));
        node->SetLocalPosition(mmPnt3<float>(x, y, 0));
        return node;
    };
    // Three meshes share one spot and differ only in height, one of them hidden, and the fourth
    // stands in a far corner. Only the first two may be hit.
    sgMesh* low = mesh(50, 50, 120);
    sgMesh* high = mesh(50, 50, 300);
    sgMesh* hidden = mesh(50, 50, 900);
    sgMesh* elsewhere = mesh(1500, 1500, 500);
    hidden->Hide();
    for (sgMesh* g : {low, high, hidden, elsewhere})
        root.Insert(g, false);
    sgActionPicking& picking = *geActionVerticalPicking::s_Get();
    // The vertical picking action is one shared object, so hits from an earlier use have to be
    // cleared before the ray is set.
    picking.Clear();
    picking.SetRay(mmPnt3<float>(50, 50, 10000), mmPnt3<float>(0, 0, -1));
    sgTraverser().Traverse(picking, root);
    ASSERT_EQ(picking.GetHitNodes().size(), 2u);
    ASSERT_EQ(picking.GetHitPoints().size(), 2u);
    // Hits come in the order the meshes were inserted and not by distance: the lower one is first
    // although the ray from above meets the taller one before it.
    EXPECT_EQ(picking.GetHitNodes()[0], low);
    EXPECT_FLOAT_EQ(picking.GetHitPoints()[0].z, 120.0f);
    EXPECT_FLOAT_EQ(picking.GetHitPoints()[1].z, 300.0f);
    // A triangle's normal is as long as twice its area.
    EXPECT_FLOAT_EQ(mmNormalize(picking.GetHitNormals()[1]).z, 1.0f);
}

TEST(geUtilsTest, ATransformAndItsMatrixConvertBothWays)
{
    geTransform t;
    t.position = mmPnt3<float>(100, -20, 5);
    t.angles = mmPnt3<float>(0.3f, -0.7f, 2.1f);
    mmMatrix44 m;
    geTransformToMatrix(m, t);
    geTransform back;
    geMatrixToTransform(m, back);
    mmMatrix44 again;
    geTransformToMatrix(again, back);
    // Compares the matrices and not the angles, since different sets of angles can describe the
    // same rotation.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(again.m[i][j], m.m[i][j], 1e-5f) << i << "," << j;
    // The conversion from a matrix fills the reference point too, with the same translation as the
    // position.
    EXPECT_FLOAT_EQ(back.reference.x, 100.0f);

    mmAABB box;
    // A null node is accepted and gives a box at zero, so callers need no check of their own.
    geGetBoundingBox(box, nullptr);
    EXPECT_FLOAT_EQ(box.max.x, 0.0f);
    sgGraphic g;
    g.SetBoundingBox(mmAABB(1, 2, 3, 4, 5, 6));
    geGetBoundingBox(box, &g);
    EXPECT_FLOAT_EQ(box.max.z, 6.0f);
}

TEST_F(geQuadTreeNodeTest, ANameGivenToACellHoldsUntilTheCellIsBuiltAgain)
{
    geQuadTreeNode cell;
    cell.Build(0, 0, 0, 100, 50, 0);
    cell.SetName(kxString("Harbour"));
    EXPECT_STREQ(cell.GetName().GetText(), "Harbour");
    // Building again drops the given name and makes one from the new corners, rounded to whole
    // numbers: 100.4 becomes 100 and 50.6 becomes 51.
    cell.Build(0, -100, 0, 100.4f, 50.6f, 0);
    EXPECT_STREQ(cell.GetName().GetText(), "QuadTreeNode_0_[-100,0]-[100,51]");
}

namespace
{
// The level tree of a 100 m level: leaves of 625 cm, widened by 150.
class geQuadTreeLevelTest : public ::testing::Test
{
protected:
    void SetUp() override { root.Build(4, 0, 0, 10000, 10000, 150); }
    void TearDown() override
    {
        // The hooks and the debug switch are static and outlive the fixture. Left set, they would
        // run one test's callbacks inside another.
        geQuadTreeNode::s_SetDisplayHooks(geQuadTreeDisplayHooks());
        geQuadTreeNode::s_SetDebug(false);
    }

    // The cells in view, by walking the tree.
    int32_t CountInView(const geQuadTreeNode& cell) const
    {
        int32_t n = cell.IsInView() ? 1 : 0;
        for (const geQuadTreeNode* child : cell.GetCells())
            n += CountInView(*child);
        return n;
    }
    void Cull(const mmFrustum& view)
    {
        // Sets the view and walks the tree, but registers no callback. A test that wants the cells
        // to cull themselves has to set ActionCulling first.
        actions.GetCulling().SetFrustum(view);
        sgTraverser().Traverse(actions.GetCulling(), root);
    }

    geQuadTreeNode root;
    sgActionCtrl actions{42};
};

// A box-shaped view looking straight down on the ground rectangle (x0, y0)-(x1, y1).
mmFrustum LookDown(float x0, float y0, float x1, float y1)
{
    mmFrustum f;
    f.eye = mmPnt3<float>((x0 + x1) / 2, (y0 + y1) / 2, 100000.0f);
    f.direction = mmPnt3<float>(0, 0, -1);
    f.farDist = 200000.0f;
    // The side planes are parallel to the axes, so the view is a box and does not widen with
    // distance: what lies inside the rectangle is visible at any height within range.
    f.sideNormal[0] = mmPnt3<float>(0, 1, 0);
    f.sideNormal[1] = mmPnt3<float>(0, -1, 0);
    f.sideNormal[2] = mmPnt3<float>(1, 0, 0);
    f.sideNormal[3] = mmPnt3<float>(-1, 0, 0);
    f.halfHeight = (y1 - y0) / 2;
    f.halfWidth = (x1 - x0) / 2;
    f.UpdateAnchors();
    return f;
}
} // namespace

TEST_F(geQuadTreeLevelTest, TheLevelTreeHasThreeHundredFortyOneCellsWithSpheresAroundTheirSquares)
{
    EXPECT_EQ(CountCells(root), 341);
    EXPECT_STREQ(root.GetName().GetText(), "QuadTreeNode_4_[0,0]-[10000,10000]");
    const float widenedRoot = 10000.0f + 300.0f;
    // The radius is half the diagonal of a square whose side is the widened side plus another 150:
    // 10450 x 0.7071 is about 7389 for the root, and 1075 x 0.7071 about 760 for a leaf.
    EXPECT_FLOAT_EQ(root.GetBoundingSphere().radius, (widenedRoot + 150.0f) * 0.70710677f);
    EXPECT_FLOAT_EQ(root.GetBoundingSphere().centre.x, 5000.0f);
    // The child number adds 1 for the upper half in x and 2 for the upper half in y. The path 1,
    // 2, 0, 3 moves the corner from (5000, 0) to (5000, 2500), stays there, and ends at (5625,
    // 3125).
    const geQuadTreeNode* leaf = root.GetCells()[1]->GetCells()[2]->GetCells()[0]->GetCells()[3];
    EXPECT_STREQ(leaf->GetName().GetText(), "QuadTreeNode_0_[5625,3125]-[6250,3750]");
    EXPECT_FLOAT_EQ(leaf->GetBoundingSphere().radius, (625.0f + 300.0f + 150.0f) * 0.70710677f);
    EXPECT_FLOAT_EQ(leaf->GetBoundingSphere().centre.y, 3437.5f);
}

TEST_F(geQuadTreeLevelTest, ANodeFallsIntoTheFirstSmallestCellHoldingAllItsCorners)
{
    const struct
    {
        const char* name;
        // Half is used for both x and y. The margin decides the cases: 5025 with 75 ends at 5100,
        // inside the left half's 5150, while 5000 with 200 covers 4800 to 5200 and fits neither
        // half, so the root keeps it. A box touching the edge at 10150 still counts as inside.
        float x, y, half;
        float cellX0, cellX1; // the holder's rectangle before widening
        bool leaf;
    } cases[] = {
        {"inside a leaf", 100, 100, 10, 0, 625, true},
        {"on the boundary of two halves: the lower-numbered child", 5000, 100, 0, 4375, 5000, true},
        {"straddling by less than the margin", 5025, 100, 75, 4375, 5000, true},
        {"straddling by more than the margin: the smallest cell around both", 5000, 100, 200, 0, 10000, false},
        {"on the widened root's edge", 10150, 100, 0, 9375, 10000, true},
        {"outside the widened root: the root", 10200, 100, 0, 0, 10000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sgGraphic* node = Box(c.x, c.y, c.half, c.half);
        root.Insert(node, false);
        const auto* holder = static_cast<const geQuadTreeNode*>(node->GetParent());
        ASSERT_NE(holder, nullptr);
        EXPECT_FLOAT_EQ(holder->GetCellBox().min.x, c.cellX0 - 150.0f);
        EXPECT_FLOAT_EQ(holder->GetCellBox().max.x, c.cellX1 + 150.0f);
        EXPECT_EQ(holder->GetCells().empty(), c.leaf);
    }
}

TEST_F(geQuadTreeLevelTest, AWholeSubtreeIsPlacedByTheBoxAroundAllItsGraphics)
{
    sgGraphic* truck = Box(100, 100, 10, 10);
    sgGraphic* ladder = Box(700, 0, 10, 10, 0, 900); // reaches into the next leaf, 600 cm along x
    ladder->SetParent(truck);
    // The collect action has to exist before the insert that measures a whole subtree and is
    // destroyed right after it. The later insert of a single node runs without one.
    geQuadTreeNode::CreateCollectAction();
    root.Insert(truck, true);
    geQuadTreeNode::DestroyCollectAction();
    const auto* holder = static_cast<const geQuadTreeNode*>(truck->GetParent());
    // The ladder's position is relative to the truck, so it ends at x = 810, past the first leaf's
    // 775. The common box from 90 to 810 first fits the cell from 0 to 1250.
    EXPECT_FLOAT_EQ(holder->GetCellBox().max.x, 1250.0f + 150.0f) << "the cell of 1250 cm holds both";
    EXPECT_FLOAT_EQ(holder->GetCellBox().max.z, 900.0f);
    sgGraphic* alone = Box(100, 100, 10, 10);
    sgGraphic* far = Box(700, 0, 10, 10);
    far->SetParent(alone);
    root.Insert(alone, false);
    EXPECT_FLOAT_EQ(static_cast<const geQuadTreeNode*>(alone->GetParent())->GetCellBox().max.x, 625.0f + 150.0f)
        << "the node's own box only";
}

TEST_F(geQuadTreeLevelTest, LightsAreCollectedStrictlyWithinTheRadius)
{
    // Each light component holds one light node, placed by the test.
    static std::map<weComponent*, sgLight*> lightOf;
    static int32_t asked = 0;
    lightOf.clear();
    asked = 0;
    geQuadTreeDisplayHooks hooks;
    hooks.lightNodes = [](weComponent& light, kxVector<sgLight*>& out) {
        ++asked;
        out.push_back(lightOf[&light]);
    };
    geQuadTreeNode::s_SetDisplayHooks(hooks);
    Displayed near, edge, far;
    sgLight nearLight, edgeLight, farLight;
    const struct
    {
        Displayed* entity;
        sgLight* light;
        float x;
    } placed[] = {{&near, &nearLight, 1100}, {&edge, &edgeLight, 1500}, {&far, &farLight, 9000}};
    for (const auto& p : placed)
    {
        sgGraphic* node = Box(p.x, 1000, 5, 5);
        // The word links the node to its entity, and through it the cell lists the light
        // component. The light itself is not put into the tree, so the hook is the only way to
        // reach it.
        node->SetUserData(p.entity->Word());
        root.Insert(node, false);
        p.light->SetLocalPosition(mmPnt3<float>(p.x, 1000, 0));
        lightOf[&p.entity->light] = p.light;
    }
    kxVector<sgLight*> found;
    // The lights are 100, 500 and 8000 away. The second is asked for because its cell is within
    // reach, but a distance equal to the radius is rejected; half a unit more lets it in.
    root.CollectLights(mmPnt3<float>(1000, 1000, 0), 500.0f, found);
    ASSERT_EQ(found.size(), 1u) << "the light exactly 500 away stays out";
    EXPECT_EQ(found[0], &nearLight);
    EXPECT_EQ(asked, 2) << "the far cell is not looked into";
    found.clear();
    root.CollectLights(mmPnt3<float>(1000, 1000, 0), 500.5f, found);
    EXPECT_EQ(found.size(), 2u);
}

TEST_F(geQuadTreeLevelTest, OnlyCellsWithContentsComeIntoViewAndLeaveItWithTheirChildren)
{
    // From here on, a cell decides by its own culling function. The flags stay in the tree between
    // the passes below, so each view starts from what the last one left.
    actions.GetCulling().SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionCulling);
    sgGraphic* node = Box(100, 100, 10, 10);
    node->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 15.0f));
    root.Insert(node, false);
    const geQuadTreeNode* leaf = static_cast<const geQuadTreeNode*>(node->GetParent());

    Cull(LookDown(0, 0, 10000, 10000));
    EXPECT_EQ(CountInView(root), 5) << "the root and the four cells down to the leaf; empty cells never";
    EXPECT_TRUE(leaf->IsInView());
    EXPECT_TRUE(node->IsInView());

    // The second view touches no cell, but the cells seen before are still walked once. Without
    // that last visit, the node and the inner cells would keep a stale in-view flag.
    Cull(LookDown(20000, 20000, 30000, 30000));
    EXPECT_EQ(CountInView(root), 0) << "the cells under a cell that left the view leave it too";
    EXPECT_FALSE(node->IsInView()) << "the node below was visited once more";

    // The filled branch ends at 5150 with its margin and the view starts at 6000, so only the
    // root's box overlaps it. The quarter that does lie in view is still empty and stays out.
    Cull(LookDown(6000, 6000, 10000, 10000));
    EXPECT_EQ(CountInView(root), 1) << "only the root reaches into this view";

    sgGraphic* elsewhere = Box(9000, 9000, 10, 10);
    root.Insert(elsewhere, false);
    Cull(LookDown(6000, 6000, 10000, 10000));
    // The new node fills the branch at 9000, so the same view now finds the root and four cells
    // below it.
    EXPECT_EQ(CountInView(root), 5);
    EXPECT_FALSE(leaf->IsInView());
}

TEST_F(geQuadTreeLevelTest, PickingEntersOnlyFilledCellsTheRayCrosses)
{
    sgGraphic* node = Box(100, 100, 10, 10, 0, 50);
    root.Insert(node, false);
    auto* leaf = static_cast<geQuadTreeNode*>(node->GetParent());
    geQuadTreeNode* empty = root.GetCells()[3];
    sgActionPicking picking(42);
    const struct
    {
        const char* name;
        geQuadTreeNode* cell;
        // The leaf reaches 775 in x and y with its margin, and its contents fill heights 0 to 50.
        // The ray at 3000 misses it sideways, and the level ray at 60 passes over it.
        mmPnt3<float> origin, direction;
        bool descends;
    } cases[] = {
        {"down onto the filled leaf", leaf, {100, 100, 1000}, {0, 0, -1}, true},
        {"down beside it", leaf, {3000, 3000, 1000}, {0, 0, -1}, false},
        {"above its z range, level", leaf, {-1000, 100, 60}, {1, 0, 0}, false},
        {"down onto an empty cell", empty, {8000, 8000, 1000}, {0, 0, -1}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        picking.SetRay(c.origin, c.direction);
        // The result word is reached by reference and set to zero before each call, so the check
        // below shows that the cell itself wrote no hit.
        picking.GetResultWord() = 0;
        EXPECT_EQ(geQuadTreeNode::ActionPicking(*c.cell, picking), c.descends);
        EXPECT_EQ(picking.GetResultWord(), 0u) << "a cell is never a hit";
    }
}

TEST_F(geQuadTreeLevelTest, ACellsDistanceCountsOnlyInDebugViewsAndItsDrawingNeedsContents)
{
    sgGraphic* node = Box(100, 100, 10, 10);
    root.Insert(node, false);
    auto* leaf = static_cast<geQuadTreeNode*>(node->GetParent());
    leaf->SetInView(true);
    sgActionDistance distance(42);
    // The camera stands over the leaf's middle, so the sideways distance is zero and the expected
    // value is simply its height of 1000.
    distance.SetCameraPosition(mmPnt3<float>(312.5f, 312.5f, 1000.0f)); // above the leaf's centre
    float value = 5.0f;
    // The return value and the distance say different things: true lets the walk go on to the
    // contents, while -1 means that the cell itself has no distance. The starting value of 5 shows
    // that it is overwritten.
    EXPECT_TRUE(geQuadTreeNode::ActionDistance(value, *leaf, distance));
    EXPECT_EQ(value, -1.0f);
    EXPECT_FALSE(leaf->IsRenderable());
    geQuadTreeNode::s_SetDebug(true);
    EXPECT_TRUE(leaf->IsRenderable());
    EXPECT_TRUE(geQuadTreeNode::ActionDistance(value, *leaf, distance));
    EXPECT_FLOAT_EQ(value, 1000.0f);
    leaf->SetInView(false);
    // Out of view, even a debug cell gives -1, and the walk stops at it.
    EXPECT_FALSE(geQuadTreeNode::ActionDistance(value, *leaf, distance));
    EXPECT_EQ(value, -1.0f);
}

TEST_F(geQuadTreeLevelTest, TheParticleUpdateWalksTheListsOfCellsInViewOnly)
{
    static std::vector<std::pair<weComponent*, char>> updated;
    updated.clear();
    geQuadTreeDisplayHooks hooks;
    hooks.unitParticles = [](weComponent& unit, float elapsed, double) {
        EXPECT_EQ(elapsed, 40.0f);
        updated.emplace_back(&unit, 'u');
    };
    hooks.itemParticles = [](weComponent& item, float, double) { updated.emplace_back(&item, 'i'); };
    geQuadTreeNode::s_SetDisplayHooks(hooks);
    Displayed seen, unseen;
    sgGraphic* a = Box(100, 100, 10, 10);
    a->SetUserData(seen.Word());
    sgGraphic* b = Box(9000, 9000, 10, 10);
    b->SetUserData(unseen.Word());
    root.Insert(a, false);
    root.Insert(b, false);
    actions.GetCulling().SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionCulling);
    // Culling has to run before the update, which reads the in-view flags. The view ends at 1000,
    // so the branch around 9000 stays out and its entity must not be updated.
    Cull(LookDown(0, 0, 1000, 1000));

    sgActionParticleUpdate& update = actions.GetParticleUpdate();
    update.SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionParticleUpdate);
    static int32_t graphicsVisited = 0;
    graphicsVisited = 0;
    update.SetCallback(sgCLASS_GRAPHIC, [](sgINode&, sgIActionDepthFirst&) {
        ++graphicsVisited;
        return true;
    });
    update.SetFrameTime(40.0f);
    sgTraverser().Traverse(update, root);
    // The unit's hook runs before the item's, and the frame time of 40 arrives unchanged as the
    // elapsed time.
    EXPECT_EQ(updated, (std::vector<std::pair<weComponent*, char>>{{&seen.unit, 'u'}, {&seen.item, 'i'}}));
    // The components are reached through the cells' lists, so the walk must not continue into the
    // nodes hanging below the cells.
    EXPECT_EQ(graphicsVisited, 0) << "the scene below the cells is not walked";
}

namespace
{
// Culling of a cell as every other node is culled: the box test, then the walk of the general action
// into its children while it is or was in view.
bool CullCellNodeByNode(sgINode& node, sgIActionDepthFirst& action)
{
    auto& cell = static_cast<geQuadTreeNode&>(node);
    const bool before = cell.IsInView();
    // An empty cell is refused before the box test, since without contents it has no usable height
    // range.
    const bool now = !cell.IsZRangeEmpty() && static_cast<sgActionCulling&>(action).GetFrustum().IsBoxVisible(cell.GetCellBox());
    cell.SetInView(now);
    // A cell that has just left the view is entered one last time, so that its children can clear
    // their flags as well. After that its whole branch is skipped.
    return before || now;
}

// One level filled twice alike: items with their spheres about their boxes, some hidden, some with a
// sphere off their box or reaching far beyond it, some with a part below them, a few of a class with
// its own culling; the cells of one tree cull their own subtree, those of the other go node by node.
struct TwinLevels
{
    static constexpr float kSide = 100000.0f;

    explicit TwinLevels(uint32_t seed)
    {
        // Both trees get the same shape and margin. Any difference in the flags can then come only
        // from the way their cells are culled.
        for (geQuadTreeNode* root : {&fast, &reference})
            root->Build(4, 0, 0, kSide, kSide, 150);
        uint32_t state = seed;
        auto next = [&state] {
            // The unsigned arithmetic wraps, which gives the same sequence for a seed on every
            // run. The upper 24 bits, divided by 2 to the power of 24, give a value from 0 up to
            // but not including 1.
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 24);
        };
        for (int32_t i = 0; i < 600; ++i)
        {
            // All random values are drawn before the loop over the twins. Drawing inside it would
            // give the two trees different items.
            const float x = next() * kSide, y = next() * kSide, size = 20 + next() * 3000;
            const float kind = next(), offset = next(), z = next() * 2000;
            for (int32_t twin = 0; twin < 2; ++twin)
            {
                // The ranges of kind do not overlap, so an item has at most one peculiarity: below
                // 0.05 its own class, 0.1 to 0.15 hidden, 0.15 to 0.25 with a part, 0.8 to 0.9 an
                // oversized sphere, above 0.9 a displaced one.
                sgGraphic* node = kind < 0.05f ? new sgMeshLike() : new sgGraphic();
                node->SetBoundingBox(mmAABB(-size, -size, 0, size, size, size));
                mmSphere sphere(mmPnt3<float>(0, 0, size / 2), size * 1.5f);
                // Shifts the sphere by up to half the level along x. The cell is chosen by the
                // box, so the node's own sphere test can disagree with the cell it hangs in.
                if (kind > 0.9f)
                    sphere = mmSphere(mmPnt3<float>(kSide * (offset - 0.5f), 0, 0), size * 0.2f); // off its box
                else if (kind > 0.8f)
                    sphere.radius = size * 20; // far beyond its box
                node->SetBoundingSphere(sphere);
                node->SetLocalPosition(mmPnt3<float>(x, y, z));
                if (kind > 0.1f && kind < 0.15f)
                    node->Hide();
                if (kind > 0.15f && kind < 0.25f)
                {
                    auto* part = new sgGraphic();
                    part->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), size));
                    // Placed at three times the size, the part lies wholly outside its parent's
                    // box, and the insert looks at the parent's own box alone.
                    part->SetLocalPosition(mmPnt3<float>(size * 3, 0, 0));
                    part->SetParent(node);
                }
                (twin ? reference : fast).Insert(node, false);
                (twin ? referenceNodes : fastNodes).push_back(node);
            }
        }
        // Both controllers get the same callback for the special class. Only the callback for the
        // cells differs between them.
        for (sgActionCtrl* actions : {&fastActions, &referenceActions})
            actions->GetCulling().SetCallback(sgMeshLike::CLASS_ID, &CullMeshLike);
        fastActions.GetCulling().SetCallback(sgCLASS_GE_QUADTREE, &geQuadTreeNode::ActionCulling);
        referenceActions.GetCulling().SetCallback(sgCLASS_GE_QUADTREE, &CullCellNodeByNode);
    }

    // A class culled by its centre alone, always descending.
    struct sgMeshLike : sgGraphic
    {
        static constexpr int32_t CLASS_ID = 31;
        int32_t GetClassId() const override { return CLASS_ID; }
    };
    static bool CullMeshLike(sgINode& node, sgIActionDepthFirst& action)
    {
        auto& graphic = static_cast<sgGraphic&>(node);
        // A radius of 0 tests the position alone, so the result can differ from a test of the
        // node's sphere. A cell that culls its subtree itself must still respect such a callback.
        graphic.SetInView(static_cast<sgActionCulling&>(action).GetFrustum().TestSphere(graphic.GetWorldPosition(), 0));
        return true;
    }

    // Every in-view flag of a tree (cells and nodes, depth first).
    static void Flags(sgINode& node, std::vector<bool>& out)
    {
        // The flags are listed in the order of the walk. Since both trees were filled in the same
        // order, equal positions in the two lists belong to twin nodes.
        if (node.IsKindOf(sgCLASS_GRAPHIC))
            out.push_back(static_cast<sgGraphic&>(node).IsInView());
        for (int32_t i = 0; i < node.GetChildCount(); ++i)
            Flags(*node.GetChild(i), out);
    }

    geQuadTreeNode fast, reference;
    std::vector<sgGraphic*> fastNodes, referenceNodes; // owned by the trees
    sgActionCtrl fastActions{42}, referenceActions{42};
};

mmFrustum BoxView(float x0, float y0, float x1, float y1)
{
    mmFrustum f;
    f.eye = mmPnt3<float>((x0 + x1) / 2, (y0 + y1) / 2, 50000.0f);
    f.direction = mmPnt3<float>(0, 0, -1);
    // With the eye at 50000, the near and far distances cover heights from 49900 down to -10000.
    f.nearDist = 100.0f;
    f.farDist = 60000.0f;
    f.sideNormal[0] = mmPnt3<float>(0, 1, 0);
    f.sideNormal[1] = mmPnt3<float>(0, -1, 0);
    f.sideNormal[2] = mmPnt3<float>(1, 0, 0);
    f.sideNormal[3] = mmPnt3<float>(-1, 0, 0);
    f.halfHeight = (y1 - y0) / 2;
    f.halfWidth = (x1 - x0) / 2;
    f.UpdateAnchors();
    return f;
}

// A perspective view from eye towards target with a half-angle of 45 degrees both ways.
mmFrustum Perspective(const mmPnt3<float>& eye, const mmPnt3<float>& target, float nearDist, float farDist)
{
    mmFrustum f;
    f.eye = eye;
    f.direction = mmNormalize(target - eye);
    f.nearDist = nearDist;
    f.farDist = farDist;
    mmPnt3<float> side, up;
    mmPnt3<float>::Cross(side, f.direction, mmPnt3<float>(0, 0, 1));
    side = mmNormalize(side);
    mmPnt3<float>::Cross(up, side, f.direction);
    // Sine and cosine of 45 degrees. The normals have length 1 and point outwards: a point 10
    // ahead and 10 up gives 0 and lies on the upper plane, while 10 ahead and 4 up gives about
    // -4.2 and is inside.
    const float h = std::sqrt(0.5f);
    f.sideNormal[0] = up * h - f.direction * h;
    f.sideNormal[1] = up * -h - f.direction * h;
    f.sideNormal[2] = side * h - f.direction * h;
    f.sideNormal[3] = side * -h - f.direction * h;
    f.UpdateAnchors();
    return f;
}
} // namespace

TEST(geQuadTreeCullingTest, CellsCullingTheirOwnSubtreeLeaveEveryFlagAsTheNodeByNodeWalkDoes)
{
    const float s = TwinLevels::kSide;
    const struct
    {
        const char* what;
        mmFrustum view;
    } steps[] = {
        {"a quarter from above", BoxView(0, 0, s / 2, s / 2)},
        {"a strip across the middle", BoxView(s * 0.3f, 0, s * 0.55f, s)},
        {"nothing: far away", BoxView(5 * s, 5 * s, 6 * s, 6 * s)},
        {"all of it", BoxView(-s, -s, 2 * s, 2 * s)},
        {"a corner on a cell boundary", BoxView(s / 4, s / 4, s * 0.375f, s * 0.375f)},
        {"perspective over the middle", Perspective({s / 2, -s / 4, 20000}, {s / 2, s / 2, 0}, 10, 150000)},
        {"perspective, close and low", Perspective({s / 8, s / 8, 300}, {s, s, 0}, 50, 40000)},
        {"perspective looking up: only tall items", Perspective({s / 2, s / 2, -5000}, {s / 2, s / 2, 0}, 10, 1e6f)},
        {"a quarter again", BoxView(0, 0, s / 2, s / 2)},
    };
    for (uint32_t seed : {1u, 77u})
    {
        // Built once per seed and not once per step, since fresh trees would have no earlier flags
        // to clear.
        TwinLevels levels(seed);
        for (const auto& step : steps)
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << step.what);
            levels.fastActions.GetCulling().SetFrustum(step.view);
            levels.referenceActions.GetCulling().SetFrustum(step.view);
            sgTraverser().Traverse(levels.fastActions.GetCulling(), levels.fast);
            sgTraverser().Traverse(levels.referenceActions.GetCulling(), levels.reference);
            std::vector<bool> fast, reference;
            TwinLevels::Flags(levels.fast, fast);
            TwinLevels::Flags(levels.reference, reference);
            // The loop below uses one index for both lists, so unequal lengths have to stop the
            // test first.
            ASSERT_EQ(fast.size(), reference.size());
            int32_t differences = 0, seen = 0;
            for (size_t i = 0; i < fast.size(); ++i)
            {
                differences += fast[i] != reference[i];
                seen += reference[i];
            }
            // The message adds how many flags the reference walk had set, which shows whether a
            // step compared visible nodes or only empty views.
            EXPECT_EQ(differences, 0) << seen << " flags set by the walk";
        }
    }
}
