/*
 * Carries the level natives from a script call into the current mission, the simulation, the
 * interface or the display, and does nothing or answers a fixed value when the object it needs
 * does not exist. Natives that change the mission go through MissionFor, and those that take an
 * objective or reinforcement number check it before acting; several then announce the change to
 * the player. Units still available are taken from the fire stations' lists, dead ones from the
 * level's actors. Objective numbers start at 0, but reinforcement and campaign mission numbers
 * start at 1 and are lowered by one before they index anything.
 */
#include "APPLI/AppliScript/ascLevelScriptAPI.h"

#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliScript/ascGameAccess.h"
#include "APPLI/AppliScript/ascScriptAPIManager.h"
#include "APPLI/AppliWorld/awdWorldManager.h"
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/script/mscWrapValue.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "SIMU/SimuActor/sacActorManager.h"
#include "SIMU/SimuActor/sacCapacityReserve.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacUnitCapacitiesSet.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spPathManager.h"
#include "SIMU/SimuPath/spSectorRouteCalculator.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewGame/vgGameInterface.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
using ascGame::Announce;

// The one %s takes the native's name, so whoever reports with this format must pass exactly one
// string.
constexpr const char* NO_MISSION = "No valid mission : unable to call %s";

// Arguments count from 0 here. Slot -1 is the result, so argument i lies at -2 - i: argument 3 is
// at -5. The type read must be the one declared for that position in RegisterNatives.
int32_t& S32Arg(void** top, int32_t i)
{
    return mscArg<int32_t>(top, -2 - i);
}
float& F32Arg(void** top, int32_t i)
{
    return mscArg<float>(top, -2 - i);
}
// A reference into the script stack, not a copy: use it within the handler, and copy the text if
// it must outlive the call.
const kxString& TextArg(void** top, int32_t i)
{
    return mscArg<kxString>(top, -2 - i);
}

// The current mission; null after the native's no-mission report.
swMission* MissionFor(const char* native)
{
    swMission* mission = ascGame::Mission();
    if (!mission)
        ascReportNative(NO_MISSION, native);
    return mission;
}

// Objective n of the mission; null after "<native> : invalid objective number %d".
swMissionObjective* ObjectiveFor(swMission* mission, int32_t n, const char* native)
{
    // The sign is tested before the cast to unsigned. With three objectives, 0 to 2 pass and 3 is
    // refused; -1 stops at the first test. A null answer from the mission is reported like a bad
    // number.
    swMissionObjective* objective =
        n >= 0 && static_cast<uint32_t>(n) < mission->GetObjectiveCount() ? mission->GetObjective(n) : nullptr;
    if (!objective)
        ascReportNative("%s : invalid objective number %d", native, n);
    return objective;
}

// Looked up again at each use and null while there is no world, so callers test the answer before
// going on to a manager.
swSimuManager* Simu()
{
    awdWorldManager* world = ascScriptAPIManager::s_GetWorld();
    return world ? world->GetSimuManager() : nullptr;
}

// ---- Objectives

void AddObjective(void** top)
{
    // Adds nothing, whatever the text: the script gets the report and a 0.
    ascReportNative("LEV_AddObjective : obsolete function, use LEV_AddObjectiveXXX instead");
    mscArg<int32_t>(top, -1) = 0;
}

// The three adds: the mission's answer (the new number, or -1 when it refused), announced either way.
// A refused objective answers -1, not 0: 0 is the number of the first objective, and a script that
// goes on with it would update or validate an objective it never added.
void AddKind(void** top, const char* native, uint32_t kind, float first, float second)
{
    swMission* mission = MissionFor(native);
    if (!mission)
    {
        mscArg<int32_t>(top, -1) = 0;
        return;
    }
    // The kind decides how the mission treats the two numbers; they are passed on in the order
    // given, without a check that the first is the smaller.
    const int32_t number = mission->AddObjective(kind, TextArg(top, 0).GetText(), first, second, 1);
    Announce("VOCAL_NEW_OBJECTIVE", "&NewObjective");
    mscArg<int32_t>(top, -1) = number;
}

void AddObjectiveBoolean(void** top)
{
    // The script gives no range for a yes/no objective, so the fixed pair 0 and 100 is passed.
    AddKind(top, "LEV_AddObjectiveBoolean", swOBJECTIVE_YES_NO, 0.0f, 100.0f);
}

