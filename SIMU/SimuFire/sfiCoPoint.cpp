#include "SIMU/SimuFire/sfiCoPoint.h"

void sfiCoPoint::Init(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    m_entity = entity;
    weComponent::Init(entity, props, typeId);
}

bool sfiCoPoint::AddNeighbor(sfiCoPoint* point)
{
    if (!point || point == this || HasNeighbor(point))
        return false;
    m_neighbors.push_back(point);
    return true;
}

bool sfiCoPoint::RemoveNeighbor(const sfiCoPoint* point)
{
    for (size_t i = 0; i < m_neighbors.size(); ++i)
        if (m_neighbors[i] == point)
        {
            m_neighbors.erase(m_neighbors.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

bool sfiCoPoint::HasNeighbor(const sfiCoPoint* point) const
{
    for (const sfiCoPoint* p : m_neighbors)
        if (p == point)
            return true;
    return false;
}
