#pragma once
// The hot-point component (type 0xFE00) of a fire point entity (type 11): whether the point is
// active, its current heat range and its life-damage range (world units), around the position of
// the entity's position component. The cell grid reads these to tell whether a fire reaches a cell.
// The fire simulation drives the values; the readers below are inline so that the simulation frame
// can read a hot point without linking the fire simulation.
#include "SIMU/SimuFire/sfiCoPoint.h"

class sfiCoHotPoint : public sfiCoPoint
{
public:
    sfiCoHotPoint(); // inactive, every range 0, no entity

    bool IsActivated() const { return m_activated; }
    float GetHeatRange() const { return m_heatRange; }             // current heat range, cm
    float GetLifeDamageRange() const { return m_lifeDamageRange; } // cm
    float GetLightingRange() const { return m_lightingRange; }     // cm
    float GetRadius() const override { return m_lightingRange; }
    // The heat range the heat disc was painted with (0 while none is painted).
    float GetRegisteredHeatRange() const { return m_registeredHeatRange; }
    void SetRegisteredHeatRange(float range) { m_registeredHeatRange = range; }

    int32_t GetFireType() const { return m_fireType; } // 0 to 3
    void SetFireType(int32_t type) { m_fireType = type; }
    float GetIntensity() const { return m_intensity; }
    void SetIntensity(float intensity) { m_intensity = intensity; }
    // Changes the intensity by delta (negative lowers it); it never falls below 0.
    void AddIntensity(float delta)
    {
        m_intensity += delta;
        if (m_intensity < 0.0f)
            m_intensity = 0.0f;
    }
    void SetActivated(bool on) { m_activated = on; }
    void SetHeatRange(float range) { m_heatRange = range; }
    void SetLifeDamageRange(float range) { m_lifeDamageRange = range; }
    void SetLightingRange(float range) { m_lightingRange = range; }

private:
    bool m_activated;
    float m_heatRange;
    float m_lifeDamageRange;
    float m_lightingRange;
    float m_registeredHeatRange;
    int32_t m_fireType = 0;
    float m_intensity = 0.0f;
};
