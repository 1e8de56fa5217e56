#pragma once
// The fire-attack rules that the fire commands and the waiting units' decisions share: the
// evaluation of a standing point against a fire, a unit's attack efficiency against a hot point,
// the agent that suits a fire type, and switching a unit's sprinkler. Simulation step only;
// positions in cm.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class sacCoUnit;
class sacUnitCapacitiesSet;
class sfiCoHotPoint;
class swSimuManager;
class weEntity;

class iacFireRules
{
public:
    static constexpr int32_t CODE_OK = 5;        // the target can be attacked from the point
    static constexpr int32_t CODE_TOO_NEAR = 1;  // nearer than the minimum range

    // Whether the unit can attack target from standing (code CODE_OK), with rangeMin as minimum
    // distance and rangeMax as its range; the hot point's attack zone (when given) chooses a
    // fireman's posture, whose tag comes back as the profile. out (when given) receives the aim's hit point. 0 without simulation.
    static int32_t EvaluateFirePosition(swSimuManager* simu, weEntity* unit, kxString& profile,
                                        const mmPnt3<float>& target, const mmPnt3<float>& standing, float rangeMin,
                                        float rangeMax, weEntity* hotPoint, mmPnt3<float>* out);

    // FireAttackPower x the agent's efficiency on the fire type x the difficulty's FireAttackPower:
    // the unit's own answer when there is a unit (0, reported, for an agent outside the efficiency
    // table), else from the set; 1 without either.
    static float GetFireAttackPower(const sacCoUnit* unit, const sacUnitCapacitiesSet* set,
                                    const sfiCoHotPoint& point);
    // WATER for type 0, FOAM for 1, POWDER for 2, METAL for 3; HALON suits none.
    static bool IsBestAgent(int32_t agent, int32_t fireType);
    // Switches the unit's sprinkler on or off (nothing when it is already so); the unit's switch
    // callback, when installed, hears of each change.
    static void SwitchSprinkler(sacCoUnit* unit, bool on);

    // The unit set of the entity's capacity component, or null.
    static sacUnitCapacitiesSet* s_UnitSet(const weEntity* entity);
    // The entity's simulated position (its 0xA001, else 0xA000 component); false without one.
    static bool s_Position(const weEntity* entity, mmPnt3<float>& out, float* heading = nullptr);
    // The ground height of the point's cell, else the point's own height.
    static float s_GroundHeight(swSimuManager* simu, const mmPnt3<float>& point);
    // The difficulty's FireAttackCost multiplier (1 without mission settings).
    static float s_DifficultyCost();
};
