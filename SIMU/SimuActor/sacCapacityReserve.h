#pragma once
// The fire-agent reserve an entity carries or supplies (group "CAPACITIES_RESERVE"): its maximum and
// current points, the power (points per second) and radius (cm) within which it resupplies vehicles,
// an infinite flag, the agent (0 WATER, 1 FOAM, 2 HALON, 3 POWDER, 4 METAL) and, for firemen and
// vehicles, the efficiency of each agent on each fire type (0 to 3, classes A to D): 20 coefficients,
// entry agent x 4 + fire type.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <set>

class kxStreamIO;
class sbCoSimplePosition;
class sgINode;
class weEntity;
class wpPropertySet;
struct cglSFrameInfo;

enum sacEFireAgent : int32_t
{
    sacAGENT_WATER = 0,
    sacAGENT_FOAM = 1,
    sacAGENT_HALON = 2,
    sacAGENT_POWDER = 3,
    sacAGENT_METAL = 4,
};

class sacCapacityReserve
{
public:
    static constexpr uint8_t VERSION = 4;
    static constexpr uint32_t EFFICIENCY_COUNT = 20; // 5 agents x 4 fire types

    virtual ~sacCapacityReserve() = default;

    // Declares the reserve keys; the 20 efficiencies (each 0 until the class sets it) only for an
    // entity of type 13 or 14.
    void Declare(wpPropertySet* props, uint16_t entityType);
    // BEGIN, version 4, u32 count and the efficiencies (a count of 0 leaves them as they are; at most
    // 20 are kept, the rest is reported and skipped), current, maximum, power and radius (f32), [v2]
    // infinite (u8), agent (i32), END. False when the stream ended.
    bool Serialize(kxStreamIO& stream);

    // The coefficient of the agent on the fire type; 0 outside the table.
    float GetEfficiency(int32_t agent, int32_t fireType) const;

    // One step of a supplier (dt seconds from the step record) standing at position: every vehicle
    // of the cells around it (sbCELL_OCCUPATION_2) other than the supplier, alive, with the same agent and a
    // reserve, whose bounds meet the resupply sphere, receives up to dt x power, as far as the
    // supplier has it. The receivers' scene nodes, whether anything flowed so far and their UIDs go
    // to the three outputs (emptied first). Nothing with a radius of 0.
    void ResupplyScan(const cglSFrameInfo* step, weEntity* supplier, sbCoSimplePosition* position,
                      kxVector<sgINode*>& nodes, kxVector<uint8_t>& flows, std::set<uint32_t>& uids);

    float reserveMax = 0.0f;
    float resupplyPower = 0.0f;
    float resupplyRadius = 0.0f;
    bool infiniteReserve = false;
    int32_t fireAgent = 0;
    kxVector<float> efficiencies;
    float reservePoints = 0.0f;
    wpPropertySet* props = nullptr;
};
