#pragma once
// How a unit attacks fire (group "CAPACITIES_FIRE_ATTACK"): its power (intensity per second), the
// reserve it spends (points per second), its splash radius and its ranges (cm).
#include <cstdint>

class kxStreamIO;
class wpPropertySet;

class sacCapacityFireAttack
{
public:
    static constexpr uint8_t VERSION = 2;

    virtual ~sacCapacityFireAttack() = default;

    void Declare(wpPropertySet* props);
    // BEGIN, version 2, [v2] the altitude coefficient, power, cost, splash, minimum and maximum range
    // (f32), END. False when the stream ended.
    bool Serialize(kxStreamIO& stream);

    float fireAttackPower = 0.0f;
    float fireAttackCost = 0.0f;
    float fireAttackSplash = 0.0f;
    float fireAttackRangeMin = 0.0f;
    float fireAttackRangeMax = 0.0f;
    float fireAttackRangeZCoef = 1.5f;
    wpPropertySet* props = nullptr;
};
