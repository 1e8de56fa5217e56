#pragma once
// Everything placed in the world (a fireman, a vehicle, a room, a door, a hot point, a light, a sound
// source, a waypoint) is an entity: a world object (UID and UID group) with a type, a lower-case
// unique name, a property set (its configuration, filled from its class file), observers, and the
// components that carry its aspects, one per 16-bit type id. The managers create and destroy the
// components according to the entity's type, so the entity knows no concrete component class. The
// entity's block carries the saved state of every component that has its save flag set.
//
// Build state: 0 released (construction, Release, DestroyComponents), 1 declared (DeclareProperties),
// 2 with UID (AssignUID or loading).
//
// A process-wide naming hook (installed by the entity manager) sees every name before an entity takes
// it: through AssignUID, SetName or loading. Main thread only.
#include "KXLIB/Core/Base/kxSTLAllocator.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldBase/wbObject.h"
#include "WORLD/WorldEntity/weComponentIndex.h"
#include "WORLD/WorldEntity/weConfig.h"
#include "WORLD/WorldEntity/weEntityObserver.h"

#include <cstdint>
#include <functional>

class kxStreamBin;
class kxStreamIO;
class weComponent;

enum weEBuildState : uint32_t
{
    weBUILD_RELEASED = 0,
    weBUILD_DECLARED = 1,
    weBUILD_WITH_UID = 2,
    weBUILD_STATION_UNIT = 3, // a unit its fire station made for the mission
};

// Which level data an entity is written to (the entity manager decides).
enum weESaveMode : uint32_t
{
    weSAVE_NONE = 0,
    weSAVE_ALWAYS = 1,
    weSAVE_OCCASION_0 = 2, // only when the writer's occasion flag is 0
    weSAVE_OCCASION_1 = 3, // only when it is 1
};

// Bits of the entity's feature word. It is written in level and save files' entity lists, where an
// entity without a stored value reads as weFEATURES_DEFAULT; the entity manager computes the
// particle, explosion and logical-state bits from the components when it writes an entity whose
// features are automatic.
enum weEFeature : uint32_t
{
    weFEATURE_ANIMATED = 0x01,       // an item that gets an animation play list and player
    weFEATURE_PARTICLES = 0x02,      // has named particle effects (the particle display component)
    weFEATURE_EXPLOSION = 0x04,      // can explode (the explosion component)
    weFEATURE_LOGICAL_STATES = 0x08, // has logical states (the logical-state component)
    weFEATURES_DEFAULT = 0xFFFF,     // every bit of the stored word set
};

// Starts on a cache line (alignas): every simulation step reads the members grouped together in it
// for thousands of objects, and they then lie in the lines they were grouped for.
class alignas(64) weEntity : public wbObject
{
public:
    static constexpr uint8_t VERSION = 7;                 // block version written
    static constexpr uint32_t SCRATCH_BYTES = 2048;       // first size of the component scratch stream

    // Called before an entity takes a name, with the new name (never null: no name is the empty
    // text); the entity still has its former name during the call.
    using NamingHook = void (*)(weEntity* entity, const char* newName, void* user);
    // Component map: type id -> component (owned; an entry may hold null once its component was
    // destroyed), iterated in increasing id order.
    using ComponentMap = weComponentIndex;

    weEntity(); // type 0, build state 0, save mode 1, name "NO NAME", no component, no observer
    // Frees the observers, the texts and the property set and forgets the components without
    // releasing or deleting them (their managers run DestroyComponents first).
    ~weEntity() override;

    // The entity's block (version 7) in the stream's direction:
    //   BEGIN, version, wbObject block, name (string stream form), save mode (u32, v >= 5),
    //   an unused u32 (v = 6, read and dropped), features-auto (u8, v >= 6), property set block
    //   (v >= 2; missing properties are not created), component count (u32; read when v >= 3) and per
    //   component its id (u16), its block size (u32, v >= 4) and its block, END.
    // The version argument is handed on to the wbObject block, the property set and the components.
    // Only components with the save flag are written. A read record whose id the entity lacks is
    // traced ("Component 0x%04x not found in entity %d") and skipped by its stored size (from v 4);
    // a component that reads less than its stored size is realigned to the record's end, one that
    // reads more is reported and moved back to it. After reading, every component not linked yet is
    // linked with the UID. Reading sets build state 2 and passes the read name to the naming hook
    // before the entity takes it (lower-cased). False when the stream ended (or refused a write).
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;

