/*
 * Looks at each step for fire stations in the arrived state and gives their units commands to move
 * on to the level's end locations. Update reaches the stations through the hub, the simulation
 * manager, the campaign and the mission, and gives up quietly when a link is missing. SendUnits
 * numbers the units, finds the location for each number and pushes commands to the unit's
 * behaviour. Nothing here changes a station's state, so a station still in the arrived state at
 * the next step has its units sent again.
 */
#include "APPLI/AppliGame/agUnitArrival.h"

#include "APPLI/AppliEntity/aenManagerAccess.h"
#include "KXLIB/Core/kxError.h"
#include "IA/IADecision/iadBehavior.h"
#include "IA/IADecision/iadCoActor.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SOUND/SoundWorld/snwCoVehicle.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cstdio>

namespace
{
constexpr uint16_t TYPE_FIREMAN = 13;
constexpr uint16_t TYPE_FIREVEHICLE = 14;
constexpr int32_t LEVEL_ENTITY_GROUP = 2;
constexpr float PI = 3.1415927f;

// Null when there is no identifier controller, when nothing is found, or when the object is not an
// entity, which the dynamic_cast sorts out.
weEntity* FindEntity(uint32_t uid)
{
    wbUIDController* uids = wbUIDController::s_Get();
    return uids ? dynamic_cast<weEntity*>(uids->FindObject(LEVEL_ENTITY_GROUP, uid)) : nullptr;
}

weEntity* FindLocation(const swFireStationManager::LocationSet& set, const char* name)
{
    for (weEntity* e : set)
        if (e->GetName().EqualsNoCase(name))
            return e;
    return nullptr;
}

sbCoSimplePosition* PositionOf(weEntity* entity)
{
    // The entity position is preferred and the simple one is the fallback; the cast relies on both
    // component kinds deriving from sbCoSimplePosition.
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(c);
}
// The vehicle's "SIREN" animation, when its class has one.
void PlaySirenTag(weEntity* vehicle)
{
    auto* player = static_cast<sanCoAnimPlayer*>(vehicle->GetComponent(weCOMP_SAN_ANIM_PLAYER));
    sanSAnimDscr siren;
    if (player && player->FindAnimTag("SIREN", siren))
        player->PlayTag("SIREN", 250.0f);
}
} // namespace

void agUnitArrival::Update()
{
    auto* simu = m_hub ? static_cast<swSimuManager*>(m_hub->GetSimuManager()) : nullptr;
    swCampaignManager* campaign = simu ? simu->GetCampaignManager() : nullptr;
    swMission* mission = campaign ? campaign->GetMission() : nullptr;
    swFireStationManager* stations = mission ? mission->GetFireStationManager() : nullptr;
    if (!stations || !stations->HasDispatch())
        return;
    if (const swFireStation* initial = stations->GetInitialDispatch())
        if (initial->GetState() == swSTATION_ARRIVED)
            SendUnits(*initial, *stations);
    for (const swFireStation* station : stations->GetReinforcements())
        if (station->GetState() == swSTATION_ARRIVED)
            SendUnits(*station, *stations);
}

void agUnitArrival::SendUnits(const swFireStation& station, const swFireStationManager& stations)
{
    if (station.IsAirSupport())
        return;
    // Numbers run over the units that need a place. For spawn point 2 with an embarked fireman, a
    // vehicle and a fireman on foot, the vehicle gets "locend2_1" and the fireman on foot
    // "locend2_2".
    int32_t number = 1;
    for (uint32_t uid : station.GetUnitIds())
    {
        weEntity* unit = FindEntity(uid);
        if (!unit)
            continue;
        if (unit->GetType() == TYPE_FIREMAN)
        {
            auto* capacity = static_cast<sacCoCapacity*>(unit->GetComponent(weCOMP_SAC_CAPACITY));
            if (capacity && capacity->IsEmbarked())
                continue; // arrives with its vehicle
        }
        char name[48];
        std::snprintf(name, sizeof name, "locend%d_%d", static_cast<int>(station.GetSpawnPoint()),
                      static_cast<int>(number));
        // Raised before the lookup, so a missing location uses up its number and the later units
        // keep theirs.
        ++number;
        weEntity* end = FindLocation(stations.GetEndLocations(), name);
        sbCoSimplePosition* endPosition = end ? PositionOf(end) : nullptr;
        if (!endPosition)
        {
            // A mission naming a spawn point its level lacks: said, so that the designer finds it.
            const kxString& label = station.GetCodeName().IsEmpty() ? station.GetName() : station.GetCodeName();
            kxERROR(kxERR_FAILED, "Fire station %s, spawn point %d: the level has no end location %s: "
                    "unit %s (%u) is not sent on",
                    label.GetText(), static_cast<int>(station.GetSpawnPoint()), name, unit->GetName().GetText(),
                    static_cast<unsigned>(uid));
            continue;
        }
        sbSPosition pose;
        endPosition->GetPosition(pose);
        const double x = pose.position.x, y = pose.position.y;
        // Half a turn is added to the location's own rotation, without wrapping: 0 gives about
        // 3.14 and 4 gives about 7.14.
        const double heading = pose.rotation.z + PI;
        if (unit->GetType() != TYPE_FIREVEHICLE && unit->GetType() != TYPE_FIREMAN)
            continue;
        auto* actor = static_cast<iadCoActor*>(unit->GetComponent(weCOMP_IAD_ACTOR));
        iadBehavior* behavior = actor ? actor->GetBehavior() : nullptr;
        if (!behavior)
            continue;
        // The move is pushed before the vehicle's debark command; a fireman gets the move alone.
        behavior->PushCommand("CmdMoveTo", sbArgList().Add(uid).Add(x).Add(y).Add(heading).Add(0).Add(-1));
        if (unit->GetType() == TYPE_FIREVEHICLE)
        {
            behavior->PushCommand("CmdDebark", sbArgList().Add(uid).Add(0).Add(0).Add(-1));
            if (auto* siren = static_cast<snwCoVehicle*>(unit->GetComponent(weCOMP_SNW_VEHICLE)))
                siren->PlaySiren();
            PlaySirenTag(unit);
        }
    }
}
