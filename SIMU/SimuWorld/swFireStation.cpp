/*
 * Runs a fire station from its settings file to the arrival and, for air support, the strike of
 * its units. Dispatch starts the countdown, and Update then moves the state from travelling
 * through arrived to on site. Ground units are placed at the level's start locations; an air unit
 * is placed at the target, strikes after one delay and leaves after another, which makes the
 * station available for a new Dispatch. Units are held as unique ids and looked up at each use, so
 * the code has to cope with a unit that is no longer found.
 */
#include "SIMU/SimuWorld/swFireStation.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxINI.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoCapacity.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacCoUnit.h"
#include "SIMU/SimuAnim/sanCoAnimPlayer.h"
#include "SIMU/SimuBase/sbCoEntityPosition.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbSimUtil.h"
#include "SIMU/SimuFire/sfiCoHotPoint.h"
#include "SIMU/SimuFire/sfiFireManager.h"
#include "SIMU/SimuPath/spCoPath.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wbUIDController.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr uint16_t TYPE_FIREMAN = 13;
constexpr uint16_t TYPE_FIREVEHICLE = 14;
constexpr uint16_t TYPE_CIVIL = 18;
constexpr int32_t LEVEL_ENTITY_GROUP = 2; // unique-id group of the level's entities
constexpr float PI = 3.1415927f;

weEntity* FindEntity(uint32_t uid)
{
    // Id 0 means no entity. The cast also gives null when the id belongs to an object that is not
    // an entity.
    wbUIDController* uids = wbUIDController::s_Get();
    if (!uids || uid == 0)
        return nullptr;
    return dynamic_cast<weEntity*>(uids->FindObject(LEVEL_ENTITY_GROUP, uid));
}

sbCoSimplePosition* PositionOf(weEntity* entity)
{
    // The entity position is preferred and the simple position is the fallback; callers work with
    // either through sbCoSimplePosition.
    weComponent* c = entity->GetComponent(weCOMP_SB_ENTITY_POSITION);
    if (!c)
        c = entity->GetComponent(weCOMP_SB_SIMPLE_POSITION);
    return static_cast<sbCoSimplePosition*>(c);
}

bool IsEmbarked(weEntity* entity)
{
    auto* capacity = static_cast<sacCoCapacity*>(entity->GetComponent(weCOMP_SAC_CAPACITY));
    return capacity && capacity->IsEmbarked();
}

// A u32 count of 4-byte records read from a stream: refused when the bytes left cannot hold them.
bool SerializeU32List(kxStreamIO& stream, kxVector<uint32_t>& list)
{
    // The same code writes and reads: when writing, count is the list's size; when reading, it is
    // replaced by the stored one.
    uint32_t count = static_cast<uint32_t>(list.size());
    if (stream.Serialize(&count, 4, 1) != 1)
        return false;
    if (stream.GetDirection() == kxSTREAM_READ)
    {
        // Tested before the list is sized, so a damaged count cannot cause a huge allocation. With
        // 10 bytes left, 10 / 4 = 2, and a count of 3 is refused.
        if (count > stream.GetRemaining() / 4)
        {
            kxERROR(kxERR_FAILED, "Fire station: %u unit records do not fit in the stream", count);
            return false;
        }
        list.assign(count, 0);
    }
    // An empty list ends here without passing its data pointer to the stream.
    return count == 0 || stream.Serialize(list.data(), 4, count) == count;
}
} // namespace

void swFireStation::Init(const char* name, int32_t spawnPoint, float etaSeconds, sacActiveEntityList* activeEntities,
                         const sbEntitySet* startLocations, int32_t owner, sfiFireManager* fireManager)
{
    // The arguments are stored before the file is read, so a station without a settings file still
    // has its name, spawn point and travel time.
    m_name = name ? name : "";
    m_spawnPoint = spawnPoint;
    m_eta = etaSeconds;
    m_active = activeEntities;
    m_starts = startLocations;
    m_owner = owner;
    m_fire = fireManager;
    m_agentTable = nullptr;

    kxString path;
    path.Format("%s%s.cfg", FOLDER, name ? name : "");
    kxINI ini;
    if (!ini.Load(path, false, false))
        return;
    // GetLastValue returns what the GetValue just before it found, so the two calls must stay
    // together. A name in the file replaces the one passed in.
    if (ini.GetValue("FIRESTATION", "Name", ""))
        m_name = ini.GetLastValue();
    if (ini.GetValue("FIRESTATION", "CodeName", ""))
        m_codeName = ini.GetLastValue();
    if (ini.GetValue("FIRESTATION", "Icon", ""))
        m_icon = ini.GetLastValue();
    m_airSupport = ini.GetBool("FIRESTATION", "AirSupport", false);
    m_classes.clear();
    for (uint32_t i = 1; i <= MAX_CLASSES; ++i)
    {
        char key[16];
        // The number is padded to two digits: Unit01, Unit02 and so on. The first missing or empty
        // key ends the list, so with no Unit03 a Unit04 is not read.
        std::snprintf(key, sizeof key, "Unit%.2d", static_cast<int>(i));
        if (!ini.GetValue("FIRESTATION", key, "") || ini.GetLastValue().IsEmpty())
            break;
        m_classes.push_back(ini.GetLastValue());
    }
    // Missing keys give 0: no delay before or after the strike, and no harm to people when the
    // kill radius is 0.
    m_beforeDuration = ini.GetFloat("AIRSTRIKE", "BeforeDuration", 0.0f);
    m_afterDuration = ini.GetFloat("AIRSTRIKE", "AfterDuration", 0.0f);
    m_radius = ini.GetFloat("AIRSTRIKE", "Radius", 0.0f);
    m_power = ini.GetFloat("AIRSTRIKE", "Power", 0.0f);
    m_randomRadius = ini.GetFloat("AIRSTRIKE", "RandomRadius", 0.0f);
    m_killRadius = ini.GetFloat("AIRSTRIKE", "KillRadius", 0.0f);
    m_killPower = ini.GetFloat("AIRSTRIKE", "KillPower", 0.0f);
}

