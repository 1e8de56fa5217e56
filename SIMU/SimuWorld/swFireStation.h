#pragma once
// One fire station of a mission: the classes of the units it sends (from its station file in
// "Data\Design\FireStation\"), the units created for it, whether it is the air support with its air
// strike values, and its dispatch state. The fire-station manager owns the stations; the main
// controller registers the units it created for each station; the station places them in the level
// when it arrives and, for the air support, delivers the strike.
//
// States: 4 not granted (creation, after an air strike), 0 granted (the player may call it),
// 1 travelling, 2 arrived (one tick), 3 on site. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVString.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbCellManager.h"

#include <cstdint>

struct cglSFrameInfo;
class kxStreamIO;
class sacActiveEntityList;
class sfiFireManager;
class weEntity;

enum swEStationState : int32_t
{
    swSTATION_GRANTED = 0,
    swSTATION_TRAVELLING = 1,
    swSTATION_ARRIVED = 2,
    swSTATION_ON_SITE = 3,
    swSTATION_NOT_GRANTED = 4,
};

class swFireStation
{
public:
    static constexpr uint8_t VERSION = 4;        // block version written
    static constexpr uint32_t MAX_CLASSES = 20;  // unit classes read from a station file
    static constexpr int32_t DISPATCH_ORDER_CREATED = 999;
    static constexpr const char* FOLDER = "Data\\Design\\FireStation\\";

    swFireStation() = default;

    // Stores the arguments and loads FOLDER + name + ".cfg". An unreadable file leaves the station
    // without unit classes and with every air-strike value 0. The start-location set is not owned.
    void Init(const char* name, int32_t spawnPoint, float etaSeconds, sacActiveEntityList* activeEntities,
              const sbEntitySet* startLocations, int32_t owner, sfiFireManager* fireManager);

    // Appends the unit's id and type and gives its unit component (weCOMP_SAC_UNIT) the station's
    // owner.
    void AddUnit(weEntity* unit);
    void ClearUnits(); // forgets the ids and types

    // Called: only in state 0 or 4; state 1 with the ETA countdown started. The air support also
    // resets its before and after countdowns and its struck flag.
    void Dispatch();
    // One simulation step (dt from the record, seconds): travel, arrival, and the air strike.
    void Update(const cglSFrameInfo* step);
    // Appends the ids of the units of that entity type.
    void CollectUnitsOfType(uint16_t type, kxVector<uint32_t>& out) const;

    // The station's block (version 4) in the stream's direction: BEGIN, version, [v4: target (3 f32),
    // before countdown, after countdown], [v3, v4: unit types (u32 count, u32 each)], [v >= 2:
    // dispatch order (s32)], state (s32), ETA countdown (f32), unit ids (u32 count, u32 each), END.
    // A stored count larger than the bytes left is refused. False when the stream ended or refused.
    [[nodiscard]] bool Serialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags);

    const kxString& GetName() const { return m_name; }
    const kxString& GetIcon() const { return m_icon; }
    const kxString& GetCodeName() const { return m_codeName; }
    int32_t GetSpawnPoint() const { return m_spawnPoint; }
    float GetETA() const { return m_eta; }
    float GetETACountdown() const { return m_etaCountdown; }
    const kxVString& GetUnitClasses() const { return m_classes; }
    const kxVector<uint32_t>& GetUnitIds() const { return m_unitIds; }
    const kxVector<uint16_t>& GetUnitTypes() const { return m_unitTypes; }
    int32_t GetDispatchOrder() const { return m_dispatchOrder; }
    void SetDispatchOrder(int32_t order) { m_dispatchOrder = order; }
    int32_t GetOwner() const { return m_owner; }
    bool IsAirSupport() const { return m_airSupport; }
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    const mmPnt3<float>& GetTarget() const { return m_target; }
    void SetTarget(const mmPnt3<float>& target) { m_target = target; }
    bool IsStruck() const { return m_struck; }
    float GetRadius() const { return m_radius; }
    float GetPower() const { return m_power; }
    float GetRandomRadius() const { return m_randomRadius; }
    float GetKillRadius() const { return m_killRadius; }
    float GetKillPower() const { return m_killPower; }
    const float* GetAgentTable() const { return m_agentTable; } // null until the air unit arrives

private:
    void Arrive();
    void ArriveAirSupport();
    void ArriveGround();
    void Strike(); // hot points within the radius, people within the kill radius
    weEntity* FindStartLocation(const char* name) const;

    kxString m_name;
    kxString m_icon;
    kxString m_codeName;
    int32_t m_spawnPoint = 0;
    float m_eta = 0.0f;
    float m_etaCountdown = 0.0f;
    kxVString m_classes;
    kxVector<uint32_t> m_unitIds;
    kxVector<uint16_t> m_unitTypes; // sbEEntityType of each unit
    int32_t m_dispatchOrder = DISPATCH_ORDER_CREATED;
    int32_t m_owner = 0;
    bool m_airSupport = false;
    int32_t m_state = swSTATION_NOT_GRANTED;
    sacActiveEntityList* m_active = nullptr;
    mmPnt3<float> m_target;
    float m_beforeDuration = 0.0f;
    float m_beforeCountdown = 0.0f;
    bool m_struck = false;
    float m_afterDuration = 0.0f;
    float m_afterCountdown = 0.0f;
    float m_radius = 0.0f;
    float m_power = 0.0f;
    float m_randomRadius = 0.0f;
    float m_killRadius = 0.0f;
    float m_killPower = 0.0f;
    int32_t m_agent = 0;                 // the air unit's fire agent
    const float* m_agentTable = nullptr; // the air unit's efficiency table (not owned)
    sfiFireManager* m_fire = nullptr;
    const sbEntitySet* m_starts = nullptr;
};
