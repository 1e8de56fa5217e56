#pragma once
// The smoke-point component (type 0xFE01) of a smoke entity (type 12): whether the point is active,
// the range of its heat on actors and the range of its influence on hot points (world units).
#include "SIMU/SimuFire/sfiCoPoint.h"

class sfiCoSmokePoint : public sfiCoPoint
{
public:
    sfiCoSmokePoint(); // inactive, both ranges 0

    bool IsActivated() const { return m_activated; }
    float GetHeatRange() const { return m_heatRange; }           // cm
    float GetInfluenceRange() const { return m_influenceRange; } // cm
    float GetRadius() const override { return m_influenceRange; }
    void SetActivated(bool on) { m_activated = on; }
    void SetHeatRange(float range) { m_heatRange = range; }
    void SetInfluenceRange(float range) { m_influenceRange = range; }

private:
    bool m_activated;
    float m_heatRange;
    float m_influenceRange;
};