void swFireStation::AddUnit(weEntity* unit)
{
    if (!unit)
        return;
    // Ids and types are parallel lists, with the same index for the same unit. The stored type
    // lets CollectUnitsOfType work without looking up the entity.
    m_unitIds.push_back(unit->GetUID());
    m_unitTypes.push_back(unit->GetType());
    if (auto* component = static_cast<sacCoUnit*>(unit->GetComponent(weCOMP_SAC_UNIT)))
        component->SetOwner(m_owner);
}

void swFireStation::ClearUnits()
{
    m_unitIds.clear();
    m_unitTypes.clear();
}

void swFireStation::Dispatch()
{
    // A station that is travelling or on site ignores the call, so its countdown is not restarted.
    if (m_state != swSTATION_GRANTED && m_state != swSTATION_NOT_GRANTED)
        return;
    m_state = swSTATION_TRAVELLING;
    m_etaCountdown = m_eta;
    if (m_airSupport)
    {
        // Reset at every dispatch, because an air unit that has left can be sent again.
        m_beforeCountdown = m_beforeDuration;
        m_afterCountdown = m_afterDuration;
        m_struck = false;
    }
}

void swFireStation::Update(const cglSFrameInfo* step)
{
    // A missing step counts as no time passed.
    const float dt = step ? step->dt : 0.0f;
    switch (m_state)
    {
    case swSTATION_TRAVELLING:
        // With 1.0 s to go and steps of 0.4 s, the third update reaches -0.2 and the station
        // arrives; the overshoot is not carried into the delays that follow.
        m_etaCountdown -= dt;
        if (m_etaCountdown <= 0.0f)
        {
            m_state = swSTATION_ARRIVED;
            Arrive();
        }
        break;
    case swSTATION_ARRIVED:
        // The arrived state lasts until the next Update, so code that reads the state in between
        // can notice the arrival. The air strike's delay starts counting only in the update after
        // this one.
        m_state = swSTATION_ON_SITE;
        break;
    case swSTATION_ON_SITE:
        // Ground stations stay on site from here on; only air support has further timed steps.
        if (!m_airSupport)
            break;
        if (!m_struck)
        {
            m_beforeCountdown -= dt;
            if (m_beforeCountdown <= 0.0f)
            {
                Strike();
                // From now on the other branch runs, so one dispatch strikes once.
                m_struck = true;
            }
        }
        else
        {
            m_afterCountdown -= dt;
            if (m_afterCountdown <= 0.0f)
            {
                // The state is changed even when the unit is no longer found, so the station can
                // be dispatched again in any case.
                m_state = swSTATION_NOT_GRANTED;
                weEntity* unit = m_unitIds.empty() ? nullptr : FindEntity(m_unitIds[0]);
                if (unit)
                    if (auto* player = static_cast<sanCoAnimPlayer*>(unit->GetComponent(weCOMP_SAN_ANIM_PLAYER)))
                        player->CancelAnim();
                if (unit && m_active)
                    m_active->Add(unit, sacACTIVE_MOVE_OUT, 0);
            }
        }
        break;
    default:
        break;
    }
}

void swFireStation::Arrive()
{
    if (m_airSupport)
        ArriveAirSupport();
    else
        ArriveGround();
}

