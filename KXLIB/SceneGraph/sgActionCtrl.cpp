/*
 * Supplies what the standard actions do at a node of a given class and builds the tables that
 * connect the two. A callback is found by the node's class id, casts node and action to their real
 * types without a check, reads its parameters from the action and answers whether the walk goes on
 * into the children. The controller creates the actions, registers the callbacks, then hands them
 * from base classes to derived ones, in that order. Parameters such as the camera, frustum, ray or
 * target list live in the shared action object, so they must be set before a run.
 */
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgStats.h"
#include "KXLIB/SceneObject/sgActor.h"

#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneObject/sgDummy.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgLod.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgSpeedTree.h"
#include "KXLIB/SceneObject/sgParticle.h"
#include "KXLIB/SceneObject/sgSwitch.h"

#include <cstring>

namespace
{
// Runs an action over the whole subtree of every item of a switch (all items, not only the active
// one, which the traverser reaches again as the switch's child).
void TraverseItems(sgINode& node, sgIAction& action)
{
    // The cast is unchecked, so this may only be called from callbacks registered for switches.
    auto& sw = static_cast<sgSwitch&>(node);
    // A separate traverser walks the items, but with the caller's action, so lists, maps and
    // parameters are shared with the outer walk.
    sgTraverser traverser;
    // Empty item slots are skipped. Each item is visited itself and then its subtree.
    for (int32_t i = 0, n = sw.GetItemCount(); i < n; ++i)
        if (sgINode* item = sw.GetItem(i))
            traverser.Traverse(action, *item);
}

// Valid for graphics and classes derived from them only, as the cast is not checked.
bool Hidden(sgINode& node) { return static_cast<sgGraphic&>(node).IsHidden(); }

// Pre-render.
bool PreRenderGraphic(sgINode& node, sgIActionDepthFirst&)
{
    static_cast<sgGraphic&>(node).PreRender();
    return true;
}
bool PreRenderSwitch(sgINode& node, sgIActionDepthFirst& action)
{
    // With items A (active) and B, A is pre-rendered twice in one run, here and as the switch's
    // child, and B once. PreRender must therefore stand being repeated.
    TraverseItems(node, action);
    return true;
}

// Particles: each system advances by the frame's time (milliseconds) at the action's current time.
bool UpdateParticle(sgINode& node, sgIActionDepthFirst& action)
{
    auto& update = static_cast<sgActionParticleUpdate&>(action);
    static_cast<sgParticle&>(node).UpdateDeltaTime(update.GetFrameTime(), update.GetCurrentTime());
    return true;
}

// Skin and animation.
bool UpdateSkinGraphic(sgINode& node, sgIActionDepthFirst&)
{
    // False also keeps the walk out of the children, so nothing attached below a hidden graphic
    // gets its skin updated.
    if (Hidden(node))
        return false;
    static_cast<sgGraphic&>(node).UpdateSkin();
    return true;
}
bool AnimateActor(sgINode& node, sgIActionDepthFirst&)
{
    if (Hidden(node))
        return false;
    static_cast<sgGraphic&>(node).Animate();
    return true;
}

// Drawing.
bool RenderGraphic(sgINode& node, sgIActionDepthFirst& action)
{
    if (Hidden(node))
        return false;
    // Without a context nothing is drawn, but the walk still goes through the children.
    if (dispPluginList* context = static_cast<sgActionRender&>(action).GetContext())
        static_cast<sgGraphic&>(node).Draw(*context);
    return true;
}
bool RenderActor(sgINode& node, sgIActionDepthFirst& action)
{
    auto& graphic = static_cast<sgGraphic&>(node);
    // The in-view answer is the one stored by the culling action, so culling has to run before
    // drawing. An actor out of view takes its whole subtree out of the drawing.
    if (graphic.IsHidden() || !graphic.IsInView())
        return false;
    if (dispPluginList* context = static_cast<sgActionRender&>(action).GetContext())
        graphic.Draw(*context);
    return true;
}
bool DebugDrawGraphic(sgINode& node, sgIActionDepthFirst& action)
{
    if (Hidden(node))
        return false;
    if (sgDebugDrawParams* params = static_cast<sgActionDebugDraw&>(action).GetParams())
        static_cast<sgGraphic&>(node).DebugDraw(*params);
    return true;
}

bool DebugDrawLight(sgINode& node, sgIActionDepthFirst& action)
{
    // Lights are drawn without a hidden test. Missing parameters skip the drawing, not the
    // children.
    if (sgDebugDrawParams* params = static_cast<sgActionDebugDraw&>(action).GetParams())
        static_cast<sgLight&>(node).DebugDraw(*params);
    return true;
}
bool RenderDummy(sgINode& node, sgIActionDepthFirst& action)
{
    proBase::s_Begin("sgDummy:ActionRender");
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    // The engine may not exist, so it is tested before it is asked for its drawer. The dummy needs
    // both drawer and context and is skipped if either is missing.
    mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr;
    if (dispPluginList* context = static_cast<sgActionRender&>(action).GetContext(); context && draw)
        static_cast<sgDummy&>(node).Draw(*context, *draw);
    // Closes the s_Begin above. An early return added between the two would leave the profiler's
    // section open.
    proBase::s_End();
    return true;
}

// Levels of detail: the level is chosen here, and the action does not descend (a nested level node
// is chosen only by a run that starts below it).
bool SelectLod(sgINode& node, sgIActionDepthFirst& action)
{
    auto& lod = static_cast<sgActionLod&>(action);
    // Camera position and squared scale come from the action and must belong to the current view
    // before the run starts.
    static_cast<sgLod&>(node).SelectLevel(lod.GetCameraPosition(), lod.GetSquaredScale());
    return false;
}

// Pick by class id.
void ListIfClass(sgINode& node, sgActionPickByClassID& pick)
{
    // The ids must be equal; a derived class does not count as its base. Looking for graphics (4)
    // does not list an actor (9).
    if (node.GetClassId() == pick.GetClassId() && pick.GetNodeList())
        pick.GetNodeList()->push_back(&node);
}
bool PickByClassNode(sgINode& node, sgIActionDepthFirst& action)
{
    ListIfClass(node, static_cast<sgActionPickByClassID&>(action));
    return true;
}
bool PickByClassSwitch(sgINode& node, sgIActionDepthFirst& action)
{
    ListIfClass(node, static_cast<sgActionPickByClassID&>(action));
    // If items A (active) and B are both of the wanted class, the list receives A, B and then A
    // again from the outer walk. Callers that need each node once have to remove the repeats.
    TraverseItems(node, action);
    return true;
}

// Find by name.
bool FindByNameNode(sgINode& node, sgIActionDepthFirst& action)
{
    auto& find = static_cast<sgActionFindByName&>(action);
    if (!find.Matches(node))
        return true;
    // False closes this branch only. Siblings are still visited, and a later match replaces this
    // one.
    find.SetFound(&node);
    return false;
}
bool FindByNameSwitch(sgINode& node, sgIActionDepthFirst& action)
{
    auto& find = static_cast<sgActionFindByName&>(action);
    if (find.Matches(node))
    {
        find.SetFound(&node);
        return false;
    }
    auto& sw = static_cast<sgSwitch&>(node);
    // Action is called directly instead of through a traverser, so the item's children are not
    // walked here. Its answer is ignored, so a match does not end the loop. If A (active) and B
    // both match, the loop leaves B, then the outer walk reaches A as the switch's child and
    // leaves A.
    for (int32_t i = 0, n = sw.GetItemCount(); i < n; ++i)
        if (sgINode* item = sw.GetItem(i))
            action.Action(*item);
    return true;
}

// Collect.
bool CollectNode(sgINode& node, sgIActionDepthFirst& action)
{
    sgNodeMap* map = static_cast<sgActionCollect&>(action).GetMap();
    const kxString& name = node.GetName();
    // Unnamed nodes cannot be looked up and are left out, but their children are still collected.
    if (!map || name.GetLength() == 0)
        return true;
    // A name already in the map gets its node replaced, so the node visited last wins and each
    // name keeps one entry.
    auto it = map->Find(name);
    if (it != map->end())
        it->value = &node;
    else
        map->Insert(name, &node);
    return true;
}
bool CollectSwitch(sgINode& node, sgIActionDepthFirst& action)
{
    CollectNode(node, action);
    // Inactive items are collected too. The outer walk then visits the active item again, so when
    // an active and an inactive item hold the same name, the active one's node replaces the other.
    TraverseItems(node, action);
    return true;
}
// Meshes: culling by sphere and box, light sets, picking of the triangles.
bool CullMesh(sgINode& node, sgIActionDepthFirst& action)
{
    return static_cast<sgMesh&>(node).Cull(static_cast<sgActionCulling&>(action).GetFrustum());
}
// The light-set update reaches every item of a switch, not only the active one: the level refreshes
// light sets only when its lights change, so an item a level-of-detail switch makes active later would
// otherwise be drawn with an empty light set.
bool UpdateLightSetsSwitch(sgINode& node, sgIActionDepthFirst& action)
{
    TraverseItems(node, action);
    return true;
}
bool UpdateLightSetMesh(sgINode& node, sgIActionDepthFirst& action)
{
    // The mesh's own answer decides whether the walk descends.
    return static_cast<sgMesh&>(node).UpdateLightSet(static_cast<sgActionUpdateLightSets&>(action).GetLightList());
}
bool ResetLightSetMesh(sgINode& node, sgIActionDepthFirst&)
{
    return static_cast<sgMesh&>(node).ResetLightSet();
}
bool PickMesh(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    sgMeshHit hit;
    // The result word is passed by reference, so the mesh can set the hit bit that
    // sgActionPicking::Action reads after this callback returns.
    const bool descend = sgMesh::ActionPicking(node, mmLine{picking.GetRayOrigin(), picking.GetRayDirection()},
                                               picking.GetResultWord(), hit);
    // The point is stored here, while Action appends the node when the hit bit is set. Bit and
    // hit.found have to agree, or the entries of the node list and the point list no longer match
    // by index.
    if (hit.found)
        picking.AddHitPoint(hit.point, hit.normal);
    return descend;
}
bool StatsNode(sgINode& node, sgIActionDepthFirst& action)
{
    // The sink is taken from the action and must be set before the run; the answer of the
    // statistics function steers the descent.
    return sgStats::NodeStats(node, static_cast<sgActionStats&>(action).GetSink());
}
bool StatsGraphic(sgINode& node, sgIActionDepthFirst& action)
{
    return sgStats::GraphicStats(node, static_cast<sgActionStats&>(action).GetSink());
}
bool StatsMesh(sgINode& node, sgIActionDepthFirst& action)
{
    return sgStats::MeshStats(node, static_cast<sgActionStats&>(action).GetSink());
}
bool StatsDummy(sgINode& node, sgIActionDepthFirst& action)
{
    return sgStats::DummyStats(node, static_cast<sgActionStats&>(action).GetSink());
}
// Actors are culled as a whole: one out of view ends the walk, its subtree keeps its last answers.
bool CullActor(sgINode& node, sgIActionDepthFirst& action)
{
    return sgActor::ActionCulling(node, static_cast<sgActionCulling&>(action).GetFrustum());
}
// An actor is never a hit itself: its sphere only decides whether its meshes are searched, and they
// report the hit with its point (a hit without a point would put the hit nodes and points out of step).
bool PickActor(sgINode& node, sgIActionDepthFirst& action)
{
    auto& picking = static_cast<sgActionPicking&>(action);
    // The sphere test below is not given the result word, so leaving it 0 keeps Action from adding
    // the actor to the hit nodes.
    picking.GetResultWord() = 0;
    return sgActor::ActionPicking(node, picking.GetRayOrigin(), picking.GetRayDirection());
}
} // namespace

