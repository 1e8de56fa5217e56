#include "SIMU/SimuActor/sacCoUnit.h"

#include <cmath>

bool sacCoUnit::ComputeAim(const char*, const mmPnt3<float>& standCm, const mmPnt3<float>& targetCm,
                           mmPnt3<float>& aimPoint, mmPnt3<float>& direction) const
{
    if (!(m_capacities.baseRangeCm > 0.0f)) // nothing to deliver with
        return false;
    const mmPnt3<float> nozzle = standCm + mmPnt3<float>(0.0f, 0.0f, m_capacities.aimHeightCm);
    const mmPnt3<float> toTarget = targetCm - nozzle;
    const float length = toTarget.Length();
    if (!(length > 0.0f)) // no direction to aim in
        return false;
    aimPoint = nozzle;
    direction = toTarget * (1.0f / length);
    return true;
}

bool sacCoUnit::ComputeSprinklerAim(const mmPnt3<float>& standCm, const mmPnt3<float>& targetCm, float& yaw,
                                    float& pitch) const
{
    const mmPnt3<float> turret = standCm + mmPnt3<float>(0.0f, 0.0f, m_capacities.aimHeightCm);
    const mmPnt3<float> toTarget = targetCm - turret;
    const float squared = toTarget.SquaredLength();
    const float range = m_capacities.baseRangeCm;
    if (!(range > 0.0f) || !(squared > 0.0f) || squared > range * range)
        return false;
    yaw = std::atan2(toTarget.y, toTarget.x);
    pitch = std::atan2(toTarget.z, std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y));
    return true;
}

mmPnt3<float> sacCoUnit::OrientTurret(const mmPnt3<float>& standCm, float yaw, float pitch) const
{
    const float arm = m_capacities.armLengthCm;
    const mmPnt3<float> along(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
    return standCm + mmPnt3<float>(0.0f, 0.0f, m_capacities.aimHeightCm) + along * arm;
}