void swFireStation::ArriveAirSupport()
{
    // Only the first unit of an air support station is used, here as well as in Update and Strike.
    weEntity* unit = m_unitIds.empty() ? nullptr : FindEntity(m_unitIds[0]);
    if (!unit)
        return;
    sbSPosition pose;
    pose.position = m_target;
    pose.x = m_target.x;
    pose.y = m_target.y;
    const int32_t r = sbSimUtil::s_Rand();
    // Scales a random number from 0 to 32767 to a full turn: 8192 gives about 1.57, a quarter
    // turn.
    pose.heading = static_cast<float>(r) * 2.0f * PI / 32767.0f;
    pose.rotation.z = pose.heading;
    if (sbCoSimplePosition* position = PositionOf(unit))
        position->Place(pose);
    if (auto* player = static_cast<sanCoAnimPlayer*>(unit->GetComponent(weCOMP_SAN_ANIM_PLAYER)))
        player->PlayTag("AIRSTRIKE", 250.0f);
    if (auto* sound = static_cast<snwSound3DObject*>(unit->GetComponent(weCOMP_SNW_SOUND3D_OBJECT)))
        sound->PlaySound("AIRSTRIKE");
    if (auto* capacity = static_cast<sacCoCapacity*>(unit->GetComponent(weCOMP_SAC_CAPACITY)))
    {
        // Kept for Strike, which runs after the delay. The table is a pointer into the unit's
        // data, not a copy. If it stays null, Strike applies the full power to every fire.
        m_agentTable = capacity->GetEfficiencyTable();
        m_agent = capacity->GetFireAgent();
    }
    if (m_active)
        m_active->Add(unit, sacACTIVE_SHOW, 0);
}

void swFireStation::ArriveGround()
{
    // Counts the units that need a start location of their own. It goes up only after the two
    // skips below, so missing units and embarked firemen leave no gap: for spawn point 3, a
    // vehicle, its embarked fireman and a second vehicle use locstart3_1 and locstart3_2.
    int32_t number = 1;
    for (uint32_t uid : m_unitIds)
    {
        weEntity* unit = FindEntity(uid);
        if (!unit)
            continue;
        if (unit->GetType() == TYPE_FIREMAN && IsEmbarked(unit))
            continue; // arrives with its vehicle
        char name[48];
        std::snprintf(name, sizeof name, "locstart%d_%d", static_cast<int>(m_spawnPoint), static_cast<int>(number));
        ++number;
        weEntity* start = FindStartLocation(name);
        sbCoSimplePosition* startPosition = start ? PositionOf(start) : nullptr;
        sbCoSimplePosition* position = PositionOf(unit);
        // Reported only when the unit itself could have been placed; a unit without a position
        // component is skipped silently.
        if (!startPosition && position)
            // A mission naming a spawn point its level lacks: said, so that the designer finds it.
            kxERROR(kxERR_FAILED, "Fire station %s, spawn point %d: the level has no start location %s: "
                    "unit %s (%u) stays where it is",
                    (m_codeName.IsEmpty() ? m_name : m_codeName).GetText(), static_cast<int>(m_spawnPoint), name,
                    unit->GetName().GetText(), static_cast<unsigned>(uid));
        if (!startPosition || !position)
            continue; // stays where it is
        sbSPosition at;
        startPosition->GetPosition(at);
        // The unit faces the opposite way to the start location's heading. Both heading and
        // rotation.z have to carry the new angle.
        at.heading += PI;
        at.rotation.z = at.heading;
        position->Place(at);
        if (m_active)
            m_active->Add(unit, sacACTIVE_SHOW, 0);
        if (unit->GetType() == TYPE_FIREVEHICLE)
            if (auto* path = static_cast<spCoPath*>(unit->GetComponent(weCOMP_SP_PATH)))
                path->StartAtFullSpeed();
    }
}

weEntity* swFireStation::FindStartLocation(const char* name) const
{
    if (!m_starts)
        return nullptr;
    // The first location whose name matches, ignoring case, is returned.
    for (weEntity* location : *m_starts)
        if (location->GetName().EqualsNoCase(name))
            return location;
    return nullptr;
}

