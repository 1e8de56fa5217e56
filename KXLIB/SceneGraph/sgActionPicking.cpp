#include "KXLIB/SceneGraph/sgActionPicking.h"

#include "KXLIB/SceneObject/sgGraphic.h"

#include <cfloat>

sgActionPicking::sgActionPicking(int32_t maxClassId)
    : sgIActionDepthFirst(maxClassId), m_nearest(nullptr), m_nearestDistance(FLT_MAX), m_pickAll(1), m_hit(false)
{
}

void sgActionPicking::SetRay(const mmPnt3<float>& origin, const mmPnt3<float>& direction)
{
    m_origin = origin;
    m_direction = direction;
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
    if (!m_pickAll && m_nearest)
        return false;
    const Callback callback = GetCallback(node.GetClassId());
    if (!callback)
        return true;
    m_hit = false;
    const bool descend = callback(node, *this);
    if (m_hit)
    {
        mmPnt3<float> centre = node.GetWorldPosition();
        if (node.IsKindOf(sgCLASS_GRAPHIC))
            centre = static_cast<sgGraphic&>(node).GetWorldBoundingSphere().centre;
        AddHit(&node, (centre - m_origin).SquaredLength());
    }
    return descend;
}

void sgActionPicking::AddHit(sgINode* node, float squaredDistance)
{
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
