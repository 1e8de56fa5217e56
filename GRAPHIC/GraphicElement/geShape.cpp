#include "GRAPHIC/GraphicElement/geShape.h"

geShape::geShape(uint32_t type) : m_type(type)
{
    SetSize(37.5f);
}

void geShape::SetSize(float size)
{
    m_size = size;
    mmPnt3<float> centre(0.0f, 0.0f, 0.0f);
    float radius = size * 0.5f;
    switch (m_type)
    {
    case 0:
    case 6:
    case 7:
        break;
    case 1:
        radius = size;
        break;
    case 5:
        radius = 100.0f;
        break;
    default:
        centre.z = size * 0.5f;
        break;
    }
    SetBoundingSphere(mmSphere(centre, radius));
    SetBoundingBox(mmAABB(centre.x - radius, centre.y - radius, centre.z - radius, centre.x + radius,
                          centre.y + radius, centre.z + radius));
}
