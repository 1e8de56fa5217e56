#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"

#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneGraph/sgActionCulling.h"
#include "KXLIB/SceneGraph/sgActionDistance.h"
#include "KXLIB/SceneGraph/sgActionParticleUpdate.h"
#include "KXLIB/SceneGraph/sgActionPicking.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>

#include <cfloat>
#include <cmath>
#include <cstdio>

bool geQuadTreeNode::s_debug = false;
std::unique_ptr<dlActionCollectGraphicNodes> geQuadTreeNode::s_collect;
geQuadTreeDisplayHooks geQuadTreeNode::s_hooks;

namespace
{
bool IsZeroBox(const mmAABB& b)
{
    return b.min.x == 0 && b.min.y == 0 && b.min.z == 0 && b.max.x == 0 && b.max.y == 0 && b.max.z == 0;
}

// The world-aligned box around a graphic's local box under its world matrix.
mmAABB WorldBox(sgGraphic& graphic)
{
    mmPnt3<float> corners[8];
    graphic.GetWorldBoxCorners(corners);
    mmAABB own(corners[0].x, corners[0].y, corners[0].z, corners[0].x, corners[0].y, corners[0].z);
    for (const mmPnt3<float>& c : corners)
    {
        own.min = mmPnt3<float>(std::min(own.min.x, c.x), std::min(own.min.y, c.y), std::min(own.min.z, c.z));
        own.max = mmPnt3<float>(std::max(own.max.x, c.x), std::max(own.max.y, c.y), std::max(own.max.z, c.z));
    }
    return own;
}

template <typename T>
void EraseFirst(kxVector<T>& list, T value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it != list.end())
        list.erase(it);
}

weEntity* EntityOf(uintptr_t user)
{
    return user >= sgUSER_DATA_ENTITY_MIN ? reinterpret_cast<weEntity*>(user) : nullptr;
}
} // namespace

bool dlActionCollectGraphicNodes::Action(sgINode& node)
{
    if (node.IsKindOf(sgCLASS_GRAPHIC))
        m_nodes.push_back(static_cast<sgGraphic*>(&node));
    return true;
}

void geQuadTreeNode::CreateCollectAction()
{
    if (!s_collect)
        s_collect = std::make_unique<dlActionCollectGraphicNodes>();
}

void geQuadTreeNode::DestroyCollectAction()
{
    s_collect.reset();
}

geQuadTreeNode::~geQuadTreeNode() = default;

geQuadTreeNode::geQuadTreeNode()
{
}

void geQuadTreeNode::Build(uint32_t depth, float x0, float y0, float x1, float y1, float margin)
{
    m_cell = mmAABB(x0, y0, FLT_MAX, x1, y1, -FLT_MAX);
    const float cx = (x0 + x1) / 2.0f;
    const float cy = (y0 + y1) / 2.0f;
    m_sphere.centre = mmPnt3<float>(cx, cy, 0.0f);
    m_nameDepth = depth;
    m_nameRect[0] = x0;
    m_nameRect[1] = y0;
    m_nameRect[2] = x1;
    m_nameRect[3] = y1;
    m_namePending = true;
    if (depth > 0)
    {
        // Earlier children go with their subtrees: taken out of this node's children, then destroyed.
        for (geQuadTreeNode* old : m_cells)
        {
            RemoveChild(old);
            std::unique_ptr<sgINode> subtree(old);
        }
        m_cells.clear();
        const float rects[4][4] = {{x0, y0, cx, cy}, {cx, y0, x1, cy}, {x0, cy, cx, y1}, {cx, cy, x1, y1}};
        for (const auto& r : rects)
        {
            auto* cell = new geQuadTreeNode();
            cell->SetParent(this);
            m_cells.push_back(cell);
            cell->Build(depth - 1, r[0], r[1], r[2], r[3], margin);
        }
    }
    m_cell.min.x -= margin;
    m_cell.min.y -= margin;
    m_cell.max.x += margin;
    m_cell.max.y += margin;
    m_sphere.radius = (m_cell.max.y - m_cell.min.y + margin) * 0.70710677f;
    Invalidate();
}

