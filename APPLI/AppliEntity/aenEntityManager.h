#pragma once
// The owner of every entity of the world. It creates entities from class files, gives them their
// UID, name and level layer, finds them by name and UID, takes them out of the world into a trash
// can (from which the editor's undo brings them back), deletes them, hides and shows them, keeps the
// entity groups consistent with their members, counts entities per type, and reads and writes the
// entity list of a level layer in level files and save games. One global instance (s_Create), made by
// the world manager next to the manager hub, whose component managers create each entity's
// components.
//
// An entity is in exactly one of: the live list (in the world), the trash list (out of the world,
// restorable), the hidden set (out of the world until shown again), or deleted. Names are lower case
// and looked up through a name map; the latest entity named wins a name. Every walk whose order
// decides a result follows the lists' order of insertion or increasing UIDs. Main thread only.
#include "APPLI/AppliEntity/aenEntityObserver.h"
#include "APPLI/AppliEntity/aenGroupObserver.h"
#include "KXLIB/Core/kxInstruction.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxStringHashMap.h"
#include "KXLIB/Core/kxVector.h"
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityList.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/wmBaseManager.h"

#include <cstdint>

class aenEntity;
class aenEntityGroup;
class aenManagerAccess;
class kxStreamIO;
class kxVString;
class sbHiddenEntities;
class sgINode;
class weEntity;
class wpPropertySet;

// What NewEntity creates.
struct aenNewEntityParams
{
    const char* classPath;  // "Data\%s.class" form
    uint16_t type;          // sbEEntityType; 0: the class file decides
    uint32_t uid;           // 0: none yet (SetupEntity gives one)
    uint32_t featureFlags;  // wins over the class file's value
    bool addToLiveList;
};

class aenEntityManager : public wmBaseManager
{
public:
    static constexpr uint8_t LEVEL_VERSION = 1;         // version of the level block written
    static constexpr uint8_t LIST_VERSION = 6;          // version of the entity list block written
    static constexpr uint32_t OBSERVER_ROOM = 40;       // entity observers reserved for
    static constexpr uint32_t NAME_MAP_ROOM = 100;      // entries the name map is made for
    static constexpr uint64_t MESSAGE_TIME = 5000;      // milliseconds a console message stays on screen
    static constexpr uint32_t COUNTED_TYPES = 20;       // types 0..19 have a counter
    static constexpr uint32_t DEFAULT_FEATURES = weFEATURES_DEFAULT; // entities without a stored value
    // Entities (records and hidden records) one entity list may announce: a list that announces more
    // is refused before any entity is made.
    static constexpr uint32_t MAX_LIST_ENTITIES = 16384;

    // Kinds of the actor subsystem's active-entity list that the manager handles every step.
    static constexpr int32_t ACTIVE_MOVE_OUT = sacACTIVE_MOVE_OUT;
    static constexpr int32_t ACTIVE_SHOW = sacACTIVE_SHOW;

    // The global manager, made once (a second call returns the first); s_Destroy deletes it.
    static aenEntityManager* s_Create(aenManagerAccess* hub, wpPropertySet* statistics);
    static void s_Destroy();
    static aenEntityManager* s_Get() { return s_instance; }

    // Neither pointer is owned; either may be null (no components created, no statistics declared).
    aenEntityManager(aenManagerAccess* hub, wpPropertySet* statistics);
    // Deletes every entity as LevelRelease does; removes the hooks and its console commands' context.
    ~aenEntityManager() override;

