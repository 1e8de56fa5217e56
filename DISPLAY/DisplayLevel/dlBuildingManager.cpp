#include "DISPLAY/DisplayLevel/dlBuildingManager.h"

uint32_t dlBuildingManager::ShowBuildings(bool show)
{
    m_buildingsShown = show;
    return m_buildingCount;
}

void dlBuildingManager::ShowBuildingParts(bool show)
{
    m_partsShown = show;
}