void AddObjectiveIterate(void** top)
{
    // Argument 0 is the text, 1 and 2 are the two numbers and 3 the direction. A call with 0, 5
    // and direction 1 asks for swOBJECTIVE_COUNT_UP with 0 and 5; direction 0 would ask for
    // swOBJECTIVE_COUNT_DOWN with the same numbers.
    AddKind(top, "LEV_AddObjectiveIterate", S32Arg(top, 3) != 0 ? swOBJECTIVE_COUNT_UP : swOBJECTIVE_COUNT_DOWN,
            F32Arg(top, 1), F32Arg(top, 2));
}

void AddObjectiveProgress(void** top)
{
    // Same argument layout as AddObjectiveIterate; only the pair of kinds differs.
    AddKind(top, "LEV_AddObjectiveProgress",
            S32Arg(top, 3) != 0 ? swOBJECTIVE_PROGRESS_UP : swOBJECTIVE_PROGRESS_DOWN, F32Arg(top, 1), F32Arg(top, 2));
}

void SetObjectivePos(void** top)
{
    // Set first, so that the early return below answers 0 for a missing mission or a bad number.
    mscArg<int32_t>(top, -1) = 0;
    swMission* mission = MissionFor("LEV_SetObjectivePos");
    swMissionObjective* objective =
        mission ? ObjectiveFor(mission, S32Arg(top, 0), "LEV_SetObjectivePos") : nullptr;
    if (!objective)
        return;
    const float x = F32Arg(top, 1);
    const float y = F32Arg(top, 2);
    // An icon id of 0 means no marker yet. The first call then adds one and later calls move it,
    // so that repeated calls do not pile up markers.
    int32_t focus = objective->GetIconId();
    if (vpMinimapRenderView* minimap = ascGame::Minimap())
    {
        if (focus != 0)
            minimap->UpdateFocusPos(focus, x, y);
        else
            focus = minimap->AddObjectiveFocus(x, y);
    }
    // Done without a minimap as well, with the old icon id. Storing the id beside the position is
    // what lets the next call move this marker and ValidateObjective remove it.
    objective->SetPosition(x, y, focus);
    mscArg<int32_t>(top, -1) = focus;
}

void UpdateObjective(void** top)
{
    swMission* mission = MissionFor("LEV_UpdateObjective");
    // The number replaces the value rather than being added here: a script that counts must pass
    // the new total.
    if (swMissionObjective* objective = mission ? ObjectiveFor(mission, S32Arg(top, 0), "LEV_UpdateObjective") : nullptr)
        objective->SetValue(F32Arg(top, 1));
}

void ValidateObjective(void** top)
{
    swMission* mission = MissionFor("ValidateObjective");
    swMissionObjective* objective =
        mission ? ObjectiveFor(mission, S32Arg(top, 0), "LEV_ValidateObjective") : nullptr;
    if (!objective)
        return;
    // A marker at x = 0 or y = 0 counts as never placed.
    if (objective->GetMapX() != 0.0f && objective->GetMapY() != 0.0f)
        if (vpMinimapRenderView* minimap = ascGame::Minimap())
            minimap->RemoveFocus(objective->GetIconId());
    // Anything but 0 is a success. The same flag goes to the objective and picks the announcement,
    // so the two cannot disagree.
    const bool success = S32Arg(top, 1) != 0;
    objective->Validate(success);
    if (success)
        Announce("VOCAL_OBJECTIVE_COMPLETED", "&ObjectiveCompleted");
    else
        Announce("VOCAL_OBJECTIVE_FAILED", "&ObjectiveFailed");
}

void ClearAllObjectives(void**)
{
    swMission* mission = MissionFor("LEV_ClearAllObjectives");
    if (!mission)
        return;
    // Markers and objectives go together: the icon ids are read from the objectives, so clearing
    // those alone would lose what is needed to remove their markers.
    if (vpMinimapRenderView* minimap = ascGame::Minimap())
        minimap->RemoveAllFocus();
    mission->ClearObjectives();
}

void GetObjectiveStatus(void** top)
{
    // A number out of range answers 0 without a report, unlike in the natives that use
    // ObjectiveFor, so a script may ask about an objective not added yet. Only a missing mission
    // is reported.
    mscArg<int32_t>(top, -1) = 0;
    swMission* mission = MissionFor("LEV_GetObjectiveStatus");
    const int32_t n = S32Arg(top, 0);
    if (mission && n >= 0 && static_cast<uint32_t>(n) < mission->GetObjectiveCount())
        mscArg<int32_t>(top, -1) = static_cast<int32_t>(mission->GetObjective(n)->GetState());
}

