#pragma once
// The mission's fire-station manager: the initial dispatch and up to four reinforcement stations built
// from the mission settings' FIRESTATION keys, the queue of reinforcement grants given by the mission
// scripts, the calls of the scripts and the player, the air strike, and the level's start and end
// locations (waypoints named with "locstart" and "locend"). Each tick runs every station's travel,
// arrival and air strike. The mission owns it; everything is stored in save games. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbCellManager.h"

#include <array>
#include <cstdint>
#include <deque>

struct cglSFrameInfo;
class kxStreamIO;
class sacActiveEntityList;
class sfiFireManager;
class sgINode;
class swFireStation;
class weEntity;

// The display's air-strike target selection: advanced each tick while shown, hidden when targeting
// ends; the play cursor hangs it in the scene, places it under the pointer and shows it while the
// player aims. Registered by the display; none before.
class swAirStrikeSelection
{
public:
    virtual ~swAirStrikeSelection() = default;
    virtual bool IsShown() const = 0;
    virtual void AdvanceAnimation(const cglSFrameInfo* step) = 0;
    virtual void Hide() = 0;
    virtual void Show() = 0;
    virtual sgINode* GetNode() = 0; // the marker's scene node (never null)
};

class swFireStationManager
{
public:
    static constexpr uint8_t VERSION = 4;             // block version written
    static constexpr uint32_t MAX_REINFORCEMENTS = 4;
    static constexpr int32_t REINFORCEMENT_ORDER_BASE = 1000; // dispatch order 1000 + n

    using LocationSet = sbEntitySet; // ordered by unique id
    using Grant = std::array<bool, MAX_REINFORCEMENTS>;

    swFireStationManager() = default;
    ~swFireStationManager(); // Release

    // Builds the stations from the mission settings' configuration: "InitialDispatch" (with
    // "InitialDispatchSpawnPoint", ETA 0; owned by the local player, in a network game by slot 0 on
    // every peer), then "Reinforcement%d" for n = 1 .. 4 until an empty name
    // (in a network game with stations per player, the settings' network stations and owners), each
    // with "Reinforcement%dETA" and "Reinforcement%dSpawnPoint". A fifth reinforcement is never read.
    void Init(sacActiveEntityList* activeEntities, sfiFireManager* fireManager);
    void Release(); // deletes the stations, empties the grant queue and forgets the locations
    // The air-strike selection's animation while it is shown; then, when a dispatch exists, the
    // initial dispatch station and each reinforcement in order.
    void Update(const cglSFrameInfo* step);

    void CallInitialDispatch(); // the initial dispatch station's Dispatch; nothing without one
    // Dispatches reinforcement index (0 to 3; others are ignored) with the dispatch counter as its
    // order. Not immediate (the player took a granted reinforcement): the front grant is dropped and
    // the grants are processed.
    void CallReinforcement(int32_t index, bool immediate);
    // Queues the grant when it flags at least one ground station in state 0 or 4; the first grant of
    // an empty queue is processed at once.
    void GrantReinforcements(const Grant& grant);
    void GrantAirSupport(); // every air-support station in state 4 becomes granted
    // In a network game the order goes through the game-command manager instead (nothing here).
    // Otherwise each air-support reinforcement strikes near the point (scattered by its random
    // radius with two draws of the simulation random numbers, y first), is dispatched, the voice hook
    // announces "VOCAL_AIR_SUPPORT_CALLED" / "&AirSupportCalled", and targeting ends.
    void CallAirSupport(const mmPnt3<float>& point);
    // The same strike without the network check: the game-command executor's entry on every peer.
    void PerformAirSupport(const mmPnt3<float>& point);
    // Ids of every unit of that entity type: initial dispatch first, then the reinforcements.
    void CollectUnitsOfType(uint16_t type, kxVector<uint32_t>& out) const;

    // Start and end locations, ordered by unique id; adding twice keeps one, removing an absent one
    // does nothing.
    void AddStartLocation(weEntity* waypoint) { m_starts.insert(waypoint); }
    void RemoveStartLocation(weEntity* waypoint) { m_starts.erase(waypoint); }
    void AddEndLocation(weEntity* waypoint) { m_ends.insert(waypoint); }
    void RemoveEndLocation(weEntity* waypoint) { m_ends.erase(waypoint); }
    const LocationSet& GetStartLocations() const { return m_starts; }
    const LocationSet& GetEndLocations() const { return m_ends; }

    // BEGIN, version 4, then for stored versions 3 and 4: dispatch-exists flag (u8); when 1: [v4: u8
    // initial station exists], the initial station's block, reinforcement count (u32) and each
    // block, grant count (u32) and four bytes per grant, dispatch counter (s32). Versions up to 2,
    // with a current dispatch: the initial block, one byte, [v2: count (u32)], the blocks. Stored
    // stations beyond those built from the settings are read into a scratch station and dropped. END.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t flags);

    bool HasDispatch() const { return m_dispatchExists; }
    swFireStation* GetInitialDispatch() const { return m_initial; }
    const kxVector<swFireStation*>& GetReinforcements() const { return m_reinforcements; }
    swFireStation* GetReinforcement(int32_t index) const; // null outside the list
    uint32_t GetGrantCount() const { return static_cast<uint32_t>(m_grants.size()); }
    int32_t GetDispatchCounter() const { return m_dispatchCounter; }

    // Starts or ends the choice of an air-strike target; ending it hides the target marker.
    static void s_SetAirSupportTargeting(bool on)
    {
        s_targeting = on;
        if (!on && s_selection)
            s_selection->Hide();
    }
    static bool s_IsAirSupportTargeting() { return s_targeting; }
    static void s_SetAirStrikeSelection(swAirStrikeSelection* selection) { s_selection = selection; }
    static swAirStrikeSelection* s_GetAirStrikeSelection() { return s_selection; }
    static void s_SetMultiplayer(bool on) { s_multiplayer = on; } // set by the multiplayer layer
    static bool s_IsMultiplayer() { return s_multiplayer; }

private:
    void ProcessGrants();
    bool FlagsCallableGround(const Grant& grant) const; // a flagged ground station in state 0 or 4
    bool SerializeStation(swFireStation* station, uint32_t levelType, kxStreamIO& stream, uint32_t flags);

    kxString m_keyName;
    kxString m_keySpawnPoint;
    kxString m_keyETA;
    bool m_dispatchExists = false;
    int32_t m_dispatchCounter = 0;
    kxVector<swFireStation*> m_reinforcements; // at most 4, owned
    swFireStation* m_initial = nullptr;        // owned
    std::deque<Grant> m_grants;                 // first in, first out
    LocationSet m_ends;
    LocationSet m_starts;
    sacActiveEntityList* m_active = nullptr;
    sfiFireManager* m_fire = nullptr;

    static inline bool s_targeting = false;
    static inline swAirStrikeSelection* s_selection = nullptr;
    static inline bool s_multiplayer = false;
};
