#pragma once
// The capacity set of an item (kind 1): what may be done to it (group "CAPACITIES_ACTIONS") and the
// fire-agent reserve it supplies.
#include "SIMU/SimuActor/sacCapacitiesSet.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"

class sacItemCapacitiesSet : public sacCapacitiesSet
{
public:
    static constexpr uint8_t VERSION = 9;

    sacItemCapacitiesSet() : sacCapacitiesSet(sacCAPACITIES_ITEM) {}

    void Declare(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // BEGIN, version 9, the base block, then the flags and the reserve block of the versions up to
    // the stored one, END. False when the stream ended.
    bool Serialize(kxStreamIO& stream, uint32_t version) override;

    bool couldBeCarry = false;
    bool couldBeBreak = false;
    bool couldBeUse = false; // kept in the property set: scripts switch it
    bool couldBeHeal = false;
    bool couldBeRescue = false;
    bool couldBeClimb = false;
    bool couldBeLadder = false;
    bool couldBeRepair = false;
    bool couldBeExtricate = false;
    bool couldBeDemolish = false;
    bool couldBeDetoxify = false;
    sacCapacityReserve reserve;
};
