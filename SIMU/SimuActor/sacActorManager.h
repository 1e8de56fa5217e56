#pragma once
// The actor manager: the component manager of the simulated actors (units, people, items). The
// simulation manager creates, owns and drives it. It gives items, firemen, vehicles and civilians
// their actor components (damage state, logical state, capacity, explosion, item, unit, civilian),
// holds the active-entity list, keeps the actor entities of the level (items, firemen, vehicles,
// civilians) in the order they entered it, runs the units' and civilians' step, saves the
// civilians' links and the damage totals with the level and writes the actors' blocks of the desync
// dump. The per-actor ray test works on any entity with a placed scene node, for the actors a
// query's holder (sacActorHolder) names.
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "SIMU/SimuActor/sacCoDamageState.h"
#include "SIMU/SimuActor/sacLevelActorList.h"
#include "SIMU/SimuActor/sacTriggerIndex.h"
#include "SIMU/SimuBase/sbGridObserver.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <map>
#include <vector>

struct cglSFrameInfo;
class sbGridManager;
class kxStreamIO;
class sacCoUnit;
class sacCoItem;
class sacCoSimuActor;
class sacCoTrigger;
class weComponent;
class sgINode;
class spPathManager;
class weEntity;
template <class T> struct mmPnt3;

class sacActorManager : public weComponentManager
{
public:
    static constexpr uint8_t VERSION = 1;       // save-game block version written
    static constexpr uint8_t LEVEL_VERSION = 3; // level block version written
    // Entity feature flags that call for actor components.
    static constexpr uint32_t FEATURE_EXPLOSION = 0x04;
    static constexpr uint32_t FEATURE_LOGICAL_STATE = 0x08;

    sacActorManager() = default;
    ~sacActorManager() override; // the damage states forget its active-entity list

    // Base Create; keeps the owner (the simulation manager, not owned). True.
    bool Init(weComponentManager* simuManager);
    using weComponentManager::LevelCreate;
    // The level's actors over the grid (null for level types other than 0): the manager observes the
    // grid's entities as they are placed, moved and removed, and keeps the path manager. True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbGridManager* grid, spPathManager* paths);
    // The record the manager observes the grid with (its three callbacks and the manager).
    sbGridObserver GetGridObserver();
    sbGridManager* GetObservedGrid() const { return m_grid; }
    // Clears the lists and stops observing the grid; the damage states forget the list.
    void Release() override;
    // Empties the active-entity list and the lists, stops observing the grid and forgets it.
    void LevelRelease(uint32_t levelType) override;
    // Items, firemen, vehicles and civilians are listed in the order they enter the level; a unit not
    // yet bound to its model's dummies is bound then; items that resupply join the supply items.
    // Leaving (or losing its components) first removes every active entry of the entity, takes a
    // supply item off its list and a civilian off its unit.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    // The actor components of the entity's type, each initialised (or set up) and stored in the
    // entity: items, firemen, vehicles and civilians get a damage state, a logical state (feature
    // FEATURE_LOGICAL_STATE) and a capacity; items and vehicles with FEATURE_EXPLOSION an explosion; items an
    // item; firemen and vehicles a unit, civilians a civilian (both join the simulated actors). A
    // component the entity already has is kept.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    // Leaves the level's lists first, then removes, releases and deletes the components it made.
    void DestroyComponents(weEntity* entity) override;
    // The save-game block: BEGIN, version 1, END (no fields). False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // BEGIN, version 3, the base part, [v2: the attached unit's UID (u32, 0 none) of every civilian
    // of the level, in level order], [v3: the firemen's and the vehicles' damage totals (f32)], END.
    // Reading links each civilian to its unit (cleared when the UID names no unit) and lays the
    // fainted and dead back down. False when the stream ended.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;
    // The unit with a ladder that is laddered to the entity: its owner UID, 0 when none.
    uint32_t FindUnitLadderedTo(uint32_t entityUID) const;
    // The items of the level whose capacity set resupplies around them (ResupplyRadius above 0).
    const kxVector<sacCoItem*>& GetSupplyItems() const { return m_supplyItems; }
    // Every unit and civilian component made, in order of creation (also while out of the level).
    const kxVector<sacCoSimuActor*>& GetSimulatedActors() const { return m_simulated; }
    // Appends the unit components of the listed units (firemen and vehicles) of that entity type.
    void GetActorsOfType(uint16_t entityType, kxVector<sacCoUnit*>& out) const;
    // The actors' blocks of the desync dump, each a u32 CRC-32 of its bytes and its name in stream
    // form: "RANDOM" (the simulation generator's seed, read without a draw), "ACTOR/UNIT_POS" (units' positions
    // truncated toward zero), "ACTOR/CAPACITIES" (stamina of unit sets), "ACTOR/DAMAGE" (life points),
    // "ACTOR/CIVIL_POS" (civilians' positions). 0.
    uint32_t WriteSyncDump(kxStreamIO& out, uint32_t unused = 0);
    const kxVector<weEntity*>& GetLevelActors() const { return m_levelActors.Get(); }
    using weComponentManager::Update;
    void Update(const cglSFrameInfo* step);      // supply items, units, civilians, then triggers
    bool UpdateAnims(const cglSFrameInfo* frame); // the actors' part of the per-frame update; true
    // The first door (then, unless doorsOnly, window) of the level standing across the segment from
    // start to end: its owner UID, 0 when none. An opening is tested when it blocks lines of sight,
    // lies within radius of start (radius 0 or less: no limit) and no farther from start than end;
    // with closedOnly an open or destroyed opening is passed. Accepted when the segment reaches the
    // box of its scene node; hit (may be null) receives the entry point and node (may be null) the node.
    uint32_t FindBlockingOpening(const mmPnt3<float>& start, const mmPnt3<float>& end, mmPnt3<float>* hit,
                                 bool closedOnly, float radius, bool doorsOnly, sgINode** node = nullptr) const;
    // The grid cells from which the unit's aerial ladder reaches the target, in scan order: the box of
    // range / 100 cells around the target cell runs towards the lower side (towards +x on flat ground),
    // scanned from the far edge towards the target, each cell with its mirror. A cell is kept when the
    // simulation manager's action-cell test accepts it (reached from the reference point in the unit's
    // movement layer, its centre raised by heightOffset within range of the target) and it lies in a
    // vehicle sector, between the ladder's base length and its maximum length from the target, with no
    // static scene in between (no cell before the simulation manager installs its test). False
    // (and an empty list) without the unit, its unit component, or with the target outside the grid.
    bool FindLadderCells(uint32_t unitUID, kxVector<int32_t>& cells, const mmPnt3<float>& reference,
                         float heightOffset, float range, const mmPnt3<float>& target) const;
    // The line of sight's actor test: the opening that stands across the segment (FindBlockingOpening).
    uint32_t PickActorOnSegment(const mmPnt3<float>& origin, const mmPnt3<float>& end, mmPnt3<float>* hit,
                                bool closedOnly, float radius, bool doorsOnly, sgINode** node = nullptr);
    // The doors and windows of the level, in the order they entered it.
    const kxVector<sacCoItem*>& GetDoors() const { return m_doors; }
    const kxVector<sacCoItem*>& GetWindows() const { return m_windows; }
    // The ray test of one actor (geRayPickActor): true when the ray from origin along ray (a unit
    // direction) meets a triangle of the meshes of the actor's model no farther than
    // sqrt(squaredLimitCm2) cm from origin; the first such point of the picking (cm) goes to hit when
    // given. The model is the scene node of the actor's position component with its whole subtree,
    // whatever wholeModel says (the node of an actor has no triangles of its own); a hidden graphic or
    // actor node hides everything below it. reachCm (cm; the largest float for no limit) skips an
    // actor whose position lies farther than it from origin. False for a null actor, one without a
    // position component or node.
    bool TestActorRay(weEntity* actor, const mmPnt3<float>& origin, const mmPnt3<float>& ray, mmPnt3<float>* hit,
                      bool wholeModel, float squaredLimitCm2, float reachCm) const;
    // The scene node of the actor's position component (entity position, else simple position);
    // null without one.
    static sgINode* s_GetActorNode(weEntity* actor);

