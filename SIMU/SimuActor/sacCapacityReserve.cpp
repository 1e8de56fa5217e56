/*
 * Declares, stores and looks up a fire-agent reserve, and moves points from a supplier to the
 * vehicles around it. Declare fills the efficiency table for firemen and fire vehicles only, so
 * lookups on other reserves give 0 unless a record brought a table. ResupplyScan performs one
 * step: it gathers entities from the grid, filters them and, for each one left, changes the
 * receiver's reserve and this one directly.
 */
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "WORLD/WorldEntity/weComponentCast.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/SceneObject/sgINode.h"
#include "KXLIB/math/mmSphere.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoSimuActor.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbCell.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstdio>

namespace
{
const char* const kAgentKeys[5] = {"WATER", "FOAM", "HALON", "POWDER", "METAL"};
const char* const kAgentWords[5] = {"Water", "Foam", "Halon", "Powder", "Metal"};

// Prefers the entity position and falls back on the simple one. The result is null when the entity
// has neither, so callers must check it; the entity itself must not be null.
sbCoSimplePosition* PositionOf(weEntity* entity)
{
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(c);
}
} // namespace

void sacCapacityReserve::Declare(wpPropertySet* set, uint16_t entityType)
{
    props = set;
    if (!set)
        return;
    const char* G = "CAPACITIES_RESERVE";
    set->DeclareF32(G, "ReserveMax", &reserveMax, 0, "Reserve max");
    set->DeclareF32(G, "ResupplyPower", &resupplyPower, 0, "Resupply power (reserve per second)");
    set->DeclareF32(G, "ResupplyRadius", &resupplyRadius, 0,
                    "Resupply radius (centimeter).Radius in which other vehicles can be ressuplied");
    set->DeclareBool(G, "InfiniteReserve", &infiniteReserve, 0, "Infinite Reserve");
    set->DeclareEnum(G, "FireAgent", reinterpret_cast<uint32_t*>(&fireAgent), 0, "Agent type");
    if (entityType == sbENTITY_FIREMAN || entityType == sbENTITY_FIREVEHICLE)
    {
        // The table gets its full size before the loop because the addresses of its entries are
        // handed out there; growing it step by step could move entries already declared.
        efficiencies.assign(EFFICIENCY_COUNT, 0.0f);
        for (uint32_t i = 0; i < EFFICIENCY_COUNT; ++i)
        {
            char key[48];
            char text[64];
            const char type = static_cast<char>('A' + i % 4);
            // i / 4 picks the agent and i % 4 the fire class: i = 6 gives agent 1 and class C, so
            // the key is "FireAgentEfficiency_FOAM_TYPE_C".
            std::snprintf(key, sizeof key, "FireAgentEfficiency_%s_TYPE_%c", kAgentKeys[i / 4], type);
            std::snprintf(text, sizeof text, "%s efficiency coef for fire type %c", kAgentWords[i / 4], type);
            set->DeclareF32(G, key, &efficiencies[i], 0, text);
        }
    }
    set->DeclareF32(G, "ReservePoints", &reservePoints, 0x10, "Current Reserve");
}

float sacCapacityReserve::GetEfficiency(int32_t agent, int32_t fireType) const
{
    // Agent 3 on fire type 2 is entry 14. The product is 64 bits wide so that a huge agent number
    // cannot overflow, and fireType has its own check because agent 0 with type 5 would otherwise
    // read an entry of agent 1.
    const int64_t index = static_cast<int64_t>(agent) * 4 + fireType;
    if (agent < 0 || fireType < 0 || fireType > 3 || index >= static_cast<int64_t>(efficiencies.size()))
        return 0.0f;
    return efficiencies[static_cast<size_t>(index)];
}

bool sacCapacityReserve::Serialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Version 4 brings a counted table. Version 3 has 16 bytes in its place, which are skipped,
    // and older versions have neither.
    if (stored > 3)
    {
        uint32_t count = static_cast<uint32_t>(efficiencies.size());
        if (!stream.Move(count) || !stream.CanRead(4, count, "fire agent efficiencies"))
            return false;
        if (reading && count > 0)
        {
            // The table takes the size of the record: a count of 8 leaves 8 entries, and
            // GetEfficiency gives 0 beyond them. A count of 24 keeps 20.
            const uint32_t kept = std::min(count, EFFICIENCY_COUNT);
            if (kept < count)
                kxERROR(kxERR_FAILED, "Too many fire agent efficiencies (%u): %u kept", count, kept);
            efficiencies.resize(kept);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            // Entries past the table are still passed over, so that the fields behind them are
            // read from the right place.
            if (i < efficiencies.size() ? !stream.Move(efficiencies[i]) : !stream.Skip(4))
                return false;
        }
    }
    else if (stored == 3 && !stream.Skip(16))
        return false;
    for (float* f : {&reservePoints, &reserveMax, &resupplyPower, &resupplyRadius})
        if (!stream.Move(*f))
            return false;
    if (stored > 1 && !stream.MoveBool(infiniteReserve))
        return false;
    if (!stream.Move(fireAgent))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

