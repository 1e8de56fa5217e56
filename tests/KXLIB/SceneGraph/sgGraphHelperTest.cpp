// The graph helper (link-constraint handler registered, the global scene timer, the performance-view
// switches handed to every mesh) and the statistics records of a traversal.
#include "KXLIB/Motion/motController.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneGraph/sgStats.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgActorLCHandler.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sgTimer.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A mesh node that records the switches it is handed.
class RecordingMesh : public sgMesh
{
public:
    // Each record is flattened to an id and value pair and appended in arrival order, so comparing
    // `got` with a list checks order, count and values at once.
    void SetShaderParameter(const shdModifyPlugin& record) override
    {
        // The cast is unchecked, so this class only suits tests in which each record handed to a
        // mesh is a shdValuePlugin.
        const auto& value = static_cast<const shdValuePlugin&>(record);
        got.push_back({record.GetId(), value.m_value});
    }
    std::vector<std::pair<uint32_t, uint32_t>> got;
};

// Gives each test its own sequence manager, action controller and graph engine. The manager is
// also installed as the global one, because building an sgGraphHelper registers its
// link-constraint handler there.
struct sgGraphHelperTest : ::testing::Test
{
    // The constructor body runs after the members are built, so the global pointer is set to a
    // complete manager.
    sgGraphHelperTest() { motSeqManager::s_Set(&manager); }
    // The destructor body runs before the members go, so the global pointer is cleared while the
    // manager still exists and nothing can reach a dead one through it.
    ~sgGraphHelperTest() override { motSeqManager::s_Set(nullptr); }

    motSeqManager manager;
    sgActionCtrl ctrl{41};
    // The engine holds on to the controller's address from its construction, so it is declared
    // after `ctrl` and is destroyed before it.
    sgGraphEngine engine{&ctrl};
};
} // namespace

TEST_F(sgGraphHelperTest, RegistersTheLinkConstraintHandlerAndTheFirstTimerIsGlobalUntilItsHelperGoes)
{
    // A global timer left over from an earlier test would keep the first helper from claiming the
    // place, so its absence is a precondition here.
    ASSERT_EQ(sgTimer::s_GetGlobal(), nullptr);
    auto first = std::make_unique<sgGraphHelper>(&engine);
    ASSERT_NE(manager.GetLinkConstraintHandler(), nullptr);
    EXPECT_NE(dynamic_cast<sgActorLCHandler*>(manager.GetLinkConstraintHandler()), nullptr);
    EXPECT_EQ(sgTimer::s_GetGlobal(), first->GetTimer());
    // A later helper must neither take over the global timer when it is built nor clear it when it
    // goes; only the end of the helper that owns the timer empties the place.
    auto second = std::make_unique<sgGraphHelper>(&engine);
    EXPECT_EQ(sgTimer::s_GetGlobal(), first->GetTimer());
    second.reset();
    EXPECT_EQ(sgTimer::s_GetGlobal(), first->GetTimer());
    first.reset();
    EXPECT_EQ(sgTimer::s_GetGlobal(), nullptr);

    // From here on there is no manager to register with, so the helper must still build and its
    // registration call must answer false.
    motSeqManager::s_Set(nullptr);
    sgGraphHelper alone(&engine); // no manager: the handler is dropped, not leaked
    EXPECT_FALSE(alone.RegisterSequenceHandler(new sgActorLCHandler));
}

TEST_F(sgGraphHelperTest, PerfViewSwitchesReachEveryMeshOfTheGraph)
{
    sgGraphHelper helper(&engine);
    helper.SetPerfViewEnable(true); // no mesh yet: nothing
    auto* a = new RecordingMesh;
    a->SetParent(engine.GetRoot());
    // A plain node between the root and the second mesh makes that mesh a grandchild, so a walk
    // over the root's direct children alone would miss it.
    auto* holder = new sgNode;
    holder->SetParent(engine.GetRoot());
    auto* b = new RecordingMesh;
    b->SetParent(holder);
    helper.SetPerfViewEnable(true);
    helper.SetPerfViewLimitBatchSize(500);
    helper.SetPerfViewOptimalTexture(false);
    helper.SetPerfViewDeltaTexture(true);
    // The pairs follow the four calls made after the meshes were linked: true arrives as 1, false
    // as 0 and the batch size 500 unchanged. The first call, made on a graph without meshes,
    // leaves no entry, so an earlier setting is not replayed to meshes that join later.
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{6, 1}, {7, 500}, {9, 0}, {10, 1}};
    EXPECT_EQ(a->got, want);
    EXPECT_EQ(b->got, want);
}

