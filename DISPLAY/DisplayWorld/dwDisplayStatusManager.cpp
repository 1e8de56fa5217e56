#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"

#include <algorithm>

dwDisplayStatusManager& dwDisplayStatusManager::s_Get()
{
    static dwDisplayStatusManager manager;
    return manager;
}

void dwDisplayStatusManager::AddEntity(weEntity* entity)
{
    if (entity && !Contains(entity))
        m_lifeGauges.push_back(entity);
}

bool dwDisplayStatusManager::RemoveEntity(const weEntity* entity)
{
    const auto it = std::find(m_lifeGauges.begin(), m_lifeGauges.end(), entity);
    if (it == m_lifeGauges.end())
        return false;
    m_lifeGauges.erase(it);
    return true;
}

bool dwDisplayStatusManager::Contains(const weEntity* entity) const
{
    return std::find(m_lifeGauges.begin(), m_lifeGauges.end(), entity) != m_lifeGauges.end();
}
