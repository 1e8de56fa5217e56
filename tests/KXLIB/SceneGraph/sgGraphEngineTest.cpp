// The standard actions through their controller and the graph engine: dispatch and inheritance, find,
// pick by class id, the render list and its passes, lights, culling, picking and their tracing.
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/Core/Base/kxMem.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Graph3D/Particle/sysSprayMdl.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgLod.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sgSwitch.h"
#include "tests/KXLIB/Core/kxErrorCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
// This limit goes to each sgActionCtrl built here. Ids 29 and 31 are registered below it, and 60
// serves as an id beyond the table.
constexpr int32_t kMaxClassId = 41;
constexpr int32_t kTestGraphicId = 29; // the game's id range: registered by the test

// The list is global and outlives a single test, so the fixture's constructor clears it. A test
// that compares two renders clears it in between.
std::vector<std::string> g_drawn; // "name@pass" of each draw

// A renderable graphic that records its draws.
class DrawnGraphic : public sgGraphic
{
public:
    // The distance action lists a graphic only if it answers true here; a plain sgGraphic stays
    // out of the render list.
    bool IsRenderable() const override { return true; }
    void Draw(dispPluginList& context) override
    {
        sgGraphic::Draw(context);
        // The pass id is read from the context at the moment of drawing, so "near@2" proves that
        // the engine had set pass 2 before it called Draw.
        g_drawn.push_back(std::string(GetName().GetText()) + "@" + std::to_string(context.m_passId));
    }
};

// A game graphic class (id 29) that the picking callback below reports hit when its name starts with 'h'.
class GameGraphic : public DrawnGraphic
{
public:
    int32_t GetClassId() const override { return kTestGraphicId; }
    // The chain goes on to sgGraphic, as DrawnGraphic has no class id of its own.
    bool IsKindOf(int32_t id) const override { return id == kTestGraphicId || sgGraphic::IsKindOf(id); }
};

// Gives BASE another class id, so that the actions choose another callback for it while its
// behaviour stays that of BASE. IsKindOf still accepts the ids of BASE. Lod, for example, is a
// plain sgSwitch that is dispatched as sgCLASS_LOD and needs no level file.
template <int32_t ID, class BASE = sgNode>
class Leaf : public BASE
{
public:
    int32_t GetClassId() const override { return ID; }
    bool IsKindOf(int32_t id) const override { return id == ID || BASE::IsKindOf(id); }
};
using Light = sgLight;
using Dummy = sgDummy;
using Lod = Leaf<sgCLASS_LOD, sgSwitch>;

// Counts the calls of PickGameGraphic, including those that refuse a hidden node. The fixture
// resets it for each test.
int g_tested = 0;
// The result steers the walk: false keeps it out of the node's subtree, true lets it go on. A hit
// is reported separately through SetHit. Both casts are unchecked, so this may be registered only
// with the picking action and only for ids whose nodes are sgGraphics.
bool PickGameGraphic(sgINode& node, sgIActionDepthFirst& action)
{
    // Counted before the hidden test, so a refused node still shows up in the total.
    ++g_tested;
    if (static_cast<sgGraphic&>(node).IsHidden())
        return false;
    if (node.GetName().GetText()[0] == 'h')
        static_cast<sgActionPicking&>(action).SetHit();
    return true;
}

// Makes a node on the heap whose local matrix is a pure translation, so the position is relative
// to the parent: -300 under a parent at -10 ends up at -310. With a parent, the node belongs to
// the graph and goes with it; without one, the caller has to delete it.
template <class T>
T* Add(sgINode* parent, const char* name, float x = 0, float y = 0, float z = 0)
{
    T* node = new T;
    node->SetName(name);
    mmMatrix44 m;
    m.SetTranslationMatrix(mmPnt3<float>(x, y, z));
    node->SetLocalMatrix(m);
    if (parent)
        node->SetParent(parent);
    return node;
}

// Turns a node list into names in the same order and with duplicates kept, so one comparison
// checks content, order and repeated visits.
std::vector<std::string> Names(const kxVector<sgINode*>& nodes)
{
    std::vector<std::string> names;
    for (sgINode* n : nodes)
        names.push_back(n->GetName().GetText());
    return names;
}

// Each test gets a fresh controller and an engine that works through it. CullAll supplies the
// in-view answers that the render list depends on, so tests call it before Render and after the
// bounding spheres are set.
class sgGraphEngineTest : public ::testing::Test
{
protected:
    sgGraphEngineTest() : ctrl(kMaxClassId), engine(&ctrl)
    {
        // The test's own id starts without callbacks; this gives it those of sgCLASS_GRAPHIC in
        // the actions. A test may still replace one afterwards, as the picking test does.
        ctrl.InheritAll(kTestGraphicId, sgCLASS_GRAPHIC);
        g_drawn.clear();
        g_tested = 0;
    }
    sgRoot* Root() { return engine.GetRoot(); }