TEST(sgStatsTest, NodesGiveTwoRecordsGraphicsThreeParentsFirst)
{
    sgActionCtrl ctrl(41);
    sgGraphEngine engine(&ctrl);
    auto* graphic = new sgGraphic;
    graphic->SetName(kxString("Body"));
    graphic->SetParent(engine.GetRoot());
    // Only casting is switched off. The record below therefore shows Cast:0 beside Receive:1,
    // which is the receive flag's default.
    graphic->SetCastShadow(false);
    graphic->Hide();
    auto sink = std::make_shared<sgStats>();
    // The sink has to be in place before the traversal, since the records are collected while the
    // nodes are visited.
    ctrl.GetStats().SetSink(sink);
    sgTraverser().Traverse(ctrl.GetStats(), *engine.GetRoot());
    ASSERT_NE(sink->GetRoot(), nullptr);
    // The records form one flat list and do not mirror the scene tree: indices 0 and 1 describe
    // the root, 2 to 4 its child.
    const auto& records = sink->GetRoot()->children;
    ASSERT_EQ(records.size(), 5u) << "two for the root, three for the graphic (hidden: still described)";
    EXPECT_STREQ(records[0]->label.GetText(), "ROOT");
    EXPECT_STREQ(records[0]->text.GetText(), "Class : sgRoot\nNbChild : 1\nFather : <None>\n");
    EXPECT_STREQ(records[0]->icon.GetText(), "data/texture/node.ico");
    EXPECT_STREQ(records[1]->label.GetText(), "Matrix");
    // Calling rfind with position 0 can only match at the very start, so this is a prefix test;
    // the remaining rows of the matrix are not compared.
    EXPECT_EQ(std::string(records[1]->text.GetText()).rfind("Local Matrix : \n\n1,0,0,0,\n", 0), 0u);
    EXPECT_STREQ(records[2]->label.GetText(), "Body");
    EXPECT_STREQ(records[2]->text.GetText(), "Class : sgGraphic\nNbChild : 0\nFather : ROOT\n");
    EXPECT_STREQ(records[4]->label.GetText(), "Graphic");
    EXPECT_STREQ(records[4]->icon.GetText(), "data/texture/graphic.ico");
    EXPECT_STREQ(records[4]->text.GetText(), "Hidden: 1\nShadow:\n\tCast:0\n\tReceive:1");
    // The cast gives both branches of the conditional a common pointer type, since sgRoot and
    // sgGraphic are different classes.
    for (const auto& r : records)
        EXPECT_EQ(r->node, r == records[0] || r == records[1] ? static_cast<sgINode*>(engine.GetRoot()) : graphic);
}

namespace
{
// A visibility controller holding one value.
class VisibilityValue : public motController
{
public:
    // The value is fixed at construction and Eval leaves it alone, so evaluating a graphic that
    // holds this controller gives the same visibility at whatever time it happens.
    explicit VisibilityValue(float value) : motController(motCONTROLLER_VISIBILITY), m_value(value) {}
    void Eval(bool) override {}
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return 0.0f; }
    float GetEndFrame() const override { return 0.0f; }
    float GetValue() const override { return m_value; }

private:
    float m_value;
};
} // namespace

