#pragma once
// The hot-point component (weCOMP_SFI_HOT_POINT) of a fire point entity (sbENTITY_HOTPOINT): one
// source of fire. While it burns (activated) its intensity grows and, after its growth time,
// declines until it burns out; a fire agent lowers it through AddIntensity, and below zero the
// point is soaked and dries back towards zero. A point that does not burn is heated by its burning
// influencers (with slope and wind) and catches fire once it has been heated above its threshold
// long enough. While it burns it paints its life-damage disc (cell flag 2) and heat disc (cell flag
// 4) into the grid and damages the items it sees within its heat range.
//
// Fire states: 0 idle, 1 influenced (heated above the threshold), 2 burnt out (never ignites again),
// 3 burning and growing, 4 burning and declining.
//
// Ranges are in cm, times in seconds, intensities in plain points. The readers are inline so that
// the simulation frame can read a hot point without linking the fire simulation.
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuFire/sfiAttackZone.h"
#include "SIMU/SimuFire/sfiCoPoint.h"

class sacCoItem;

enum sfiEFireState : int32_t
{
    sfiFIRE_IDLE = 0,
    sfiFIRE_INFLUENCED = 1,
    sfiFIRE_BURNT_OUT = 2,
    sfiFIRE_GROWING = 3,
    sfiFIRE_DECLINING = 4,
};

class sfiCoHotPoint : public sfiCoPoint
{
public:
    static constexpr uint8_t VERSION = 17;       // hot point block written

    sfiCoHotPoint(); // the class defaults: enabled, intensity 0 in [-100, 100], every range 0, state 0

    // Declares the properties (groups HOTPOINT_PROPS, HOTPOINT_TAGS, HOTPOINT_DAMAGE, HOTPOINT_DEBUG)
    // and observes "Enable" and "CurrentIntensity".
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    void Release() override;
    // The point block, then the hot point block (version 17; every older version is read). Damaged
    // items that no longer exist are reported ("Unable to restore DamagedItem %d") and skipped.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void Reset() override;
    // The state record is the point's (sfiCoPoint::SerializeState).
    // One step of dt seconds (the frame's step); nothing while disabled or sleeping.
    void Update(const cglSFrameInfo* frame, weEntity* wind) override;
    void SetEnabled(bool enable) override;
    void Activate(bool on) override;
    // Ignored outside [IntensityMin, IntensityMax]; otherwise stores it, joins or leaves the soaked
    // set, and derives the heat range from it.
    void SetIntensity(float intensity) override;
    // Clamped into [IntensityMin, IntensityMax]; at 0 or below the fire goes out, a positive delta
    // sets an enabled point with a positive intensity on fire.
    void AddIntensity(float delta) override;
    float GetRadius() const override { return m_lightingRange; }

    // The state the flags give: burning 3 or 4 (growth time reached), else 2 (burnt out) or 0.
    int32_t DeriveState() const;
    // The aim point of the units: 20 cm up the point's up axis.
    bool GetTargetPosition(mmPnt3<float>& out) const;

    // Items this point damages (item components, not owned).
    void AddDamagedItem(sacCoItem* item); // when its bounding sphere comes within HeatRangeMax
    void RemoveDamagedItem(const sacCoItem* item);
    void ClearDamagedItems() { m_damagedItems.clear(); }
    const kxVector<sacCoItem*>& GetDamagedItems() const { return m_damagedItems; }
    sfiAttackZone& GetAttackZone() { return m_attackZone; }
    const sfiAttackZone& GetAttackZone() const { return m_attackZone; }