    // Everything in view from the origin.
    void CullAll()
    {
        mgCamera camera;
        camera.position = mmPnt3<float>(0, 0, 0);
        // The eye looks along negative y with z up, so nodes at negative y are in front of it and
        // nodes at positive y are behind it.
        camera.target = mmPnt3<float>(0, -1, 0);
        camera.up = mmPnt3<float>(0, 0, 1);
        // The far plane lies at 100000; the culling test places its spheres around that value.
        camera.SetProjection(3.0f, 1.0f, 1.0f, 100000.0f);
        camera.UpdateMatrices();
        camera.GetFrustum(frustum);
        // A null start node means the whole graph, beginning at the root.
        engine.Cull(frustum, nullptr);
    }

    // The engine is built with a pointer to the controller, so ctrl has to be declared first:
    // members are constructed in this order and destroyed in reverse, which keeps the controller
    // alive as long as the engine.
    sgActionCtrl ctrl;
    sgGraphEngine engine;
    dispPluginList context;
    mmFrustum frustum;
};
} // namespace

TEST_F(sgGraphEngineTest, TheEngineNamesItsRootAndMakesThreeDefaultPasses)
{
    EXPECT_STREQ(Root()->GetName().GetText(), "ROOT");
    EXPECT_EQ(Root()->GetClassId(), sgCLASS_ROOT);
    const kxVector<sgRenderPass>& passes = engine.GetRenderPasses();
    ASSERT_EQ(passes.size(), 3u);
    // Pairs of pass id and apply mode. Mode 0 draws from near to far and mode 1 from far to near,
    // so only the middle pass runs backwards.
    const int32_t expected[3][2] = {{1, 0}, {2, 1}, {4, 0}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(passes[i].passId, expected[i][0]);
        EXPECT_EQ(passes[i].applyMode, expected[i][1]);
        EXPECT_STREQ(passes[i].name, "");
        EXPECT_EQ(passes[i].renderTarget, nullptr);
        EXPECT_EQ(passes[i].callback, nullptr);
        // With flags of 0 or 1 the sum is 3 only if all three are set.
        EXPECT_EQ(passes[i].clearColour + passes[i].clearDepth + passes[i].clearStencil, 3);
    }
}

// Compares the block count of the default heap at nested scopes. Growth is checked with lower
// bounds, because an object may allocate more than its own block, while the way back is checked
// for equality, so a single leaked block fails the test.
TEST(sgGraphEngineHeapTest, ActionsEngineGraphAndNodesLiveOnTheDefaultHeapAndGoBackWithTheirOwners)
{
    const auto blocks = [] { return kxGetMem()->GetHeapBlocks(kxHEAP_DEFAULT); };
    const int32_t before = blocks();
    {
        sgActionCtrl ctrl(kMaxClassId);
        const int32_t withActions = blocks();
        EXPECT_GE(withActions, before + 16) << "the sixteen actions";
        {
            sgGraphEngine engine(&ctrl);
            const int32_t withEngine = blocks();
            EXPECT_GE(withEngine, withActions + 4) << "the graph, its root, the render list, the statistics sink";
            // The test deletes neither node. Linking them below the root hands them to the
            // engine's graph, and the equality after this scope depends on that.
            auto* node = new sgNode;
            node->SetParent(engine.GetRoot());
            (new sgDummy)->SetParent(node);
            EXPECT_GE(blocks(), withEngine + 2) << "nodes made anywhere";
        }
        EXPECT_EQ(blocks(), withActions) << "the engine gave back its graph with every node";
    }
    EXPECT_EQ(blocks(), before) << "the controller gave back its actions";
}