// Compares the whole name, ignoring the case of the letters A to Z only; other bytes must be
// equal. Two empty names match.
bool sgActionFindByName::Matches(const sgINode& node) const
{
    // A name without buffer reads as the empty text, so two of them match.
    const kxString& name = node.GetName();
    // Equal lengths are also what keeps the loop below inside both texts.
    if (name.GetLength() != m_name.GetLength())
        return false;
    const char* a = name.GetBuffer() ? name.GetText() : "";
    const char* b = m_name.GetBuffer() ? m_name.GetText() : "";
    for (int32_t i = 0, n = name.GetLength(); i < n; ++i)
    {
        // Folds capitals to small letters: 'D' (68) becomes 68 - 65 + 97 = 100, which is 'd', so
        // "Door" matches "dOOR".
        const char ca = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        const char cb = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (ca != cb)
            return false;
    }
    return true;
}

// Writes the priority to value and answers whether the children are evaluated. The in-view answer
// comes from the last culling run, which must therefore come first.
bool sgActionDistance::GraphicDistance(float& value, sgINode& node, sgIActionPriority& action)
{
    auto& graphic = static_cast<sgGraphic&>(node);
    if (graphic.IsHidden())
    {
        value = -1.0f;
        return false;
    }
    // A graphic that is not renderable can still carry renderable children, so unlike the hidden
    // case this answers true.
    if (!graphic.IsRenderable())
    {
        value = -1.0f;
        return true;
    }
    // Out of view, value keeps what the caller put there, and the children are still evaluated
    // because each has its own in-view answer.
    if (graphic.IsInView())
        value = (graphic.GetWorldBoundingSphere().centre - static_cast<sgActionDistance&>(action).m_camera).Length();
    return true;
}

