/*
 * Keeps a unit's point pools and the arithmetic of damage. Heat and electric amounts can be scaled
 * by the unit's coefficient and the mission difficulty, then come off stamina; fire damage comes
 * off fire resistance. What a pool cannot cover goes back to the caller as a positive remainder.
 * Declare hands the members' addresses to the property set, and Serialize moves the same members
 * directly, so loaded values do not pass through the clamps of the setters.
 */
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>

namespace
{
// Asked again for each scaled damage, so a change of difficulty counts from the next hit. Without
// mission settings the default-constructed values apply; they are static because a reference to
// them is returned.
const sbMissionSettingsDifficulty& Difficulty()
{
    static const sbMissionSettingsDifficulty neutral;
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    return settings ? settings->GetCurrentDifficulty() : neutral;
}
} // namespace

void sacUnitCapacitiesSet::Declare(weEntity* entity, wpPropertySet* props, uint16_t typeId)
{
    sacCapacitiesSet::Declare(entity, props, typeId);
    wpPropertySet* p = m_props;
    // Without a property set nothing below is declared, the actions, fire attack and reserve
    // included.
    if (!p)
        return;
    const char* G = "CAPACITIES_PROPS";
    const char* M = "MOVING";
    // Kept (0x10): the capacity component observes this key, and only a kept property stays in the
    // set to be observed. Scripts and the editor write stamina through it.
    p->DeclareF32(G, "StaminaPoints", &staminaPoints, 0x10, "Current Stamina");
    p->DeclareF32(G, "StaminaRegen", &staminaRegen, 0, "Stamina regeneration (point per second)");
    p->DeclareF32(G, "HeatStaminaCoef", &heatStaminaCoef, 0, "Heat stamina damage coef");
    p->DeclareF32(G, "SmokeStaminaCoef", &smokeStaminaCoef, 0, "Smoke stamina damage coef");
    p->DeclareF32(G, "ElectricStaminaCoef", &electricStaminaCoef, 0, "Electric stamina damage coef");
    p->DeclareF32(G, "FIRE_RESISTANCE_MAX", &fireResistanceMax, 0, "Maximum number of fire resistancy points");
    p->DeclareF32(G, "FIRE_RESISTANCE", &fireResistance, 0,
                  "Current number of fire resistany point (for ignifuge units)");
    p->DeclareF32(G, "FIRE_RESISTANCE_REGEN", &fireResistanceRegen, 0, "Regen of fire resistancy (point / sec)");
    p->DeclareF32(G, "HeatAwareStaminaPercentMin", &heatAwareStaminaPercentMin, 0,
                  "Percent of stamina under which unit fear heat");
    p->DeclareF32(G, "HeatAwareStaminaPercentMax", &heatAwareStaminaPercentMax, 0,
                  "Percent of stamina unpon which IA try to attack fire wihtout taking into acount heat");
    p->DeclareF32(G, "BreakPower", &breakPower, 0, "Break power (life per second)");
    p->DeclareF32(G, "ExtricatePower", &extricatePower, 0, "Extricate power (life per second)");
    p->DeclareF32(G, "RepairPower", &repairPower, 0, "Repair power (life per second)");
    p->DeclareBool(G, "CorrosionResistancy", &corrosionResistancy, 0, "Has corrosion resistancy or not");
    p->DeclareBool(G, "AgressiveWaiting", &agressiveWaiting, 0, "Agressive mode when waiting");
    p->DeclareF32(G, "AttackZoneRange", &attackZoneRange, 0,
                  "Range of the attack zone when unit is in offensive mode");
    p->DeclareF32(G, "IdleZoneRange", &idleZoneRange, 0,
                  "Range to Look when no fire to in attack zone when unit is in offensive mode");
    p->DeclareF32(G, "DefensiveAttackZoneRange", &defensiveAttackZoneRange, 0,
                  "Range of the attack zone when unit is in offensive mode");
    p->DeclareF32(G, "DefensiveIdleZoneRange", &defensiveIdleZoneRange, 0,
                  "Range to Look when no fire to in attack zone when unit is in offensive mode");
    p->DeclareF32(G, "EscapeSecurityRange", &escapeSecurityRange, 0, "Range to find a safe place to escape");
    p->DeclareBool(G, "AutomaticResupply", &automaticResupply, 0, "Can automaticly resupply");
    p->DeclareF32(G, "SmokePointThresholdTolerance", &smokePointThresholdTolerance, 0,
                  "Tolerance Threshold when a SP hit the unit");
    p->DeclareU8(G, "EmbarkCapacity", &embarkCapacity, 0, "Number max of humans in vehicle");
    p->DeclareU8(G, "NbEmbarkedEntities", &nbEmbarkedEntities, 0x09, "Current number of humans in vehicle");
    p->DeclareF32(M, "CarryWalkSpeed", &carryWalkSpeed, 0, "Walk speed when carried something");
    p->DeclareF32(M, "CarryRunSpeed", &carryRunSpeed, 0, "Run speed when carried something");
    p->DeclareF32(M, "ClimbGrapplinSpeed", &climbGrapplinSpeed, 0, "Climb with grapplin Speed (cm.s-1)");
    p->DeclareF32(M, "ClimbStaticLadderSpeed", &climbStaticLadderSpeed, 0, "Climb on static ladder Speed (cm.s-1)");
    p->DeclareF32(M, "ClimbAerialLadderSpeed", &climbAerialLadderSpeed, 0, "Climb on aerial ladder Speed (cm.s-1)");
    actions.Declare(p);
    fireAttack.Declare(p);
    // The reserve also needs the entity's type; a null entity counts as type 0.
    reserve.Declare(p, entity ? entity->GetType() : 0);
}