void geQuadTreeNode::SetName(const kxString& name)
{
    m_namePending = false;
    sgGraphic::SetName(name);
}

const kxString& geQuadTreeNode::GetName() const
{
    if (m_namePending)
    {
        char name[128];
        std::snprintf(name, sizeof name, "QuadTreeNode_%u_[%.0f,%.0f]-[%.0f,%.0f]", m_nameDepth,
                      double(m_nameRect[0]), double(m_nameRect[1]), double(m_nameRect[2]), double(m_nameRect[3]));
        // A cell is never made const: only the name's first reading writes it.
        const_cast<geQuadTreeNode*>(this)->SetName(kxString(name));
    }
    return sgGraphic::GetName();
}

bool geQuadTreeNode::Holds(const mmPnt3<float> corners[8]) const
{
    for (int32_t i = 0; i < 8; ++i)
        if (corners[i].x < m_cell.min.x || corners[i].x > m_cell.max.x || corners[i].y < m_cell.min.y ||
            corners[i].y > m_cell.max.y)
            return false;
    return true;
}

geQuadTreeNode* geQuadTreeNode::FindCell(sgINode* node, bool wholeSubtree, float& zMin, float& zMax)
{
    mmPnt3<float> corners[8];
    if (wholeSubtree)
    {
        dlActionCollectGraphicNodes local;
        dlActionCollectGraphicNodes& collect = s_collect ? *s_collect : local;
        collect.GetNodes().clear();
        sgTraverser().Traverse(collect, *node);
        mmAABB box;
        bool seeded = false;
        for (sgGraphic* graphic : collect.GetNodes())
        {
            const mmAABB own = WorldBox(*graphic);
            if (!seeded || IsZeroBox(box))
                box = own; // the zero box is replaced, not united
            else
            {
                box.min = mmPnt3<float>(std::min(box.min.x, own.min.x), std::min(box.min.y, own.min.y),
                                        std::min(box.min.z, own.min.z));
                box.max = mmPnt3<float>(std::max(box.max.x, own.max.x), std::max(box.max.y, own.max.y),
                                        std::max(box.max.z, own.max.z));
            }
            seeded = true;
        }
        collect.GetNodes().clear();
        box.GetCorners(corners);
    }
    else if (node->IsKindOf(sgCLASS_GRAPHIC))
        static_cast<sgGraphic*>(node)->GetWorldBoxCorners(corners);
    else
    {
        const mmPnt3<float> at = node->GetWorldPosition(); // no box: a point
        for (mmPnt3<float>& c : corners)
            c = at;
    }
    zMin = corners[6].z; // (max x, max y, min z)
    zMax = corners[7].z; // (max x, max y, max z)
    if (!Holds(corners))
        return nullptr;
    geQuadTreeNode* cell = this;
    for (;;)
    {
        geQuadTreeNode* inner = nullptr;
        for (geQuadTreeNode* child : cell->m_cells)
            if (child && child->Holds(corners))
            {
                inner = child;
                break;
            }
        if (!inner)
            return cell;
        cell = inner;
    }
}

void geQuadTreeNode::UpdateZRange(geQuadTreeNode* cell, float zMin, float zMax)
{
    while (cell)
    {
        bool changed = false;
        if (zMin < cell->m_cell.min.z)
        {
            cell->m_cell.min.z = zMin;
            changed = true;
        }
        if (zMax > cell->m_cell.max.z)
        {
            cell->m_cell.max.z = zMax;
            changed = true;
        }
        if (!changed)
            return;
        sgINode* parent = cell->GetParent();
        cell = parent && parent->GetClassId() == sgCLASS_GE_QUADTREE ? static_cast<geQuadTreeNode*>(parent) : nullptr;
    }
}

