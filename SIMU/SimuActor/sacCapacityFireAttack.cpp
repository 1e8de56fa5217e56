/*
 * Ties the fire attack values of a unit to named properties and moves them through a stream, with
 * the same calls for both directions.
 */
#include "SIMU/SimuActor/sacCapacityFireAttack.h"

#include "KXLIB/Core/kxStreamIO.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

void sacCapacityFireAttack::Declare(wpPropertySet* set)
{
    props = set;
    if (!set)
        return;
    const char* G = "CAPACITIES_FIRE_ATTACK";
    set->DeclareF32(G, "FireAttackPower", &fireAttackPower, 0, "Attack power (intensity per second)");
    set->DeclareF32(G, "FireAttackCost", &fireAttackCost, 0, "Attack reserve cost (point per second)");
    set->DeclareF32(G, "FireAttackSplash", &fireAttackSplash, 0, "Attack splash radius (centimeter)");
    set->DeclareF32(G, "FireAttackRangeMin", &fireAttackRangeMin, 0, "Attack range min (centimeter)");
    set->DeclareF32(G, "FireAttackRangeMax", &fireAttackRangeMax, 0, "Attack range max (centimeter)");
    set->DeclareF32(G, "FireAttackRangeZCoef", &fireAttackRangeZCoef, 0, "Attack altitude max (coef * RangeMax)");
}

bool sacCapacityFireAttack::Serialize(kxStreamIO& stream)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // The newest value comes ahead of the five older ones in the stream. A version 1 record lacks
    // it, so the member keeps its value, 1.5 unless something changed it.
    if (stored >= 2 && !stream.Move(fireAttackRangeZCoef))
        return false;
    // The list fixes the stream order; swapping two entries would exchange their values in
    // existing records.
    for (float* f : {&fireAttackPower, &fireAttackCost, &fireAttackSplash, &fireAttackRangeMin, &fireAttackRangeMax})
        if (!stream.Move(*f))
            return false;
    return wbSerializeTag(stream, wbTAG_END);
}
