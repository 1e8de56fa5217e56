#pragma once
// The per-scene facade of the scene graph: it owns the graph (root "ROOT"), runs the standard actions
// of its action controller over it (pre-render, culling, modifiers, animation, lights, particles,
// levels of detail, drawing, picking, finding) and orders drawing through a render list sorted by
// camera distance and a list of render passes. A null node argument means the graph's root.
//
// Its owner runs the per-frame updates it needs (culling before drawing: the distance action reads
// the in-view bytes culling writes), then Render. Main thread only.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/SceneGraph/sgActionCollect.h"
#include "KXLIB/SceneGraph/sgRenderList.h"
#include "KXLIB/SceneGraph/sgRenderPass.h"
#include "KXLIB/SceneObject/sgIGraphHost.h"
#include "KXLIB/math/mmIntersect.h"
#include "KXLIB/math/mmPnt3.h"

#include <memory>

class dispPluginList;
class sgActionCtrl;
class sgGraph;
class sgINode;
class sgRoot;
class sgStats;
struct mmFrustum;

class sgGraphEngine : public sgIGraphHost
{
public:
    // Makes the graph (root named "ROOT"), the statistics sink, the render list and the default passes
    // (1, mode 0), (2, mode 1), (4, mode 0), all on the default heap. The controller is not owned and
    // must outlive the engine.
    explicit sgGraphEngine(sgActionCtrl* controller);
    virtual void PreRender(sgINode* node);
    // Culling against the frustum (copied); traced while sgTrace::cull is on.
    virtual void Cull(const mmFrustum& frustum, sgINode* node);
    virtual void UpdateModifiers(sgINode* node);
    virtual void Animate(sgINode* node);
    // Refills the light list with the lights (class 6) below the node, each once, then refills the
    // light sets from it.
    virtual void UpdateLights(sgINode* node);
    virtual void ResetLightSets(sgINode* node);
    // The render list built, the context's pass id set to 8 (16) and every entry drawn first to last;
    // the number of entries.
    virtual int32_t RenderSorted8(dispPluginList& context, sgINode* node);
    virtual int32_t RenderSorted16(dispPluginList& context, sgINode* node);
    // Builds the render list from the context's camera position, then draws it pass by pass (pass id
    // into the context, Begin, the list in the pass's mode, the pass's particles, End); the number of
    // render-list entries, also with no pass.
    virtual int32_t Render(dispPluginList& context, kxVector<sgRenderPass>& passes, sgINode* node);
    virtual int32_t Render(dispPluginList& context, sgINode* node); // with the engine's own passes
    virtual void UpdateParticles(float frameTime, double now, sgINode* node);
    // Level selection from the camera position (cm; null keeps the action's) at scale² distances.
    virtual void SelectLod(const mmPnt3<float>* cameraPosition, float scale, sgINode* node);
    virtual void Collect(sgNodeMap& map, sgINode* node);
    // Destroys the graph with every node, then the render list; the controller stays.
    virtual ~sgGraphEngine();

    // The node whose name equals the given one ignoring case (the last one visited), or null.
    sgINode* FindNodeByName(const kxString& name, sgINode* node) override;
    // The scene file's nodes built under parent by a graph builder (sgGraphBuilder::BuildHierarchy).
    bool BuildSceneHierarchy(const kxString& sceneFile, sgINode* parent, const sgBuildParams* params) override;
    sgINode* GetHostRoot() override;
    // Appends the nodes of the class id (not emptying the list first).
    void PickByClassID(int32_t classId, kxVector<sgINode*>* list, sgINode* node);
    // Clears the picking results, sets the ray, traverses; the nearest node hit, or null. Traced while
    // sgTrace::pick is on.
    sgINode* Pick(const mmLine& ray, sgINode* node, bool pickAll);
    const kxVector<sgINode*>& GetPickNodeList() const;          // hit nodes, in hit order
    const kxVector<mmPnt3<float>>& GetPickHitList() const;      // hit points
    const kxVector<mmPnt3<float>>& GetPickNormalList() const;   // one normal per hit point
    // Sets the context's pass id and draws a list built elsewhere in the mode; its number of entries.
    int32_t RenderList(dispPluginList& context, int32_t passId, int32_t mode, sgRenderList& list);

    sgGraph* GetGraph() const { return m_graph.get(); }
    sgRoot* GetRoot() const;
    sgActionCtrl* GetActionCtrl() const { return m_controller; }
    const std::shared_ptr<sgStats>& GetStats() const { return m_stats; }
    sgRenderList& GetRenderList() { return *m_renderList; }
    kxVector<sgRenderPass>& GetRenderPasses() { return m_passes; }
    const kxVector<sgINode*>& GetLightList() const { return m_lights; }

private:
    sgINode& NodeOr(sgINode* node) const; // the node, or the root for null
    int32_t RenderSorted(dispPluginList& context, sgINode* node, uint32_t passId);
    void BuildRenderList(dispPluginList& context, sgINode& node);

    kxHeapOwner<sgGraph> m_graph;
    sgActionCtrl* m_controller; // not owned
    std::shared_ptr<sgStats> m_stats;
    kxHeapOwner<sgRenderList> m_renderList;
    kxVector<sgRenderPass> m_passes;
    kxVector<sgINode*> m_lights;
};
