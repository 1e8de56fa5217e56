#pragma once
// The smoke-point component (weCOMP_SFI_SMOKE_POINT) of a smoke entity (sbENTITY_SMOKEPOINT):
// whether the point holds smoke (activated), the range of its heat on actors and the range of its
// influence on other smoke points (cm). So far the smoke takes part in the fire manager's sets,
// neighbourhoods and records; its own accumulation and flow come with the smoke simulation.
#include "SIMU/SimuFire/sfiCoPoint.h"

class sfiCoSmokePoint : public sfiCoPoint
{
public:
    static constexpr uint8_t STATE_VERSION = 4;

    sfiCoSmokePoint(); // inactive, both ranges 0

    float GetHeatRange() const { return m_heatRange; }           // cm
    float GetInfluenceRange() const { return m_influenceRange; } // cm
    float GetRadius() const override { return m_influenceRange; }
    void SetHeatRange(float range) { m_heatRange = range; }
    void SetInfluenceRange(float range) { m_influenceRange = range; }
    // What the smoke does to actors within its heat range, per second: stamina (or, when corrosive,
    // life) from UnitHeatDamage, breathing reserve from UnitOxygenDamage.
    float GetUnitHeatDamage() const { return m_unitHeatDamage; }
    float GetUnitOxygenDamage() const { return m_unitOxygenDamage; }
    bool IsCorrosive() const { return m_corrosive; }
    void SetUnitDamage(float heat, float oxygen)
    {
        m_unitHeatDamage = heat;
        m_unitOxygenDamage = oxygen;
    }
    void SetCorrosive(bool on) { m_corrosive = on; }

    void Update(const cglSFrameInfo* frame, weEntity* wind) override; // nothing yet
    void Activate(bool on) override;                                  // stores the flag, tells the manager
    void SetIntensity(float intensity) override;                      // stores it within the bounds
    // The point's base state, then BEGIN, version 4, an empty covered hot point list, END.
    bool SerializeState(kxStreamIO& stream, uint32_t version) override;

private:
    float m_unitHeatDamage = 0.0f;
    float m_heatRange;
    float m_influenceRange;
    float m_unitOxygenDamage = 0.0f;
    bool m_corrosive = false;
};
