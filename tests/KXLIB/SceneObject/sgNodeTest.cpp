/*
 * Checks the scene node and the graphic and switch built on it. Changing a local matrix only marks
 * the node and its descendants dirty; reading a world matrix later computes it from the parent
 * chain and clears the mark, so many checks depend on what was read before. A node destroys the
 * children it still has, which is why most children here are made with new and never deleted by
 * the test. Further tests cover controllers, shadow flags, debug drawing and the stored form of a
 * node.
 */
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Motion/motController.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgSwitch.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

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
    // The counter belongs to the test and has to outlive the node, whose destructor still writes
    // to it.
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
    // This read computes the world matrix and thereby clears the dirty flag checked next.
    EXPECT_FLOAT_EQ(node.GetWorldMatrix().m[0][0], 1.0f);
    EXPECT_FALSE(node.IsWorldDirty());
    EXPECT_EQ(node.GetUserData(), 0u);
}

TEST(sgNodeTest, TheWorldMatrixAppliesTheLocalMatrixBeforeTheParents)
{
    sgNode root;
    // Made with new because root destroys it; a child that root owns must not be deleted again.
    auto* child = new sgNode();
    child->SetParent(&root);
    mmMatrix44 turn;
    turn.SetRotationZ(3.14159265f / 2.0f);
    root.SetLocalMatrix(turn);
    // The offset (100, 0, 0) is applied first and then turned onto (0, 100, 0). In the other order
    // the child would stay at x = 100.
    child->SetLocalMatrix(Translation(100, 0, 0));
    const mmPnt3<float> p = child->GetWorldPosition();
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.y, 100.0f, 1e-3f) << "the parent's quarter turn carries the child's offset";

    // Replaces the quarter turn rather than adding to it, so the child ends at 100 + 5 = 105.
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
    // With true, the local matrix is worked out by taking the parent's away: (15, 20, 3) less (10,
    // 20, 0) is (5, 0, 3). The world position then has to come back unchanged.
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
    // The node leaves its old parent before it joins the new one, and goes to the end of the list,
    // hence index 1 after a.
    c->SetParent(root);
    EXPECT_EQ(b->GetChildCount(), 0);
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(root->GetChild(1), c);
    root->RemoveChild(b); // not a child: nothing
    EXPECT_EQ(root->GetChildCount(), 2);
    // Without leaving its parent here, b would be destroyed a second time along with a.
    delete b; // leaves its parent
    EXPECT_EQ(a->GetChildCount(), 0);
    delete root;
    // One death for b above, and three from the root: itself, a and c.
    EXPECT_EQ(deaths, 4);
}

TEST(sgNodeTest, AGraphicEnclosesEverythingUntilItsSphereIsSetAndItsBoxFollowsTheWorld)
{
    sgGraphic graphic;
    EXPECT_TRUE(graphic.IsKindOf(sgCLASS_GRAPHIC));
    EXPECT_TRUE(graphic.IsKindOf(sgCLASS_NODE));
    // This radius stands for no limit, so a graphic without bounds of its own is not culled by its
    // sphere.
    EXPECT_FLOAT_EQ(graphic.GetBoundingSphere().radius, std::sqrt(FLT_MAX));
    graphic.SetBoundingBox(mmAABB(-1, -2, 0, 1, 2, 3));
    graphic.SetLocalMatrix(Translation(100, 0, 0));
    mmPnt3<float> lo, hi;
    graphic.GetWorldBoxMinMax(lo, hi);
    // The box's -1 to 1 in x moves by 100 to 99 and 101, while z keeps its 0 to 3.
    EXPECT_FLOAT_EQ(lo.x, 99.0f);
    EXPECT_FLOAT_EQ(hi.z, 3.0f);
    mmPnt3<float> corners[8];
    graphic.GetWorldBoxCorners(corners);
    EXPECT_FLOAT_EQ(corners[7].x, 101.0f);
    // The centre follows the world matrix even while the radius is still the unset one.
    EXPECT_FLOAT_EQ(graphic.GetWorldBoundingSphere().centre.x, 100.0f);
    graphic.Hide();
    EXPECT_TRUE(graphic.IsHidden());
    graphic.Show();
    EXPECT_FALSE(graphic.IsHidden());
}

