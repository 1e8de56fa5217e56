#pragma once
// The item component (weCOMP_SAC_ITEM) of items (sbENTITY_ITEM): doors, windows, static ladders,
// teleport items and plain objects (a vehicle on the street burns from below: type 4). It declares
// the item's type and default animation and the fire intensities after a break and after a backdraft
// (read by the backdraft of the openings), tells whether a door is open or destroyed, whether the item
// blocks lines of sight, lets a backdraft burst through a door, and tells its observers (display,
// sound) what happens at the opening. The fire manager owns the list of the hot points whose attack
// zone names the item.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponent.h"

#include <cstdint>
#include <set>

class sacCoDamageState;
class sanCoAnimPlayList;
struct sanAnimEntry;
class sgINode;
struct cglSFrameInfo;
class spPathManager;
class sacCoLogicalState;
class sfiCoHotPoint;
class weEntity;
template <class T> struct mmPnt3;

// {user, callback}: called as (argument, user).
struct sacActionObserver
{
    using Callback = void (*)(uint32_t argument, void* user);
    void* user;
    Callback callback;
    bool operator==(const sacActionObserver& o) const { return user == o.user && callback == o.callback; }
};

// {user, callback}: called as (owner UID, user, pointer to the flow ratio).
struct sacUpdateActionObserver
{
    using Callback = void (*)(uint32_t owner, void* user, const float* ratio);
    void* user;
    Callback callback;
    bool operator==(const sacUpdateActionObserver& o) const { return user == o.user && callback == o.callback; }
};

class sacCoItem : public weComponent
{
public:
    static constexpr uint8_t VERSION = 6;
    enum : uint32_t
    {
        TYPE_DOOR = 1,
        TYPE_WINDOW = 2,
        TYPE_STATIC_LADDER = 3,
        TYPE_BURNS_FROM_BELOW = 4,
        TYPE_TELEPORT = 5,
    };
    static constexpr uint32_t OPENING_OCCUPATION_TYPE = 5; // a door's position paints opening cells

    sacCoItem() = default; // type 0, blocking, no fire list
    ~sacCoItem() override; // deletes the default animation entry
    // Declares "ITEM"."Type", "DISPLAY"."DefaultAnim", "OPENING"."AfterBackdraftIntensity" and
    // "OPENING"."AfterBreakIntensity", then the component's Init. A door's animation player stops
    // evaluating its own motion, its position paints opening cells with its occupation on, and its
    // explosion (when it has one) knows it is a door. Every change of the item's life points runs the
    // explosion's check first.
    void Init(weEntity* entity, wpPropertySet* props, uint16_t typeId) override;
    // Stops observing; a play list still playing the default animation lets it go; forgets the entity.
    void Release() override;
    // The component's link, then the observers of the logical state (doors) and of the life points,
    // each registered once in the item's life whatever the number of links and loads; with a play
    // list and a DefaultAnim, the default animation entry (once): that file in a loop, without root
    // motion or hold, handed to the play list.
    void Link(uint32_t ownerUID) override;
    // Nothing below the caller's version 2; else BEGIN, version 6, the base block, [v6+:
    // AfterBreakIntensity], [v3+: AfterBackdraftIntensity], [v2+: Type], [v4 only: 26 bytes skipped],
    // END. Reading registers the observers and makes the default animation entry as Link does. False
    // when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    weEntity* GetEntity() const { return m_entity; }
    uint32_t GetItemType() const { return m_itemType; }
    void SetItemType(uint32_t type) { m_itemType = type; }
    bool IsDoor() const { return m_itemType == TYPE_DOOR; }
    bool IsWindow() const { return m_itemType == TYPE_WINDOW; }
    bool IsOpening() const { return IsDoor() || IsWindow(); }
    const kxString& GetDefaultAnim() const { return m_defaultAnim; }
    void SetDefaultAnim(const kxString& file) { m_defaultAnim = file; } // takes effect at the next link
    const sanAnimEntry* GetDefaultAnimEntry() const { return m_defaultEntry; } // null when none
    float GetAfterBreakIntensity() const { return m_afterBreakIntensity; }
    float GetAfterBackdraftIntensity() const { return m_afterBackdraftIntensity; }
    // 1 while the item counts as an obstacle for lines of sight; 0 lets them through.
    uint8_t GetBlocking() const { return m_blocking; }
    void SetBlocking(uint8_t blocking) { m_blocking = blocking; }
    // The hot points that name this item (not owned: the fire manager owns the list); null when none.
    kxVector<sfiCoHotPoint*>* GetFireList() const { return m_fireList; }
    void SetFireList(kxVector<sfiCoHotPoint*>* list) { m_fireList = list; }

