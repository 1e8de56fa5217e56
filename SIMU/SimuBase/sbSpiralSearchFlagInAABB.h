#pragma once
// Spiral search predicate on cell flags within a box: the cell's centre (at its height) is taken into
// the box's frame by the inverse of the box matrix; a cell whose local x or y lies outside the box is
// rejected (z is not tested, so the box's z range is not kept), the others go to the flag test.
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmMatrix44.h"
#include "SIMU/SimuBase/sbSpiralSearchFlag.h"

class sbSpiralSearchFlagInAABB : public sbSpiralSearchFlag
{
public:
    sbSpiralSearchFlagInAABB(const mmAABB& box, const mmMatrix44& boxMatrix, sbCellManager* grid, uint16_t mask,
                             bool acceptWhenClear);

    bool TestCell(const sbCell& cell, int32_t x, int32_t y) override;

private:
    float m_minX, m_minY, m_maxX, m_maxY; // the box in its own frame, in x and y
    mmMatrix44 m_inverse; // identity when the box matrix cannot be inverted
};