void swFireStation::Strike()
{
    if (m_fire)
    {
        sbEntitySet points;
        m_fire->CollectHotPointsInRadius(m_target.x, m_target.y, m_target.z, m_radius, points);
        for (weEntity* entity : points)
        {
            auto* point = static_cast<sfiCoHotPoint*>(entity->GetComponent(weCOMP_SFI_HOT_POINT));
            if (!point)
                continue;
            // Each fire starts from the full power; the efficiency below scales this copy, not
            // m_power.
            float loss = m_power;
            if (m_agentTable)
            {
                // The table has four entries per agent, one for each fire type: type 2 with agent
                // 3 gives 2 + 4 * 3 = 14. The 64-bit arithmetic lets the range check catch
                // negative or very large values before they index the table.
                const int64_t index = static_cast<int64_t>(point->GetFireType()) + 4 * static_cast<int64_t>(m_agent);
                if (index < 0 || index >= static_cast<int64_t>(sacCoCapacity::EFFICIENCY_COUNT))
                {
                    kxERROR(kxERR_FAILED, "Bad Fire Agent on fire %d", static_cast<int>(entity->GetUID()));
                    // Only this fire is left out; the others are still treated.
                    continue;
                }
                loss *= m_agentTable[index];
            }
            point->AddIntensity(-loss);
        }
    }

    // People within the kill radius, found in the cells of the grid the air unit stands in.
    weEntity* unit = m_unitIds.empty() ? nullptr : FindEntity(m_unitIds[0]);
    auto* position = unit ? static_cast<sbCoEntityPosition*>(unit->GetComponent(weCOMP_SB_ENTITY_POSITION)) : nullptr;
    sbGridManager* grid = position ? position->GetGrid() : nullptr;
    // A radius of zero also has to stop here because the loss formula below divides by it.
    if (!grid || m_killRadius <= 0.0f)
        return;
    // The extra 100 widens the search by one cell on each side; the exact distance is tested
    // below. For a target x of 1250 and a kill radius of 300, the reach is 400 and the cells run
    // from 8 to 16.
    const float reach = m_killRadius + 100.0f;
    sbEntitySet people;
    // floor rather than a plain cast, which rounds towards zero: -50 / 100 has to give cell -1,
    // not 0.
    grid->CollectEntities(static_cast<int32_t>(std::floor((m_target.x - reach) / 100.0f)),
                          static_cast<int32_t>(std::floor((m_target.y - reach) / 100.0f)),
                          static_cast<int32_t>(std::floor((m_target.x + reach) / 100.0f)),
                          static_cast<int32_t>(std::floor((m_target.y + reach) / 100.0f)), people, 0xFFFF);
    for (weEntity* person : people)
    {
        if (person->GetType() != TYPE_FIREMAN && person->GetType() != TYPE_CIVIL)
            continue;
        sbCoSimplePosition* at = PositionOf(person);
        auto* damage = static_cast<sacCoDamageState*>(person->GetComponent(weCOMP_SAC_DAMAGE_STATE));
        if (!at || !damage)
            continue;
        sbSPosition pose;
        at->GetPosition(pose);
        const float dx = pose.position.x - m_target.x, dy = pose.position.y - m_target.y,
                    dz = pose.position.z - m_target.z;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        // The cells cover a square, so people in its corners can be outside the radius. Height
        // counts in d, so someone well above or below the target can be out of reach too.
        if (d > m_killRadius)
            continue;
        // The loss falls linearly from the full kill power at the target to zero at the radius.
        // With a power of 200 and a radius of 400, a person 100 away loses 200 * (1 - 0.25) = 150.
        damage->SetLifePoints(damage->GetLifePoints() - m_killPower * (1.0f - d / m_killRadius));
    }
}

void swFireStation::CollectUnitsOfType(uint16_t type, kxVector<uint32_t>& out) const
{
    // Both sizes are checked because a block older than version 3 loads ids without types, which
    // can leave the lists with different lengths. Matches are appended; out is not cleared.
    for (size_t i = 0; i < m_unitIds.size() && i < m_unitTypes.size(); ++i)
        if (m_unitTypes[i] == type)
            out.push_back(m_unitIds[i]);
}

bool swFireStation::Serialize(uint32_t, kxStreamIO& stream, uint32_t)
{
    if (!wbSerializeTag(stream, wbTAG_BEGIN))
        return false;
    uint8_t stored = VERSION;
    if (!wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Each version put its fields in front of the older ones, so the blocks run from newest to
    // oldest. Fields absent from an older block keep their present values. The order must match
    // the stored layout exactly.
    if (stored >= 4)
    {
        // Reads or writes three floats in a row starting at m_target.x, so x, y and z must stay
        // adjacent.
        if (stream.Serialize(&m_target.x, 4, 3) != 3 || stream.Serialize(&m_beforeCountdown, 4, 1) != 1 ||
            stream.Serialize(&m_afterCountdown, 4, 1) != 1)
            return false;
    }
    if (stored >= 3)
    {
        // The types are held in 16 bits but stored in 32, so they pass through a wider list and
        // are narrowed again after reading.
        kxVector<uint32_t> types;
        for (uint16_t t : m_unitTypes)
            types.push_back(t);
        if (!SerializeU32List(stream, types))
            return false;
        if (stream.GetDirection() == kxSTREAM_READ)
        {
            m_unitTypes.clear();
            for (uint32_t t : types)
                m_unitTypes.push_back(static_cast<uint16_t>(t));
        }
    }
    if (stored >= 2 && stream.Serialize(&m_dispatchOrder, 4, 1) != 1)
        return false;
    if (stream.Serialize(&m_state, 4, 1) != 1 || stream.Serialize(&m_etaCountdown, 4, 1) != 1)
        return false;
    if (!SerializeU32List(stream, m_unitIds))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
