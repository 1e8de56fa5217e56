#include "IA/IACommand/iacNavigator.h"

#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

iacNavigator* iacNavigator::s_Of(const weEntity* entity)
{
    return entity ? dynamic_cast<iacNavigator*>(entity->GetComponent(weCOMP_IAP_NAVIGATOR)) : nullptr;
}

bool iacNavigator::s_FindSlopeCells(const sbCellManager* grid, int32_t x, int32_t y, int32_t low[2], int32_t high[2])
{
    if (!grid)
        return false;
    const sbCell* xp = grid->GetCell(x + 1, y);
    const sbCell* xm = grid->GetCell(x - 1, y);
    const sbCell* ym = grid->GetCell(x, y - 1);
    const sbCell* yp = grid->GetCell(x, y + 1);
    if (!xp || !xm || !ym || !yp)
        return false;
    const float dx = std::abs(xp->height - xm->height);
    const float dy = std::abs(yp->height - ym->height);
    const bool alongX = dx > dy;
    const sbCell* plus = alongX ? xp : yp;
    const sbCell* minus = alongX ? xm : ym;
    const int32_t px = alongX ? x + 1 : x, py = alongX ? y : y + 1;
    const int32_t mx = alongX ? x - 1 : x, my = alongX ? y : y - 1;
    const bool plusHigh = plus->height >= minus->height;
    high[0] = plusHigh ? px : mx;
    high[1] = plusHigh ? py : my;
    low[0] = plusHigh ? mx : px;
    low[1] = plusHigh ? my : py;
    return true;
}