bool geQuadTreeNode::Insert(sgINode* node, bool wholeSubtree)
{
    if (!node)
        return true;
    float zMin = 0.0f, zMax = 0.0f;
    geQuadTreeNode* target = FindCell(node, wholeSubtree, zMin, zMax);
    if (!target)
        target = this;
    const uintptr_t user = node->GetUserData();
    if (weEntity* entity = EntityOf(user); entity && target->m_entities.emplace(user, node).second)
    {
        // First entry of the entity in this cell: its fire and components join the cell's lists.
        if (node->GetClassId() == geFire::CLASS_ID)
            target->m_fires.push_back(node);
        if (weComponent* unit = entity->GetComponent(weCOMP_DU_UNIT))
            target->m_units.push_back(unit);
        if (weComponent* item = entity->GetComponent(weCOMP_DI_ITEM))
            target->m_items.push_back(item);
        if (weComponent* light = entity->GetComponent(weCOMP_DL_LIGHT))
            target->m_lights.push_back(light);
    }
    UpdateZRange(target, zMin, zMax);
    node->SetParent(target);
    return true;
}

void geQuadTreeNode::Remove(sgINode* node)
{
    if (!node)
        return;
    const uintptr_t user = node->GetUserData();
    weEntity* entity = EntityOf(user);
    if (entity)
        m_entities.erase(user);
    if (node->GetClassId() == geFire::CLASS_ID)
        EraseFirst(m_fires, node);
    if (!entity)
        return;
    if (weComponent* unit = entity->GetComponent(weCOMP_DU_UNIT))
        EraseFirst(m_units, unit);
    if (weComponent* item = entity->GetComponent(weCOMP_DI_ITEM))
        EraseFirst(m_items, item);
    if (weComponent* light = entity->GetComponent(weCOMP_DL_LIGHT))
        EraseFirst(m_lights, light);
}

void geQuadTreeNode::CollectLights(const mmPnt3<float>& centre, float radius, kxVector<sgLight*>& out)
{
    // Nothing was ever inserted below a cell whose z range is empty.
    if (IsZRangeEmpty() || centre.x - radius > m_cell.max.x || centre.y - radius > m_cell.max.y ||
        centre.x + radius < m_cell.min.x || centre.y + radius < m_cell.min.y)
        return;
    for (geQuadTreeNode* child : m_cells)
        if (child)
            child->CollectLights(centre, radius, out);
    if (!s_hooks.lightNodes || m_lights.empty())
        return;
    // The cell's light nodes are appended, then those out of reach taken off again: no scratch list.
    const size_t first = out.size();
    for (weComponent* light : m_lights)
        s_hooks.lightNodes(*light, out);
    const float limit = radius * radius;
    size_t kept = first;
    for (size_t i = first; i < out.size(); ++i)
        if (out[i] && (out[i]->GetWorldPosition() - centre).SquaredLength() < limit)
            out[kept++] = out[i];
    out.resize(kept);
}

bool geQuadTreeNode::ActionVerticalPicking(sgINode& node, sgIActionDepthFirst& action)
{
    const auto& cell = static_cast<geQuadTreeNode&>(node).m_cell;
    const mmPnt3<float>& origin = static_cast<sgActionPicking&>(action).GetRayOrigin();
    return origin.x >= cell.min.x && origin.x <= cell.max.x && origin.y >= cell.min.y && origin.y <= cell.max.y;
}

namespace
{
// The point the side plane i of the frustum passes through.
const mmPnt3<float>& SideOrigin(const mmFrustum& f, int32_t i)
{
    if (f.halfWidth > 0.0f) // box-shaped: parallel side planes offset from the eye
        return (i == 0 || i == 2) ? f.anchorA : f.anchorB;
    return f.eye;
}

constexpr uint32_t kAllPlanes = 0x3F; // near, far and the four sides

} // namespace

// The six planes of a frustum (0 near, 1 far, 2 to 5 the sides), each as "outside when n . p > d", made
// once per culling pass.
struct geCullPlanes
{
    explicit geCullPlanes(const mmFrustum& f);

    const mmFrustum& frustum;
    mmPnt3<float> n[6];
    float d[6];
    float scale; // the largest magnitude of the frustum's own values
};

geCullPlanes::geCullPlanes(const mmFrustum& f) : frustum(f)
{
    const float eyeDepth = mmPnt3<float>::Dot(f.eye, f.direction);
    n[0] = f.direction * -1.0f;
    d[0] = -(eyeDepth + f.nearDist);
    n[1] = f.direction;
    d[1] = eyeDepth + f.farDist;
    for (int32_t i = 0; i < 4; ++i)
    {
        n[i + 2] = f.sideNormal[i];
        d[i + 2] = mmPnt3<float>::Dot(SideOrigin(f, i), f.sideNormal[i]);
    }
    scale = std::max(std::fabs(f.eye.x), std::max(std::fabs(f.eye.y), std::fabs(f.eye.z))) + std::fabs(f.nearDist) +
            std::fabs(f.farDist);
}

