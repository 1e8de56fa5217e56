#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
mmMatrix44 Translation(float x, float y, float z)
{
    mmMatrix44 m;
    m.SetTranslationMatrix(mmPnt3<float>(x, y, z));
    return m;
}

// Counts its own destructions.
class CountedNode : public sgNode
{
public:
    explicit CountedNode(int* deaths) : m_deaths(deaths) {}
    ~CountedNode() override { ++*m_deaths; }

private:
    int* m_deaths;
};
} // namespace

TEST(sgNodeTest, ANewNodeIsAnIdentityNodeWithADirtyWorld)
{
    sgNode node;
    EXPECT_EQ(node.GetClassId(), sgCLASS_NODE);
    EXPECT_TRUE(node.IsKindOf(sgCLASS_NODE));
    EXPECT_FALSE(node.IsKindOf(sgCLASS_GRAPHIC));
    EXPECT_TRUE(node.IsWorldDirty());
    EXPECT_FLOAT_EQ(node.GetWorldMatrix().m[0][0], 1.0f);
    EXPECT_FALSE(node.IsWorldDirty());
    EXPECT_EQ(node.GetUserData(), 0u);
}

TEST(sgNodeTest, TheWorldMatrixAppliesTheLocalMatrixBeforeTheParents)
{
    sgNode root;
    auto* child = new sgNode();
    child->SetParent(&root);
    mmMatrix44 turn;
    turn.SetRotationZ(3.14159265f / 2.0f);
    root.SetLocalMatrix(turn);
    child->SetLocalMatrix(Translation(100, 0, 0));
    const mmPnt3<float> p = child->GetWorldPosition();
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.y, 100.0f, 1e-3f) << "the parent's quarter turn carries the child's offset";

    root.SetLocalMatrix(Translation(5, 0, 0));
    EXPECT_TRUE(child->IsWorldDirty()) << "moving the parent dirties the subtree";
    EXPECT_NEAR(child->GetWorldPosition().x, 105.0f, 1e-3f);
}

TEST(sgNodeTest, SetWorldMatrixCanDeriveTheLocalMatrixFromTheParent)
{
    sgNode root;
    root.SetLocalMatrix(Translation(10, 20, 0));
    auto* child = new sgNode();
    child->SetParent(&root);
    child->SetWorldMatrix(Translation(15, 20, 3), true);
    EXPECT_NEAR(child->GetLocalPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(child->GetLocalPosition().z, 3.0f, 1e-4f);
    EXPECT_NEAR(child->GetWorldPosition().x, 15.0f, 1e-4f);
}

TEST(sgNodeTest, ReparentingMovesTheNodeAndDestroyingARootDestroysItsSubtreeOnce)
{
    int deaths = 0;
    auto* root = new CountedNode(&deaths);
    auto* a = new CountedNode(&deaths);
    auto* b = new CountedNode(&deaths);
    auto* c = new CountedNode(&deaths);
    a->SetParent(root);
    b->SetParent(a);
    c->SetParent(b);
    EXPECT_EQ(root->GetChildCount(), 1);
    c->SetParent(root);
    EXPECT_EQ(b->GetChildCount(), 0);
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChild(1), c);
    root->RemoveChild(b); // not a child: nothing
    EXPECT_EQ(root->GetChildCount(), 2);
    delete b; // leaves its parent
    EXPECT_EQ(a->GetChildCount(), 0);
    delete root;
    EXPECT_EQ(deaths, 4);
}

TEST(sgNodeTest, AGraphicEnclosesEverythingUntilItsSphereIsSetAndItsBoxFollowsTheWorld)
{
    sgGraphic graphic;
    EXPECT_TRUE(graphic.IsKindOf(sgCLASS_GRAPHIC));
    EXPECT_TRUE(graphic.IsKindOf(sgCLASS_NODE));
    EXPECT_FLOAT_EQ(graphic.GetBoundingSphere().radius, std::sqrt(FLT_MAX));
    graphic.SetBoundingBox(mmAABB(-1, -2, 0, 1, 2, 3));
    graphic.SetLocalMatrix(Translation(100, 0, 0));
    mmPnt3<float> lo, hi;
    graphic.GetWorldBoxMinMax(lo, hi);
    EXPECT_FLOAT_EQ(lo.x, 99.0f);
    EXPECT_FLOAT_EQ(hi.z, 3.0f);
    mmPnt3<float> corners[8];
    graphic.GetWorldBoxCorners(corners);
    EXPECT_FLOAT_EQ(corners[7].x, 101.0f);
    EXPECT_FLOAT_EQ(graphic.GetWorldBoundingSphere().centre.x, 100.0f);
    graphic.Hide();
    EXPECT_TRUE(graphic.IsHidden());
    graphic.Show();
    EXPECT_FALSE(graphic.IsHidden());
}