TEST_F(sgGraphEngineTest, InheritanceFollowsTheListAndNeverOverwrites)
{
    // The order of the pairs matters because a class can pass on only what it already holds: 11
    // first takes the callback of 4, then 12 takes it from 11. In the opposite order 12 would find
    // nothing to take.
    EXPECT_EQ(ctrl.GetCulling().GetCallback(sgCLASS_SUPER_SPRAY), &sgActionCulling::CullGraphic)
        << "(12, 11) after (11, 4)";
    EXPECT_EQ(ctrl.GetPickByClassID().GetCallback(sgCLASS_LOD), ctrl.GetPickByClassID().GetCallback(sgCLASS_SWITCH));
    EXPECT_NE(ctrl.GetPickByClassID().GetCallback(sgCLASS_SWITCH), ctrl.GetPickByClassID().GetCallback(sgCLASS_NODE));
    // A plain node has no culling callback, which the walk treats as "go on" and not as a refusal.
    EXPECT_EQ(ctrl.GetCulling().GetCallback(sgCLASS_NODE), nullptr);
    EXPECT_EQ(ctrl.GetDistance().GetCallback(sgCLASS_DUMMY), &sgActionDistance::DummyDistance);
    EXPECT_EQ(ctrl.GetDistance().GetCallback(sgCLASS_MESH), &sgActionDistance::GraphicDistance);

    // The callback is set before InheritAll on purpose: inheritance fills empty slots only, so id
    // 31 keeps its own picking callback, while id 29, which had none, received PickGraphic.
    ctrl.GetPicking().SetCallback(31, &PickGameGraphic);
    ctrl.InheritAll(31, sgCLASS_GRAPHIC);
    EXPECT_EQ(ctrl.GetPicking().GetCallback(31), &PickGameGraphic);
    EXPECT_EQ(ctrl.GetPicking().GetCallback(kTestGraphicId), &sgActionPicking::PickGraphic);
}

TEST_F(sgGraphEngineTest, ClassIdsBeyondTheTableHaveNoCallbackInEveryKindOfAction)
{
    // A second engine on the same controller, with a graph of its own.
    sgGraphEngine small(&ctrl);
    Leaf<60, DrawnGraphic>* outside = Add<Leaf<60, DrawnGraphic>>(small.GetRoot(), "outside");
    Add<DrawnGraphic>(outside, "below");
    // The 5 is a marker. Finding -1 afterwards shows that Evaluate resets the value even when no
    // callback runs, so a caller can't mistake an old distance for a new one.
    float value = 5;
    EXPECT_TRUE(ctrl.GetDistance().Evaluate(value, *outside));
    EXPECT_EQ(value, -1.0f);
    EXPECT_TRUE(ctrl.GetCulling().Action(*outside));
    value = 5;
    EXPECT_TRUE(ctrl.GetDistance().Evaluate(value, *small.GetRoot())) << "a class without callback goes on";
    EXPECT_EQ(value, -1.0f);
}

TEST_F(sgGraphEngineTest, FindByNameIgnoresCaseKeepsTheLastMatchAndSearchesNothingBelowIt)
{
    sgNode* first = Add<sgNode>(Root(), "Wheel");
    Add<sgNode>(first, "wheel"); // below a match: not searched
    sgNode* last = Add<sgNode>(Root(), "WHEEL");
    // A match ends the search below that node but not among the nodes after it, so the later
    // sibling "WHEEL" replaces "Wheel".
    EXPECT_EQ(engine.FindNodeByName("wheel", nullptr), last);
    EXPECT_EQ(engine.FindNodeByName("nothing", nullptr), nullptr);
    // Starting at a match returns the start node itself. If the walk went on below it, the child
    // "wheel" would be the later match and win.
    EXPECT_EQ(engine.FindNodeByName("wheel", first), first);

    auto* sw = Add<sgSwitch>(Root(), "switch");
    sgNode* item = new sgNode;
    item->SetName("Hidden_Item");
    // The item is handed over with AddItem alone and is never made active, yet the search must
    // still reach it.
    sw->AddItem(item);
    EXPECT_EQ(engine.FindNodeByName("hidden_item", nullptr), item) << "items are tested too";
    EXPECT_EQ(engine.FindNodeByName("SWITCH", nullptr), sw);

    sgNode nameless;
    sgActionFindByName& find = ctrl.GetFindByName();
    find.SetName(kxString());
    EXPECT_TRUE(find.Matches(nameless)) << "two names without buffer match";
}

