/*
 * Finds a unit's navigator and works out from the heights around an edge cell where a rope hangs.
 * s_GrapnelAnchor builds on s_FindSlopeCells for the two neighbours and then compares their
 * heights with that of the edge.
 */
#include "IA/IACommand/iacNavigator.h"

#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>

iacNavigator* iacNavigator::s_Of(const weEntity* entity)
{
    // iacNavigator does not derive from weComponent, so this is a cast across to another base,
    // which needs dynamic_cast; a component without that interface gives null.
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
    // With heights 0 and 300 along x and 100 and 100 along y, dx is 300 and dy is 0, so x + 1 is
    // the high cell and x - 1 the low one.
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

bool iacNavigator::s_GrapnelAnchor(const sbCellManager* grid, int32_t x, int32_t y, mmPnt3<float>& anchor)
{
    int32_t low[2] = {0, 0}, high[2] = {0, 0};
    if (!s_FindSlopeCells(grid, x, y, low, high))
        return false;
    const float edgeHeight = grid->GetCell(x, y)->height;
    const float lowHeight = grid->GetCell(low[0], low[1])->height;
    const float highHeight = grid->GetCell(high[0], high[1])->height;
    // The edge on the roof: its face looks at the low cell; the edge at the wall's foot: at the high one.
    const int32_t* face = std::abs(highHeight - edgeHeight) <= std::abs(edgeHeight - lowHeight) ? low : high;
    // face is one cell away on a single axis, so half a cell from the centre is the shared border.
    // With low 0, edge 900 and high 1000, the step of 100 is the smaller, the face is the low cell
    // and the rope hangs at 1000.
    anchor = mmPnt3<float>(sbCellCentre(x) + float(face[0] - x) * (sbCELL_SIZE * 0.5f),
                           sbCellCentre(y) + float(face[1] - y) * (sbCELL_SIZE * 0.5f), highHeight);
    return true;
}
