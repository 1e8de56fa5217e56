#pragma once
// The component manager of the whole simulation ("SimuManager"). The world manager creates it once per
// game and calls Init; from then on it owns the simulation's sub-managers (fire, actor, path, campaign,
// and the house manager while a level layer exists), the command and task factories, the hidden set
// and the per-game simulation globals (random seed, mission settings, simulation settings and events).
// The fixed-step task "Simu" calls Update (the tick) and the per-frame task "Anims" UpdateAnims. Every
// entity and level hook is forwarded to the sub-managers in a fixed order, and the level's lists of
// its own simulation components are kept here.
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuBase/sbHiddenEntities.h"
#include "SIMU/SimuWorld/swComponentList.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
class kxStreamIO;
class sacActorManager;
class sanCoAnimPlayList;
class sanCoAnimPlayer;
class sanMotionCache;
class sbCoEntityPosition;
class sbCoSimplePosition;
class sbCoWaypoint;
class sbCommandFactory;
class sfiCoHotPoint;
class sbGridManager;
class sbTaskFactory;
class sfiFireManager;
class sgINode;
class shHouseManager;
class spPathManager;
class swCampaignManager;
class weComponent;

class swSimuManager : public weComponentManager
{
public:
    // Serialize block. Written 5: from version 4 the block also carries the shared random seed, so
    // that a loaded game goes on drawing the numbers the saved one would have (every peer and every
    // replay of it alike); older versions are still read.
    static constexpr uint8_t SAVE_VERSION = 5;
    static constexpr uint8_t LEVEL_VERSION = 5; // LevelSerialize block

    swSimuManager(); // empty lists, no sub-managers; named "SimuManager"
    ~swSimuManager() override; // Release when still initialised

    // In order: base Create and the entity table; random seed, mission settings (country from the
    // global setting "Country"), simulation settings and events; the motion cache; the actor manager;
    // the campaign manager (which loads the empty mission); the fire manager; the command and task
    // factories; the path manager; the PATH and FIRE properties; the four picking hooks. True.
    bool Init(void* entityTable, void* unused);
    void Release() override; // everything owned, in reverse order; the globals are destroyed
    bool Start() override;   // base, campaign given the fire manager, fire, path, actor; AND of them
    // The save-game block: BEGIN, version 5, the base, the campaign, [v <= 2: a legacy group, dropped],
    // fire, [v >= 2: actors], [v >= 4: the shared random seed, u32], END. The seed goes with the game
    // so that a loaded game draws the numbers the saved one would have drawn next; a block older than
    // version 4 leaves the current seed. Saves of versions 2 to 4 that this game wrote before the
    // actors' block existed lack it and are read so; from version 5 it is always there.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    using weComponentManager::Update;
    void Update() override; // the actor manager's base update (not the tick)
    using weComponentManager::LevelCreate;
    // Base, then GridSizeX/GridSizeY of group "SIMU" from the level set; for level type 0 the house
    // manager and its grid with the "GRID" properties; motion cache purged; fire, path and actor
    // managers' LevelCreate. AND of the results.
    bool LevelCreate(uint32_t levelType, wpPropertySet* levelProps) override;
    void LevelRelease(uint32_t levelType) override;
    bool LevelStart(uint32_t levelType) override;
    // Base (the property set), then BEGIN, version 5, [v < 2: house grid], [v > 2: fire], [v > 3: actors],
    // [v > 4: campaign], END. A version 5 whose actors' block is missing (earlier builds wrote it so)
    // is refused ("Incompatible file version. Unable to load file", false) where the actors' begins.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;
    void LevelReset(uint32_t levelType) override;
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    // The "Simu" tick: active-entity countdowns, house manager, simulation events, fire, path, actors,
    // campaign, in this order. The step record goes unchanged to every sub-manager.
    void Update(const cglSFrameInfo* step);
    // The "Anims" frame: nothing while the clock is paused; else play lists, players and the actors'
    // animation update (whose answer is returned; true without actor manager).
    bool UpdateAnims(const cglSFrameInfo* frame);

    sbGridManager* GetCellManager() const; // null without house manager
    void SetCinematicFlag(uint8_t flag) { m_cinematic = flag; }
    uint8_t GetCinematicFlag() const { return m_cinematic; }

    // Whether the segment from a to b (cm) hits one of the level's static scene nodes, tried in the
    // order they were added; the first hit ends the search: its world point goes to hit and the node
    // to node (each when given). A node is hit where the segment meets a triangle of a mesh of its
    // subtree (geRayPickActor); a node without meshes is never hit. Hidden nodes are shown for the
    // test and hidden again. False for identical points.
    bool PickStaticScene(const mmPnt3<float>& a, const mmPnt3<float>& b, mmPnt3<float>* hit, sgINode** node);
    // Registers a static collision node of the level (not owned; forgotten at LevelRelease).
    void AddStaticSceneNode(sgINode* node);
    // Replaces the static collision nodes of the level by a copy of the list (the building display's).
    void SetStaticSceneNodes(const kxVector<sgINode*>& nodes) { m_staticNodes = nodes; }
    const kxVector<sgINode*>& GetStaticSceneNodes() const { return m_staticNodes; }

