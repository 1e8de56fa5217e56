/*
 * Paints flags on behalf of one entity on each cell handed to it, unless the optional sphere test,
 * made with the cell's own height, leaves that cell out.
 */
#include "SIMU/SimuBase/sbGridDrawRasterFunc.h"

#include "SIMU/SimuBase/sbCellManager.h"

bool sbGridDrawRasterFunc::Covers(int32_t x, int32_t y, const sbCell& cell) const
{
    if (!sphereTest)
        return true;
    const float dx = sbCellCentre(x) - centreX;
    const float dy = sbCellCentre(y) - centreY;
    const float dz = cell.height - centreZ;
    return dx * dx + dy * dy + dz * dz <= squaredRadius;
}

void sbGridDrawRasterFunc::Apply(int32_t x, int32_t y, sbCell* cell)
{
    if (!Covers(x, y, *cell))
        return;
    grid->SetCellFlag(x, y, flags, entity);
    if (callback)
        callback(x, y, flags, user);
}
