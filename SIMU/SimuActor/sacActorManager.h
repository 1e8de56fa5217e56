#pragma once
// The actor manager: the component manager of the simulated actors (units, people, items). The
// simulation manager creates, owns and drives it. It holds the active-entity list, keeps the actor
// entities of the level (items, firemen, vehicles, civilians) in the order they entered it, runs the
// units' step and writes the actors' blocks of the desync dump.
// The actor components themselves are still made by the entities' other managers. The per-actor
// ray test works on any entity with a placed scene node, for the actors a query's holder
// (sacActorHolder) names.
#include "SIMU/SimuActor/sacActiveEntityList.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <unordered_map>

struct cglSFrameInfo;
class sbGridManager;
class kxStreamIO;
class sacCoUnit;
class sgINode;
class spPathManager;
class weEntity;
template <class T> struct mmPnt3;

class sacActorManager : public weComponentManager
{
public:
    sacActorManager() = default;
    ~sacActorManager() override; // the damage states forget its active-entity list

    // Base Create; keeps the owner (the simulation manager, not owned). True.
    bool Init(weComponentManager* simuManager);
    using weComponentManager::LevelCreate;
    // The level's actors over the grid (null for level types other than 0). True.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps, sbGridManager* grid, spPathManager* paths);
    void Release() override;                         // clears the lists; the damage states forget the list
    void LevelRelease(uint32_t levelType) override; // empties the active-entity list and the lists
    // Items, firemen, vehicles and civilians are listed in the order they enter the level; leaving
    // (or losing its components) first removes every active entry of the entity.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;
    void DestroyComponents(weEntity* entity) override;
    // Appends the unit components of the listed units (firemen and vehicles) of that entity type.
    void GetActorsOfType(uint16_t entityType, kxVector<sacCoUnit*>& out) const;
    // The actors' blocks of the desync dump, each a u32 CRC-32 of its bytes and its name in stream
    // form: "RANDOM" (one draw of the simulation generator), "ACTOR/UNIT_POS" (units' positions
    // truncated toward zero), "ACTOR/CAPACITIES" (stamina of unit sets), "ACTOR/DAMAGE" (life points),
    // "ACTOR/CIVIL_POS" (civilians' positions). 0.
    uint32_t WriteSyncDump(kxStreamIO& out, uint32_t unused = 0);
    const kxVector<weEntity*>& GetLevelActors() const
    {
        Compact();
        return m_levelActors;
    }
    using weComponentManager::Update;
    void Update(const cglSFrameInfo* step);      // one step of every listed unit
    bool UpdateAnims(const cglSFrameInfo* frame); // the actors' part of the per-frame update; true
    // The first actor the segment hits: its unique id, or 0. No actor exists yet: 0.
    uint32_t PickActorOnSegment(const mmPnt3<float>& origin, const mmPnt3<float>& end, mmPnt3<float>* hit,
                                bool flag, float thickness, bool flag2);
    // The ray test of one actor: true when the ray from origin along ray (a unit direction) hits the
    // actor no farther than sqrt(squaredLimitCm2) cm from origin; the hit point (cm) goes to hit when
    // given. Least form until actors carry their own collision shapes: an actor is hit where the ray
    // enters the local bounding box of its position component's scene node, whether the node is
    // shown or hidden; an actor without a position component, or without a graphic node with a box,
    // is never hit. flag and secondLimit are not used by this form. False for a null actor.
    bool TestActorRay(weEntity* actor, const mmPnt3<float>& origin, const mmPnt3<float>& ray, mmPnt3<float>* hit,
                      bool flag, float squaredLimitCm2, float secondLimit) const;
    // The scene node of the actor's position component (entity position, else simple position);
    // null without one.
    static sgINode* s_GetActorNode(weEntity* actor);

    sacActiveEntityList& GetActiveEntityList() { return m_active; }
    weComponentManager* GetSimuManager() const { return m_simu; }

private:
    void Forget(weEntity* entity);

    sacActiveEntityList m_active;
    void Compact() const; // drops the holes left by entities that left, keeping the order

    // Not owned; in order of entering the level. An entity that leaves leaves a null hole, dropped
    // once holes are half the list (or when the list is handed out), so leaving stays O(1).
    mutable kxVector<weEntity*> m_levelActors;
    mutable std::unordered_map<const weEntity*, size_t> m_slot; // entity -> index; membership only
    mutable size_t m_holes = 0;
    weComponentManager* m_simu = nullptr;
};