TEST(sgStatsTest, TheGraphicRecordSaysHiddenByEitherHiddenByteAndTheShadowBytes)
{
    // Hide() and the controller are tried separately, and either one is enough to give "Hidden:
    // 1". The controller cases use 0.9 for shown and 0.2 for hidden, so the switch lies somewhere
    // between them. The shadow flags vary across the rows to show that hiding does not alter them.
    const struct
    {
        const char* what;
        bool hide;
        float visibility; // a visibility controller's value; below 0: none
        bool cast, receive;
        const char* text;
    } cases[] = {
        {"shown", false, -1.0f, true, false, "Hidden: 0\nShadow:\n\tCast:1\n\tReceive:0"},
        {"shown by its controller", false, 0.9f, true, true, "Hidden: 0\nShadow:\n\tCast:1\n\tReceive:1"},
        {"hidden by its controller", false, 0.2f, false, true, "Hidden: 1\nShadow:\n\tCast:0\n\tReceive:1"},
        {"hidden", true, -1.0f, false, false, "Hidden: 1\nShadow:\n\tCast:0\n\tReceive:0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new controller and engine for each case keep the records of one case out of the next,
        // so the count of five holds every time.
        sgActionCtrl ctrl(41);
        sgGraphEngine engine(&ctrl);
        auto* graphic = new sgGraphic;
        graphic->SetParent(engine.GetRoot());
        graphic->SetCastShadow(c.cast);
        graphic->SetReceiveShadow(c.receive);
        if (c.hide)
            graphic->Hide();
        // The value -1 marks a case without a controller; 0 would still install one.
        if (c.visibility >= 0.0f)
        {
            graphic->SetController(std::make_shared<VisibilityValue>(c.visibility));
            // The controller is evaluated before the traversal so that its value has already
            // reached the graphic when the record is written.
            graphic->EvalController();
        }
        auto sink = std::make_shared<sgStats>();
        ctrl.GetStats().SetSink(sink);
        sgTraverser().Traverse(ctrl.GetStats(), *engine.GetRoot());
        ASSERT_NE(sink->GetRoot(), nullptr);
        const auto& records = sink->GetRoot()->children;
        ASSERT_EQ(records.size(), 5u);
        EXPECT_STREQ(records[4]->label.GetText(), "Graphic");
        EXPECT_STREQ(records[4]->text.GetText(), c.text);
    }
}

TEST(sgStatsTest, MeshesAndDummiesAddTheirOwnRecordAfterThoseOfTheirBase)
{
    sgActionCtrl ctrl(41);
    sgGraphEngine engine(&ctrl);
    auto* dummy = new sgDummy;
    dummy->SetName(kxString("Helper"));
    dummy->SetParent(engine.GetRoot());
    auto* bare = new sgMesh; // never loaded: no mesh to describe
    bare->SetName(kxString("Bare"));
    bare->SetParent(engine.GetRoot());
    auto* loaded = new sgMesh;
    {
        // The capture lives only for this block, so it takes the report about the absent file
        // without hiding errors raised later in the test.
        kxErrorCapture quiet;
        loaded->Load(kxString("absent_for_stats.mesh")); // an empty triangle mesh: no faces, no shader
    }
    loaded->SetName(kxString("Loaded"));
    loaded->SetParent(engine.GetRoot());
    auto sink = std::make_shared<sgStats>();
    ctrl.GetStats().SetSink(sink);
    sgTraverser().Traverse(ctrl.GetStats(), *engine.GetRoot());
    ASSERT_NE(sink->GetRoot(), nullptr);

    // The labels run from base class to derived class: every node starts with its name and
    // "Matrix", a mesh passes through "Graphic", and the class's own record comes last.
    const struct
    {
        sgINode* node;
        std::vector<std::string> labels;
    } cases[] = {
        {dummy, {"Helper", "Matrix", "Dummy"}},
        {bare, {"Bare", "Matrix", "Graphic", "Mesh"}},
        {loaded, {"Loaded", "Matrix", "Graphic", "Mesh"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.labels.front());
        std::vector<std::string> labels;
        std::shared_ptr<sgStatsNode> last;
        // The records of all nodes share one list, so they are picked out by node pointer. Their
        // order is kept, which leaves `last` on the record of the most derived class.
        for (const auto& record : sink->GetRoot()->children)
            if (record->node == c.node)
            {
                labels.push_back(record->label.GetText());
                last = record;
            }
        // This has to stop the test on a mismatch: the expected lists are not empty, so once they
        // match, `last` is known to be set and can be used below.
        ASSERT_EQ(labels, c.labels);
        EXPECT_STREQ(last->icon.GetText(), "data/texture/mesh.ico");
        if (c.node != loaded)
        {
            EXPECT_TRUE(last->children.empty());
            continue;
        }
        ASSERT_EQ(last->children.size(), 1u) << "the vertex record; an empty mesh has no shader";
        EXPECT_STREQ(last->children[0]->label.GetText(), "Vertex");
        EXPECT_STREQ(last->children[0]->icon.GetText(), "data/texture/mesh.ico");
        EXPECT_STREQ(last->children[0]->text.GetText(), "0 Faces\n0 Vertex\n");
        // The nested record refers to the same scene node as the record above it, since a vertex
        // record has no node of its own.
        EXPECT_EQ(last->children[0]->node, loaded);
    }
}