    // Manager protocol.
    // Base Create; registers the console commands "Destroy" and "ShowPickingTrace"; declares the
    // statistics in group "ENTITY_STATS" of the statistics set (S32, label): "TOTAL", "ENTITY_%s"
    // for the types 1..19, "HIDDEN" and "TRASHCAN"; installs the entity naming hook and publishes
    // s_SetEntityHidden as the global hide hook.
    void Create() override;
    void Release() override; // base Release, then both hooks are removed
    bool Start() override;   // base Start; takes a consumer bit of the simulation events; true
    // An empty block of version 1. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void Update() override {} // the per-step work is ProcessEvents
    // The base, then every entity is deleted whatever its layer (DestroyComponents, no observers): the
    // trash, then the live list, each from the last to the first, then the hidden ones; counters 0,
    // groups and names forgotten.
    void LevelRelease(uint32_t levelType) override;
    void LevelReset(uint32_t levelType) override; // as LevelRelease
    using wmBaseManager::LevelCreate;
    virtual bool LevelCreate(uint32_t levelType, wpPropertySet* levelSettings); // the base; true
    // A block of version 1 holding the base level serialisation and the entity list of the layer (see
    // the source for the layout). Writing saves the layer's entities that pass the occasion; reading
    // creates them, and a layer that still holds entities is emptied first (reported). False when the
    // stream ended before the block did; the entities read so far stay.
    [[nodiscard]] virtual bool LevelSerializeEntities(uint32_t levelType, kxStreamIO& stream, uint32_t version, uint32_t occasion);

    // Creation.
    // An aenEntityGroup (listed among the groups) for type GROUP, an aenEntity otherwise; added to the
    // live list when asked; a given UID is entered in the UID group whose range holds it (-1 when
    // none); then LoadClass(classPath, hub, type, featureFlags); total and the type's counter + 1.
    aenEntity* NewEntity(const aenNewEntityParams& params);
    // The same for an aenEntity of type 0 (the class decides), DEFAULT_FEATURES and the node as
    // its main node, without UID.
    aenEntity* NewEntityFromNode(const char* classPath, sgINode* mainNode, bool addToLiveList);
    // Gives the entity its UID group (CHARACTER 1; else layer 0 -> 2, layer 1 -> 3, other -> 0), its
    // UID and name (null or empty: the class name followed by the next value of the name counter that
    // is not taken), places its grid position component (weCOMP_SB_ENTITY_POSITION) at the pose with
    // the ghost mode, links every component, sets its layer and tells the entity observers. Positions
    // in cm, angles in radians. False, after the report, when no UID could be had (nothing else is done).
    bool SetupEntity(const char* name, aenEntity* entity, uint32_t levelType, bool ghost, float px, float py,
                     float pz, float rx, float ry, float rz);
    // The form used for the static items of a level scene: no position; every component linked.
    bool SetupEntityAtNode(const char* name, aenEntity* entity, uint32_t levelType);
    // NewEntity({classPath, 0, 0, DEFAULT_FEATURES, live}) then SetupEntity. The entity; null when it
    // could not be set up (it is then deleted).
    aenEntity* CreateEntity(const char* name, const char* classPath, uint32_t levelType, bool ghost, float px,
                            float py, float pz, float rx, float ry, float rz);

    // Lookup.
    aenEntity* FindEntityByName(const kxString& name); // any case; null when absent
    aenEntity* FindEntityByUID(uint32_t uid) const;    // UID group 2; null when absent
    aenEntity* FindLiveEntity(uint32_t uid) const;     // in the live list; null when absent
    // Counts (and appends to out, when given) the live entities of the layer, neither CLONE nor
    // STATIC_ITEM, whose save mode passes the occasion: 1 always, 2 when the occasion is 0, 3 when it
    // is 1, 0 never. In live-list order.
    int32_t CollectEntitiesOfLevel(uint32_t levelType, kxVector<aenEntity*>* out, uint32_t occasion) const;
    // The same over the hidden set, skipping STATIC_ITEM only, whatever the layer; increasing UIDs.
    int32_t CollectHiddenEntities(uint32_t levelType, kxVector<aenEntity*>* out, uint32_t occasion) const;

