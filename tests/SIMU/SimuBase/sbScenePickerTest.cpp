/*
 * Checks how a downward ray finds the ground height in a scene, and how the quad tree keeps entity
 * nodes. Scenes are flat slabs hung under a root node, whose user word holds either a small kind
 * number or an entity pointer; the picker accepts or rejects a hit by that word and a mask. The
 * height result has three forms: 0 when nothing was hit, -FLT_MAX when something was hit but
 * nothing accepted, and otherwise the height of the highest accepted hit. The last test moves one
 * entity node between tree cells and counts where it hangs.
 */
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "SIMU/SimuBase/sbQuadTreeManager.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "sbSpatialTestSupport.h"
#include "tests/support/tsScenePicking.h"

#include <cfloat>
#include <functional>

namespace
{
class sbScenePickerTest : public sbSpatialFixture
{
protected:
    // A slab under (0, 0)..(200, 200) with its top at the given height, hung under the scene root.
    sgGraphic* Slab(float top, uintptr_t user)
    {
        // The slab is 10 thick, so its underside lies at top - 10.
        sgGraphic* node = tsNewBoxMesh(mmAABB(0, 0, top - 10, 200, 200, top));
        node->SetUserData(user);
        node->SetParent(&root);
        return node;
    }
    float Pick(uint32_t mask, mmPnt3<float>* normal = nullptr)
    {
        // An unlikely start value, so a test can tell a normal that was written from one left
        // untouched.
        mmPnt3<float> n(9, 9, 9);
        const float h = picker.PickHeight(mmPnt3<float>(100, 100, 10000), n, mask);
        if (normal)
            *normal = n;
        return h;
    }
    uintptr_t EntityWord(weEntity* e) { return reinterpret_cast<uintptr_t>(e); }

    tsScenePicking actions;
    sgNode root;
    sbScenePicker picker;
};
} // namespace

TEST_F(sbScenePickerTest, ARayThatHitsNothingAnswersZeroAndLeavesTheNormal)
{
    mmPnt3<float> normal;
    // Without a scene and with an empty one the answer is the same 0, so a caller cannot tell the
    // two apart by the height.
    EXPECT_FLOAT_EQ(Pick(0x4F, &normal), 0.0f) << "no scene";
    picker.SetScene(&root);
    EXPECT_FLOAT_EQ(Pick(0x4F, &normal), 0.0f);
    EXPECT_FLOAT_EQ(normal.x, 9.0f);
    EXPECT_TRUE(picker.PickDown(mmPnt3<float>(100, 100, 10000)).empty());
}

TEST_F(sbScenePickerTest, OnlyAMovableItemUnderTheRayAnswersMinusFltMax)
{
    weEntity* item = nullptr;
    sbCoEntityPosition* position = MakePositioned(sbENTITY_ITEM, sbTestPose(100, 100), &item);
    Slab(50, EntityWord(item));
    picker.SetScene(&root);
    mmPnt3<float> normal;
    EXPECT_EQ(Pick(0x4F, &normal), -FLT_MAX) << "an entity position is not a background element";
    // The normal is written although the hit was rejected, unlike the case where the ray meets
    // nothing.
    EXPECT_FLOAT_EQ(normal.z, 1.0f);
    position->SetBackground(true);
    EXPECT_FLOAT_EQ(Pick(0x4F), 50.0f);
    // 0x4D is 0x4F without bit 0x02, so the item is refused by the mask even though it now counts
    // as background.
    EXPECT_EQ(Pick(0x4D), -FLT_MAX) << "items need mask 0x02";
}

TEST_F(sbScenePickerTest, TheHighestAcceptedHitWinsWithItsNormal)
{
    Slab(120, 0x01);
    auto* upper = Slab(300, 0x08);
    mmMatrix44 tilt; // the upper slab is turned upside down about x: its top face looks down
    tilt.SetRotationX(3.14159265f);
    // Height z becomes 600 - z, so 290..300 turns into 300..310, and y becomes 200 - y, which
    // keeps the slab under the ray at (100, 100).
    tilt.SetTranslation(mmPnt3<float>(0, 200, 600));
    upper->SetLocalMatrix(tilt);
    picker.SetScene(&root);
    mmPnt3<float> normal;
    const float h = Pick(0x4F, &normal);
    EXPECT_NEAR(h, 310.0f, 1e-3f) << "the turned slab spans 300..310 in the world";
    // The face on top in the world is the slab's own underside, so its local normal points down
    // and has to be turned with the node.
    EXPECT_NEAR(normal.z, 1.0f, 1e-5f) << "its world normal";
    EXPECT_FLOAT_EQ(Pick(0x04, &normal), 120.0f) << "kind 0x08 needs mask 0x08";
}

TEST_F(sbScenePickerTest, UserWordsDecideByKindOrEntity)
{
    weEntity* staticItem = nullptr;
    MakePositioned(sbENTITY_STATIC_ITEM, sbTestPose(0, 0), &staticItem);
    weComponent* position = staticItem->GetComponent(weCOMP_SB_ENTITY_POSITION);
    // Without this the static item would be rejected as a plain positioned entity, whatever the
    // mask.
    static_cast<sbCoEntityPosition*>(position)->SetBackground(true);
    weEntity* room = MakeEntity(sbENTITY_ROOM);
    weEntity* bare = MakeEntity(sbENTITY_ITEM); // no position component: accepted
    // Kinds 0x01 and 0x09 both answer to mask 0x04 and not to 0x08. 0x10 to 0x80 are paired with a
    // mask of the same value. 0x00, 0x02 and 0x101 fail even with 0xFF, and so does a room entity.
    const struct
    {
        uintptr_t user;
        uint32_t mask;
        bool accepted;
    } cases[] = {
        {0x01, 0x04, true},   {0x01, 0x08, false}, {0x09, 0x04, true},  {0x09, 0x08, false},
        {0x10, 0x10, true},   {0x20, 0x20, true},  {0x40, 0x40, true},  {0x80, 0x80, true},
        {0x101, 0xFF, false}, {0x02, 0xFF, false}, {0x00, 0xFF, false}, {EntityWord(staticItem), 0x01, true},
        {EntityWord(staticItem), 0x02, false},     {EntityWord(room), 0xFF, false},
        {EntityWord(bare), 0x02, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.user << " " << c.mask);
        EXPECT_EQ(sbScenePicker::AcceptsUserData(c.user, c.mask), c.accepted);
    }
}