namespace
{
// Counts the Invalidate calls that reach it.
class InvalidateCounter : public sgNode
{
public:
    // Counts first and then passes the call on; without the base call the dirty mark would stop at
    // this node and its children would keep old matrices.
    bool Invalidate() override
    {
        ++calls;
        return sgNode::Invalidate();
    }
    int calls = 0;
};

// Records what a graphic's debug draw asks of the drawer.
class RecordingDraw : public mgDraw3D
{
public:
    RecordingDraw() : mgDraw3D(nullptr) {}
    void DrawBoundingSphere(const mmSphere& sphere, const mgColor& colour) override
    {
        // Every colour is kept, but the radius only of the latest sphere, so the order of the
        // drawing calls matters to the checks.
        spheres.push_back(colour);
        lastRadius = sphere.radius;
    }
    void DrawBoxPair(const mmMatrix44& m, const mmPnt3<float>& p0, const mmPnt3<float>& p1,
                     const mgColor& colour) override
    {
        boxes.push_back(colour);
        lastMin = p0, lastMax = p1, lastMatrix = m;
    }
    std::vector<mgColor> spheres, boxes;
    float lastRadius = 0;
    mmPnt3<float> lastMin, lastMax;
    mmMatrix44 lastMatrix;
};

// Answers as a mesh, which is what the debug drawing asks before it draws a box, without needing
// real mesh data. The other kinds are still passed to the base, so it stays a graphic and a node
// as well.
class MeshLike : public sgGraphic
{
public:
    int32_t GetClassId() const override { return sgCLASS_MESH; }
    bool IsKindOf(int32_t id) const override { return id == sgCLASS_MESH || sgGraphic::IsKindOf(id); }
};

// A controller whose transform and value the test sets.
class FixedController : public motController
{
public:
    explicit FixedController(uint32_t kind) : motController(kind) { m_transform.SetIdentity(); }
    // Does nothing, so the transform and value change only through the two setters.
    void Eval(bool) override {}
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return 0.0f; }
    float GetEndFrame() const override { return 0.0f; }
    void EvalTransform(mmMatrix44& out) const override { out = m_transform; }
    float GetValue() const override { return m_value; }
    void SetTransform(const mmMatrix44& transform) { m_transform = transform; }
    void SetValue(float value) { m_value = value; }

private:
    mmMatrix44 m_transform;
    float m_value = 0.0f;
};

// Returns the concrete type, so a test can still change the value after handing the controller to
// a node.
std::shared_ptr<FixedController> Controller(uint32_t kind, float value = 0)
{
    auto c = std::make_shared<FixedController>(kind);
    c->SetValue(value);
    return c;
}
} // namespace

TEST(sgNodeTest, MovingAParentDirtiesEachDescendantOnceAndStopsAtDirtyNodes)
{
    sgNode root;
    auto* mid = new InvalidateCounter;
    auto* leaf = new InvalidateCounter;
    mid->SetParent(&root);
    leaf->SetParent(mid);
    (void)leaf->GetWorldMatrix(); // everything clean
    EXPECT_FALSE(leaf->IsWorldDirty());
    // Counting starts only here, so calls made while the nodes were attached are left out.
    mid->calls = leaf->calls = 0;
    root.SetLocalMatrix(Translation(1, 0, 0));
    EXPECT_TRUE(mid->IsWorldDirty());
    EXPECT_TRUE(leaf->IsWorldDirty());
    EXPECT_EQ(mid->calls, 1);
    EXPECT_EQ(leaf->calls, 1);
    root.SetLocalMatrix(Translation(2, 0, 0)); // root already dirty: no walk
    EXPECT_EQ(mid->calls, 1);
    EXPECT_EQ(leaf->calls, 1);
    // Though the second move walked nowhere, nothing is lost: the read goes up the chain and finds
    // root's latest matrix.
    EXPECT_FLOAT_EQ(leaf->GetWorldPosition().x, 2.0f);
}