void ActivateObjectivesPanel(void** top)
{
    // Needs the interface alone: no mission is looked up, and without an interface the call is
    // silently ignored.
    if (vgGameInterface* game = ascGame::GameInterface())
        game->GetPanelObjectives()->Activate(S32Arg(top, 0) != 0);
}

// ---- Reinforcements

// The mission's fire-station manager; null after the native's no-mission report.
swFireStationManager* StationsFor(const char* native)
{
    swMission* mission = MissionFor(native);
    // Null can also mean a mission without a station manager, and that case is not reported.
    return mission ? mission->GetFireStationManager() : nullptr;
}

// Reinforcement number n (1 to 4, not beyond the stations); false after the invalid-number report.
bool ValidReinforcement(const swFireStationManager* stations, int32_t n, const char* native)
{
    // Both limits apply, and the smaller one decides. With two stations listed, 1 and 2 pass while
    // 0 and 3 are reported. Callers may then use n - 1 as an index without a further test.
    if (n >= 1 && n <= static_cast<int32_t>(swFireStationManager::MAX_REINFORCEMENTS) &&
        n <= static_cast<int32_t>(stations->GetReinforcements().size()))
        return true;
    ascReportNative("%s : invalid reinforcement number : %d", native, n);
    return false;
}

bool IsGranted(const swFireStationManager* stations, int32_t index)
{
    // The index counts from 0, unlike the script's number. Callers ask after a grant, to learn
    // from the station's state whether it is in force.
    const swFireStation* station = stations->GetReinforcement(index);
    return station && station->GetState() == swSTATION_GRANTED;
}

void GrantReinforcement(void**)
{
    swMission* mission = MissionFor("LEV_GrantReinforcement");
    if (!mission)
        return;
    // Asks for all four at once and looks at no station's state afterwards: the announcement below
    // is made whenever there is a mission.
    if (swFireStationManager* stations = mission->GetFireStationManager())
        stations->GrantReinforcements({true, true, true, true});
    Announce("VOCAL_REINFORCEMENT_GRANTED", "&ReinforcementGranted");
}

void GrantAirSupport(void**)
{
    swMission* mission = MissionFor("LEV_GrantAirSupport");
    if (!mission)
        return;
    // As with GrantReinforcement, the message depends on the mission alone, not on what the
    // stations did.
    if (swFireStationManager* stations = mission->GetFireStationManager())
        stations->GrantAirSupport();
    Announce("VOCAL_AIR_SUPPORT_GRANTED", "&AirSupportGranted");
}

void GrantSpecificReinforcement(void** top)
{
    swFireStationManager* stations = StationsFor("LEV_GrantSpecificReinforcement");
    const int32_t n = S32Arg(top, 0);
    if (!stations || !ValidReinforcement(stations, n, "LEV_GrantSpecificReinforcement"))
        return;
    // The braces start all flags at false, so only the chosen one is asked for: script number 3
    // sets grant[2].
    swFireStationManager::Grant grant{};
    grant[n - 1] = true;
    stations->GrantReinforcements(grant);
    // Announced only if the station is now granted. One that was granted before this call passes
    // the test too.
    if (IsGranted(stations, n - 1))
        Announce("VOCAL_REINFORCEMENT_GRANTED", "&ReinforcementGranted");
}

void GrantReinforcementSet(void** top)
{
    swFireStationManager* stations = StationsFor("LEV_GrantReinforcementSet");
    if (!stations)
        return;
    swFireStationManager::Grant grant{};
    for (int32_t i = 0; i < 4; ++i)
    {
        // All four flags are checked before anything is granted, so a call takes effect as a whole
        // or not at all: 1, 0, 2, 1 reports the 2 and grants nothing, not even the first.
        const int32_t flag = S32Arg(top, i);
        if (flag != 0 && flag != 1)
        {
            ascReportNative("LEV_GrantReinforcementSet : invalid reinforcement flags : must be 0 or 1");
            return;
        }
        grant[i] = flag == 1;
    }
    stations->GrantReinforcements(grant);
    // One message for the whole set: the loop returns at the first station that was asked for and
    // is granted. If none is, the player hears nothing.
    for (int32_t i = 0; i < 4; ++i)
        if (grant[i] && IsGranted(stations, i))
        {
            Announce("VOCAL_REINFORCEMENT_GRANTED", "&ReinforcementGranted");
            return;
        }
}