TEST_F(sbScenePickerTest, TheBaseGraphicClassIsSkipped)
{
    // The game's actions never report the base class; one that did still gives no ground.
    sgINode* mesh = tsNewBoxMesh(mmAABB(0, 0, 0, 200, 200, 80));
    class BaseElement : public sgMesh
    {
    public:
        int32_t GetClassId() const override { return sgCLASS_GE_BASE; }
    };
    auto* node = new BaseElement();
    // The new node is loaded by the name of the helper mesh, which is then no longer needed and
    // deleted.
    node->Load(mesh->GetName());
    delete mesh;
    // Kind 0x01 passes mask 0x4F, so a refusal can come from the class alone.
    node->SetUserData(0x01);
    node->SetParent(&root);
    picker.SetScene(&root);
    // Makes the picking action report the base class as a hit. With the callback taken away again
    // below, the ray passes through and the answer changes from -FLT_MAX to 0.
    geActionVerticalPicking::s_Get()->SetCallback(sgCLASS_GE_BASE, &geActionVerticalPicking::MeshPicking);
    EXPECT_EQ(Pick(0x4F), -FLT_MAX) << "hit, but never a ground";
    geActionVerticalPicking::s_Get()->SetCallback(sgCLASS_GE_BASE, nullptr);
    EXPECT_FLOAT_EQ(Pick(0x4F), 0.0f) << "the vertical picking passes the base class through";
}

TEST_F(sbScenePickerTest, WithoutThePickingActionNothingIsHit)
{
    Slab(50, 0x01);
    picker.SetScene(&root);
    // Shows that the slab can be hit, so the 0 that follows comes from the absent action.
    ASSERT_FLOAT_EQ(Pick(0x4F), 50.0f);
    geActionVerticalPicking* vertical = geActionVerticalPicking::s_Get();
    geActionVerticalPicking::s_Set(nullptr);
    mmPnt3<float> normal;
    EXPECT_FLOAT_EQ(Pick(0x4F, &normal), 0.0f);
    EXPECT_FLOAT_EQ(normal.x, 9.0f) << "the normal is left as it was";
    EXPECT_TRUE(picker.PickDown(mmPnt3<float>(100, 100, 10000)).empty());
    // The action is a global, so it is put back for the code that runs after this test.
    geActionVerticalPicking::s_Set(vertical);
}

// ---------------------------------------------------------------------------------------------------

TEST_F(sbScenePickerTest, TheQuadTreeManagerKeepsAnEntityNodeInOneCell)
{
    sbQuadTreeManager quadTree;
    ASSERT_TRUE(quadTree.Init(1600, 1600));
    weEntity* unit = nullptr;
    sbCoEntityPosition* position = MakePositioned(sbENTITY_FIREMAN, sbTestPose(50, 50), &unit);
    auto* node = new sgGraphic(); // owned by the tree while it hangs in it
    node->SetBoundingBox(mmAABB(-10, -10, 0, 10, 10, 180));
    node->SetUserData(EntityWord(unit));
    position->AttachNode(node);
    // Placed again now that the node is attached, since the first pose was given before the node
    // existed.
    position->Place(sbTestPose(50, 50));

    sbSGridEntity record;
    record.entity = unit;
    ASSERT_TRUE(quadTree.AddEntity(record));
    auto* first = static_cast<geQuadTreeNode*>(node->GetParent());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->HasEntity(EntityWord(unit)));

    // The new place is at the far corner of the 1600 by 1600 area, so the node must change its
    // cell.
    position->Place(sbTestPose(1500, 1500));
    ASSERT_TRUE(quadTree.MoveEntity(record));
    auto* second = static_cast<geQuadTreeNode*>(node->GetParent());
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->HasEntity(EntityWord(unit))) << "the node left its former cell";
    EXPECT_TRUE(second->HasEntity(EntityWord(unit)));
    int32_t holders = 0;
    // Held in a std::function so that the lambda can call itself. It visits the whole tree and
    // counts the cells that have the node as a child, which would show a copy left behind
    // anywhere.
    std::function<void(const geQuadTreeNode&)> count = [&](const geQuadTreeNode& cell) {
        for (int32_t i = 0; i < cell.GetChildCount(); ++i)
            holders += cell.GetChild(i) == node;
        for (const geQuadTreeNode* c : cell.GetCells())
            count(*c);
    };
    count(*quadTree.GetRoot());
    EXPECT_EQ(holders, 1);

    ASSERT_TRUE(quadTree.RemoveEntity(record));
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_FALSE(second->HasEntity(EntityWord(unit)));
    // The position drops its pointer before the node is deleted. The node left the tree with
    // RemoveEntity, so the test has to delete it.
    position->AttachNode(nullptr);
    delete node;

    sbSGridEntity nobody;
    EXPECT_TRUE(quadTree.AddEntity(nobody)) << "no entity: nothing to do";
}
