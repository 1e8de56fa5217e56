#pragma once
// The AI manager ("IAManager"), the component manager of the AI, second in the manager hub after the
// simulation manager. It makes the AI's command and task names creatable by name, gives every
// fireman, fire vehicle and civilian its command stack (0x0C08) and AI actor (0x0C09), keeps the
// stacks and actors of the entities in level layer 0, and runs the actors once per simulation step
// (the fixed-step task "IA"), ordered by their entity's unique id so that every peer of a network
// game runs them in the same order. It owns the navigation layer (iapNavigatorManager) and forwards
// it every life-cycle call, entity hook, step and save. The world manager creates, initialises and
// deletes it. Main thread only.
//
// Save block: BEGIN, version 3, [stored version below 2: the legacy inner block], [version 3 and up:
// the navigator manager's block], END. Level block: BEGIN, version 2, the manager's properties,
// [version above 1: the navigator manager's level block], END. Commands, stacks and actors are saved
// with their entities.
#include "IA/IACommand/iacTaskCreationContext.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
class iacCoCommandStack;
class iacCommandFactory;
class iacTaskFactory;
class iadCoActor;
class iapNavigatorManager;
class kxStreamIO;
class swSimuManager;
class weEntity;

class iawIAManager : public weComponentManager
{
public:
    static constexpr uint8_t SERIALIZE_VERSION = 3; // save-game block written
    static constexpr uint8_t LEVEL_VERSION = 2;     // level block written

    iawIAManager(); // named "IAManager"; no actor, not paused, not initialised
    ~iawIAManager() override;

    // Base Create; keeps the entity table and the simulation manager (neither owned; either may be
    // null) and takes the simulation's factories and actor manager from it; registers the command
    // and task names; creates the navigator manager. A second call does nothing.
    void Init(void* entityTable, swSimuManager* simuManager);
    // The same from a context made by the caller (tools and tests without a whole simulation).
    void InitContext(const iacTaskCreationContext& context);

    // The fixed-step task "IA": unless paused (or owned, or without a step record), every listed
    // actor runs one step (iadCoActor::Update), in the order of its entity's unique id, over the list
    // as it was when the step began; an actor whose entity was deleted meanwhile is skipped. Then
    // the navigator manager's step, in every case.
    void UpdateActors(const cglSFrameInfo* step);
    void SetPause(bool pause) { m_paused = pause; }
    bool IsPaused() const { return m_paused; }
    // While an owner is set, the actors are not run (only the navigation layer is).
    void SetOwner(void* owner) { m_owner = owner; }
    void* GetOwner() const { return m_owner; }

    // Reading a save block of version 1 without the former AI block (END right after the version),
    // as earlier builds wrote it, reads no such block.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // Reading where the hub's END tag stands (earlier builds wrote no level block here) reads nothing.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;
    // The navigator manager (released) and the factory objects go, their names taken off the
    // simulation's factories with them; base release.
    void Release() override;
    bool Start() override;
    void Update() override;
    using weComponentManager::LevelCreate;
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelSettings) override;
    void LevelRelease(uint32_t levelType) override; // the lists are emptied for every layer
    bool LevelStart(uint32_t levelType) override;
    void LevelReset(uint32_t levelType) override;
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    // Lists an actor (not owned) under the unique id of its entity; a listed actor keeps its place.
    // Null is ignored.
    void AddActor(iadCoActor* actor, uint32_t entityUID);
    bool RemoveActor(const iadCoActor* actor); // false when it was not listed
    uint32_t GetActorCount() const { return static_cast<uint32_t>(m_actors.size()); }
    iadCoActor* GetActor(uint32_t i) const { return i < m_actors.size() ? m_actors[i].actor : nullptr; }
    const kxVector<iacCoCommandStack*>& GetCommandStacks() const { return m_stacks; }

    void* GetEntityTable() const { return m_context.world; }
    swSimuManager* GetSimuManager() const { return m_context.simu; }
    const iacTaskCreationContext& GetContext() const { return m_context; }
    iapNavigatorManager* GetNavigatorManager() const { return m_navigator.get(); }

private:
    struct Entry
    {
        uint32_t uid;
        iadCoActor* actor; // not owned: the entity owns its components
    };

    iacTaskCreationContext m_context;
    // On the AI's heap; each takes its names off the simulation's factories when it goes, so the
    // simulation's factories must outlive them (they do: the simulation is released after the AI).
    kxHeapOwner<iapNavigatorManager> m_navigator;
    kxVector<Entry> m_snapshot; // the actor list as the current step began
    kxHeapOwner<iacCommandFactory> m_commandFactory;
    kxHeapOwner<iacTaskFactory> m_taskFactory;
    kxVector<iacCoCommandStack*> m_stacks;         // of the entities in layer 0
    kxVector<Entry> m_actors;                      // ascending unique id
    void* m_owner = nullptr;
    bool m_paused = false;
    bool m_initialised = false;
};