namespace
{
// Whether all eight corners lie outside plane i, with the very tests of mmFrustum::IsBoxVisible.
bool AllCornersOutside(const mmFrustum& f, const mmAABB& box, int32_t i)
{
    mmPnt3<float> corners[8];
    box.GetCorners(corners);
    for (const mmPnt3<float>& p : corners)
    {
        const bool outside = i == 0   ? mmPnt3<float>::Dot(p - f.eye, f.direction) < f.nearDist
                             : i == 1 ? mmPnt3<float>::Dot(p - f.eye, f.direction) > f.farDist
                                      : mmPnt3<float>::Dot(p - SideOrigin(f, i - 2), f.sideNormal[i - 2]) > 0.0f;
        if (!outside)
            return false;
    }
    return true;
}

// The box against the frustum planes of the mask (bit 0 near, 1 far, 2 to 5 the sides): false when
// its eight corners all lie outside one plane, as mmFrustum::IsBoxVisible answers (a plane left out
// of the mask holds an enclosing box wholly, so it could not answer false). Each plane is first
// tried with the box's nearest and farthest corners; only a box within the margin of lying wholly
// outside takes the corner-by-corner test. The planes the box lies wholly inside of by the margin
// leave the mask. The margin (1 cm plus a hundred-thousandth of the largest coordinate involved)
// covers any rounding difference between these tests and the frustum's own.
bool ClassifyBox(const geCullPlanes& planes, const mmAABB& box, uint32_t& mask)
{
    const float scale = planes.scale + std::max(std::max(std::fabs(box.min.x), std::fabs(box.max.x)),
                                                std::max(std::fabs(box.min.y), std::fabs(box.max.y))) +
                        std::max(std::fabs(box.min.z), std::fabs(box.max.z));
    const float margin = 1.0f + scale * 1e-5f;
    for (int32_t i = 0; i < 6; ++i)
    {
        const uint32_t bit = 1u << i;
        if (!(mask & bit))
            continue;
        const mmPnt3<float>& n = planes.n[i];
        // The corners with the largest and the smallest n . p.
        const mmPnt3<float> far(n.x >= 0 ? box.max.x : box.min.x, n.y >= 0 ? box.max.y : box.min.y,
                                n.z >= 0 ? box.max.z : box.min.z);
        const mmPnt3<float> near(n.x >= 0 ? box.min.x : box.max.x, n.y >= 0 ? box.min.y : box.max.y,
                                 n.z >= 0 ? box.min.z : box.max.z);
        if (mmPnt3<float>::Dot(near, n) - planes.d[i] > -margin && AllCornersOutside(planes.frustum, box, i))
            return false;
        if (mmPnt3<float>::Dot(far, n) - planes.d[i] <= -margin)
            mask &= ~bit;
    }
    return true;
}

bool BoxHolds(const mmAABB& box, const mmPnt3<float>& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}
} // namespace

bool geQuadTreeNode::ActionCulling(sgINode& node, sgIActionDepthFirst& action)
{
    auto& culling = static_cast<sgActionCulling&>(action);
    auto& cell = static_cast<geQuadTreeNode&>(node);
    const geCullPlanes planes(culling.GetFrustum());
    uint32_t mask = kAllPlanes;
    if (sgTrace::cull) // traced: every node through the action, one line each
        return cell.ClassInView(planes, mask);
    cell.Cull(culling, planes, mask);
    return false; // the cell has walked its subtree
}

bool geQuadTreeNode::ClassInView(const geCullPlanes& planes, uint32_t& mask)
{
    const bool before = IsInView();
    const bool now = !IsZRangeEmpty() && (!mask || ClassifyBox(planes, m_cell, mask));
    SetInView(now);
    return before || now;
}