void CallInitialDispatch(void**)
{
    if (swFireStationManager* stations = StationsFor("LEV_CallInitialDispatch"))
        stations->CallInitialDispatch();
}

void CallReinforcement(void** top)
{
    swFireStationManager* stations = StationsFor("LEV_CallReinforcement");
    const int32_t n = S32Arg(top, 0);
    // The station manager counts from 0, so script number 1 calls station 0. The range was checked
    // just before, which keeps n - 1 from being negative.
    if (stations && ValidReinforcement(stations, n, "LEV_CallReinforcement"))
        stations->CallReinforcement(n - 1, true);
}

// The units of that type the stations list; false after "<native> : no mission" on channel 0.
bool CollectUnits(uint16_t type, kxVector<uint32_t>& uids, const char* native)
{
    swMission* mission = ascGame::Mission();
    if (!mission)
    {
        kxERROR(kxERR_WARNING, "%s : no mission", native);
        return false;
    }
    // A mission without a station manager still answers true and leaves the list as it was, so
    // callers see no units rather than a failure.
    if (swFireStationManager* stations = mission->GetFireStationManager())
        stations->CollectUnitsOfType(type, uids);
    return true;
}

float LifePoints(const aenEntity* entity)
{
    // An entity without a damage component reads as 0, the same as a dead one. A caller that must
    // tell them apart has to test the component itself, as CountDead does.
    const auto* damage = dynamic_cast<const sacCoDamageState*>(entity->GetComponent(weCOMP_SAC_DAMAGE_STATE));
    return damage ? damage->GetLifePoints() : 0.0f;
}

void GetNumFiremen(void** top)
{
    kxVector<uint32_t> uids;
    // The answer can be ignored: on failure the list stays empty and the count is 0. Life points
    // are not looked at here, so this is the number the stations list, not the number alive.
    CollectUnits(sbENTITY_FIREMAN, uids, "LEV_GetNumFiremen");
    mscArg<int32_t>(top, -1) = static_cast<int32_t>(uids.size());
}

// 1 at the first living fire vehicle of the stations that passes the test; unknown UIDs are skipped.
template <typename Test>
int32_t AnyVehicle(const char* native, Test test)
{
    kxVector<uint32_t> uids;
    if (!CollectUnits(sbENTITY_FIREVEHICLE, uids, native))
        return 0;
    for (uint32_t uid : uids)
    {
        // Entity answers null for a UID that is unknown or being destroyed, and the null capacity
        // that follows skips that unit.
        aenEntity* unit = ascGame::Entity(static_cast<int32_t>(uid));
        auto* capacity = unit ? dynamic_cast<sacCoCapacity*>(unit->GetComponent(weCOMP_SAC_CAPACITY)) : nullptr;
        // A vehicle without a damage component has 0 life points by LifePoints and so never counts
        // as remaining. The test runs last, on a capacity known to exist.
        if (capacity && LifePoints(unit) != 0.0f && test(*capacity))
            return 1;
    }
    return 0;
}

void IsHealVehicleRemaining(void** top)
{
    mscArg<int32_t>(top, -1) = AnyVehicle("LEV_IsHealVehicleRemaining", [](const sacCoCapacity& capacity) {
        // A vehicle whose capacity has no unit set counts as unable to heal.
        const sacUnitCapacitiesSet* set = capacity.GetUnitSet();
        return set && set->actions.canHeal;
    });
}

void IsFiremanSupplierRemaining(void** top)
{
    mscArg<int32_t>(top, -1) = AnyVehicle("LEV_IsFiremanSupplierRemaining", [](const sacCoCapacity& capacity) {
        // Power alone is not enough: the radius must be exactly 0. A vehicle with resupply power
        // and a radius of 10 does not count, nor does one without a reserve.
        const sacCapacityReserve* reserve = capacity.GetReserve();
        return reserve && reserve->resupplyPower != 0.0f && reserve->resupplyRadius == 0.0f;
    });
}

// ---- End, scoring and statistics