TEST(sgNodeTest, SetWorldMatrixLeavesChildrenAloneAndWithoutAParentKeepsTheMatrixAsLocal)
{
    sgNode root;
    auto* child = new sgNode;
    child->SetParent(&root);
    child->SetLocalMatrix(Translation(1, 0, 0));
    EXPECT_FLOAT_EQ(child->GetWorldPosition().x, 1.0f);
    // With false the local matrix stays as it was, so root is at 50 in the world but at 0 locally.
    // The child keeps its computed 1, where a fresh computation would give 51.
    root.SetWorldMatrix(Translation(50, 0, 0), false);
    EXPECT_FALSE(root.IsWorldDirty());
    EXPECT_FLOAT_EQ(child->GetWorldPosition().x, 1.0f) << "children are not invalidated";
    EXPECT_FLOAT_EQ(root.GetLocalPosition().x, 0.0f);

    sgNode alone;
    // Without a parent there is nothing to take away, so local and world become the same matrix.
    alone.SetWorldMatrix(Translation(7, 8, 9), true);
    EXPECT_FLOAT_EQ(alone.GetLocalPosition().y, 8.0f);
    EXPECT_FLOAT_EQ(alone.GetWorldPosition().z, 9.0f);
}

TEST(sgNodeTest, AWorldMatrixSetBelowAMovedAncestorGivesWayToTheMoveOnTheNextUpdate)
{
    sgNode root;
    auto* mid = new sgNode;
    auto* leaf = new sgNode;
    mid->SetParent(&root);
    leaf->SetParent(mid);
    (void)leaf->GetWorldMatrix(); // everything clean
    root.SetLocalMatrix(Translation(5, 0, 0));
    leaf->SetWorldMatrix(Translation(100, 0, 0), false);
    EXPECT_TRUE(leaf->IsWorldDirty()) << "its parent has not taken the move yet";
    // The 100 is gone: the read recomputes the chain as 5 + 0 + 0.
    EXPECT_FLOAT_EQ(leaf->GetWorldPosition().x, 5.0f);
    // Set once the chain is clean, the matrix holds until something above moves.
    leaf->SetWorldMatrix(Translation(100, 0, 0), false);
    EXPECT_FALSE(leaf->IsWorldDirty());
    EXPECT_FLOAT_EQ(leaf->GetWorldPosition().x, 100.0f);
}

