#pragma once
// The level display: the ground, the buildings and the rest of the level's graphics, reached through
// the display manager. What exists so far is its ground and building managers and the unload of the game shaders' shared geometry. Main thread only.
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlGroundManager.h"

class dlLevelManager
{
public:
    dlLevelManager() = default;
    dlGroundManager* GetGroundManager() { return &m_ground; }
    dlBuildingManager* GetBuildingManager() { return &m_buildings; }
    // At every level unload: the game shaders' geometry shared by mesh pieces goes with the level.
    void Unload();

private:
    dlGroundManager m_ground;
    dlBuildingManager m_buildings;
};