void Trigger(const char* native, bool victory)
{
    // Only records the result in the scoring, 1 for victory and 0 for defeat; a later call
    // overwrites an earlier one.
    if (swMission* mission = MissionFor(native))
        mission->GetScoring().outcome = victory ? 1 : 0;
    // Does not depend on the mission found above: in a network game with a session, the end is
    // sent even after the no-mission report.
    const sbSimuSettings* settings = sbSimuSettings::s_Get();
    if (settings && settings->networkGame)
        if (netgSessionManager* session = netgSessionManager::s_Get())
            session->SendEndSim(victory);
}

void TriggerVictory(void**)
{
    Trigger("LEV_TriggerVictory", true);
}

void TriggerDefeat(void**)
{
    Trigger("LEV_TriggerDefeat", false);
}

void SetDebriefText(void** top)
{
    // Stored as the script gave it; nothing is localised at this point.
    if (swMission* mission = MissionFor("LEV_SetDebriefText"))
        mission->GetScoring().debriefingKey = TextArg(top, 0);
}

void AddScoringLine(void** top)
{
    swMission* mission = MissionFor("LEV_AddScoringLine");
    if (!mission)
        return;
    const kxString& text = TextArg(top, 0);
    const int32_t medals = S32Arg(top, 2);
    // From 0 to 5 medals, both included. Any other number is not clamped: the line is left out and
    // the report quotes its text.
    if (medals < 0 || medals > 5)
    {
        ascReportNative("Invalid number of medals in call to LEV_AddScoringLine (%s) : %d", text.GetText(), medals);
        return;
    }
    mission->AddScoringLine(text.GetText(), S32Arg(top, 1), medals);
}

// Actors of the level of that entity type whose life points are exactly 0.
int32_t CountDead(uint16_t type)
{
    swSimuManager* simu = Simu();
    sacActorManager* actors = simu ? simu->GetActorManager() : nullptr;
    if (!actors)
        return 0;
    int32_t dead = 0;
    // The list holds base entities, so each is cast first, and those that are not an aenEntity are
    // passed over.
    for (weEntity* actor : actors->GetLevelActors())
    {
        auto* entity = dynamic_cast<aenEntity*>(actor);
        // LifePoints also answers 0 when there is no damage component, so the component test below
        // keeps such entities out of the count. Dead means exactly 0: a unit with 0.5 left is
        // alive.
        if (entity && entity->GetType() == type && LifePoints(entity) == 0.0f &&
            entity->GetComponent(weCOMP_SAC_DAMAGE_STATE))
            ++dead;
    }
    return dead;
}

void GetNumVictims(void** top)
{
    mscArg<int32_t>(top, -1) = CountDead(sbENTITY_CIVIL);
}

void GetNumKilledFiremen(void** top)
{
    mscArg<int32_t>(top, -1) = CountDead(sbENTITY_FIREMAN);
}

void GetNumKilledVehicles(void** top)
{
    mscArg<int32_t>(top, -1) = CountDead(sbENTITY_FIREVEHICLE);
}

// The current world's mission totals; null without a simulation.
const sacDamageTotals* DamageTotals()
{
    swSimuManager* simu = Simu();
    sacActorManager* actors = simu ? simu->GetActorManager() : nullptr;
    // Points at the actor manager's own totals rather than a copy, so read them at once and do not
    // keep the pointer.
    return actors ? &actors->GetDamageTotals() : nullptr;
}

void GetFiremenWounds(void** top)
{
    const sacDamageTotals* totals = DamageTotals();
    // Without a simulation the answer is 0, which a script cannot tell from a mission without
    // wounds.
    mscArg<float>(top, -1) = totals ? totals->firemenWounds : 0.0f;
}

void GetVehicleDamages(void** top)
{
    const sacDamageTotals* totals = DamageTotals();
    mscArg<float>(top, -1) = totals ? totals->vehicleDamages : 0.0f;
}

void GetFireSizePercent(void** top)
{
    swSimuManager* simu = Simu();
    sfiFireManager* fire = simu ? simu->GetFireManager() : nullptr;
    // The answer is a fraction from 0 to 1, in spite of the native's name: 5 burning points out of
    // 20 give 0.25. A point counts as burning while its life time is above 0.
    uint32_t all = 0;
    uint32_t burning = 0;
    if (fire)
        for (const sfiCoHotPoint* point : fire->GetHotPoints())
        {
            // Counted before the null test, so an empty entry adds to the total but never to the
            // burning points.
            ++all;
            if (point && point->GetLifeTime() > 0.0f)
                ++burning;
        }
    // No hot point at all: no fire has spread.
    mscArg<float>(top, -1) = all ? static_cast<float>(burning) / static_cast<float>(all) : 0.0f;
}

