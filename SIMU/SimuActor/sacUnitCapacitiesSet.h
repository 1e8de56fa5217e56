#pragma once
// The capacity set of firemen, vehicles and civilians (kind 0): stamina and its regeneration, the
// sensitivity to heat, smoke and electricity, fire resistance (fire-proof units), work powers, the
// zones and behaviours the AI reads, the embark capacity and whether the actor rides in a vehicle,
// carry and climb speeds, and the fire attack, actions and reserve. Points are plain f32 points,
// ranges in cm, speeds in cm per second, powers in points per second.
#include "SIMU/SimuActor/sacCapacitiesSet.h"
#include "SIMU/SimuActor/sacCapacityActions.h"
#include "SIMU/SimuActor/sacCapacityFireAttack.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) sacUnitCapacitiesSet : public sacCapacitiesSet
{
public:
    static constexpr uint8_t VERSION = 29;

    sacUnitCapacitiesSet() : sacCapacitiesSet(sacCAPACITIES_UNIT) {}

    void Declare(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // BEGIN, version 29, the base block, then the fields of every version up to the stored one
    // (older layouts are read; a record older than 26 takes its defensive zones from the offensive
    // ones), END. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Stamina changes; each returns the shortfall, the part of a loss the stamina did not cover.
    float SetStaminaPoints(float value); // below 0: stores 0
    float ConsumeStamina(float amount);
    // Nothing while fire resistance is left (0); else amount x coefficient x the difficulty's.
    float ApplyHeatStamina(float amount, bool useCoefficient);
    float ApplyElectricStamina(float amount, bool useCoefficient);
    // The fire resistance takes the damage first: what it did not absorb is returned.
    float AbsorbFireDamage(float amount);
    float SetFireResistance(float value); // at most the maximum; at or below 0: 0 and -value returned

    bool IsEmbarked() const { return embarked; }

    // What every simulation step reads and writes, together at the start.
    float staminaPoints = 0.0f;
    float staminaRegen = 0.0f;
    float fireResistance = 0.0f;
    float fireResistanceMax = 0.0f;
    float fireResistanceRegen = 0.0f;
    float heatAwareStaminaPercentMax = 0.5f;
    sacCapacityReserve reserve; // breathing pays from it every step
    float heatAwareStaminaPercentMin = 0.4f;
    float heatStaminaCoef = 1.0f;
    float smokeStaminaCoef = 1.0f;
    float electricStaminaCoef = 1.0f;
    float breakPower = 0.0f;
    float extricatePower = 0.0f;
    float repairPower = 0.0f;
    float carryWalkSpeed = 1.75f;
    float carryRunSpeed = 5.0f;
    bool agressiveWaiting = false;
    float escapeSecurityRange = 500.0f;
    bool automaticResupply = false;
    float smokePointThresholdTolerance = 0.0f;
    float climbGrapplinSpeed = 66.0f;
    float climbAerialLadderSpeed = 66.0f;
    float climbStaticLadderSpeed = 66.0f;
    uint8_t embarkCapacity = 0;
    uint8_t nbEmbarkedEntities = 0;
    bool embarked = false; // the actor rides in a vehicle (Embark sets it, Debark clears it)
    sacCapacityFireAttack fireAttack;
    sacCapacityActions actions;
    float attackZoneRange = 500.0f;
    float defensiveAttackZoneRange = 500.0f;
    float idleZoneRange = 500.0f;
    float defensiveIdleZoneRange = 500.0f;
    bool corrosionResistancy = false;
};
