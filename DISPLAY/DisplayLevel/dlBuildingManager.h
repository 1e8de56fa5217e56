#pragma once
// The level display's buildings: the graphics of every building of the level and of their parts.
// What exists so far is their count and the two show operations of the mission start; the building
// graphics come with the level display. Main thread only.
#include <cstdint>

class dlBuildingManager
{
public:
    dlBuildingManager() = default; // no building, shown

    uint32_t GetBuildingCount() const { return m_buildingCount; }
    // Shows (true) or hides every building graphic of the list; the number of buildings touched.
    uint32_t ShowBuildings(bool show);
    // Shows (true) or hides the parts of each building.
    void ShowBuildingParts(bool show);
    bool AreBuildingsShown() const { return m_buildingsShown; }
    bool ArePartsShown() const { return m_partsShown; }

private:
    uint32_t m_buildingCount = 0;
    bool m_buildingsShown = true;
    bool m_partsShown = true;
};
