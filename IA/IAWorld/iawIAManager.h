#pragma once
// The AI manager: the component manager of the AI ("IAManager"), second in the manager hub after
// the simulation manager. It keeps the AI actors (component 0x0C09) of the entities that are in a
// level, ordered by their entity's unique id so that every peer of a network game runs them in the
// same order, and the fixed-step task "IA" updates them once per simulation step. The world manager
// creates, initialises and deletes it. Main thread only.
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
class iadCoActor;
class kxStreamIO;
class swSimuManager;
class weEntity;

class iawIAManager : public weComponentManager
{
public:
    static constexpr uint8_t SERIALIZE_VERSION = 1; // save-game block written

    iawIAManager(); // named "IAManager"; no actor, not paused, not initialised
    ~iawIAManager() override;

    // Keeps the entity table and the simulation manager (neither owned; either may be null). A
    // second call replaces them.
    void Init(void* entityTable, swSimuManager* simuManager);
    // The fixed-step task "IA": unless paused (or without a step record), every listed actor runs
    // one step (iadCoActor::Update), in the order of its entity's unique id.
    void UpdateActors(const cglSFrameInfo* step);
    void SetPause(bool pause) { m_paused = pause; }
    bool IsPaused() const { return m_paused; }

    // The AI's part of the world manager's save-game block: BEGIN, version 1, END. False when the
    // stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void Release() override;                         // forgets the actors; base release
    void LevelRelease(uint32_t levelType) override;  // forgets the actors of a released level layer
    void DestroyComponents(weEntity* entity) override;                // the entity's actor leaves
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override; // its actor is listed
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override; // its actor leaves

    // Lists an actor (not owned) under the unique id of its entity; a listed actor keeps its place.
    // Null is ignored.
    void AddActor(iadCoActor* actor, uint32_t entityUID);
    bool RemoveActor(const iadCoActor* actor); // false when it was not listed
    uint32_t GetActorCount() const { return static_cast<uint32_t>(m_actors.size()); }
    iadCoActor* GetActor(uint32_t i) const { return i < m_actors.size() ? m_actors[i].actor : nullptr; }

    void* GetEntityTable() const { return m_entityTable; }
    swSimuManager* GetSimuManager() const { return m_simuManager; }

private:
    struct Entry
    {
        uint32_t uid;
        iadCoActor* actor; // not owned: the entity owns its components
    };

    kxVector<Entry> m_actors; // ascending unique id
    void* m_entityTable = nullptr;
    swSimuManager* m_simuManager = nullptr;
    bool m_paused = false;
};