    // The state of an opening: destroyed at 0 life points or on the last damaged model (with two
    // damage steps or more); open when the logical state's current state is "open" (any case).
    bool IsDestroyed() const;
    bool IsOpen() const;
    // Whether the door is usable (its item set's CouldBeUse): a usable door keeps its strap in the
    // route graph and only turns it from open (0x08) to closed (0x20) and back.
    bool IsUsable() const;
    // The path manager whose route graph holds the door's straps (not owned; null: none).
    void SetPathManager(spPathManager* paths) { m_paths = paths; }
    // Entering the level: a usable door is registered passable whatever its stored bytes say; another
    // door follows its state. Leaving: the door's straps leave the route graph.
    void OnEnterLevel();
    void OnLeaveLevel();
    // A door that is not usable is passable while destroyed or open.
    void UpdateDoorPassage();
    // Registers the door's strap between its first two "use" dummies (reported on channel -2 without
    // them), or takes its straps out of the route graph. Nothing for other items or without change.
    void SetDoorPassable(bool passable);
    bool IsDoorPassable() const { return m_doorPassable != 0; }
    // Blocks (or frees) the door's cells: its position turns to manual occupation (its own grid cell
    // marked as the opening when it has no designer cell) and every opening cell of its footprint is
    // added as a blocked cell (or removed). The grid's sectors are not marked as changed by it.
    // Nothing for other items, nor when the door blocks already and is asked to block.
    void SetDoorBlocking(bool blocking);
    bool IsDoorBlocking() const { return m_doorBlocking != 0; }
    // One step of a supply item: when its reserve has a resupply radius, the vehicles around it are
    // fed (the item set's reserve) and remembered for the resupply commands.
    void SupplyStep(const cglSFrameInfo* step);
    // Whether the vehicle of that UID was among those found around the item by the last supply step.
    bool IsResupplyNeighbour(uint32_t uid) const { return m_resupplyUIDs.count(uid) != 0; }
    const kxVector<sgINode*>& GetResupplyNodes() const { return m_resupplyNodes; }
    const kxVector<uint8_t>& GetResupplyFlows() const { return m_resupplyFlows; }
    // True when the point lies on the side of the item's local +Y axis.
    bool IsOnFrontSide(const mmPnt3<float>& point) const;

    // A backdraft bursts through a door (the UID of the hot point that burst): a door that can explode
    // blasts its surroundings (life points and stamina), then the backdraft observers are told.
    // Nothing for other items or for a UID that names no hot point.
    void OnBackdraft(uint32_t hotPointUID);
    void NotifyCrossing(uint32_t hotPointUID); // once in the item's life
    bool HasNotifiedCrossing() const { return m_crossedNotified != 0; }
    void NotifyBurst();                        // once in the item's life
    void NotifySmoke(uint32_t smokeSourceUID);
    void NotifySmokeFlow(float ratio);

    // Observers: appended unless an equal record is there; removal takes the first equal record.
    void AddBackdraftObserver(void* user, sacActionObserver::Callback callback);
    void RemoveBackdraftObserver(void* user, sacActionObserver::Callback callback);
    void AddSmokeObserver(void* user, sacActionObserver::Callback callback);
    void RemoveSmokeObserver(void* user, sacActionObserver::Callback callback);
    void AddSmokeFlowObserver(void* user, sacUpdateActionObserver::Callback callback);
    void RemoveSmokeFlowObserver(void* user, sacUpdateActionObserver::Callback callback);
    void AddCrossingObserver(void* user, sacActionObserver::Callback callback);
    void RemoveCrossingObserver(void* user, sacActionObserver::Callback callback);
    void AddBurstObserver(void* user, sacActionObserver::Callback callback);
    void RemoveBurstObserver(void* user, sacActionObserver::Callback callback);
    uint32_t GetBackdraftObserverCount() const { return static_cast<uint32_t>(m_backdraftObservers.size()); }

    // Counts of the calls of the item's own observers (the door's state changes, its life changes).
    uint32_t GetDoorStateChangeCount() const { return m_doorStateChanges; }
    uint32_t GetLifeChangeCount() const { return m_lifeChanges; }

private:
    void RegisterObservers();
    void UnregisterObservers();
    void MakeDefaultAnimEntry();
    sanCoAnimPlayList* GetPlayList() const;
    sacCoDamageState* GetDamageState() const;
    sacCoLogicalState* GetLogicalState() const;
    static void s_OnDoorStateChanged(sacCoLogicalState* states, void* user);
    static void s_OnItemLifeChanged(sacCoDamageState* damage, bool stepChanged, void* user);
    void SetStrapKind(uint8_t kind); // the door's strap, its pair and their nodes
    static void s_Notify(const kxVector<sacActionObserver>& observers, uint32_t argument);

    weEntity* m_entity = nullptr;
    uint32_t m_itemType = 0;
    kxString m_defaultAnim;
    sanAnimEntry* m_defaultEntry = nullptr; // owned; the play list refers to it while it plays
    float m_afterBreakIntensity = 20.0f;
    float m_afterBackdraftIntensity = 50.0f;
    uint8_t m_burstNotified = 0;
    uint8_t m_crossedNotified = 0;
    uint8_t m_doorBlocking = 0;
    uint8_t m_blocking = 1;
    uint8_t m_doorPassable = 0;
    spPathManager* m_paths = nullptr;
    kxVector<sfiCoHotPoint*>* m_fireList = nullptr;
    kxVector<sacActionObserver> m_backdraftObservers;
    kxVector<sacActionObserver> m_smokeObservers;
    kxVector<sacUpdateActionObserver> m_smokeFlowObservers;
    kxVector<sacActionObserver> m_crossingObservers;
    kxVector<sacActionObserver> m_burstObservers;
    // Where the item's own observers are registered (null: not registered).
    sacCoLogicalState* m_observedStates = nullptr;
    sacCoDamageState* m_observedDamage = nullptr;
    // The vehicles found around the item by the last supply step.
    kxVector<sgINode*> m_resupplyNodes;
    kxVector<uint8_t> m_resupplyFlows;
    std::set<uint32_t> m_resupplyUIDs;
    uint32_t m_doorStateChanges = 0;
    uint32_t m_lifeChanges = 0;
};