// Zero is a valid distance, as if the dummy stood at the camera, and so differs from the -1 given
// to nodes that are hidden or not renderable.
bool sgActionDistance::DummyDistance(float& value, sgINode&, sgIActionPriority&)
{
    value = 0.0f;
    return true;
}

// Stricter than GraphicDistance: an actor out of view gets -1 and ends the branch, matching the
// culling, which does not refresh the subtree of such an actor.
bool sgActionDistance::ActorDistance(float& value, sgINode& node, sgIActionPriority& action)
{
    auto& graphic = static_cast<sgGraphic&>(node);
    if (graphic.IsHidden())
    {
        value = -1.0f;
        return false;
    }
    if (!graphic.IsInView())
    {
        value = -1.0f;
        return false;
    }
    // A centre at (300, 400, 0) seen from a camera at the origin gives 500.
    value = (graphic.GetWorldBoundingSphere().centre - static_cast<sgActionDistance&>(action).m_camera).Length();
    return true;
}

// The tables must cover the highest class id registered or inherited below; the pairs alone go up
// to 24.
sgActionCtrl::sgActionCtrl(int32_t maxClassId) : m_maxClassId(maxClassId)
{
    m_preRender = kxMakeHeapOwner<sgActionPreRender>(kxHEAP_DEFAULT, maxClassId);
    m_culling = kxMakeHeapOwner<sgActionCulling>(kxHEAP_DEFAULT, maxClassId);
    m_distance = kxMakeHeapOwner<sgActionDistance>(kxHEAP_DEFAULT, maxClassId);
    m_updateSkin = kxMakeHeapOwner<sgActionUpdateSkin>(kxHEAP_DEFAULT, maxClassId);
    m_animate = kxMakeHeapOwner<sgActionAnimate>(kxHEAP_DEFAULT, maxClassId);
    m_render = kxMakeHeapOwner<sgActionRender>(kxHEAP_DEFAULT, maxClassId);
    m_debugDraw = kxMakeHeapOwner<sgActionDebugDraw>(kxHEAP_DEFAULT, maxClassId);
    m_pickByClassId = kxMakeHeapOwner<sgActionPickByClassID>(kxHEAP_DEFAULT, maxClassId);
    m_findByName = kxMakeHeapOwner<sgActionFindByName>(kxHEAP_DEFAULT, maxClassId);
    m_collect = kxMakeHeapOwner<sgActionCollect>(kxHEAP_DEFAULT, maxClassId);
    m_updateLightSets = kxMakeHeapOwner<sgActionUpdateLightSets>(kxHEAP_DEFAULT, maxClassId);
    m_resetLightSets = kxMakeHeapOwner<sgActionResetLightSets>(kxHEAP_DEFAULT, maxClassId);
    m_picking = kxMakeHeapOwner<sgActionPicking>(kxHEAP_DEFAULT, maxClassId);
    m_particleUpdate = kxMakeHeapOwner<sgActionParticleUpdate>(kxHEAP_DEFAULT, maxClassId);
    m_lod = kxMakeHeapOwner<sgActionLod>(kxHEAP_DEFAULT, maxClassId);
    m_stats = kxMakeHeapOwner<sgActionStats>(kxHEAP_DEFAULT, maxClassId);
    // InheritAll reaches an action through this list only. A new action has to be added here as
    // well, or derived classes will not inherit its callbacks.
    m_actions = {m_preRender.get(), m_culling.get(), m_distance.get(), m_updateSkin.get(), m_animate.get(),
                 m_render.get(), m_debugDraw.get(), m_pickByClassId.get(), m_findByName.get(),
                 m_collect.get(), m_updateLightSets.get(), m_resetLightSets.get(), m_picking.get(),
                 m_particleUpdate.get(), m_lod.get(), m_stats.get()};
    // Registration comes first because the completion hands on what it put in the tables. The
    // qualified names spell out that no override of a derived class runs during construction.
    sgActionCtrl::RegisterCallbacks();
    sgActionCtrl::CompleteCallbackTables();
}

