/*
 * Takes flags off the cells that pass the inherited coverage test, reporting each one afterwards.
 */
#include "SIMU/SimuBase/sbGridEraseRasterFunc.h"

#include "SIMU/SimuBase/sbCellManager.h"

void sbGridEraseRasterFunc::Apply(int32_t x, int32_t y, sbCell* cell)
{
    if (!Covers(x, y, *cell))
        return;
    grid->UnsetCellFlag(x, y, flags, entity);
    if (callback)
        callback(x, y, flags, user);
}
