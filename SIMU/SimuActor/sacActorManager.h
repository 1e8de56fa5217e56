#pragma once
// The actor manager: the component manager of the simulated actors (units, people, items). The
// simulation manager creates, owns and drives it. So far it holds the active-entity list and answers
// the manager protocol, the per-step and per-frame updates and the actor picking queries with no
// actor of its own: no actor components are created yet.
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
class sbGridManager;
class spPathManager;
class weEntity;
template <class T> struct mmPnt3;

class sacActorManager : public weComponentManager
{
public:
    sacActorManager() = default;
    ~sacActorManager() override = default;

    // Base Create; keeps the owner (the simulation manager, not owned). True.
    bool Init(weComponentManager* simuManager);
    using weComponentManager::LevelCreate;
    // The level's actors over the grid (null for level types other than 0). True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbGridManager* grid, spPathManager* paths);
    using weComponentManager::Update;
    void Update(const cglSFrameInfo* step);      // one step of every simulated actor
    bool UpdateAnims(const cglSFrameInfo* frame); // the actors' part of the per-frame update; true
    // The first actor the segment hits: its unique id, or 0. No actor exists yet: 0.
    uint32_t PickActorOnSegment(const mmPnt3<float>& origin, const mmPnt3<float>& end, mmPnt3<float>* hit,
                                bool flag, float thickness, bool flag2);

    sacActiveEntityList& GetActiveEntityList() { return m_active; }
    weComponentManager* GetSimuManager() const { return m_simu; }

private:
    sacActiveEntityList m_active;
    weComponentManager* m_simu = nullptr;
};