sgActionCtrl::~sgActionCtrl()
{
    // The list holds plain pointers, so it is emptied before the actions they point to are
    // destroyed.
    m_actions.clear();
    // Explicit resets destroy the actions in the order of their creation; left to the language,
    // members would go in reverse order.
    m_preRender.reset();
    m_culling.reset();
    m_distance.reset();
    m_updateSkin.reset();
    m_animate.reset();
    m_render.reset();
    m_debugDraw.reset();
    m_pickByClassId.reset();
    m_findByName.reset();
    m_collect.reset();
    m_updateLightSets.reset();
    m_resetLightSets.reset();
    m_picking.reset();
    m_particleUpdate.reset();
    m_lod.reset();
    m_stats.reset();
}

// Each function must be registered on the action type it casts to and for a class its node cast
// fits; the compiler checks neither.
void sgActionCtrl::RegisterCallbacks()
{
    m_preRender->SetCallback(sgCLASS_GRAPHIC, &PreRenderGraphic);
    m_preRender->SetCallback(sgCLASS_SWITCH, &PreRenderSwitch);
    m_culling->SetCallback(sgCLASS_GRAPHIC, &sgActionCulling::CullGraphic);
    m_culling->SetCallback(sgCLASS_ACTOR, &CullActor);
    m_distance->SetCallback(sgCLASS_GRAPHIC, &sgActionDistance::GraphicDistance);
    m_distance->SetCallback(sgCLASS_DUMMY, &sgActionDistance::DummyDistance);
    m_distance->SetCallback(sgCLASS_ACTOR, &sgActionDistance::ActorDistance);
    m_updateSkin->SetCallback(sgCLASS_GRAPHIC, &UpdateSkinGraphic);
    // Animation starts at actors; no callback is registered for plain graphics.
    m_animate->SetCallback(sgCLASS_ACTOR, &AnimateActor);
    m_render->SetCallback(sgCLASS_GRAPHIC, &RenderGraphic);
    m_render->SetCallback(sgCLASS_ACTOR, &RenderActor);
    m_render->SetCallback(sgCLASS_DUMMY, &RenderDummy);
    m_debugDraw->SetCallback(sgCLASS_LIGHT, &DebugDrawLight);
    m_lod->SetCallback(sgCLASS_LOD, &SelectLod);
    m_debugDraw->SetCallback(sgCLASS_GRAPHIC, &DebugDrawGraphic);
    m_pickByClassId->SetCallback(sgCLASS_NODE, &PickByClassNode);
    m_pickByClassId->SetCallback(sgCLASS_SWITCH, &PickByClassSwitch);
    m_findByName->SetCallback(sgCLASS_NODE, &FindByNameNode);
    m_findByName->SetCallback(sgCLASS_SWITCH, &FindByNameSwitch);
    m_collect->SetCallback(sgCLASS_NODE, &CollectNode);
    m_collect->SetCallback(sgCLASS_SWITCH, &CollectSwitch);
    m_picking->SetCallback(sgCLASS_GRAPHIC, &sgActionPicking::PickGraphic);
    m_culling->SetCallback(sgCLASS_MESH, &CullMesh);
    m_updateLightSets->SetCallback(sgCLASS_MESH, &UpdateLightSetMesh);
    m_updateLightSets->SetCallback(sgCLASS_SWITCH, &UpdateLightSetsSwitch);
    m_resetLightSets->SetCallback(sgCLASS_MESH, &ResetLightSetMesh);
    // Among the picking callbacks registered here this is the one that can report a hit, since
    // PickGraphic and PickActor leave the result word at 0.
    m_picking->SetCallback(sgCLASS_MESH, &PickMesh);
    m_particleUpdate->SetCallback(sgCLASS_PARTICLE, &UpdateParticle);
    m_picking->SetCallback(sgCLASS_ACTOR, &PickActor);
    m_stats->SetCallback(sgCLASS_NODE, &StatsNode);
    m_stats->SetCallback(sgCLASS_GRAPHIC, &StatsGraphic);
    m_stats->SetCallback(sgCLASS_MESH, &StatsMesh);
    m_stats->SetCallback(sgCLASS_DUMMY, &StatsDummy);
}