    // Removal.
    // Takes the entity out of the world into the trash (true at once when it is there): a group
    // leaves the groups and its members lose their member observers; the interface deselects it; a
    // hidden one leaves the hidden set; the trash observers are told; it leaves its groups and its
    // layer (NotifyObservers) and the live list; the entities linked to its grid position go to the
    // trash too. False for null.
    bool MoveToTrash(aenEntity* entity);
    // Deletes the entity (Release, then delete) after taking it out of the trash, or of the live
    // list, of every group and of the name map; true when it was in the trash.
    bool DeleteFromTrash(aenEntity* entity);
    void DeleteEntity(aenEntity* entity); // MoveToTrash, then DeleteFromTrash
    // A live STATIC_ITEM stays (true); another live entity goes to the trash, and a CHARACTER or
    // CONTACT is deleted at once; a hidden entity of UID group 2 goes to the trash; otherwise false.
    bool DestroyEntityByUID(uint32_t uid);
    // Back from the trash into the live list, in the layer, the creation observers told again; a group
    // is listed among the groups again and its members get their member observers back. False when
    // the UID is not in the trash.
    bool RestoreFromTrash(uint32_t uid, uint32_t levelType);
    // Every entity of the trash, then of the live list (each from the last), then the hidden ones, is
    // moved to the trash and deleted; the name map is emptied.
    void DestroyAll();

    // Groups.
    // aenEntityGroup::AddMember; when added, the entity gets the member observer of the group and the
    // group observers' on-added are called. False as AddMember.
    bool AddToGroup(aenEntityGroup* group, aenEntity* entity);
    // aenEntityGroup::RemoveMember; the member observer leaves the entity; when it was a member the
    // group observers' on-removed are called. The member, or null.
    aenEntity* RemoveFromGroup(aenEntityGroup* group, aenEntity* entity);
    void ClearGroup(aenEntityGroup* group); // RemoveFromGroup of each member
    aenEntityGroup* FindGroupByUID(uint32_t uid) const; // among the groups in the world; null when none
    const kxVector<aenEntityGroup*>& GetGroups() const { return m_groups; }

    // Hides (hide) or shows an entity of UID group 2: a group does it for each member; another entity
    // only when it has a grid position component, then for each entity linked to it. Hiding takes it
    // out of the world (interface deselection, NotifyObservers, out of the live list) into the hidden
    // set; showing puts it back live in the manager's active layer. "Entity %d doesn't exist" on
    // channel -1 for an unknown UID. Works on the global manager; nothing without one.
    static void s_SetEntityHidden(uint32_t uid, bool hide);
    bool IsHidden(uint32_t uid) const;

    // Once per simulation step: removal requests among the new simulation events (type 1, UID in the
    // second argument), then the active-entity list's entries of kind 10 (the entity is moved far out
    // of the world) and 11 (a hidden entity is shown), which leave the list; then the requested
    // entities are destroyed (DestroyEntityByUID).
    void ProcessEvents();

    // DEFAULT_FEATURES without weFEATURE_EXPLOSION unless the explosion component
    // (weCOMP_SAC_EXPLOSION) can explode, without weFEATURE_PARTICLES unless the particle component
    // (weCOMP_DI_PARTICLES) has a named particle system, without weFEATURE_LOGICAL_STATES unless the
    // logical-state component (weCOMP_SAC_LOGICAL_STATE) has states. Stored as
    // the entity's feature flags and returned.
    uint32_t ComputeFeatures(aenEntity* entity);
    // The feature flags a save game stores for the entity: those its components were made with, and
    // the bit of each feature component it holds (explosion, particles, logical states), so that a
    // loaded game makes every component whose block the save holds. The entity is not changed.
    static uint32_t SavedFeatures(const aenEntity* entity);

    // Observers (appended; the first equal record is removed; false when absent).
    void AddEntityObserver(const aenEntityObserver& observer);
    bool RemoveEntityObserver(const aenEntityObserver& observer);
    void AddGroupObserver(const aenGroupObserver& observer);
    bool RemoveGroupObserver(const aenGroupObserver& observer);

    // Wiring by the world manager (not owned; null: none). The hidden set must outlive the manager or
    // be unset before it goes.
    void SetHiddenEntities(sbHiddenEntities* hidden) { m_hidden = hidden; }
    sbHiddenEntities* GetHiddenEntities() const { return m_hidden; }
    void SetActiveEntityList(sacActiveEntityList* active) { m_active = active; }
    // The file whose entity list is read next, named in the reports of its records ("" for none).
    void SetReadingFile(const char* name) { m_readingFile = name ? name : ""; }

