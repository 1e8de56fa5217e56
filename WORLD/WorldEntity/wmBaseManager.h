#pragma once
// Base of every manager of the world (entity manager, world manager, simulation manager and those
// below it, AI, display, sound and network managers). It fixes the life-cycle protocol: create,
// start, update, save and release the manager; create, start, save, reset and release each level
// layer. The owner constructs a manager, names it (SetName) and drives the operations; overrides call
// the base operation so that the build states stay true. The states are bookkeeping only: no base
// operation refuses a call in the wrong state.
//
// Build state: 0 released -> 1 (Create) -> 2 (Start) -> 0 (Release). Each level layer:
// 0 -> 1 (LevelCreate) -> 2 (LevelStart) -> 1 (LevelReset) -> 0 (LevelRelease).
//
// Construct managers after the property statics (wpProperty, wpPropertySet) exist.
#include "WORLD/WorldBase/wbPropertySet.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdint>

class kxStreamIO;

// Level layers (32-bit).
enum sbELevelType : uint32_t
{
    sbLEVEL_LEVEL = 0,   // the level layer
    sbLEVEL_MISSION = 1, // the mission layer, loaded on top of the level
    sbLEVEL_NONE = 255,
};

enum wmEBuildState : uint32_t
{
    wmBUILD_RELEASED = 0,
    wmBUILD_CREATED = 1,
    wmBUILD_STARTED = 2,
};

class wmBaseManager
{
public:
    static constexpr uint32_t NAME_SIZE = 16; // bytes of the name buffer, terminator included
    static constexpr uint32_t NAME_KEPT = 14; // characters SetName keeps at most

    // States 0, active level type 0, name "NO NAME". Declares in group "BASE" of its property set
    // "BuildState" (U32, label), "Level_BuildState" (U32, label) and "Name" (character buffer, label
    // and hidden), none kept: they only give the members a value from a template or INI the set has.
    wmBaseManager();
    virtual ~wmBaseManager(); // destroys the descriptor set and the property set
    wmBaseManager(const wmBaseManager&) = delete;
    wmBaseManager& operator=(const wmBaseManager&) = delete;

    virtual void Create();  // build state 1
    virtual void Release(); // build state 0
    virtual bool Start();   // build state 2; true
    // The manager's save-game block. The base writes nothing; true. False means the stream ended.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream, uint32_t version);
    virtual void Update(); // nothing in the base; owners call it from their own update
    // Layer 0 or 1: that layer's state 1; other values change nothing. True.
    virtual bool LevelCreate(uint32_t levelType);
    virtual void LevelRelease(uint32_t levelType); // that layer's state 0
    virtual bool LevelStart(uint32_t levelType);   // that layer's state 2; true
    // The manager's level data: the base hands the stream to the descriptor set's level
    // serialisation, which moves nothing; true. False means the stream ended.
    [[nodiscard]] virtual bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version);
    virtual void LevelReset(uint32_t levelType); // that layer's state 1
    virtual void SetActiveLevelType(uint32_t levelType);

    // Copies the name (null: empty) keeping at most its first 14 characters; true when it was kept
    // whole (fewer than 15 characters).
    bool SetName(const char* name);
    const char* GetName() const { return m_name; }

    uint32_t GetBuildState() const { return m_buildState; }
    uint32_t GetLevelBuildState() const { return m_levelBuildState; }
    uint32_t GetMissionBuildState() const { return m_missionBuildState; }
    uint32_t GetActiveLevelType() const { return m_activeLevelType; }
    wpPropertySet* GetPropertySet() { return &m_properties; }
    wbPropertySet* GetDescriptorSet() { return &m_descriptors; }

protected:
    // The state of a level layer; null for a value other than 0 and 1.
    uint32_t* LayerState(uint32_t levelType);

    uint32_t m_buildState;
    uint32_t m_levelBuildState;
    uint32_t m_missionBuildState;
    uint32_t m_activeLevelType;
    wpPropertySet m_properties;
    char m_name[NAME_SIZE];
    wbPropertySet m_descriptors;
};
