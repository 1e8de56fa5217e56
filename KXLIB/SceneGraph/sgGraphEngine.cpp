/*
 * Runs the controller's actions over the scene graph. Most methods follow one pattern: load the
 * inputs into an action, walk the tree from the given node with a temporary sgTraverser, then read
 * any result back from the action. The actions belong to the controller and keep their settings
 * and results between calls, so each method sets what its run depends on first. Drawing differs:
 * it first builds a distance-sorted render list from the context's camera position, then applies
 * the render action to that list instead of the tree. The building of scene files is handed to
 * sgGraphBuilder, which calls back into the name and class searches here.
 */
#include "KXLIB/SceneGraph/sgGraphEngine.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraph.h"
#include "KXLIB/SceneGraph/sgStats.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneGraph/sgTraverser.h"

#include <algorithm>

namespace
{
// Trace report framing of a traced traversal ("CULL" or "PICK").
void TraceBegin(const char* what)
{
    kxERROR(kxERR_TRACE, "%s", "");
    kxERROR(kxERR_TRACE, "%s", "");
    kxERROR(kxERR_TRACE, "***************** BEGIN %s *****************", what);
    // Zeroed for each traced run, so the total that TraceEnd prints does not carry over from an
    // earlier one.
    sgTrace::actionCount = 0;
    sgTrace::level = 0;
    sgTrace::traversal = true;
}

void TraceEnd(const char* what)
{
    sgTrace::traversal = false;
    sgTrace::level = 0;
    kxERROR(kxERR_TRACE, "%s", "");
    kxERROR(kxERR_TRACE, "Total Action Count : %d", sgTrace::actionCount);
    kxERROR(kxERR_TRACE, "***************** END %s *****************", what);
    for (int32_t i = 0; i < 3; ++i)
        kxERROR(kxERR_TRACE, "%s", "");
}
} // namespace

sgGraphEngine::sgGraphEngine(sgActionCtrl* controller)
    : m_graph(kxMakeHeapOwner<sgGraph>(kxHEAP_DEFAULT)), m_controller(controller),
      m_stats(kxMakeHeapShared<sgStats>(kxHEAP_DEFAULT)), m_renderList(kxMakeHeapOwner<sgRenderList>(kxHEAP_DEFAULT))
{
    m_graph->GetRoot()->SetName("ROOT");
    m_passes.push_back(sgRenderPass(sgPASS_OPAQUE, 0));
    m_passes.push_back(sgRenderPass(sgPASS_ALPHA, 1));
    m_passes.push_back(sgRenderPass(sgPASS_ADDITIVE, 0));
}

sgGraphEngine::~sgGraphEngine()
{
    // Members would otherwise go in reverse order of declaration, the render list before the
    // graph; the explicit resets put the graph and its nodes first.
    m_graph.reset();
    m_renderList.reset();
}

sgRoot* sgGraphEngine::GetRoot() const { return m_graph->GetRoot(); }

sgINode* sgGraphEngine::GetHostRoot() { return GetRoot(); }

bool sgGraphEngine::BuildSceneHierarchy(const kxString& sceneFile, sgINode* parent, const sgBuildParams* params)
{
    // The builder lives for this call only, so null params means a default sgBuildParams here:
    // there is no previous build whose parameters could be kept.
    sgGraphBuilder builder;
    return builder.BuildHierarchy(sceneFile, parent, this, params);
}

sgINode& sgGraphEngine::NodeOr(sgINode* node) const { return node ? *node : *m_graph->GetRoot(); }

void sgGraphEngine::PreRender(sgINode* node) { sgTraverser().Traverse(m_controller->GetPreRender(), NodeOr(node)); }

void sgGraphEngine::Cull(const mmFrustum& frustum, sgINode* node)
{
    proBase::s_Begin("FrustrumCull");
    proBase::s_Begin("Traversal_ActionCulling");
    sgActionCulling& culling = m_controller->GetCulling();
    culling.SetFrustum(frustum);
    // Read once, so that TraceBegin and TraceEnd stay paired even if the switch changes during the
    // traversal.
    const bool trace = sgTrace::cull;
    if (trace)
        TraceBegin("CULL");
    sgTraverser().Traverse(culling, NodeOr(node));
    if (trace)
        TraceEnd("CULL");
    proBase::s_End();
    proBase::s_End();
}

