/*
 * Limits the flag search to cells whose centre lies within a box's x and y extent; the matrix is
 * inverted once, at construction, so a cell costs one point transform.
 */
#include "SIMU/SimuBase/sbSpiralSearchFlagInAABB.h"

#include "SIMU/SimuBase/sbCell.h"

sbSpiralSearchFlagInAABB::sbSpiralSearchFlagInAABB(const mmAABB& box, const mmMatrix44& boxMatrix,
                                                   sbCellManager* grid, uint16_t mask, bool acceptWhenClear)
    : sbSpiralSearchFlag(grid, mask, acceptWhenClear), m_minX(box.min.x), m_minY(box.min.y),
      m_maxX(box.max.x), m_maxY(box.max.y)
{
    // With the identity as fallback, the box limits are compared with world coordinates.
    if (!m_inverse.SetInverse(boxMatrix))
        m_inverse.SetIdentity();
}

bool sbSpiralSearchFlagInAABB::TestCell(const sbCell& cell, int32_t x, int32_t y)
{
    mmPnt3<float> local;
    mmTransformPoint(local, m_inverse, mmPnt3<float>(sbCellCentre(x), sbCellCentre(y), cell.height));
    if (local.x < m_minX || local.x > m_maxX || local.y < m_minY || local.y > m_maxY)
        return false;
    return sbSpiralSearchFlag::TestCell(cell, x, y);
}