    // Declares in group "ENTITY" of the property set, unless type is GROUP: "UID" (U32, label),
    // "BuildState" (U32, label and hidden), "Type" (enumeration, label and kept), "Class" (string,
    // label and hidden: the property set's name) and "Name" (string, label and hidden). Then a type
    // other than 0 becomes the entity's type (0 keeps it, e.g. the one the class file gave) and the
    // build state becomes 1. classPath is unused.
    virtual void DeclareProperties(const char* classPath, uint16_t type);
    // The same for every type, GROUP included, with "Class" only hidden.
    virtual void DeclareAllProperties(const char* classPath, uint16_t type);
    virtual void Release(); // build state 0
    // Releases and deletes every component in id order; the map entries stay, holding null. Build
    // state 0.
    virtual void DestroyComponents();
    // Takes the next UID of the entity's group (set the group first), passes the name to the naming
    // hook and takes it (null: empty), lower-cased; build state 2. False, with nothing changed, when
    // no UID could be had (no UID controller, a bad group, or the group's range is used up: all
    // reported).
    virtual bool AssignUID(const char* name);
    virtual wpPropertySet* GetPropertySet() { return &m_props; }
    // Calls every observer in registration order. Observers may add or remove observers meanwhile:
    // the round walks the list as it was, and an observer removed during the round is not called.
    virtual void NotifyObservers();

    // Components.
    weComponent* GetComponent(uint16_t typeId) const { return m_components.Get(typeId); } // null: none of that id
    // Stores an initialised component under its type id and returns the component it replaces there
    // (not deleted: the caller's to handle), or null. Null is ignored.
    weComponent* AddComponent(weComponent* component);
    // Removes the entry of the component's type id when it holds this component (the component is not
    // deleted); false otherwise.
    bool RemoveComponent(weComponent* component);
    const ComponentMap& GetComponents() const { return m_components; }

    // Passes the name to the naming hook, then takes it (null: empty) lower-cased. The UID stays.
    void SetName(const char* name);
    const kxString& GetName() const { return m_name; }

    uint16_t GetType() const { return static_cast<uint16_t>(m_type); }
    void SetType(uint16_t type) { m_type = type; }
    uint32_t GetBuildState() const { return m_buildState; }
    void SetBuildState(uint32_t state) { m_buildState = state; }
    uint32_t GetSaveMode() const { return m_saveMode; }
    void SetSaveMode(uint32_t mode) { m_saveMode = mode; }
    uint32_t GetFeatureFlags() const { return m_featureFlags; }
    void SetFeatureFlags(uint32_t flags) { m_featureFlags = flags; }
    bool GetFeaturesAuto() const { return m_featuresAuto; }
    // The feature bits whose components the entity's block carries (all by default): a component
    // that only a feature makes (s_FeatureOfComponent) is left out of the written block while its
    // bit is clear here, since a reader that makes the entity without that feature has nowhere to
    // put it. A level's entity list narrows it to the features it records, for its blocks.
    void SetWrittenFeatures(uint32_t flags) { m_writtenFeatures = flags; }
    uint32_t GetWrittenFeatures() const { return m_writtenFeatures; }
    // The feature bit that makes components of a type id, 0 for those made whatever the features.
    static uint32_t s_FeatureOfComponent(uint16_t typeId);
    void SetFeaturesAuto(bool on) { m_featuresAuto = on; }
    const kxString& GetClassFile() const { return m_classFile; }
    kxString& GetClassFile() { return m_classFile; }

    void AddObserver(const weEntityObserver& observer);    // appended; the same pair twice is called twice
    void RemoveObserver(const weEntityObserver& observer); // the first equal pair; absent: nothing
    uint32_t GetObserverCount() const { return static_cast<uint32_t>(m_observers.size()); }

    // The naming hook (null: none) and its user pointer.
    static void s_SetNamingHook(NamingHook hook, void* user);
    static NamingHook s_GetNamingHook() { return s_namingHook; }
    // The scratch stream that measures each written component block: created at start-up, freed at
    // shut-down. Without it (or while it is in use by a nested write) a stream of the call's own is
    // used.
    static void s_InitStatic();
    static void s_ReleaseStatic();

private:
    struct ObserverRecord
    {
        weEntityObserver observer;
        uint32_t serial; // tells a record apart from a later one with the same pair
    };

    void Declare(uint8_t classFlags);
    void CallNamingHook(const char* name);
    void TakeName(const char* name); // stored lower-cased; null empties it
    bool WriteComponents(kxStreamIO& stream, uint32_t version);
    bool ReadComponents(kxStreamIO& stream, uint32_t version, uint8_t stored);
    bool WriteComponentRecord(kxStreamIO& stream, uint32_t version, weComponent* component, kxStreamBin& scratch);
    bool ReadKnownComponent(kxStreamIO& stream, uint32_t version, weComponent* component, uint16_t id, bool sized,
                            uint32_t size);

    uint32_t m_type; // sbEEntityType; 32 bits wide so that the "Type" enumeration property can bind to it
    uint32_t m_featureFlags;
    ComponentMap m_components; // beside the type: a component look-up reads one place of the entity
    bool m_featuresAuto;
    kxString m_classFile;
    uint32_t m_buildState;
    uint32_t m_saveMode;
    weConfig m_props;
    kxString m_name;
    kxVector<ObserverRecord> m_observers;
    uint32_t m_nextObserverSerial;
    uint32_t m_writtenFeatures;

    static NamingHook s_namingHook;
    static void* s_namingHookUser;
    static kxStreamBin* s_scratch;
    static bool s_scratchBusy;
};