    const weEntityList& GetLiveList() const { return m_live; }
    const weEntityList& GetTrashList() const { return m_trash; }
    aenManagerAccess* GetManagerAccess() const { return m_hub; }
    uint32_t GetNameCount() const { return m_names.Size(); }

    // Statistics: total = the per-type counters + hidden + trash. A hidden entity leaves its type's
    // counter for the hidden count while it is hidden.
    int32_t GetTotal() const { return m_total; }
    int32_t GetTypeCount(uint32_t type) const { return type < COUNTED_TYPES ? m_typeCounts[type] : 0; }
    int32_t GetTrashCount() const { return m_trashCount; }
    int32_t GetHiddenCount() const { return m_hiddenCount; }

    // The process-wide picking-trace switch of the console command "ShowPickingTrace", read by the
    // cursors and the fire picking.
    static bool s_GetPickingTrace() { return s_pickingTrace; }
    static void s_SetPickingTrace(bool on) { s_pickingTrace = on; }
    // The global hide hook: s_SetEntityHidden while a manager is created, null otherwise.
    using HideHook = void (*)(uint32_t uid, bool hide);
    static HideHook s_GetHideHook() { return s_hideHook; }

private:
    struct PendingMember
    {
        aenEntityGroup* group;
        uint32_t uid;
    };

    void SetUIDGroup(aenEntity* entity, uint32_t levelType) const;
    bool NameEntity(aenEntity* entity, const char* name);
    void TellCreated(weEntity* entity);
    void TellTrashed(weEntity* entity);
    void TellGroup(aenEntityGroup* group, weEntity* member, bool added);
    void CountIn(uint16_t type);
    void CountOut(uint16_t type);
    void Hide(aenEntity* entity);
    void Show(aenEntity* entity);
    void SetHidden(uint32_t uid, bool hide);
    void SetHidden(uint32_t uid, bool hide, kxVector<uint32_t>& visited);
    void DeselectInInterface(uint32_t uid);
    void ForgetName(aenEntity* entity);
    void LeaveAllGroups(aenEntity* entity);
    void DeleteEverything();
    void EmptyLayer(uint32_t levelType, uint32_t occasion);
    // Undoes NewEntity of an entity read from a list that is not kept (in the live list or in no
    // list, in no group yet), by pointer, and deletes it; counted: it is in the statistics.
    void DropReadEntity(aenEntity* entity, bool counted = true);
    bool WriteEntityList(uint32_t levelType, kxStreamIO& stream, uint32_t version, uint32_t occasion);
    bool ReadEntityList(uint32_t levelType, kxStreamIO& stream, uint32_t version, uint32_t occasion);
    void RegisterConsoleCommands(void* context);

    static void s_OnNaming(weEntity* entity, const char* newName, void* user);
    static void s_OnMemberLeaves(weEntity* entity, void* user);
    static void s_ConsoleDestroy(const kxVString& words, void* user);
    static void s_ConsolePickingTrace(const kxVString& words, void* user);

    weEntityList m_live;
    kxVector<aenEntityObserver> m_observers;
    aenManagerAccess* m_hub;
    weEntityList m_trash;
    kxVector<aenEntityGroup*> m_groups;        // in the world, in order of creation
    kxVector<aenEntityGroup*> m_trashedGroups; // groups in the trash, whose members are still followed
    kxVector<aenGroupObserver> m_groupObservers;
    int32_t m_total;
    int32_t m_typeCounts[COUNTED_TYPES];
    int32_t m_trashCount;
    int32_t m_hiddenCount;
    wpPropertySet* m_statistics;
    int32_t m_nameCounter;
    kxStringHashMap<aenEntity*> m_names;
    kxVector<sacActiveEntity> m_activeCopy;
    uint32_t m_eventConsumer;
    kxString m_scratchName;
    kxString m_readingFile;
    sbHiddenEntities* m_hidden;
    sacActiveEntityList* m_active;

    static inline aenEntityManager* s_instance = nullptr;
    static inline bool s_pickingTrace = false;
    static inline HideHook s_hideHook = nullptr;
};
