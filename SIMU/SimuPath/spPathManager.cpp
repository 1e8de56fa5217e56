#include "SIMU/SimuPath/spPathManager.h"

#include "SIMU/SimuBase/sbCellManager.h"
#include "SIMU/SimuBase/sbSectorManager.h"

bool spPathManager::LevelCreate(uint32_t levelType, wpPropertySet*, sbGridManager*)
{
    return wmBaseManager::LevelCreate(levelType);
}

void spPathManager::Update(const cglSFrameInfo*) {}

void spPathManager::s_FreePositionFilter(int32_t cellX, int32_t cellY, uint32_t asker, uint8_t* mask, int32_t radius,
                                         void* context, uint32_t)
{
    auto* sectors = static_cast<sbSectorManager*>(context);
    if (!sectors || !mask || radius < 0 || !sectors->GetCellGrid())
        return;
    const sbCellManager* grid = sectors->GetCellGrid();
    const sbCell* start = grid->GetCell(cellX, cellY);
    if (!start)
        return;
    for (int32_t dy = -radius; dy <= radius; ++dy)
        for (int32_t dx = -radius; dx <= radius; ++dx)
        {
            const sbCell* cell = grid->GetCell(cellX + dx, cellY + dy);
            if (cell && sectors->AreCellsConnected(start, cell, asker))
                mask[sbCellManager::ReachMaskIndex(dx, dy, radius)] = 1;
        }
}