TEST(sgNodeTest, AddChildTwiceStoresThePointerTwice)
{
    sgNode root;
    sgNode child;
    root.AddChild(&child);
    root.AddChild(&child);
    EXPECT_EQ(root.GetChildCount(), 2);
    // Takes out one entry per call, so a pointer added twice needs two calls. Both entries have to
    // go here, as the child lives on the stack and root must not destroy it.
    root.RemoveChild(&child);
    EXPECT_EQ(root.GetChildCount(), 1);
    root.RemoveChild(&child);
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(sgNodeTest, ControllersDriveTheLocalMatrixAndTheVisibilityByKind)
{
    sgNode node;
    auto motion = Controller(0);
    motion->SetTransform(Translation(3, 0, 0));
    node.SetController(Controller(6));
    EXPECT_EQ(node.GetController(), nullptr) << "a plain node takes only kind 0";
    node.SetController(motion);
    node.SetMotionEnabled(false);
    node.EvalController();
    // The controller is attached, but while motion is off its transform is not copied to the node.
    EXPECT_FLOAT_EQ(node.GetLocalPosition().x, 0.0f);
    node.SetMotionEnabled(true);
    node.EvalController();
    EXPECT_FLOAT_EQ(node.GetLocalPosition().x, 3.0f);

    struct Case
    {
        uint32_t kind;
        float value;
        bool hidden;
    };
    // Kind 6 hides at a value of 0.5 or less, so 0.5 is hidden and 0.51 is shown. Kinds 3 and 1
    // with value 0 show that other kinds do not touch the visibility.
    const Case cases[] = {{6, 0.5f, true}, {6, 0.51f, false}, {6, 0.0f, true}, {3, 0.0f, false}, {1, 0.0f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        sgGraphic graphic;
        graphic.SetController(Controller(c.kind, c.value));
        graphic.EvalController();
        EXPECT_EQ(graphic.IsHidden(), c.hidden);
        EXPECT_EQ(graphic.IsHiddenByController(), c.hidden);
    }
    sgGraphic graphic;
    graphic.EvalController();
    EXPECT_FALSE(graphic.IsHidden()) << "no visibility controller: visible";
    auto visibility = Controller(6, 0.9f);
    graphic.SetController(visibility);
    graphic.EvalController();
    // Changed without a new evaluation, so the graphic is still visible from the 0.9 until
    // ClearController applies the 0.2. That state then stays, as no controller is left to change
    // it.
    visibility->SetValue(0.2f);
    graphic.ClearController(); // refreshes first
    EXPECT_TRUE(graphic.IsHidden());
    EXPECT_EQ(graphic.GetVisibilityController(), nullptr);
}

TEST(sgNodeTest, ANewGraphicCastsAndReceivesShadowsAndDrawHandsThemToThePlugins)
{
    sgGraphic graphic;
    EXPECT_TRUE(graphic.GetCastShadow());
    EXPECT_TRUE(graphic.GetReceiveShadow());
    EXPECT_FALSE(graphic.IsInView());
    // Makes the two shadow flags differ, so that handing them over in the wrong places would be
    // noticed.
    graphic.SetCastShadow(false);

    dispPluginList context;
    context.Resize(7);
    auto shadow = std::make_shared<dispShadowPlugin>();
    auto current = std::make_shared<dispCurrentGraphicObjectPlugin>();
    context.SetPlugin(shadow);
    context.SetPlugin(current);
    graphic.Draw(context);
    EXPECT_EQ(current->m_object, static_cast<void*>(&graphic));
    EXPECT_FALSE(shadow->GetCastShadow());
    EXPECT_TRUE(shadow->GetReceiveShadow());

    dispPluginList empty; // no plug-ins: nothing to hand over, no crash
    graphic.Draw(empty);
}

TEST(sgNodeTest, DebugDrawShowsSpheresAndMeshBoxesInTheirColoursOnlyInModeOne)
{
    RecordingDraw draw;
    sgDebugDrawParams params;
    params.draw = &draw;
    params.spheres = 1;
    params.boxes = 1;
    MeshLike mesh;
    mesh.SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 4));
    mesh.SetBoundingBox(mmAABB(-1, -1, -1, 1, 1, 1));
    sgGraphic plain;

    // Both shape flags are on, so it is the mode that keeps the drawer empty.
    params.mode = 0;
    mesh.DebugDraw(params);
    EXPECT_TRUE(draw.spheres.empty());

    params.mode = 1;
    mesh.DebugDraw(params);
    // Drawn second on purpose of the checks below: entry 0 is the mesh's sphere and the last
    // radius is this graphic's.
    plain.DebugDraw(params);
    ASSERT_EQ(draw.spheres.size(), 2u);
    ASSERT_EQ(draw.boxes.size(), 1u) << "only meshes draw their box";
    // Compares the raw bytes, which pins the order of the channels in memory as well as their
    // values.
    const uint8_t* sphereBytes = reinterpret_cast<const uint8_t*>(&draw.spheres[0]);
    const uint8_t* boxBytes = reinterpret_cast<const uint8_t*>(&draw.boxes[0]);
    EXPECT_EQ(std::vector<uint8_t>(sphereBytes, sphereBytes + 4), (std::vector<uint8_t>{128, 32, 32, 255}));
    EXPECT_EQ(std::vector<uint8_t>(boxBytes, boxBytes + 4), (std::vector<uint8_t>{32, 128, 32, 255}));
    EXPECT_FLOAT_EQ(draw.lastMax.x, 1.0f);
    EXPECT_FLOAT_EQ(draw.lastRadius, std::sqrt(FLT_MAX)) << "the last sphere drawn is the plain graphic's";
}

