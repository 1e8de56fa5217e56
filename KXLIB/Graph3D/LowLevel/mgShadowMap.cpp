/*
 * Records the size that the pool later matches requests against.
 */
#include "KXLIB/Graph3D/LowLevel/mgShadowMap.h"

void mgShadowMap::Create(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
}
