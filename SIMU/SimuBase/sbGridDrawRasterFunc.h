#pragma once
// The functor that paints a disc of cell flags: each cell the disc rasteriser reaches (and, with the
// sphere test, whose centre at its own height lies within the radius of the centre) gets the flags
// through SetCellFlag on behalf of the entity, then the cell callback.
#include "KXLIB/math/mmArray2RasterFunc.h"
#include "SIMU/SimuBase/sbCell.h"

#include <cstdint>

class sbCellManager;
class weEntity;

class sbGridDrawRasterFunc : public mmArray2RasterFunc<sbCell>
{
public:
    using CellCallback = void (*)(int32_t x, int32_t y, uint16_t flags, void* user);

    sbGridDrawRasterFunc() = default; // sphere test on, everything else empty
    void Apply(int32_t x, int32_t y, sbCell* cell) override;

    // True when the cell counts: always without the sphere test, else when the squared 3-D distance
    // from the cell centre (at the cell's height) to the disc centre is at most the squared radius.
    bool Covers(int32_t x, int32_t y, const sbCell& cell) const;

    uint16_t flags = 0;
    sbCellManager* grid = nullptr;
    weEntity* entity = nullptr;
    float centreX = 0.0f, centreY = 0.0f, centreZ = 0.0f; // world units
    float squaredRadius = 0.0f;
    bool sphereTest = true;
    void* user = nullptr;
    CellCallback callback = nullptr; // null: none
};