TEST(sgNodeTest, SerializeWritesTheNameWithItsZeroAndReadsItBack)
{
    sgNode empty;
    kxStreamBin out;
    out.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(empty.Serialize(out));
    // A 4-byte count, the lone zero of the empty name, 4 more bytes and two 64-byte matrices make
    // 137 bytes. The count includes the zero, so an empty name stores 1.
    ASSERT_EQ(out.GetSize(), 4u + 1u + 4u + 64u + 64u);
    uint32_t count = 0;
    std::memcpy(&count, out.GetBuffer(), 4);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(out.GetBuffer()[4], 0);

    sgNode named;
    named.SetName("Wheel_FL");
    named.SetLocalMatrix(Translation(1, 2, 3));
    named.SetUserData(0x12345678);
    kxStreamBin second;
    second.SetDirection(kxSTREAM_WRITE);
    EXPECT_TRUE(named.Serialize(second));
    // The 8 letters and their zero take 9 bytes, for 145 in all.
    EXPECT_EQ(second.GetSize(), 4u + 9u + 4u + 128u) << "the user word is not stored";
    kxStreamBin in;
    in.CopyFrom(second.GetBuffer(), second.GetSize(), 0);
    sgNode back;
    EXPECT_TRUE(back.Serialize(in));
    EXPECT_STREQ(back.GetName().GetText(), "Wheel_FL");
    EXPECT_FLOAT_EQ(back.GetLocalPosition().z, 3.0f);

    kxStreamBin truncated; // a short stream leaves the fields and still answers true
    // The count, the name and the next 4 bytes use 17 of the 20 bytes. The 3 left can't fill a
    // matrix, so it keeps its identity while the name is already read.
    truncated.CopyFrom(second.GetBuffer(), 20, 0);
    sgNode partial;
    EXPECT_TRUE(partial.Serialize(truncated));
    EXPECT_STREQ(partial.GetName().GetText(), "Wheel_FL");
    EXPECT_FLOAT_EQ(partial.GetLocalMatrix().m[0][0], 1.0f);
}

TEST(sgNodeTest, ASwitchShowsOneItemAsItsChildAndDestroysEveryItemOnce)
{
    int deaths = 0;
    auto* sw = new sgSwitch;
    EXPECT_EQ(sw->GetClassId(), sgCLASS_SWITCH);
    EXPECT_TRUE(sw->IsKindOf(sgCLASS_NODE));
    sgNode other;
    auto* a = new CountedNode(&deaths);
    auto* b = new CountedNode(&deaths);
    // Gives the item a parent first; if AddItem left it there, both the other node and the switch
    // would destroy it.
    a->SetParent(&other);
    sw->AddItem(a);
    sw->AddItem(b);
    EXPECT_EQ(other.GetChildCount(), 0) << "an item leaves its parent";
    EXPECT_EQ(sw->GetActive(), nullptr);
    EXPECT_EQ(sw->GetChildCount(), 0);
    sw->SetActive(1);
    EXPECT_EQ(sw->GetActive(), b);
    ASSERT_EQ(sw->GetChildCount(), 1);
    EXPECT_EQ(sw->GetChild(0), b);
    // Detaches b before a becomes the child. An inactive item has no parent, but the switch still
    // holds it and can show it again.
    sw->SetActive(0);
    EXPECT_EQ(sw->GetChild(0), a);
    EXPECT_EQ(b->GetParent(), nullptr);
    sw->SetActive(7); // outside the items: nothing
    EXPECT_EQ(sw->GetActive(), a);
    delete sw;
    // The shown item is both an item and a child and still dies only once, and b dies although it
    // is no child at that time.
    EXPECT_EQ(deaths, 2);
}
