/*
 * Walks a graph with a ray and gathers hit nodes, points and normals. Action clears the result
 * word, runs the class's callback and, if that set the hit bit, adds the node and updates the
 * nearest one. Set the ray before a run, and call Clear for empty lists.
 */
#include "KXLIB/SceneGraph/sgActionPicking.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneObject/sgGraphic.h"

#include <cfloat>

sgActionPicking::sgActionPicking(int32_t maxClassId)
    : sgIActionDepthFirst(maxClassId), m_nearest(nullptr), m_nearestDistance(FLT_MAX), m_pickAll(1), m_result(0)
{
}

void sgActionPicking::SetRay(const mmPnt3<float>& origin, const mmPnt3<float>& direction)
{
    m_origin = origin;
    m_direction = direction;
    // The hit lists are kept; a new search without Clear appends to the old hits.
    m_nearest = nullptr;
    m_nearestDistance = FLT_MAX;
}

void sgActionPicking::Clear()
{
    m_hitNodes.clear();
    m_hitPoints.clear();
    m_hitNormals.clear();
}

bool sgActionPicking::Action(sgINode& node)
{
    proBase::s_Begin("sgActionPicking::Action");
    if (sgTrace::pick)
    {
        kxERROR(kxERR_TRACE, "%sActionPicking. Node = '%s'(%s)", sgTrace::Indent(), node.GetName().GetText(),
                node.GetClassName());
        ++sgTrace::actionCount;
    }
    if (!m_pickAll && m_nearest)
    {
        proBase::s_End();
        return false; // the first hit ends the search
    }
    const Callback callback = GetCallback(node.GetClassId());
    if (!callback)
    {
        if (sgTrace::pick)
            kxERROR(kxERR_TRACE, "%sActionPicking. No action found. Continue", sgTrace::Indent());
        proBase::s_End();
        return true;
    }
    // Cleared per node, so a hit bit left by the previous node is not credited to this one.
    m_result = 0;
    proBase::s_Begin("FunctionCall");
    const bool descend = callback(node, *this);
    proBase::s_End();
    if (m_result & HIT)
    {
        // Nodes that are not graphics have no bounding sphere, so their position stands in.
        mmPnt3<float> centre = node.GetWorldPosition();
        if (node.IsKindOf(sgCLASS_GRAPHIC))
            centre = static_cast<sgGraphic&>(node).GetWorldBoundingSphere().centre;
        AddHit(&node, (centre - m_origin).SquaredLength());
    }
    proBase::s_End();
    return descend;
}

void sgActionPicking::AddHit(sgINode* node, float squaredDistance)
{
    // Squared distances keep the order without a root: a centre at (3, 4, 0) from the origin gives
    // 25. On a tie the earlier node stays nearest.
    if (squaredDistance < m_nearestDistance)
    {
        m_nearest = node;
        m_nearestDistance = squaredDistance;
    }
    m_hitNodes.push_back(node);
}

void sgActionPicking::AddHitPoint(const mmPnt3<float>& point, const mmPnt3<float>& normal)
{
    m_hitPoints.push_back(point);
    m_hitNormals.push_back(normal);
}

bool sgActionPicking::PickGraphic(sgINode& node, sgIActionDepthFirst& action)
{
    proBase::s_Begin("sgGraphic::ActionPicking");
    auto& picking = static_cast<sgActionPicking&>(action);
    const bool hidden = static_cast<sgGraphic&>(node).IsHidden();
    picking.m_result = 0;
    proBase::s_End();
    return !hidden;
}