void GetDifficultyLevel(void** top)
{
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    // Without mission settings the answer is a fixed 2, so a script always has a level to work
    // with.
    mscArg<int32_t>(top, -1) = settings ? settings->GetDifficulty() : 2;
}

// ---- Level display, path link and unlocks

dlBuildingManager* Buildings()
{
    // Null as soon as the display, its level or the buildings are missing.
    dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    dlLevelManager* level = display ? display->GetLevelManager() : nullptr;
    return level ? level->GetBuildingManager() : nullptr;
}

void MaskVisibility(void** top)
{
    // Silent when there are no buildings, while IsMaskVisible reports that case.
    if (dlBuildingManager* buildings = Buildings())
        buildings->SetMaskVisibleByName(TextArg(top, 0).GetText(), S32Arg(top, 1) != 0);
}

void IsMaskVisible(void** top)
{
    const kxString& name = TextArg(top, 0);
    dlBuildingManager* buildings = Buildings();
    // Missing buildings are given the same -1 as an unknown name, so both end in the report below.
    // Past that test buildings cannot be null, because an index of 0 or more can only have come
    // from it.
    const int32_t mask = buildings ? buildings->FindMask(name.GetText()) : -1;
    if (mask < 0)
    {
        ascReportNative("LEV_IsMaskVisible : no such mask %s", name.GetText());
        mscArg<int32_t>(top, -1) = 0;
        return;
    }
    mscArg<int32_t>(top, -1) = buildings->IsMaskVisible(mask) ? 1 : 0;
}

void RoofVisibility(void** top)
{
    dlBuildingManager* buildings = Buildings();
    if (!buildings)
        return;
    // The roof's name goes in at index 1, behind an empty first word. Both roof functions get this
    // same list, so the order of the two pushes matters.
    kxVString words;
    words.push_back(kxString(""));
    words.push_back(TextArg(top, 0));
    // The results are dropped, so the script is not told whether the roof was shown or hidden.
    if (S32Arg(top, 1) != 0)
        (void)dlBuildingManager::s_ShowRoof(words, buildings);
    else
        (void)dlBuildingManager::s_HideRoof(words, buildings);
}

void UnlockLP(void** top)
{
    adtGameData* data = adtGameData::s_Get();
    adtCampaignStatus* status = data ? data->GetCampaignStatus() : nullptr;
    const int32_t n = S32Arg(top, 0);
    // Numbers start at 1: with eight campaign missions, 1 to 8 pass and 8 unlocks index 7.
    // Anything else is ignored without a report, as is a call made before the campaign status
    // exists.
    if (!status || n < 1 || n > static_cast<int32_t>(status->GetCampaignMissions().size()))
        return;
    // Must come before Save, or the unlock would be missing from what is written.
    status->GetCampaignMissions()[n - 1]->UnlockExtra();
    (void)status->Save(); // a failed write is reported by the status
}

void MutePathNode(void** top)
{
    swSimuManager* simu = Simu();
    // The two numbers are handed over as unsigned values without a check here, so a negative one
    // arrives as a very large number.
    if (spPathManager* paths = simu ? simu->GetPathManager() : nullptr)
        paths->GetSectorRouteCalculator().MutePathNode(static_cast<uint32_t>(S32Arg(top, 0)),
                                                       static_cast<uint32_t>(S32Arg(top, 1)));
}

void UnMutePathNode(void**)
{
    swSimuManager* simu = Simu();
    // Names no node, so a script cannot choose which muting to undo.
    if (spPathManager* paths = simu ? simu->GetPathManager() : nullptr)
        paths->GetSectorRouteCalculator().UnmutePathNode();
}
} // namespace