TEST_F(sgGraphEngineTest, PickByClassIdWalksEverySwitchItemSoTheActiveLevelCountsTwice)
{
    auto* lod = Add<Lod>(Root(), "lod");
    for (const char* name : {"level0", "level1"})
    {
        auto* level = new sgNode;
        level->SetName(name);
        Add<Light>(level, (std::string(name) + "-light").c_str());
        lod->AddItem(level);
    }
    // The active item is also a child of the switch, so a walk over items and children meets
    // level0 twice.
    lod->SetActive(0);
    Add<Light>(Root(), "sun");

    kxVector<sgINode*> list;
    engine.PickByClassID(sgCLASS_LOD, &list, nullptr);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"lod"}));
    list.clear();
    engine.PickByClassID(sgCLASS_LIGHT, &list, nullptr);
    // The order shows the path: first the items level0 and level1, then the active level0 again as
    // a child, then the switch's sibling.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"level0-light", "level1-light", "level0-light", "sun"}));
    engine.PickByClassID(sgCLASS_LIGHT, &list, nullptr);
    // The second call appends its four entries to the four already there.
    EXPECT_EQ(list.size(), 8u) << "the list is not emptied first";

    // Two updates in a row show that the light list, unlike the pick list, neither grows with each
    // call nor keeps the second visit to the active level.
    engine.UpdateLights(nullptr);
    engine.UpdateLights(nullptr);
    EXPECT_EQ(Names(engine.GetLightList()), (std::vector<std::string>{"level0-light", "level1-light", "sun"}))
        << "each light once, kept in first-visit order";

    sgNodeMap map(100);
    engine.Collect(map, nullptr);
    // The map holds each node once, although level0 and its light are met twice.
    EXPECT_EQ(map.Size(), 7u); // ROOT, lod, two levels, three lights
    EXPECT_STREQ(map.Find("level1-light")->value->GetName().GetText(), "level1-light");
}

// The light-set update gives every item of a switch its set, not only the shown one: an item shown
// later (another level of detail) is drawn lit without waiting for the next refresh of the scene.
TEST_F(sgGraphEngineTest, TheLightSetUpdateReachesEveryItemOfASwitch)
{
    auto* lod = Add<Lod>(Root(), "lod");
    std::vector<sgMesh*> meshes;
    for (const char* name : {"level0", "level1"})
    {
        auto* mesh = new sgMesh;
        mesh->SetName(name);
        mesh->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 50));
        lod->AddItem(mesh);
        meshes.push_back(mesh);
    }
    // With level0 active the walk meets that mesh both as an item and as a child, which is the
    // case where a light could be entered twice; level1 is reached only as an item.
    lod->SetActive(0);
    auto* sun = Add<Light>(Root(), "sun", 0, 0, 1000);
    sun->SetDiffuse({1.0f, 1.0f, 1.0f, 1.0f});

    engine.UpdateLights(nullptr);
    for (sgMesh* mesh : meshes)
    {
        SCOPED_TRACE(mesh->GetName().GetText());
        ASSERT_EQ(mesh->GetLightSet().GetEntries().size(), 1u) << "once, though the shown item is met twice";
        EXPECT_EQ(mesh->GetLightSet().GetEntries()[0].light, sun);
    }
}

// Each node stands for one reason to be listed or left out. "near" is the normal case, "hidden"
// shuts off its whole subtree, "plain" is not listed itself but lets the walk continue to its
// child, and "behind" fails on the view test.
TEST_F(sgGraphEngineTest, TheDistanceActionListsOnlyVisibleRenderableGraphicsInViewAndDummiesAtZero)
{
    DrawnGraphic* near = Add<DrawnGraphic>(Root(), "near", 0, -100, 0);
    DrawnGraphic* hidden = Add<DrawnGraphic>(Root(), "hidden", 0, -50, 0);
    Add<DrawnGraphic>(hidden, "under-hidden", 0, -10, 0);
    sgGraphic* plain = Add<sgGraphic>(Root(), "plain", 0, -10, 0); // not renderable
    Add<DrawnGraphic>(plain, "under-plain", 0, -300, 0);
    // The dummy gets no bounding sphere. Its distance is a fixed 0, which puts it ahead of the
    // graphics in the list.
    Add<Dummy>(Root(), "dummy");
    DrawnGraphic* behind = Add<DrawnGraphic>(Root(), "behind", 0, 500, 0);
    for (sgGraphic* g : {static_cast<sgGraphic*>(near), static_cast<sgGraphic*>(hidden), plain,
                         static_cast<sgGraphic*>(behind)})
        g->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    // The two children are reached through their parents, because their pointers were not kept.
    static_cast<sgGraphic*>(plain->GetChild(0))->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    static_cast<sgGraphic*>(hidden->GetChild(0))->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    CullAll();
    // Hidden only after culling, so the node still counts as in view and must be left out because
    // it is hidden.
    hidden->Hide();
    EXPECT_FALSE(behind->IsInView());

    const int32_t count = engine.Render(context, nullptr);
    const sgRenderList& list = engine.GetRenderList();
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list.GetEntry(0).node->GetName().GetText(), "dummy");
    EXPECT_EQ(list.GetEntry(0).priority, 0.0f);
    EXPECT_STREQ(list.GetEntry(1).node->GetName().GetText(), "near");
    // The priority is the plain distance from the origin to (0, -100, 0), not its square.
    EXPECT_FLOAT_EQ(list.GetEntry(1).priority, 100.0f);
    EXPECT_STREQ(list.GetEntry(2).node->GetName().GetText(), "under-plain");
    // Passes 1 (near to far), 2 (far to near), 4 (near to far); the dummy has no draw of its own.
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"near@1", "under-plain@1", "under-plain@2", "near@2", "near@4",
                                                 "under-plain@4"}));
}