    static constexpr uint32_t STATIC_LADDER_ITEM_TYPE = 3;

    // The trigger zones made, by owner UID (walked in UID order).
    const std::map<uint32_t, sacCoTrigger*>& GetTriggers() const { return m_triggers; }
    // Their index: which zones a grid notification about an entity visits.
    sacTriggerIndex& GetTriggerIndex() { return m_triggerIndex; }

    sacActiveEntityList& GetActiveEntityList() { return m_active; }
    // This world's mission totals of life points lost by firemen and by vehicles: the damage states
    // this manager makes count in them; the main controller zeroes them when a mission starts, and
    // the level and save files keep them.
    sacDamageTotals& GetDamageTotals() { return m_damageTotals; }
    weComponentManager* GetSimuManager() const { return m_simu; }

private:
    void Forget(weEntity* entity);
    void StopObservingGrid();
    // A static ladder item (item type 3) placed or moved: the path calculation's strap from its
    // "climbdown" dummy to its "climbout" dummy, for its UID. False when such an item lacks either
    // dummy (no strap, and the caller goes no further); true otherwise, also without a path manager.
    bool RegisterStaticLadder(weEntity* entity, uint32_t uid) const;
    // The grid's calls: after an entity's footprint is painted, before it is erased, after a repaint.
    // A record without a UID ends each at once. Placing and moving register a static ladder's strap;
    // the trigger zones then test the entity and keep their membership: every zone the index finds
    // could hold it, in triggers' UID order (the others cannot change). Removal goes to the zones that
    // hold the entity.
    static void s_OnGridEntityPlaced(const sbSGridEntity& record, void* user);
    static void s_OnGridEntityRemoved(const sbSGridEntity& record, void* user);
    static void s_OnGridEntityMoved(const sbSGridEntity& record, void* user);
    void FeedTriggers(uint32_t uid, bool removed, const weEntity* entity); // entity: null when not known

    sacActiveEntityList m_active;
    sacDamageTotals m_damageTotals;
    sacLevelActorList m_levelActors; // not owned; in order of entering the level
    kxVector<size_t> m_civilSlots;   // storage kept for the step: where its round lists the civilians
    weComponentManager* m_simu = nullptr;
    sbGridManager* m_grid = nullptr;   // observed, not owned
    spPathManager* m_paths = nullptr;  // not owned
    kxVector<sacCoItem*> m_supplyItems;           // not owned; in order of entering the level
    kxVector<sacCoItem*> m_doors;                 // not owned; in order of entering the level
    kxVector<sacCoItem*> m_windows;               // not owned; in order of entering the level
    kxVector<sacCoSimuActor*> m_simulated;        // not owned; in order of creation
    std::map<uint32_t, sacCoTrigger*> m_triggers; // not owned (made here); by owner UID
    uint64_t m_triggersChanged = 0;               // counts insertions and removals in m_triggers
    sacTriggerIndex m_triggerIndex;
    std::vector<sacCoTrigger*> m_visit;           // scratch of FeedTriggers
};
