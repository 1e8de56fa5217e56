#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"

#include <algorithm>

namespace
{
void Add(std::vector<weEntity*>& list, weEntity* entity)
{
    if (entity && std::find(list.begin(), list.end(), entity) == list.end())
        list.push_back(entity);
}

bool Remove(std::vector<weEntity*>& list, const weEntity* entity)
{
    const auto it = std::find(list.begin(), list.end(), entity);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}
} // namespace

dwDisplayStatusManager& dwDisplayStatusManager::s_Get()
{
    static dwDisplayStatusManager manager;
    return manager;
}

void dwDisplayStatusManager::AddEntity(weEntity* entity) { Add(m_shown, entity); }

bool dwDisplayStatusManager::RemoveEntity(const weEntity* entity) { return Remove(m_shown, entity); }

bool dwDisplayStatusManager::Contains(const weEntity* entity) const
{
    return std::find(m_shown.begin(), m_shown.end(), entity) != m_shown.end();
}

void dwDisplayStatusManager::AddFirePoint(weEntity* entity) { Add(m_firePoints, entity); }

bool dwDisplayStatusManager::RemoveFirePoint(const weEntity* entity) { return Remove(m_firePoints, entity); }

bool dwDisplayStatusManager::ContainsFirePoint(const weEntity* entity) const
{
    return std::find(m_firePoints.begin(), m_firePoints.end(), entity) != m_firePoints.end();
}

void dwDisplayStatusManager::ClearLists()
{
    m_shown.clear();
    m_firePoints.clear();
}