// All three graphics have the same distance, so the result rests on how ties are handled: mode 0
// keeps the order of the walk, and mode 1 is its exact reverse.
TEST_F(sgGraphEngineTest, EqualDistancesDrawInDepthFirstOrderAndReversedInModeOne)
{
    for (const char* name : {"a", "b", "c"})
        Add<DrawnGraphic>(Root(), name, 0, -100, 0)->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    CullAll();
    kxVector<sgRenderPass> passes;
    passes.push_back(sgRenderPass(1, 0));
    passes.push_back(sgRenderPass(2, 1));
    passes.push_back(sgRenderPass(64, 2)); // draws nothing
    EXPECT_EQ(engine.Render(context, passes, nullptr), 3);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"a@1", "b@1", "c@1", "c@2", "b@2", "a@2"}));
    // A pass with mode 2 draws nothing but still sets its id in the context.
    EXPECT_EQ(context.m_passId, 64u);

    g_drawn.clear();
    kxVector<sgRenderPass> none;
    EXPECT_EQ(engine.Render(context, none, nullptr), 3) << "the list is built even without a pass";
    EXPECT_TRUE(g_drawn.empty());

    EXPECT_EQ(engine.RenderSorted8(context, nullptr), 3);
    EXPECT_EQ(context.m_passId, 8u);
    EXPECT_EQ(engine.RenderSorted16(context, nullptr), 3);
    // The last draw being "c" shows that this pass runs forwards through the tied entries.
    EXPECT_EQ(g_drawn.back(), "c@16");

    sgRenderList own;
    // A list filled by hand is drawn without a walk of the graph, so only "c", the root's third
    // child, appears.
    own.Add(Root()->GetChild(2), 1.0f);
    g_drawn.clear();
    EXPECT_EQ(engine.RenderList(context, 32, 1, own), 1);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"c@32"}));
}

TEST_F(sgGraphEngineTest, APassBeginsItsTargetAndTellsItsCallbackAroundItsDraws)
{
    struct Log : sgGraphEngineRenderPassCallbackObject
    {
        void OnPassBegin(int32_t id) override { events.push_back("begin" + std::to_string(id)); }
        void OnPassEnd(int32_t id) override { events.push_back("end" + std::to_string(id)); }
        std::vector<std::string> events;
    } log;
    Add<DrawnGraphic>(Root(), "x", 0, -10, 0)->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    CullAll();
    kxVector<sgRenderPass> passes;
    // Id 2 with mode 0: the order of drawing follows the mode and is not tied to the id.
    sgRenderPass pass(2, 0);
    pass.name = "Glow";
    // The pass holds a bare pointer, so the callback object has to outlive the Render call.
    pass.callback = &log;
    pass.renderTarget = std::make_shared<fxRenderTarget>();
    pass.clearDepth = 0;
    // The vector holds a copy of the pass, but both share the render target, so the checks below
    // can read it through the local pass.
    passes.push_back(pass);
    engine.Render(context, passes, nullptr);
    EXPECT_EQ(log.events, (std::vector<std::string>{"begin2", "end2"}));
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"x@2"}));
    // Turning off clearDepth leaves the other two bits, 1 and 4.
    EXPECT_EQ(pass.renderTarget->GetClearFlags(), 1 | 4);
    EXPECT_FALSE(pass.renderTarget->IsRendering());
}