// Only the lower end is clamped, as no maximum is applied here. Setting -5 stores 0 and returns 5.
float sacUnitCapacitiesSet::SetStaminaPoints(float value)
{
    staminaPoints = value;
    if (value < 0.0f)
    {
        staminaPoints = 0.0f;
        return -value;
    }
    return 0.0f;
}

// With 10 points left, consuming 25 leaves 0 and returns 15. A negative amount would add points,
// without an upper limit.
float sacUnitCapacitiesSet::ConsumeStamina(float amount)
{
    staminaPoints -= amount;
    if (staminaPoints < 0.0f)
    {
        const float shortfall = -staminaPoints;
        staminaPoints = 0.0f;
        return shortfall;
    }
    return 0.0f;
}

// Any fire resistance above 0 blocks the whole amount, however large, and is not used up here;
// AbsorbFireDamage is what lowers it. With useCoefficient false the amount is taken as given. For
// example 10 points, a unit coefficient of 1.5 and a difficulty factor of 2 cost 30 stamina.
float sacUnitCapacitiesSet::ApplyHeatStamina(float amount, bool useCoefficient)
{
    if (fireResistance > 0.0f)
        return 0.0f;
    if (useCoefficient)
        amount *= heatStaminaCoef * Difficulty().heatStamina;
    return ConsumeStamina(amount);
}

// Unlike heat, electricity is not stopped by fire resistance.
float sacUnitCapacitiesSet::ApplyElectricStamina(float amount, bool useCoefficient)
{
    if (useCoefficient)
        amount *= electricStaminaCoef * Difficulty().electricityStamina;
    return ConsumeStamina(amount);
}

// Resistance 30 against 50 damage drops to 0 and returns 20; against 10 it drops to 20 and returns
// 0. The cap matters for a negative amount, which raises the resistance, and for a maximum lowered
// below the current value.
float sacUnitCapacitiesSet::AbsorbFireDamage(float amount)
{
    const float d = fireResistance - amount;
    if (d <= 0.0f)
    {
        fireResistance = 0.0f;
        return -d;
    }
    fireResistance = std::min(d, fireResistanceMax);
    return 0.0f;
}

float sacUnitCapacitiesSet::SetFireResistance(float value)
{
    if (value <= 0.0f)
    {
        fireResistance = 0.0f;
        return -value;
    }
    fireResistance = std::min(value, fireResistanceMax);
    return 0.0f;
}