void sgGraphEngine::UpdateModifiers(sgINode* node)
{
    proBase::s_Begin("Modifier");
    sgTraverser().Traverse(m_controller->GetUpdateSkin(), NodeOr(node));
    proBase::s_End();
}

void sgGraphEngine::Animate(sgINode* node) { sgTraverser().Traverse(m_controller->GetAnimate(), NodeOr(node)); }

void sgGraphEngine::UpdateLights(sgINode* node)
{
    proScope scope("UpdateLights");
    // PickByClassID appends, so without this the lights of the previous call would stay in the
    // list.
    m_lights.clear();
    PickByClassID(sgCLASS_LIGHT, &m_lights, node);
    // A light under a switch is reached twice (as an item and as the active child): keep it once, so
    // that it cannot take two of a light set's slots. In place, in order: the list keeps its storage.
    size_t kept = 0;
    // The first `kept` entries are the distinct lights so far, and a light is copied down only
    // when the search of that range misses. With A, B, A: A and B are kept, the second A is found
    // at index 0 and dropped, and the resize leaves two.
    for (size_t i = 0; i < m_lights.size(); ++i)
        if (std::find(m_lights.begin(), m_lights.begin() + kept, m_lights[i]) == m_lights.begin() + kept)
            m_lights[kept++] = m_lights[i];
    m_lights.resize(kept);
    sgActionUpdateLightSets& update = m_controller->GetUpdateLightSets();
    // The action holds a pointer to the member list, not to a local one, so the pointer stays
    // valid after this call for as long as the engine lives.
    update.SetLightList(&m_lights);
    sgTraverser().Traverse(update, NodeOr(node));
}

void sgGraphEngine::ResetLightSets(sgINode* node)
{
    sgTraverser().Traverse(m_controller->GetResetLightSets(), NodeOr(node));
}

void sgGraphEngine::BuildRenderList(dispPluginList& context, sgINode& node)
{
    proScope scope("RenderList");
    sgActionDistance& distance = m_controller->GetDistance();
    // The position is taken from the context at this moment, so the caller must have set the
    // context's camera before any sorted draw.
    distance.SetCameraPosition(
        mmPnt3<float>(context.m_cameraPosition[0], context.m_cameraPosition[1], context.m_cameraPosition[2]));
    m_renderList->Build(distance, node);
}

int32_t sgGraphEngine::RenderSorted(dispPluginList& context, sgINode* node, uint32_t passId)
{
    BuildRenderList(context, NodeOr(node));
    // The pass id stays in the context after the return; a later draw with the same context must
    // set its own.
    context.m_passId = passId;
    sgActionRender& render = m_controller->GetRender();
    render.SetContext(&context);
    m_renderList->Apply(render, 0);
    return m_renderList->GetCount();
}

int32_t sgGraphEngine::RenderSorted8(dispPluginList& context, sgINode* node)
{
    return RenderSorted(context, node, sgPASS_SHADOW_CASTERS);
}

int32_t sgGraphEngine::RenderSorted16(dispPluginList& context, sgINode* node) { return RenderSorted(context, node, 16); }

int32_t sgGraphEngine::Render(dispPluginList& context, kxVector<sgRenderPass>& passes, sgINode* node)
{
    proBase::s_Begin("sgGraphEngine:Render");
    // Built once, before the loop: every pass goes over the same entries, and the count returned
    // does not depend on the passes.
    BuildRenderList(context, NodeOr(node));
    sgActionRender& render = m_controller->GetRender();
    render.SetContext(&context);
    for (sgRenderPass& pass : passes)
    {
        proBase::s_Begin(pass.name ? pass.name : "");
        context.m_passId = static_cast<uint32_t>(pass.passId);
        pass.Begin();
        proBase::s_Begin("ActionRender");
        m_renderList->Apply(render, pass.applyMode);
        proBase::s_End();
        // Particles are drawn after the pass's list entries but before End, so they still fall
        // inside the pass.
        sysRenderCtrl::s_Get().RenderPass(static_cast<uint32_t>(pass.passId));
        pass.End();
        proBase::s_End();
    }
    proBase::s_End();
    return m_renderList->GetCount();
}