TEST_F(sgGraphEngineTest, CullingSkipsHiddenSubtreesAndCountsTouchingSpheresAsInView)
{
    struct Case
    {
        const char* what;
        float y, radius;
        bool inView;
    };
    // With the far plane at 100000, a sphere of radius 1 at 100001 touches it exactly and counts
    // as in view. At 100002.5 its nearest point is at 100001.5, which is outside.
    const Case cases[] = {
        {"inside", -500, 1, true},
        {"touching the far plane from outside", -100001, 1, true},
        {"beyond the far plane", -100002.5f, 1, false},
        {"behind the eye", 50, 1, false},
    };
    for (const Case& c : cases)
        Add<DrawnGraphic>(Root(), c.what, 0, c.y, 0)->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), c.radius));
    DrawnGraphic* hidden = Add<DrawnGraphic>(Root(), "hidden", 0, -10, 0);
    DrawnGraphic* child = Add<DrawnGraphic>(hidden, "child", 0, -10, 0);
    hidden->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    child->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
    CullAll();
    // The four cases were added first, so they are the root's children 0 to 3 in the same order.
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(static_cast<sgGraphic*>(Root()->GetChild(i))->IsInView(), cases[i].inView);
    }
    EXPECT_TRUE(child->IsInView());
    hidden->Hide();
    // The child would now lie far behind the eye. Since the hidden parent stops the walk, its flag
    // stays true from the first culling, and so does the parent's own.
    child->SetLocalPosition(mmPnt3<float>(0, 10000000, 0)); // out of view now, but not culled again
    CullAll();
    EXPECT_TRUE(hidden->IsInView());
    EXPECT_TRUE(child->IsInView()) << "a hidden subtree keeps its old bytes";
}

// A visibility controller whose value hides its graphic.
struct HidingController : motController
{
    HidingController() : motController(motCONTROLLER_VISIBILITY) {}
    void Eval(bool) override {}
    bool IsUVXForm() const override { return false; }
    float GetStartFrame() const override { return 0.0f; }
    float GetEndFrame() const override { return 0.0f; }
    float GetValue() const override { return 0.0f; }
};

// Unlike a hidden graphic, which keeps its old answer, a hidden or culled actor is marked as out
// of view. Its answer also decides whether the walk enters its children.
TEST_F(sgGraphEngineTest, AnActorIsCulledAsAWholeAndOneOutOfViewEndsTheWalk)
{
    const struct
    {
        const char* what;
        float y;           // the actor's place; its sphere has radius 1
        bool hide, hideByController;
        bool inView, walked; // the actor's answer; whether its child was culled
    } cases[] = {
        {"in view", -500, false, false, true, true},
        {"behind the eye", 500, false, false, false, false},
        {"hidden", -500, true, false, false, false},
        {"hidden by its controller", -500, false, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* actor = Add<sgActor>(Root(), "actor", 0, c.y, 0);
        actor->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
        DrawnGraphic* child = Add<DrawnGraphic>(actor, "child");
        // Cancels the actor's own place: for an actor at 500 the local value is -1000, which puts
        // the child at -500. A false flag on the child can therefore only mean that it was not
        // visited.
        child->SetLocalPosition(mmPnt3<float>(0, -500 - c.y, 0)); // always in view itself
        child->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));
        // Without this old true value, the false answers below could simply be the starting state.
        actor->SetInView(true); // an answer from an earlier frame
        if (c.hide)
            actor->Hide();
        if (c.hideByController)
        {
            actor->SetController(std::make_shared<HidingController>());
            actor->EvalController();
        }
        sgActionCulling& culling = ctrl.GetCulling();
        mgCamera camera;
        camera.position = mmPnt3<float>(0, 0, 0);
        camera.target = mmPnt3<float>(0, -1, 0);
        camera.up = mmPnt3<float>(0, 0, 1);
        camera.SetProjection(3.0f, 1.0f, 1.0f, 100000.0f);
        camera.UpdateMatrices();
        camera.GetFrustum(frustum);
        // The action is called directly here, without engine.Cull, so the test has to give it the
        // frustum itself.
        culling.SetFrustum(frustum);
        // The return value tells the walk whether to go on below the actor, and it matches the
        // flag that the action stores.
        EXPECT_EQ(culling.Action(*actor), c.inView);
        EXPECT_EQ(actor->IsInView(), c.inView);
        engine.Cull(frustum, nullptr);
        EXPECT_EQ(actor->IsInView(), c.inView);
        EXPECT_EQ(child->IsInView(), c.walked);
        delete actor;
    }
}

