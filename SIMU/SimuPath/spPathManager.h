#pragma once
// The path manager: the component manager of path finding and movement. The simulation manager
// creates, owns and drives it. So far it answers the manager protocol and the per-step update and
// creates no path component of its own.
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
class sbGridManager;

class spPathManager : public weComponentManager
{
public:
    spPathManager() = default;
    ~spPathManager() override = default;

    using weComponentManager::LevelCreate;
    // The level's routes over the grid (null for level types other than 0). True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbGridManager* grid);
    using weComponentManager::Update;
    void Update(const cglSFrameInfo* step); // refreshes the paths and moves the path components

    // The candidate filter of the cell grid's free-position search (an sbCellManager::ReachCallback):
    // marks every cell of the square of radius cells around the start cell that the asking entity can
    // reach from it in the sector model; context is the level's sbSectorManager (null: nothing marked).
    static void s_FreePositionFilter(int32_t cellX, int32_t cellY, uint32_t asker, uint8_t* mask, int32_t radius,
                                     void* context, uint32_t user);

    // The sector route search; its muted path node is stored in grid files.
    spSectorRouteCalculator& GetSectorRouteCalculator() { return m_sectorRoutes; }

private:
    spSectorRouteCalculator m_sectorRoutes;
};