    // Readers and raw setters (tools, tests and the grid).
    float GetHeatRange() const { return m_heatRange; }             // current heat range, cm
    float GetLifeDamageRange() const { return m_lifeDamageRange; } // cm
    float GetLightingRange() const { return m_lightingRange; }     // cm
    float GetHeatRangeMax() const { return m_heatRangeMax; }
    // The heat range the heat disc was painted with (0 while none is painted). The disc is repainted
    // only when the heat range crosses a whole cell, so it may lag the heat range; the hot point record
    // keeps it (version 17), and a point read from one is painted again with it, as it was when saved.
    float GetRegisteredHeatRange() const { return m_registeredHeatRange; }
    void SetRegisteredHeatRange(float range) { m_registeredHeatRange = range; }
    void SetHeatRange(float range) { m_heatRange = range; }
    void SetLifeDamageRange(float range) { m_lifeDamageRange = range; }
    void SetLightingRange(float range) { m_lightingRange = range; }
    void SetHeatRangeMax(float range) { m_heatRangeMax = range; }
    float GetIntensityMin() const { return m_intensityMin; }
    void SetIntensityMin(float v) { m_intensityMin = v; }
    float GetLightingThreshold() const { return m_lightingThreshold; }
    void SetLightingThreshold(float v) { m_lightingThreshold = v; }
    float GetLightingSum() const { return m_lightingSum; }
    float GetLightingContribution() const { return m_lightingContribution; }
    void AddLightingContribution(float v) { m_lightingContribution += v; }
    float GetTempo() const { return m_tempo; }
    void SetTempo(float v) { m_tempo = v; }
    float GetGrowthRate() const { return m_growthRate; }
    void SetGrowthRate(float v) { m_growthRate = v; }
    void SetDeathRate(float v) { m_deathRate = v; }
    float GetGrowthTime() const { return m_growthTime; }
    void SetGrowthTime(float v) { m_growthTime = v; }
    void SetSlopeFactor(float v) { m_slopeFactor = v; }
    float GetUnitLifeDamage() const { return m_unitLifeDamage; } // per second, to actors within LifeDamageRange
    float GetUnitHeatDamage() const { return m_unitHeatDamage; } // per second, to actors within the heat range
    void SetUnitDamage(float life, float heat)
    {
        m_unitLifeDamage = life;
        m_unitHeatDamage = heat;
    }
    float GetDtTempo() const { return m_dtTempo; }
    float GetLifeTime() const { return m_lifeTime; }
    void SetLifeTime(float v) { m_lifeTime = v; }
    int32_t GetFireState() const { return m_state; }
    void SetFireState(int32_t state) { m_state = state; }
    bool IsSleeping() const { return m_sleeping; }
    void SetSleepingFlag(bool on) { m_sleeping = on; }
    bool GetMakeBackdraft() const { return m_makeBackdraft; }
    void SetMakeBackdraft(bool on) { m_makeBackdraft = on; } // Reset restores the class default
    float GetSleepingThreshold() const { return m_sleepingThreshold; }
    void SetSleepingThreshold(float percent) { m_sleepingThreshold = percent; }
    // A backdraft asked through an opening (the opening item's UID, the point across it); the fire
    // manager bursts it at the point's next check.
    bool HasBackdraftRequest() const { return m_requestBackdraft; }
    uint32_t GetEntityBackdraft() const { return m_entityBackdraft; }
    uint32_t GetBackdraftDstHotPoint() const { return m_backdraftDstHotPoint; }
    void RequestBackdraft(uint32_t opening, uint32_t destination)
    {
        m_requestBackdraft = true;
        m_entityBackdraft = opening;
        m_backdraftDstHotPoint = destination;
    }
    void ClearBackdraftRequestFlags()
    {
        m_requestBackdraft = false;
        m_entityBackdraft = 0;
        m_backdraftDstHotPoint = 0;
    }
    float GetSmokeGenerationRate() const { return m_smokeGenerationRate; }
    // The burn pass at which the burn marks first saw this point at full intensity (0: not yet). Only
    // the burn marks write it; a new point starts at 0.
    uint32_t GetBurnPass() const { return m_burnPass; }
    void SetBurnPass(uint32_t pass) { m_burnPass = pass; }

private:
    void HeatAccumulation(float dt, weEntity* wind);
    void IgnitionCheck(float dt);
    void Drying(float dt);
    void Growth(float dt);
    void DamageItems(float dt);
    // The heat disc follows a new radius; repainted only when it crosses a whole cell.
    void UpdateHeatDisc(float radius);
    void Disc(bool paint, float range, uint16_t flag);
    static bool s_OnEnable(const kxString*, const kxString*, const void* value, void* user);
    static bool s_OnCurrentIntensity(const kxString*, const kxString*, const void* value, void* user);

    float m_intensityMin = -100.0f;
    float m_unitLifeDamage = 0.0f;
    float m_unitHeatDamage = 0.0f;
    float m_lifeDamageRange = 0.0f;
    float m_heatRangeMax = 0.0f;
    float m_lightingRange = 0.0f;
    float m_lightingThreshold = 0.0f;
    float m_lightingSum = 0.0f;
    float m_lightingContribution = 0.0f;
    float m_tempo = 0.0f;
    float m_growthRate = 0.0f;
    float m_deathRate = 0.0f;
    float m_growthTime = 0.0f;
    uint8_t m_reserved = 0;
    bool m_dynamic = false;
    float m_slopeFactor = 0.0f;
    bool m_underInfluence = false;
    float m_dtTempo = 0.0f;
    float m_lifeTime = 0.0f;
    float m_heatRange = 0.0f;
    float m_registeredHeatRange = 0.0f;
    bool m_makeBackdraft = false;
    bool m_backdraftDefault = false;
    bool m_requestBackdraft = false;
    uint32_t m_entityBackdraft = 0;
    uint32_t m_backdraftDstHotPoint = 0;
    bool m_sleeping = false;
    float m_sleepingThreshold = 0.0f;
    int32_t m_state = sfiFIRE_IDLE;
    float m_smokeGenerationRate = 20.0f;
    uint32_t m_burnPass = 0;
    sfiAttackZone m_attackZone;
    kxVector<sacCoItem*> m_damagedItems;
};
