#include "KXLIB/SceneObject/sgGraphic.h"

#include <cfloat>
#include <cmath>

sgGraphic::sgGraphic() : m_hidden(0), m_sphere(mmPnt3<float>(0, 0, 0), std::sqrt(FLT_MAX))
{
}

void sgGraphic::UpdateWorldMatrix()
{
    if (!IsWorldDirty())
        return;
    sgNode::UpdateWorldMatrix();
    m_worldSphere = m_sphere.Transform(m_world);
}

void sgGraphic::SetBoundingSphere(const mmSphere& sphere)
{
    m_sphere = sphere;
    m_worldSphere = m_sphere.Transform(GetWorldMatrix());
}

const mmSphere& sgGraphic::GetWorldBoundingSphere()
{
    UpdateWorldMatrix();
    return m_worldSphere;
}

void sgGraphic::GetWorldBoxMinMax(mmPnt3<float>& min, mmPnt3<float>& max)
{
    const mmMatrix44& world = GetWorldMatrix();
    mmTransformPoint(min, world, m_box.min);
    mmTransformPoint(max, world, m_box.max);
}

void sgGraphic::GetWorldBoxCorners(mmPnt3<float> out[8])
{
    const mmMatrix44& world = GetWorldMatrix();
    mmPnt3<float> corners[8];
    m_box.GetCorners(corners);
    for (int32_t i = 0; i < 8; ++i)
        mmTransformPoint(out[i], world, corners[i]);
}