    // Accepts or refuses a candidate point of FindPositionNear (filter argument given back).
    using PositionFilter = bool (*)(const mmPnt3<float>& candidate, void* argument);
    // A cell near the target where the entity may stand to act on it: cells of the band of
    // bandRadiusCm / 100 cells around the target's cell (clipped to the grid) are scanned in lines
    // from the side of the entity, alternating around its row or column; a cell is taken when the
    // entity can reach it in the sector model, its height plus heightOffsetCm lies within maxDistanceCm
    // of the target (vertically: strictly) and the filter accepts it (without a filter: when the static
    // scene does not block the way to the target). out receives the cell's centre at the cell's
    // height. False without a level grid, without an entity position, or when no cell qualifies.
    bool FindPositionNear(mmPnt3<float>& out, weEntity* entity, float maxDistanceCm, float bandRadiusCm,
                          float heightOffsetCm, const mmPnt3<float>& target, PositionFilter filter,
                          void* filterArgument);

    // Codes of CheckAttackPosition.
    static constexpr int32_t ATTACK_NO_AIM = 0;      // the unit cannot aim from there (or has no unit component)
    static constexpr int32_t ATTACK_TOO_CLOSE = 1;   // nearer than the minimum distance, or an attack blocked
    static constexpr int32_t ATTACK_OUT_OF_REACH = 3; // out of range, no free aim point, or the way blocked
    static constexpr int32_t ATTACK_OK = 5;
    // Whether the unit (a fireman or a fire vehicle with a unit component) can act on targetCm from
    // candidateCm for the command ("attackfire", "attackfire_down", ...): out of range (rangeFactor x
    // its base range, vertically or horizontally) 3; nearer than minDistanceCm 1; then the unit's aim
    // from the candidate decides (0 when it has none): a fireman's attack posture (ChooseAttackPosture)
    // gives his nozzle, a vehicle's sprinkler aim (ComputeSprinklerAim) its turret, whose nozzle is that
    // of posture 2 aimed at the target (GetAimedNozzleMatrix), a water tower's its nacelle
    // (PlaceNacelle); free aim points within 1.5 x its reach, and the static scene and the holder's
    // actors between the nozzle and the target decide (5 when clear). A fireman's blocked
    // "attackfire" gives 1, every other blocked way 3. hit receives the picking's hit point.
    // actorHolder is a sacActorHolder of the actors that may block the way (null: none).
    int32_t CheckAttackPosition(weEntity* unit, const char* command, const mmPnt3<float>& targetCm,
                                const mmPnt3<float>& candidateCm, float minDistanceCm, float rangeFactor,
                                void* actorHolder, mmPnt3<float>* hit);
    // The same test as the fire commands ask it: within rangeMaxCm (the unit's FireAttackRangeMax)
    // and no nearer than rangeMinCm, with the hot point's attack zone choosing a fireman's postures.
    // profile comes back as the tag of the fireman's chosen posture ("attackfire", "attackfire_down",
    // ...) and hit receives the point where the way to the target was checked. Same codes.
    // posture (when given) receives the attack posture the evaluation aimed with: a fireman's chosen
    // one, 2 for a vehicle's sprinkler, -1 for a water tower's nacelle or when none was chosen.
    int32_t EvaluateFirePosition(weEntity* unit, const char*& profile, const mmPnt3<float>& targetCm,
                                 const mmPnt3<float>& standCm, float rangeMinCm, float rangeMaxCm,
                                 const sfiCoHotPoint* hotPoint, mmPnt3<float>* hit, int32_t* posture = nullptr);

    // When the entity stands in a door or window cell (sbCELL_OPENING or sbCELL_OPENING_RAISED) of the
    // level grid: the point 100 cm beyond the first door (item type 1) or window (2) registered in the
    // cell, on the side away from the entity (along the item's negated Y axis when the entity stands
    // on that side or exactly at the item), into out, and true. False outside the grid, in any other cell, or
    // without such an item. The item type is that of the item's component (sacCoItem).
    bool IsInOpening(weEntity* entity, mmPnt3<float>& out);

    // A free standing place for an actor that approaches a point (a vehicle driving up to a
    // hydrant): the point itself when the actor may stand there, else the centre of the nearest
    // cell, ring by ring within searchRadiusCm (x ascending, then y), that lies in a sector of the
    // actor's movement layer (vehicles for fire vehicles, else people), that the path manager's reach
    // flood from the point marks, and that holds nothing else (no blocking flag, no other entity, no
    // heat reaching it). True and the place into out when found; false without a level grid, an
    // actor, or a point outside the grid.
    bool FindApproachPosition(mmPnt3<float>& out, const weComponent* actorPosition, float searchRadiusCm,
                              const mmPnt3<float>& point) const;