void sgActionCtrl::CompleteCallbackTables()
{
    // Each parent other than 1 appears as a child before it is used as a parent: 4 takes from 1
    // before 11 takes from 4, and 11 before 12 and 13. That lets a callback pass down several
    // steps, so a new pair must stand after the one that completes its parent.
    static const int32_t pairs[][2] = {{2, 1},   {4, 1},   {5, 4},   {9, 4},   {22, 4},  {11, 4},
                                       {12, 11}, {13, 11}, {6, 1},   {10, 1},  {7, 1},   {14, 1},
                                       {15, 14}, {16, 14}, {20, 1},  {21, 20}, {24, 1}};
    for (const auto& pair : pairs)
        InheritAll(pair[0], pair[1]);
    // Trees: the tree controller's node class (the tree module sits below the scene graph, so its
    // callbacks are registered here for every scene).
    InheritAll(sgCLASS_SPEED_TREE, sgCLASS_GRAPHIC);
    // Set after the inheritance, so that the trees end up with their own culling instead of the
    // graphic's.
    m_culling->SetCallback(sgCLASS_SPEED_TREE, &sgActionCulling::CullSpeedTree);
}

void sgActionCtrl::InheritAll(int32_t childId, int32_t parentId)
{
    for (sgIAction* action : m_actions)
        action->InheritCallback(childId, parentId);
}