// The three outputs are emptied before the early returns, so a step that supplies nobody leaves no
// old receivers behind. Nodes and flows are filled together and share their index.
void sacCapacityReserve::ResupplyScan(const cglSFrameInfo* step, weEntity* supplier, sbCoSimplePosition* position,
                                      kxVector<sgINode*>& nodes, kxVector<uint8_t>& flows, std::set<uint32_t>& uids)
{
    nodes.clear();
    flows.clear();
    if (!uids.empty()) // an empty set is left unwritten: most units supply nobody
        uids.clear();
    if (resupplyRadius == 0.0f || !position)
        return;
    // The most one receiver can get in this step: 0.5 s at a power of 20 gives 10 points. Each
    // receiver may get that much; the amount is not divided among them.
    const float amount = (step ? step->dt : 0.0f) * resupplyPower;
    sbSPosition pose;
    position->GetPosition(pose);
    const mmSphere sphere(pose.position, resupplyRadius);
    auto* entityPosition = weComponentCast<sbCoEntityPosition>(position);
    sbGridManager* grid = entityPosition ? entityPosition->GetGrid() : nullptr;
    if (!grid)
        return;
    // A damaged class value (huge, infinite, NaN) must not overflow the cell range: the query clamps
    // cells beyond the grid away, so a reach past it searches the whole grid.
    const float reach = (resupplyRadius + 100.0f) / 100.0f;
    // A radius of 500 gives a reach of 6, one more than the radius in hundreds. NaN is the one
    // value unequal to itself; it is caught first because std::clamp would pass it on, and
    // converting it to an integer is undefined.
    const int32_t k = reach == reach ? static_cast<int32_t>(std::clamp(reach, -65536.0f, 65536.0f)) : 0;
    const int32_t cx = sbWorldToCell(pose.position.x);
    const int32_t cy = sbWorldToCell(pose.position.y);
    sbEntitySet found;
    grid->CollectEntities(cx - k, cy - k, cx + k, cy + k, found, sbCELL_OCCUPATION_2);
    bool flow = false;
    // The supplier's points go down inside the loop, so when they run short the vehicles visited
    // first are served first.
    for (weEntity* entity : found)
    {
        if (entity == supplier || entity->GetType() != sbENTITY_FIREVEHICLE)
            continue;
        sbCoSimplePosition* receiverPosition = PositionOf(entity);
        auto* unit = weComponentCast<sacCoSimuActor>(entity->GetComponent(weCOMP_SAC_UNIT));
        auto* capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
        sacUnitCapacitiesSet* set = capacity ? capacity->GetUnitSet() : nullptr;
        if (!receiverPosition || !unit || unit->GetVitalState() == sacVITAL_DEAD || !set)
            continue;
        sacCapacityReserve& receiver = set->reserve;
        // Dropping receivers without a positive maximum also keeps the std::clamp below valid,
        // since its upper bound must not lie under its lower one.
        if (receiver.fireAgent != fireAgent || receiver.reserveMax <= 0.0f || !receiverPosition->BoundsMeet(sphere))
            continue;
        float give = amount;
        if (!infiniteReserve && reservePoints < give)
            give = reservePoints;
        // With an amount of 10, a supplier down to 6 points offers 6; a receiver at 97 of 100
        // takes 3, which leaves the supplier 3. A receiver at or above its maximum takes 0.
        const float g = receiver.reservePoints >= receiver.reserveMax
                            ? 0.0f
                            : std::min(give, receiver.reserveMax - receiver.reservePoints);
        if (!receiver.infiniteReserve)
            receiver.reservePoints = std::clamp(receiver.reservePoints + g, 0.0f, receiver.reserveMax);
        // The maximum is raised to at least 0 because std::clamp needs an upper bound that is not
        // below the lower one.
        if (!infiniteReserve)
            reservePoints = std::clamp(reservePoints - g, 0.0f, std::max(reserveMax, 0.0f));
        if (g > 0.0f)
            flow = true;
        // A vehicle that passed the filters is listed even when it took nothing. Flow stays set
        // once points have moved: amounts of 0, 3 and 0 give the flags 0, 1 and 1.
        nodes.push_back(receiverPosition->GetNode());
        flows.push_back(flow ? 1 : 0);
        uids.insert(entity->GetUID());
    }
}