TEST_F(sgGraphEngineTest, PickingFindsTheFirstOfEqualHitsAndStopsAtTheFirstWithoutPickAll)
{
    // Replaces the inherited PickGraphic, so this callback alone decides on a hit. That is why
    // "h-b" is hit although the ray along z does not pass through its sphere.
    ctrl.GetPicking().SetCallback(kTestGraphicId, &PickGameGraphic);
    GameGraphic* a = Add<GameGraphic>(Root(), "h-a", 0, 0, 10);
    GameGraphic* b = Add<GameGraphic>(Root(), "h-b", 10, 0, 0); // same squared distance from (0, 0, 0)
    // At distance 1 this node and its child would beat both others, so a wrong treatment of hidden
    // nodes changes the result.
    GameGraphic* hidden = Add<GameGraphic>(Root(), "h-hidden", 0, 0, 1);
    Add<GameGraphic>(hidden, "h-under-hidden", 0, 0, 1);
    hidden->Hide();
    Add<GameGraphic>(Root(), "miss");
    for (int32_t i = 0; i < Root()->GetChildCount(); ++i)
        static_cast<sgGraphic*>(Root()->GetChild(i))->SetBoundingSphere(mmSphere(mmPnt3<float>(0, 0, 0), 1));

    const mmLine ray{mmPnt3<float>(0, 0, 0), mmPnt3<float>(0, 0, 1)};
    // Both hits have the squared distance 100 from the start of the ray; a tie goes to the node
    // met first.
    EXPECT_EQ(engine.Pick(ray, nullptr, true), a);
    EXPECT_EQ(Names(engine.GetPickNodeList()), (std::vector<std::string>{"h-a", "h-b"}));
    // The callback reports a hit without a point or a normal, so these lists stay empty even
    // though nodes were found.
    EXPECT_TRUE(engine.GetPickHitList().empty());
    EXPECT_TRUE(engine.GetPickNormalList().empty());
    EXPECT_EQ(g_tested, 4) << "a, b, the hidden one (refused) and miss; nothing under the hidden one";

    g_tested = 0;
    EXPECT_EQ(engine.Pick(ray, nullptr, false), a);
    EXPECT_EQ(engine.GetPickNodeList().size(), 1u);
    EXPECT_EQ(g_tested, 1) << "no node is tested after the first hit";
    (void)b;

    EXPECT_EQ(engine.Pick(ray, engine.FindNodeByName("miss", nullptr), true), nullptr);
    // Each pick starts with a fresh list; the hit of the previous call is gone.
    EXPECT_TRUE(engine.GetPickNodeList().empty());
}

TEST_F(sgGraphEngineTest, TracingReportsEachVisitedNodeIndentedAndNothingWhenOff)
{
    sgNode* group = Add<sgNode>(Root(), "group");
    Add<DrawnGraphic>(group, "g");
    kxErrorCapture capture({kxERR_TRACE});
    // A marker value that would change if a walk touched the counter.
    sgTrace::actionCount = 77;
    CullAll();
    EXPECT_TRUE(capture.Reports().empty());
    EXPECT_EQ(sgTrace::actionCount, 77) << "the counter is left alone while tracing is off";

    // The trace switches are static and shared by all tests, so each is turned off again right
    // after the traced call.
    sgTrace::cull = true;
    CullAll();
    sgTrace::cull = false;
    // One tab per level below the start node. ROOT and group have no culling callback and get a
    // second line saying so, while g has one and gets only its name. The three visits make the
    // total of 3. DrawnGraphic shows up as sgGraphic.
    EXPECT_EQ(capture.Texts(kxERR_TRACE),
              (std::vector<std::string>{"", "", "***************** BEGIN CULL *****************",
                                        "ActionCulling. Node = 'ROOT'(sgRoot)", "ActionCulling. No action found. Continue",
                                        "\tActionCulling. Node = 'group'(sgNode)",
                                        "\tActionCulling. No action found. Continue",
                                        "\t\tActionCulling. Node = 'g'(sgGraphic)", "", "Total Action Count : 3",
                                        "***************** END CULL *****************", "", "", ""}));

    capture.Clear();
    sgTrace::pick = true;
    engine.Pick(mmLine{mmPnt3<float>(), mmPnt3<float>(0, 0, 1)}, group, true);
    sgTrace::pick = false;
    const std::vector<std::string> pick = capture.Texts(kxERR_TRACE);
    // The walk starts at group, so this is the culling trace of 14 lines without the two for ROOT,
    // and group itself now stands without a tab.
    ASSERT_EQ(pick.size(), 12u);
    EXPECT_EQ(pick[2], "***************** BEGIN PICK *****************");
    EXPECT_EQ(pick[3], "ActionPicking. Node = 'group'(sgNode)");
    EXPECT_EQ(pick[5], "\tActionPicking. Node = 'g'(sgGraphic)");
    EXPECT_EQ(pick[7], "Total Action Count : 2");
    EXPECT_FALSE(sgTrace::traversal);
}

