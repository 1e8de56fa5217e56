#pragma once
// A cell of the level quadtree (class id 30). The level scene is partitioned in the ground plane:
// every displayed object of the level is hung under the smallest cell whose rectangle (widened by
// the tree's margin) holds all eight corners of its world box, so that picking and culling skip
// whole regions at once. Each cell remembers which entity each inserted node belongs to. Its z range
// starts empty and grows, never shrinks, as objects are inserted into it or its descendants.
// Each cell also lists the fires, unit and item display components and light components of what was
// inserted into it, which the particle update and the light queries walk instead of the scene.
#include "GRAPHIC/GraphicElement/geBase.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/SceneGraph/sgIActionDepthFirst.h"
#include "KXLIB/SceneGraph/sgIActionPriority.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/math/mmAABB.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

class dispPluginList;
class sgActionCulling;
struct geCullPlanes;
class sgLight;
class weComponent;

// Gathers every graphic of a subtree (the start node included).
class dlActionCollectGraphicNodes : public sgIActionDepthFirst
{
public:
    dlActionCollectGraphicNodes() : sgIActionDepthFirst(0) {}
    bool Action(sgINode& node) override; // lists graphics; always descends
    void InheritCallback(int32_t, int32_t) override {}
    kxVector<sgGraphic*>& GetNodes() { return m_nodes; }

private:
    kxVector<sgGraphic*> m_nodes;
};

// What the display does for the components a cell lists; installed by the display (no hook: the
// components are passed over).
struct geQuadTreeDisplayHooks
{
    // The particle update of a unit (0xFA10) or item (0xB050) display component: elapsed and current
    // time in milliseconds.
    void (*unitParticles)(weComponent& unit, float elapsed, double now) = nullptr;
    void (*itemParticles)(weComponent& item, float elapsed, double now) = nullptr;
    // Appends the light nodes a light component (0xB071) holds.
    void (*lightNodes)(weComponent& light, kxVector<sgLight*>& out) = nullptr;
};

