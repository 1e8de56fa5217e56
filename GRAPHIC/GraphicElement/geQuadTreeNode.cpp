#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"

#include "KXLIB/SceneGraph/sgActionPicking.h"

#include <cfloat>
#include <cstdio>

namespace
{
// Unites the world-aligned boxes of every graphic in the subtree; the zero box is replaced by the
// next box instead of being united with it.
void UniteSubtree(sgINode* node, mmAABB& box, bool& seeded)
{
    if (node->IsKindOf(sgCLASS_GRAPHIC))
    {
        mmPnt3<float> corners[8];
        static_cast<sgGraphic*>(node)->GetWorldBoxCorners(corners);
        mmAABB own(corners[0].x, corners[0].y, corners[0].z, corners[0].x, corners[0].y, corners[0].z);
        for (const mmPnt3<float>& c : corners)
        {
            own.min = mmPnt3<float>(std::min(own.min.x, c.x), std::min(own.min.y, c.y), std::min(own.min.z, c.z));
            own.max = mmPnt3<float>(std::max(own.max.x, c.x), std::max(own.max.y, c.y), std::max(own.max.z, c.z));
        }
        const bool zero = box.min.x == 0 && box.min.y == 0 && box.min.z == 0 && box.max.x == 0 &&
                          box.max.y == 0 && box.max.z == 0;
        if (!seeded || zero)
            box = own;
        else
        {
            box.min = mmPnt3<float>(std::min(box.min.x, own.min.x), std::min(box.min.y, own.min.y),
                                    std::min(box.min.z, own.min.z));
            box.max = mmPnt3<float>(std::max(box.max.x, own.max.x), std::max(box.max.y, own.max.y),
                                    std::max(box.max.z, own.max.z));
        }
        seeded = true;
    }
    for (int32_t i = 0; i < node->GetChildCount(); ++i)
        if (sgINode* child = node->GetChild(i))
            UniteSubtree(child, box, seeded);
}
} // namespace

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
        mmAABB box;
        bool seeded = false;
        UniteSubtree(node, box, seeded);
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
    if (user >= sgUSER_DATA_ENTITY_MIN)
        target->m_entities.emplace(user, node); // an entity already indexed here stays listed once
    UpdateZRange(target, zMin, zMax);
    node->SetParent(target);
    return true;
}

void geQuadTreeNode::Remove(sgINode* node)
{
    if (!node)
        return;
    const uintptr_t user = node->GetUserData();
    if (user >= sgUSER_DATA_ENTITY_MIN)
        m_entities.erase(user);
}

bool geQuadTreeNode::ActionVerticalPicking(sgINode& node, sgIActionDepthFirst& action)
{
    const auto& cell = static_cast<geQuadTreeNode&>(node).m_cell;
    const mmPnt3<float>& origin = static_cast<sgActionPicking&>(action).GetRayOrigin();
    return origin.x >= cell.min.x && origin.x <= cell.max.x && origin.y >= cell.min.y && origin.y <= cell.max.y;
}
