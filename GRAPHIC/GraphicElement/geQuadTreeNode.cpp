#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"

#include "GRAPHIC/GraphicElement/geFire.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/SceneGraph/sgActionCulling.h"
#include "KXLIB/SceneGraph/sgActionDistance.h"
#include "KXLIB/SceneGraph/sgActionParticleUpdate.h"
#include "KXLIB/SceneGraph/sgActionPicking.h"
#include "KXLIB/SceneGraph/sgTraverser.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>

#include <cfloat>
#include <cstdio>

bool geQuadTreeNode::s_debug = false;
dlActionCollectGraphicNodes* geQuadTreeNode::s_collect = nullptr;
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
        s_collect = new dlActionCollectGraphicNodes();
}

void geQuadTreeNode::DestroyCollectAction()
{
    delete s_collect;
    s_collect = nullptr;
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
        for (geQuadTreeNode* old : m_cells)
            delete old; // earlier children go with their subtrees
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
    if (centre.x - radius > m_cell.max.x || centre.y - radius > m_cell.max.y || centre.x + radius < m_cell.min.x ||
        centre.y + radius < m_cell.min.y)
        return;
    for (geQuadTreeNode* child : m_cells)
        if (child)
            child->CollectLights(centre, radius, out);
    if (!s_hooks.lightNodes || m_lights.empty())
        return;
    kxVector<sgLight*> nodes;
    for (weComponent* light : m_lights)
        s_hooks.lightNodes(*light, nodes);
    const float limit = radius * radius;
    for (sgLight* light : nodes)
        if (light && (light->GetWorldPosition() - centre).SquaredLength() < limit)
            out.push_back(light);
}

bool geQuadTreeNode::ActionVerticalPicking(sgINode& node, sgIActionDepthFirst& action)
{
    const auto& cell = static_cast<geQuadTreeNode&>(node).m_cell;
    const mmPnt3<float>& origin = static_cast<sgActionPicking&>(action).GetRayOrigin();
    return origin.x >= cell.min.x && origin.x <= cell.max.x && origin.y >= cell.min.y && origin.y <= cell.max.y;
}

bool geQuadTreeNode::ActionCulling(sgINode& node, sgIActionDepthFirst& action)
{
    auto& cell = static_cast<geQuadTreeNode&>(node);
    const bool before = cell.IsInView();
    const bool now = !cell.IsZRangeEmpty() && static_cast<sgActionCulling&>(action).GetFrustum().IsBoxVisible(cell.m_cell);
    cell.SetInView(now);
    return before || now;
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