class geQuadTreeNode : public geBase
{
public:
    // Cells live on the display heap ("_GRAPHIC"), whoever makes them.
    static void* operator new(std::size_t size) { return kxHeapObject<kxHEAP_GRAPHIC>::operator new(size); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { kxHeapObject<kxHEAP_GRAPHIC>::operator delete(block); }
    static void operator delete(void*, void*) noexcept {}

    geQuadTreeNode(); // empty cell: zero box, no children, nothing indexed
    ~geQuadTreeNode() override;

    int32_t GetClassId() const override { return sgCLASS_GE_QUADTREE; }
    const char* GetClassName() const override { return "geQuadTreeNode"; }
    bool IsKindOf(int32_t classId) const override
    {
        return classId == sgCLASS_GE_QUADTREE || sgGraphic::IsKindOf(classId);
    }

    // Sets the cell rectangle (x0, y0)-(x1, y1) with an empty z range, names the cell
    // "QuadTreeNode_<depth>_[x0,y0]-[x1,y1]" and, when depth > 0, builds four children (0: lower
    // left, 1: lower right, 2: upper left, 3: upper right) with depth - 1; then widens the rectangle by
    // the margin on every side. The name's text is made when it is first asked for: a grid builds
    // thousands of cells that nobody names.
    void Build(uint32_t depth, float x0, float y0, float x1, float y1, float margin);
    void SetName(const kxString& name) override; // replaces the cell's own name
    const kxString& GetName() const override;
    // Called on the root: hangs the node under the smallest cell that holds the corners of its world
    // box (of every graphic of its subtree with wholeSubtree), the root when none does; indexes its
    // entity (a user word of 4096 or more) once per cell and grows the z ranges. Always true.
    bool Insert(sgINode* node, bool wholeSubtree);
    // Called on the cell that holds the node: forgets its entity and takes the node's fire and the
    // entity's components off the cell's lists. The node stays under the cell.
    void Remove(sgINode* node);
    // Called on the root: appends the light nodes of the listed light components strictly nearer than
    // the radius to the centre, skipping cells whose rectangle the square around the centre misses.
    void CollectLights(const mmPnt3<float>& centre, float radius, kxVector<sgLight*>& out);

    // The shared gatherer of whole subtrees used by Insert; made before the level's tree is built and
    // destroyed with it (Insert makes its own while there is none).
    static void CreateCollectAction();
    static void DestroyCollectAction();
    static void s_SetDisplayHooks(const geQuadTreeDisplayHooks& hooks) { s_hooks = hooks; }
    static const geQuadTreeDisplayHooks& s_GetDisplayHooks() { return s_hooks; }
    // The debug switch: the cells enter the render list and draw their boxes.
    static void s_SetDebug(bool on) { s_debug = on; }
    static bool s_GetDebug() { return s_debug; }

    bool IsRenderable() const override { return s_debug; }
    // Pass 1 with the debug switch on: the cell box in opaque orange, when something was inserted.
    void Draw(dispPluginList& context) override;

    const mmAABB& GetCellBox() const { return m_cell; }
    const kxVector<geQuadTreeNode*>& GetCells() const { return m_cells; }
    bool HasEntity(uintptr_t entity) const { return m_entities.find(entity) != m_entities.end(); }
    bool IsZRangeEmpty() const { return m_cell.min.z > m_cell.max.z; }
    const kxVector<sgINode*>& GetFires() const { return m_fires; }
    const kxVector<weComponent*>& GetUnits() const { return m_units; }
    const kxVector<weComponent*>& GetItems() const { return m_items; }
    const kxVector<weComponent*>& GetLights() const { return m_lights; }

    // Vertical picking: descend when the ray origin's x and y lie within the widened rectangle.
    static bool ActionVerticalPicking(sgINode& node, sgIActionDepthFirst& action);
    // Culling: in view when the frustum sees the cell box and something was inserted; the subtree is
    // culled while the cell is in view or was in view before, so that the children of a cell that just
    // left the view leave it too. The cell walks its own subtree (and answers false): child cells of a
    // cell wholly inside the view are in view without a test, as are its graphics culled as graphics
    // whose sphere centre lies in the cell; every other node takes its class's culling. With cull
    // tracing on, the cell answers whether to descend and the action walks every node.
    static bool ActionCulling(sgINode& node, sgIActionDepthFirst& action);
    // Picking: descends when something was inserted and the ray's line meets the cell box; never a hit.
    static bool ActionPicking(sgINode& node, sgIActionDepthFirst& action);
    // Render-list priority: -1, or with the debug switch on and the cell in view the camera distance
    // of its sphere centre; descends while in view.
    static bool ActionDistance(float& value, sgINode& node, sgIActionPriority& action);
    // Particle update of a cell in view: its fires, units and items, then its child cells; never
    // descends into the scene.
    static bool ActionParticleUpdate(sgINode& node, sgIActionDepthFirst& action);

private:
    // Sets the in-view flag, testing the box against the planes given (bits 0 near, 1 far, 2-5 sides),
    // from which those the box lies wholly inside of are taken off; whether to descend.
    bool ClassInView(const geCullPlanes& planes, uint32_t& mask);
    void Cull(sgActionCulling& culling, const geCullPlanes& planes, uint32_t mask);
    geQuadTreeNode* FindCell(sgINode* node, bool wholeSubtree, float& zMin, float& zMax);
    bool Holds(const mmPnt3<float> corners[8]) const;
    static void UpdateZRange(geQuadTreeNode* cell, float zMin, float zMax);

    mmAABB m_cell;
    // What the cell's name is made of until it is asked for: depth and rectangle as built.
    uint32_t m_nameDepth = 0;
    float m_nameRect[4] = {0, 0, 0, 0};
    mutable bool m_namePending = false;
    void ParticleUpdate(float elapsed, double now, sgIActionDepthFirst& action);

    std::map<uintptr_t, sgINode*> m_entities; // entity address -> its node in this cell
    kxVector<geQuadTreeNode*> m_cells;        // four children, or none for a leaf (held as scene children)
    kxVector<sgINode*> m_fires;               // fire nodes, not owned
    kxVector<weComponent*> m_units;           // not owned
    kxVector<weComponent*> m_items;           // not owned
    kxVector<weComponent*> m_lights;          // not owned

    static bool s_debug;
    static std::unique_ptr<dlActionCollectGraphicNodes> s_collect;
    static geQuadTreeDisplayHooks s_hooks;
};
