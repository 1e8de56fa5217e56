#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "GRAPHIC/GraphicElement/geUtils.h"
#include "KXLIB/SceneGraph/sgTraverser.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>

namespace
{
int32_t CountCells(const geQuadTreeNode& cell)
{
    int32_t n = 1;
    for (const geQuadTreeNode* child : cell.GetCells())
        n += CountCells(*child);
    return n;
}

// A graphic with a local box placed at a world position.
sgGraphic* Box(float x, float y, float halfX, float halfY, float z0 = 0, float z1 = 10)
{
    auto* node = new sgGraphic();
    node->SetBoundingBox(mmAABB(-halfX, -halfY, z0, halfX, halfY, z1));
    node->SetLocalPosition(mmPnt3<float>(x, y, 0));
    return node;
}

class geQuadTreeNodeTest : public ::testing::Test
{
protected:
    void SetUp() override { root.Build(4, 0, 0, 1600, 1600, 150); }
    geQuadTreeNode root;
};
} // namespace

TEST_F(geQuadTreeNodeTest, BuildingDepthFourGivesThreeHundredFortyOneWidenedCells)
{
    EXPECT_EQ(CountCells(root), 341);
    EXPECT_EQ(root.GetClassId(), sgCLASS_GE_QUADTREE);
    EXPECT_TRUE(root.IsKindOf(sgCLASS_GRAPHIC));
    EXPECT_STREQ(root.GetName().GetText(), "QuadTreeNode_4_[0,0]-[1600,1600]");
    EXPECT_FLOAT_EQ(root.GetCellBox().min.x, -150.0f);
    EXPECT_FLOAT_EQ(root.GetCellBox().max.y, 1750.0f);
    EXPECT_TRUE(root.IsZRangeEmpty());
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

    sgGraphic* straddling = Box(800, 50, 100, 10); // across the middle by 100: the margin holds it
    root.Insert(straddling, false);
    const auto* holder = static_cast<const geQuadTreeNode*>(straddling->GetParent());
    EXPECT_TRUE(holder->GetCells().empty()) << "a leaf holds it thanks to the margin";
    EXPECT_FLOAT_EQ(holder->GetCellBox().min.x, 700.0f - 150.0f) << "the leaf (700, 0)-(800, 100), widened";

    sgGraphic* huge = Box(800, 800, 2000, 10);
    root.Insert(huge, false);
    EXPECT_EQ(huge->GetParent(), &root) << "sticking out of the root: the root takes it";
}

TEST_F(geQuadTreeNodeTest, AnEntityIsIndexedOncePerCellAndRemovalKeepsTheZRange)
{
    const uintptr_t entity = 0x10000;
    sgGraphic* a = Box(50, 50, 10, 10, 0, 40);
    sgGraphic* b = Box(60, 60, 10, 10);
    a->SetUserData(entity);
    b->SetUserData(entity);
    root.Insert(a, false);
    root.Insert(b, false);
    auto* cell = static_cast<geQuadTreeNode*>(a->GetParent());
    EXPECT_EQ(b->GetParent(), cell) << "the second node is still hung under the cell";
    EXPECT_TRUE(cell->HasEntity(entity));
    const float top = cell->GetCellBox().max.z;
    cell->Remove(a);
    EXPECT_FALSE(cell->HasEntity(entity));
    EXPECT_EQ(a->GetParent(), cell) << "the caller detaches the node";
    EXPECT_FLOAT_EQ(cell->GetCellBox().max.z, top);
}

TEST_F(geQuadTreeNodeTest, VerticalPickingEntersCellsUnderTheRayAndHitsVisibleBoxes)
{
    sgGraphic* low = Box(50, 50, 40, 40, 0, 120);
    sgGraphic* high = Box(50, 50, 40, 40, 0, 300);
    sgGraphic* hidden = Box(50, 50, 40, 40, 0, 900);
    sgGraphic* elsewhere = Box(1500, 1500, 40, 40, 0, 500);
    hidden->Hide();
    for (sgGraphic* g : {low, high, hidden, elsewhere})
        root.Insert(g, false);
    geActionLinksPicking& picking = geActionLinksPicking::s_GetInstance();
    picking.Clear();
    picking.SetRay(mmPnt3<float>(50, 50, 10000), mmPnt3<float>(0, 0, -1));
    sgTraverser().Traverse(picking, root);
    ASSERT_EQ(picking.GetHitNodes().size(), 2u);
    ASSERT_EQ(picking.GetHitPoints().size(), 2u);
    EXPECT_EQ(picking.GetHitNodes()[0], low);
    EXPECT_FLOAT_EQ(picking.GetHitPoints()[0].z, 120.0f);
    EXPECT_FLOAT_EQ(picking.GetHitPoints()[1].z, 300.0f);
    EXPECT_FLOAT_EQ(picking.GetHitNormals()[1].z, 1.0f);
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
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(again.m[i][j], m.m[i][j], 1e-5f) << i << "," << j;
    EXPECT_FLOAT_EQ(back.reference.x, 100.0f);

    mmAABB box;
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
    cell.Build(0, -100, 0, 100.4f, 50.6f, 0);
    EXPECT_STREQ(cell.GetName().GetText(), "QuadTreeNode_0_[-100,0]-[100,51]");
}