// The layout follows v, the version of this block; the version parameter only goes to the base
// set. Fields were inserted in the middle over time, so the order of the lines is the format and
// must not change. Once a move fails, ok stops the later ones, but fields already read keep their
// new values.
bool sacUnitCapacitiesSet::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t v = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &v) ||
        !sacCapacitiesSet::Serialize(stream, version))
        return false;
    bool ok = stream.Move(staminaPoints);
    if (v <= 4)
    {
        // The early layout: a dropped word, then the six action flags every version has.
        ok = ok && stream.Skip(4);
        // All other members keep the values they had before the load.
        for (bool* flag : {&actions.canMove, &actions.canCarry, &actions.canBreak, &actions.canUse,
                           &actions.canGrapplin, &actions.canAttackFire})
            ok = ok && stream.MoveBool(*flag);
        return ok && wbSerializeTag(stream, wbTAG_END);
    }
    // Two kinds of condition follow. "v < N or move" reads a field present since version N and
    // leaves the member alone for older records. The conditions around Skip step over bytes that
    // only old layouts contain, here in versions 5 to 8.
    ok = ok && (v > 8 || stream.Skip(4));
    ok = ok && stream.Move(staminaRegen);
    ok = ok && (v < 21 || stream.Move(heatStaminaCoef));
    ok = ok && (v < 22 || (stream.Move(smokeStaminaCoef) && stream.Move(electricStaminaCoef)));
    ok = ok && (v < 23 || stream.Move(extricatePower));
    ok = ok && (v < 24 || (stream.Move(fireResistance) && stream.Move(fireResistanceMax)));
    ok = ok && (v < 25 || stream.MoveBool(embarked));
    ok = ok && (v < 26 || (stream.Move(defensiveAttackZoneRange) && stream.Move(defensiveIdleZoneRange)));
    ok = ok && (v < 27 || stream.Move(fireResistanceRegen));
    ok = ok && (v < 28 || stream.MoveBool(corrosionResistancy));
    ok = ok && (v < 29 || (stream.Move(heatAwareStaminaPercentMin) && stream.Move(heatAwareStaminaPercentMax)));
    ok = ok && (v > 6 || stream.Skip(8));
    ok = ok && stream.Move(breakPower);
    ok = ok && (v != 6 || stream.Skip(4));
    // The skips add up: a version 12 record drops 8 bytes here and 4 on the next line before the
    // actions, while version 18 and later drop none.
    ok = ok && (v >= 18 || stream.Skip(8));
    ok = ok && (v < 11 || v > 17 || stream.Skip(4));
    ok = ok && actions.Serialize(stream) && fireAttack.Serialize(stream);
    ok = ok && (v < 7 || reserve.Serialize(stream));
    // Version 11 lacks this field and the next two, although version 10 has all three. Version 9
    // has the last two and version 8 only agressiveWaiting.
    ok = ok && (v < 10 || v == 11 || stream.MoveBool(automaticResupply));
    ok = ok && (v < 9 || v == 11 || stream.Move(attackZoneRange));
    ok = ok && (v < 8 || v == 11 || stream.MoveBool(agressiveWaiting));
    ok = ok && (v < 13 || stream.Move(smokePointThresholdTolerance));
    ok = ok && (v < 14 || stream.Move(escapeSecurityRange));
    ok = ok && (v < 15 || (stream.Move(carryWalkSpeed) && stream.Move(carryRunSpeed)));
    ok = ok && (v < 16 || (stream.Move(climbAerialLadderSpeed) && stream.Move(climbStaticLadderSpeed) &&
                           stream.Move(climbGrapplinSpeed)));
    ok = ok && (v < 17 || (stream.Move(embarkCapacity) && stream.Move(nbEmbarkedEntities)));
    ok = ok && (v < 19 || stream.Move(idleZoneRange));
    ok = ok && (v < 20 || stream.Move(repairPower));
    if (!ok)
        return false;
    // Has to wait until the end, since both offensive ranges come later in the stream than the
    // place of the defensive pair. A version 18 record holds attackZoneRange but not
    // idleZoneRange, so the defensive idle zone copies the value idleZoneRange already had.
    if (v < 26)
    {
        defensiveAttackZoneRange = attackZoneRange;
        defensiveIdleZoneRange = idleZoneRange;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
