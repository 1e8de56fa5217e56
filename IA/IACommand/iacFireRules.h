#pragma once
// The fire-attack rules that the fire commands and the waiting units' decisions share: the
// evaluation of a standing point against a fire, a unit's attack efficiency against a hot point,
// the agent that suits a fire type, and switching a unit's sprinkler. Simulation step only;
// positions in cm.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>

class sacActorManager;
class sacCoUnit;
class spCoPath;
class sacUnitCapacitiesSet;
class sfiCoHotPoint;
class swSimuManager;
class weEntity;

class iacFireRules
{
public:
    static constexpr int32_t CODE_OK = 5;        // the target can be attacked from the point
    static constexpr int32_t CODE_TOO_NEAR = 1;  // nearer than the minimum range
    // The units' voice when no place to attack from was found, by the search's last code: too near
    // (2), code 2's (17), else out of range (1).
    static int32_t s_FeedbackForSearch(int32_t code) { return code == CODE_TOO_NEAR ? 2 : (code == 2 ? 17 : 1); }

    // Whether the unit can attack target from standing (code CODE_OK), with rangeMin as minimum
    // distance and rangeMax as its range; the hot point's attack zone (when given) chooses a
    // fireman's posture, whose tag comes back as the profile. out (when given) receives the aim's hit point.
    // posture (when given) receives the attack posture aimed with (-1 for none): the attack variant
    // that the fire commands give the unit once it pours. 0 without simulation.
    static int32_t EvaluateFirePosition(swSimuManager* simu, weEntity* unit, kxString& profile,
                                        const mmPnt3<float>& target, const mmPnt3<float>& standing, float rangeMin,
                                        float rangeMax, weEntity* hotPoint, mmPnt3<float>* out,
                                        int32_t* posture = nullptr);
    // A water tower's standing point: the cells from which its ladder reaches the aim point within
    // Ladder_Max_Length + DistFromNacelToFire (the actor manager's FindLadderCells, reached from
    // where the unit stands), into cells (x, y pairs in scan order); the first cell's corner
    // (x 100 cm, at its ground height) becomes the standing point. False, stand unchanged, when no
    // cell is found (or without the actor manager).
    static bool FindWaterTowerStand(swSimuManager* simu, sacActorManager* actors, weEntity* actor,
                                    const sacCoUnit& unit, const mmPnt3<float>& aim, kxVector<int32_t>& cells,
                                    mmPnt3<float>& stand);
    // The cells (x, y pairs) become the path component's approach points, at APPROACH_DISTANCE: its
    // next request drives to any of them. Nothing without a path component.
    static constexpr float APPROACH_DISTANCE = 300.0f; // cm
    static void s_SetApproachCells(spCoPath* path, const kxVector<int32_t>& cells);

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