void ascLevelScriptAPI::RegisterNatives()
{
    // The type lists must agree with the handlers, which read by position: LEV_SetObjectivePos
    // lists s32, f32, f32 and is read with S32Arg 0, then F32Arg 1 and 2. Changing a list without
    // its handler makes it read a slot as the wrong type.
    DeclareNative("LEV_MaskVisibility", "s32", {"kxString", "s32"}, &MaskVisibility);
    DeclareNative("LEV_IsMaskVisible", "s32", {"kxString"}, &IsMaskVisible);
    DeclareNative("LEV_RoofVisibility", "s32", {"kxString", "s32"}, &RoofVisibility);
    // DeclareSimulationNative takes the handler as a template argument, so it must be a function
    // known at compile time, not a pointer chosen at run time.
    DeclareSimulationNative<&GrantReinforcement>("LEV_GrantReinforcement", "s32", {});
    DeclareSimulationNative<&GrantAirSupport>("LEV_GrantAirSupport", "s32", {});
    DeclareSimulationNative<&GrantSpecificReinforcement>("LEV_GrantSpecificReinforcement", "s32", {"s32"});
    DeclareSimulationNative<&GrantReinforcementSet>("LEV_GrantReinforcementSet", "s32",
                                                    {"s32", "s32", "s32", "s32"});
    DeclareSimulationNative<&CallInitialDispatch>("LEV_CallInitialDispatch", "s32", {});
    DeclareSimulationNative<&CallReinforcement>("LEV_CallReinforcement", "s32", {"s32"});
    DeclareNative("LEV_AddObjective", "s32", {"kxString"}, &AddObjective);
    DeclareSimulationNative<&AddObjectiveBoolean>("LEV_AddObjectiveBoolean", "s32", {"kxString", "s32"});
    DeclareSimulationNative<&AddObjectiveIterate>("LEV_AddObjectiveIterate", "s32",
                                                  {"kxString", "f32", "f32", "s32", "s32"});
    DeclareSimulationNative<&AddObjectiveProgress>("LEV_AddObjectiveProgress", "s32",
                                                   {"kxString", "f32", "f32", "s32", "s32"});
    DeclareSimulationNative<&SetObjectivePos>("LEV_SetObjectivePos", "s32", {"s32", "f32", "f32"});
    DeclareSimulationNative<&UpdateObjective>("LEV_UpdateObjective", "s32", {"s32", "f32"});
    DeclareSimulationNative<&ValidateObjective>("LEV_ValidateObjective", "s32", {"s32", "s32"});
    DeclareSimulationNative<&ClearAllObjectives>("LEV_ClearAllObjectives", "s32", {});
    DeclareNative("LEV_GetObjectiveStatus", "s32", {"s32"}, &GetObjectiveStatus);
    DeclareNative("LEV_ActivateObjectivesPanel", "s32", {"s32"}, &ActivateObjectivesPanel);
    // The statistics from here to LEV_GetFireSizePercent only read state. The result type must
    // match what the handler writes to slot -1: the f32 ones store a float there, the others an
    // int32_t.
    DeclareNative("LEV_GetNumVictims", "s32", {}, &GetNumVictims);
    DeclareNative("LEV_GetNumKilledFiremen", "s32", {}, &GetNumKilledFiremen);
    DeclareNative("LEV_GetNumFiremen", "s32", {}, &GetNumFiremen);
    DeclareNative("LEV_GetFiremenWounds", "f32", {}, &GetFiremenWounds);
    DeclareNative("LEV_GetNumKilledVehicles", "s32", {}, &GetNumKilledVehicles);
    DeclareNative("LEV_GetVehicleDamages", "f32", {}, &GetVehicleDamages);
    DeclareNative("LEV_GetFireSizePercent", "f32", {}, &GetFireSizePercent);
    DeclareNative("LEV_AddScoringLine", "s32", {"kxString", "s32", "s32"}, &AddScoringLine);
    DeclareNative("LEV_SetDebriefText", "s32", {"kxString"}, &SetDebriefText);
    DeclareSimulationNative<&TriggerVictory>("LEV_TriggerVictory", "s32", {});
    DeclareSimulationNative<&TriggerDefeat>("LEV_TriggerDefeat", "s32", {});
    DeclareNative("LEV_GetDifficultyLevel", "s32", {}, &GetDifficultyLevel);
    DeclareNative("LEV_IsHealVehicleRemaining", "s32", {}, &IsHealVehicleRemaining);
    DeclareNative("LEV_IsFiremanSupplierRemaining", "s32", {}, &IsFiremanSupplierRemaining);
    DeclareNative("LEV_UnlockLP", "s32", {"s32"}, &UnlockLP);
    DeclareSimulationNative<&MutePathNode>("LEV_MutePathNode", "s32", {"s32", "s32"});
    DeclareSimulationNative<&UnMutePathNode>("LEV_UnMutePathNode", "s32", {});
}