// Writes a small level file, loads it into two nested level nodes and checks which item each
// choice makes active.
TEST_F(sgGraphEngineTest, LevelSelectionChoosesByDistanceAndStopsAtTheLevelNode)
{
    const std::string path = ::testing::TempDir() + "sgGraphEngineTestLevels.lod";
    {
        std::ofstream out(path, std::ios::binary);
        // The second word is the number of level records that follow and has to match the loop
        // below.
        const uint32_t header[2] = {100, 2};
        out.write(reinterpret_cast<const char*>(header), sizeof(header));
        for (const auto& [name, distance] : {std::pair<const char*, float>{"near", 10.0f}, {"far", 100.0f}})
        {
            // The stored length includes the terminating zero: "near" is written as 5 bytes, "far"
            // as 4.
            const uint32_t length = uint32_t(std::strlen(name) + 1);
            out.write(reinterpret_cast<const char*>(&length), 4);
            out.write(name, length);
            out.write(reinterpret_cast<const char*>(&distance), 4);
        }
    }
    auto* outer = new sgLod(kxString(path.c_str()));
    outer->SetParent(Root());
    auto* inner = new sgLod(kxString(path.c_str()));
    sgNode* near = new sgNode;
    // Items pair up with the file's levels by index: near with distance 10, inner with distance
    // 100.
    outer->AddItem(near);
    outer->AddItem(inner);
    inner->AddItem(new sgNode);
    inner->AddItem(new sgNode);
    EXPECT_EQ(ctrl.GetLod().GetCallback(sgCLASS_LOD) != nullptr, true);

    const mmPnt3<float> camera(0, 50, 0);
    // The camera is 50 away: beyond the 10 of level 0 but within the 100 of level 1.
    engine.SelectLod(&camera, 1.0f, nullptr);
    EXPECT_EQ(outer->GetActiveIndex(), 1);
    EXPECT_EQ(inner->GetParent(), outer);
    EXPECT_EQ(inner->GetActiveIndex(), -1) << "the action does not descend into a level node";
    // The nested node is chosen only when the walk starts at it.
    engine.SelectLod(&camera, 1.0f, inner);
    EXPECT_EQ(inner->GetActiveIndex(), 1);
    engine.SelectLod(&camera, 10.0f, nullptr); // 50 x 10 is beyond every level: the farthest
    EXPECT_EQ(outer->GetActiveIndex(), 1);
    const mmPnt3<float> close(0, 2, 0);
    engine.SelectLod(&close, 1.0f, nullptr);
    // A distance of 2 lies within the first level's 10.
    EXPECT_EQ(outer->GetActiveIndex(), 0);
    // Only the active item is linked as a child, so inner loses its parent once level 0 is chosen.
    EXPECT_EQ(inner->GetParent(), nullptr);
    EXPECT_EQ(outer->GetChild(0), near);
}

TEST_F(sgGraphEngineTest, LightDebugDrawingWaitsForTheLightSwitch)
{
    // Without a drawer or with lights off nothing is asked of the drawer: the callback only goes on.
    sgLight* light = Add<sgLight>(Root(), "lamp");
    sgDebugDrawParams params;
    params.mode = 1;
    ctrl.GetDebugDraw().SetParams(&params);
    EXPECT_TRUE(ctrl.GetDebugDraw().Action(*light));
    // The struct is changed in place without a second SetParams, as the action was given its
    // address.
    params.lights = 1;
    EXPECT_TRUE(ctrl.GetDebugDraw().Action(*light));
}

TEST_F(sgGraphEngineTest, TheParticleUpdateAdvancesTheSprayNodesInView)
{
    {
        sysSprayMdl spray;
        spray.m_useRate = 1;
        spray.m_birthRate = 1;
        spray.m_life = 100;
        spray.m_emitStop = 1000;
        spray.m_displayUntil = 2000;
        kxHDFile file;
        ASSERT_TRUE(file.OpenFile(kxString("jet.sspray"), "wb"));
        ASSERT_TRUE(spray.Serialize(file));
    }
    auto* shown = new sgSuperSpray(kxString("jet.sspray"));
    shown->SetParent(Root());
    auto* culled = new sgSuperSpray(kxString("jet.sspray"));
    culled->SetParent(Root());
    // The flag is set by hand in place of a culling run. The other node keeps its initial state,
    // and that is the only difference between the two.
    shown->SetInView(true);
    auto alive = [](const sgParticle& node) {
        int n = 0;
        for (const sysParticle& p : node.GetSystem()->GetParticles())
            n += !p.IsDead();
        return n;
    };
    engine.UpdateParticles(20.0f, 20.0, nullptr);
    engine.UpdateParticles(20.0f, 40.0, nullptr);
    // Two updates leave two live particles on the node in view, while the other one was not
    // advanced at all.
    EXPECT_EQ(alive(*shown), 2);
    EXPECT_EQ(alive(*culled), 0);
    // The time remembered is the second argument of the last update.
    EXPECT_EQ(shown->GetLastUpdate(), 40.0);
}