    sfiFireManager* GetFireManager() const { return m_fire.get(); }
    spPathManager* GetPathManager() const { return m_path.get(); }
    sacActorManager* GetActorManager() const { return m_actors.get(); }
    swCampaignManager* GetCampaignManager() const { return m_campaign.get(); }
    shHouseManager* GetHouseManager() const { return m_house.get(); }
    sbHiddenEntities& GetHiddenEntities() { return m_hidden; }
    sbCommandFactory* GetCommandFactory() const { return m_commands.get(); }
    sbTaskFactory* GetTaskFactory() const { return m_tasks.get(); }
    // The level's components of each kind, in the order they entered the level.
    const kxVector<sbCoSimplePosition*>& GetSimplePositions() const { return m_simplePositions.Get(); }
    const kxVector<sbCoEntityPosition*>& GetEntityPositions() const { return m_entityPositions.Get(); }
    const kxVector<sanCoAnimPlayList*>& GetPlayLists() const { return m_playLists.Get(); }
    const kxVector<sanCoAnimPlayer*>& GetPlayers() const { return m_players.Get(); }
    const kxVector<sbCoWaypoint*>& GetWaypoints() const { return m_waypoints.Get(); }

    // Process-wide values bound to the PATH and FIRE properties.
    static uint32_t s_smokePointMaxExtract;     // "FIRE.SmokePoint_MaxExtractDistance", 5

private:
    // Reading: whether the campaign's block, and not the actors', stands at the stream's position.
    static bool CampaignBlockFollows(kxStreamIO& stream);
    // The attack-position test over a range in cm (see CheckAttackPosition); profile, when given,
    // receives a fireman's posture tag, posture (when given) the posture index aimed with.
    int32_t AttackPositionCode(weEntity* unit, const char* command, const mmPnt3<float>& targetCm,
                               const mmPnt3<float>& candidateCm, float minDistanceCm, float rangeCm,
                               const sfiCoHotPoint* hotPoint, void* actorHolder, mmPnt3<float>* hit,
                               const char** profile, int32_t* posture = nullptr);
    static bool s_LineOfSight(const mmPnt3<float>& a, const mmPnt3<float>& b, float thickness, bool staticOff,
                              mmPnt3<float>* hit, sgINode** node, void* context);
    // Entity picking between a and b; holder is a sacActorHolder (null: no actors). With testActors,
    // a ray from b toward a is tried on the holder's actors in their order: the first one hit gives
    // its node and false (blocked). Then with testStatic, false when the static scene is hit from b
    // toward a; otherwise true (clear).
    static bool s_PickEntities(void* holder, const mmPnt3<float>& a, const mmPnt3<float>& b, float ignored,
                               bool testStatic, bool testActors, mmPnt3<float>* hit, sgINode** node, void* context);
    static bool s_FindFreePosition(mmPnt3<float>* out, const mmPnt3<float>& point, float radiusCm, weEntity* entity,
                                   void* context);
    static bool s_PickStatic(const mmPnt3<float>& a, const mmPnt3<float>& b, mmPnt3<float>* hit, void* context,
                             sgINode** node);
    // The action-cell hook: the test below on the level's grid (refused without one).
    static bool s_ActionCell(weEntity* unit, int32_t x, int32_t y, const mmPnt3<float>& reference, float heightOffset,
                             float range, const mmPnt3<float>& target, sbActionCellFilterFn filter, void* user,
                             mmPnt3<float>* accepted, void* context);

public:
    // The action-cell test on a grid: the point C is the centre of the cell (x, y) at the cell's height
    // plus the height offset. Refused when the cell or the reference point's cell lies outside the
    // grid, when the cell cannot be reached from the reference point in the unit's movement layer
    // (its sectors), when |target z - C z| is not below the range or |target - C| exceeds it; then the
    // filter decides (none: accepted). C is written to the accepted point when accepted.
    static bool s_TestActionCell(sbGridManager* grid, weEntity* unit, int32_t x, int32_t y,
                                 const mmPnt3<float>& reference, float heightOffset, float range,
                                 const mmPnt3<float>& target, sbActionCellFilterFn filter, void* user,
                                 mmPnt3<float>* accepted);

private:

    uint8_t m_cinematic = 0;
    kxVector<sgINode*> m_staticNodes;
    swComponentList<sbCoSimplePosition> m_simplePositions;
    swComponentList<sbCoEntityPosition> m_entityPositions;
    void* m_entityTable = nullptr;
    swComponentList<sanCoAnimPlayList> m_playLists;
    swComponentList<sbCoWaypoint> m_waypoints;
    kxOwner<swCampaignManager> m_campaign;
    kxOwner<sbCommandFactory> m_commands;
    kxOwner<sbTaskFactory> m_tasks;
    swComponentList<sanCoAnimPlayer> m_players;
    kxOwner<sfiFireManager> m_fire;
    kxOwner<spPathManager> m_path;
    kxOwner<sacActorManager> m_actors;
    sbHiddenEntities m_hidden;
    kxOwner<sanMotionCache> m_motionCache;
    kxOwner<shHouseManager> m_house;
    bool m_initialised = false;
};
