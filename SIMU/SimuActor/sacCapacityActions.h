#pragma once
// What a unit can do (group "CAPACITIES_ACTIONS"): seventeen flags and the nine action codes the
// action panel shows.
#include <cstdint>

class kxStreamIO;
class wpPropertySet;

class sacCapacityActions
{
public:
    static constexpr uint8_t VERSION = 11;

    virtual ~sacCapacityActions() = default;

    void Declare(wpPropertySet* props);
    // BEGIN, version 11, the flags of the versions up to the stored one, then the six flags every
    // version has, END. False when the stream ended.
    bool Serialize(kxStreamIO& stream);

    bool canAttackFire = false;
    bool canMove = false;
    bool canCarry = false;
    bool canBreak = false;
    bool canUse = false;
    bool canGrapplin = false;
    bool canResupply = false;
    bool canHeal = false;
    bool canRescue = false;
    bool canLadder = false;
    bool canRepair = false;
    bool canExtricate = false;
    bool canDemolish = false;
    bool canDetoxify = false;
    bool canSenseVictim = false;
    bool couldBeRescue = false;
    bool couldBeHeal = false;
    uint32_t actions[9] = {}; // "Action1" .. "Action9"
    wpPropertySet* props = nullptr;
};
