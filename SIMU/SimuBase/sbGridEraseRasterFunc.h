#pragma once
// The functor that erases a disc of cell flags: the mirror of sbGridDrawRasterFunc, each counted cell
// losing the flags through UnsetCellFlag on behalf of the entity, then the cell callback.
#include "SIMU/SimuBase/sbGridDrawRasterFunc.h"

class sbGridEraseRasterFunc : public sbGridDrawRasterFunc
{
public:
    void Apply(int32_t x, int32_t y, sbCell* cell) override;
};