void geQuadTreeNode::Cull(sgActionCulling& culling, const geCullPlanes& planes, uint32_t mask)
{
    if (!ClassInView(planes, mask))
        return;
    // A child cell lies within this cell, so it is tested only against the planes this cell crosses.
    // With none left the cell is wholly in view: so are its child cells, and its graphics culled as
    // graphics whose sphere centre lies in the cell, without a test of their own (it could not fail).
    if (!IsInView())
        mask = kAllPlanes; // children of a cell that left the view: each its own full test
    const sgIActionDepthFirst::Callback graphic = &sgActionCulling::CullGraphic;
    sgTraverser traverser;
    for (int32_t i = 0, count = GetChildCount(); i < count; ++i)
    {
        sgINode* child = GetChild(i);
        if (!child)
            continue;
        const int32_t classId = child->GetClassId();
        if (classId == sgCLASS_GE_QUADTREE)
        {
            static_cast<geQuadTreeNode*>(child)->Cull(culling, planes, mask);
            continue;
        }
        const sgIActionDepthFirst::Callback callback = culling.GetCallback(classId);
        bool descend;
        if (callback == graphic && !mask)
        {
            auto* drawn = static_cast<sgGraphic*>(child);
            descend = !drawn->IsHidden();
            if (descend)
            {
                const mmSphere& sphere = drawn->GetWorldBoundingSphere();
                drawn->SetInView((sphere.radius >= 0.0f && BoxHolds(m_cell, sphere.centre)) ||
                                 culling.GetFrustum().TestSphere(sphere.centre, sphere.radius));
            }
        }
        else
            descend = !callback || callback(*child, culling);
        if (descend)
            for (int32_t j = 0, below = child->GetChildCount(); j < below; ++j)
                if (sgINode* grandChild = child->GetChild(j))
                    traverser.Traverse(culling, *grandChild);
    }
}

bool geQuadTreeNode::ActionPicking(sgINode& node, sgIActionDepthFirst& action)
{
    auto& cell = static_cast<geQuadTreeNode&>(node);
    if (cell.IsZRangeEmpty())
        return false;
    auto& picking = static_cast<sgActionPicking&>(action);
    mmLine line;
    line.origin = picking.GetRayOrigin();
    line.direction = picking.GetRayDirection();
    mmPnt3<float> entry, exit;
    return mmIntersectLineBox(entry, exit, cell.m_cell, line);
}

bool geQuadTreeNode::ActionDistance(float& value, sgINode& node, sgIActionPriority& action)
{
    auto& cell = static_cast<geQuadTreeNode&>(node);
    value = -1.0f;
    if (s_debug && cell.IsInView())
        value = (cell.GetWorldBoundingSphere().centre - static_cast<sgActionDistance&>(action).GetCameraPosition()).Length();
    return cell.IsInView();
}

void geQuadTreeNode::ParticleUpdate(float elapsed, double now, sgIActionDepthFirst& action)
{
    for (sgINode* fire : m_fires)
        static_cast<geFire*>(fire)->UpdateParticles(elapsed, now);
    if (s_hooks.unitParticles)
        for (weComponent* unit : m_units)
            s_hooks.unitParticles(*unit, elapsed, now);
    if (s_hooks.itemParticles)
        for (weComponent* item : m_items)
            s_hooks.itemParticles(*item, elapsed, now);
    for (geQuadTreeNode* child : m_cells)
        if (child)
            action.Action(*child);
}

bool geQuadTreeNode::ActionParticleUpdate(sgINode& node, sgIActionDepthFirst& action)
{
    auto& cell = static_cast<geQuadTreeNode&>(node);
    if (!cell.IsInView())
        return false;
    auto& update = static_cast<sgActionParticleUpdate&>(action);
    cell.ParticleUpdate(update.GetFrameTime(), update.GetCurrentTime(), action);
    return false; // particle systems are reached through the lists only
}

void geQuadTreeNode::Draw(dispPluginList& context)
{
    if (context.m_passId != 1 || !s_debug || IsZRangeEmpty())
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr)
        draw->DrawAABox(m_cell.min, m_cell.max, mgColor(0xFF, 0x80, 0x00, 0xFF), mgColor());
}