int32_t sgGraphEngine::Render(dispPluginList& context, sgINode* node) { return Render(context, m_passes, node); }

void sgGraphEngine::UpdateParticles(float frameTime, double now, sgINode* node)
{
    sgActionParticleUpdate& update = m_controller->GetParticleUpdate();
    update.SetFrameTime(frameTime);
    update.SetCurrentTime(now);
    sgTraverser().Traverse(update, NodeOr(node));
}

void sgGraphEngine::SelectLod(const mmPnt3<float>* cameraPosition, float scale, sgINode* node)
{
    sgActionLod& lod = m_controller->GetLod();
    if (cameraPosition)
        lod.SetCameraPosition(*cameraPosition);
    // Squaring drops the sign: a scale of 2 is stored as 4, 0.5 as 0.25, and -2 also as 4.
    lod.SetSquaredScale(scale * scale);
    sgTraverser().Traverse(lod, NodeOr(node));
}

void sgGraphEngine::Collect(sgNodeMap& map, sgINode* node)
{
    sgActionCollect& collect = m_controller->GetCollect();
    collect.SetMap(&map);
    sgTraverser().Traverse(collect, NodeOr(node));
}

sgINode* sgGraphEngine::FindNodeByName(const kxString& name, sgINode* node)
{
    sgActionFindByName& find = m_controller->GetFindByName();
    // A caller may pass the reference the action itself returned; the name is then already in
    // place and is not assigned to itself.
    if (&name != &find.GetName())
        find.SetName(name);
    // The action outlives the call, so a search without a match would otherwise return the node
    // found by an earlier one.
    find.SetFound(nullptr);
    sgTraverser().Traverse(find, NodeOr(node));
    return find.GetFound();
}

void sgGraphEngine::PickByClassID(int32_t classId, kxVector<sgINode*>* list, sgINode* node)
{
    sgActionPickByClassID& pick = m_controller->GetPickByClassID();
    pick.SetClassId(classId);
    // Successive calls can gather several classes in one list, as the builder does with sprays and
    // then clouds. A node under a switch can be listed twice, so callers that need unique nodes
    // must filter.
    pick.SetNodeList(list);
    sgTraverser().Traverse(pick, NodeOr(node));
}

sgINode* sgGraphEngine::Pick(const mmLine& ray, sgINode* node, bool pickAll)
{
    proBase::s_Begin("sgGraphEngine:LowLevel_Pick");
    sgActionPicking& picking = m_controller->GetPicking();
    // Hits live in the shared action, and the GetPick lists are references into it: copy what must
    // survive the next Pick.
    picking.Clear();
    picking.SetRay(ray);
    picking.SetPickAll(pickAll);
    const bool trace = sgTrace::pick;
    if (trace)
        TraceBegin("PICK");
    sgTraverser().Traverse(picking, NodeOr(node));
    if (trace)
        TraceEnd("PICK");
    proBase::s_End();
    return picking.GetNearest();
}

const kxVector<sgINode*>& sgGraphEngine::GetPickNodeList() const { return m_controller->GetPicking().GetHitNodes(); }

const kxVector<mmPnt3<float>>& sgGraphEngine::GetPickHitList() const
{
    return m_controller->GetPicking().GetHitPoints();
}

const kxVector<mmPnt3<float>>& sgGraphEngine::GetPickNormalList() const
{
    return m_controller->GetPicking().GetHitNormals();
}

int32_t sgGraphEngine::RenderList(dispPluginList& context, int32_t passId, int32_t mode, sgRenderList& list)
{
    context.m_passId = static_cast<uint32_t>(passId);
    sgActionRender& render = m_controller->GetRender();
    render.SetContext(&context);
    // The list is applied as it stands, with no rebuild, so its order is the one it got when it
    // was built, even if the context's camera has moved since.
    list.Apply(render, mode);
    return list.GetCount();
}
