#pragma once
// The level's light-set manager: for every unit, civilian, item and static item it decides which
// lights light it (its light set, 0xB070), and it owns the light components (0xB071) of items and
// light entities. It keeps the sun: a default sun of its own ("VN2_LIGHT", a point light far up),
// replaced while a sun light entity is in the level (the latest one that entered; when it leaves,
// the one before it comes back). A light set is computed when its entity enters the level or moves
// in the grid, after its data is read, when a sun enters or leaves and when a light near it moves:
// its static lights, the sun unless a building stands between (fire vehicles always keep it) and
// the lights of the level quadtree within 1000 cm that reach it. The scene's light-set update then
// draws every mesh of an entity with its entity's set, and the level meshes marked 0x20 with the
// sun: for an entity's meshes when its set is computed, for every mesh before the next draw after a
// change that no move brings (a level, a sun, a light that leaves or is switched, dimmed or
// recoloured). A still scene refreshes nothing. Main thread only.
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmMatrix44.h"
#include "KXLIB/math/mmPnt3.h"
#include "SIMU/SimuBase/sbCellManager.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <memory>

class dispShadowPlugin;
class dlBuildingManager;
class dlCoLight;
class dlCoLightSet;
class dlCoSunLight;
class dlLight;
class sbGridManager;
class sgActionCtrl;
class sgGraphEngine;
class sgIActionDepthFirst;
class sgINode;
class sgLight;
class weEntity;
struct sbSGridEntity;

class dlLightSetManager : public weComponentManager
{
public:
    static constexpr float QUERY_RADIUS = 1000.0f;  // cm around an entity for nearby lights
    static constexpr float SUN_DELAY = 0.5f;        // seconds after the sun's last move
    static constexpr uint16_t LIT_BY_SUN = 0x20;    // user word bit of level meshes lit by the sun

    // The sun as the level describes it: its shadow value, shadow colour (red, green, blue) and
    // intensity. `sun` null: no sun record (density 0.5, grey 128 at intensity 1).
    struct SunShadow
    {
        float shadowValue = 0.5f;
        uint8_t shadowColour[3] = {128, 128, 128};
        float intensity = 1.0f;
    };

    // Fills the plug-in (holds-shadow-data set, density 1 - the shadow value clamped to 0..1, the
    // caster position, the sun camera's projection then view matrix, kept by the caller) and sets the
    // game loader's shadow ambient colour to the shadow colour / 255 times the intensity, alpha 1.
    static void s_PrepareSunShadow(dispShadowPlugin& plugin, const SunShadow* sun, const mmPnt3<float>& casterPosition,
                                   const mmMatrix44* projectionThenView);

    static dlLightSetManager* s_Get() { return s_instance; } // the initialised manager, or null

    dlLightSetManager();
    ~dlLightSetManager() override;

    // Becomes the instance; keeps the building display (may be null) and the graph engine; makes the
    // scene's light-set update draw meshes with the light sets; makes the default sun under the
    // scene root. levelLoaded is not used.
    void Init(dlBuildingManager* buildings, sgGraphEngine* graph, sgActionCtrl* controller, uint8_t* levelLoaded);
    void Release() override; // the default sun goes

    // At the end of a level load: watches the grid (may be null), lights the collision meshes with
    // the sun. True.
    bool LevelLoad(wpPropertySet* level, sbGridManager* grid);
    // Forgets the level's sets, light components and suns (the default sun comes back) and the grid.
    void LevelRelease(uint32_t levelType) override;

    // Light sets for items, firemen, fire vehicles, civilians and static items; light components for
    // items and light entities (a dlCoSunLight for a light entity whose class says LightType "0").
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    // A light component that leaves takes its lights out of every light set (and the sets are
    // computed again without them); a sun that leaves gives the sun back to the one that entered
    // before it, or to the default sun.
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    using weComponentManager::Update;
    // Per frame: half a second after the sun's last move, the sun's light reaches every light set.
    void Update(const cglSFrameInfo* frame);

    // Computes the entity's light set again and refreshes its meshes (see above). Entities without a
    // light set, position or node keep theirs; while a saved level or game is read only the meshes
    // are refreshed.
    void UpdateEntityLightSet(weEntity* entity);
    // A light entity moved from old to new (cm): the light sets its lights may reach are computed
    // again (the entities in flagged cells within (range + 500) cm of either place for a shadow-
    // casting point or spot light, every light set otherwise).
    void PropagateLightMove(weEntity* entity, const mmPnt3<float>& newPosition, const mmPnt3<float>& oldPosition);

    dlCoSunLight* GetSunComponent() const; // the current sun entity's component, or null
    sgLight* GetSunLight() const;          // the current sun's light node
    dlLight* GetCurrentSun() const { return m_currentSun; }
    dlLight* GetDefaultSun() const { return m_defaultSun.get(); }
    const kxVector<sgINode*>& GetGlobalLights() const { return m_globalLights; }
    const kxVector<dlCoLightSet*>& GetLightSets() const { return m_lightSets; }
    const kxVector<dlCoLight*>& GetLightComponents() const { return m_lightComponents; }
    bool IsSunMoved() const { return m_sunMoved; }

    // A change that every mesh's light set must follow (see above): the next draw refreshes them all.
    void MarkMeshesStale() { m_meshesStale = true; }
    bool AreMeshesStale() const { return m_meshesStale; }
    // Before a draw: the scene's light-set update over the whole scene when marked, else nothing.
    void RefreshStaleMeshes();

    // The scene's light-set update of a mesh: the entity's set for a mesh of an entity with one, the
    // sun for a level mesh marked 0x20; false (not refreshed, not descended) otherwise.
    static bool s_OnUpdateLightSet(sgINode& node, sgIActionDepthFirst& action);
    static void s_OnGridAdded(const sbSGridEntity& record, void* manager);
    static void s_OnGridRemoved(const sbSGridEntity& record, void* manager);
    static void s_OnGridMoved(const sbSGridEntity& record, void* manager);

private:
    void MakeSunCurrent(dlCoLight* sun);
    void RestoreDefaultSun();
    void SunChanged();                    // global lights, collision meshes and markers follow the sun
    // Out of every set, then (when asked) every set computed again without them.
    void ForgetLights(dlCoLight* light, bool recompute);
    // Off the lists and out of the suns, its lights out of every set.
    void ForgetComponent(dlCoLight* light, bool recompute);
    void UpdateAllLightSets();
    bool IsLeavingLight(const sgLight* light) const;
    void CollectAround(const mmPnt3<float>& position, float range, weEntity* self);

    sbGridManager* m_grid = nullptr;
    kxVector<sgLight*> m_query; // scratch of the nearby-light query
    sgGraphEngine* m_graph = nullptr;
    kxVector<sgINode*> m_globalLights;
    dlLight* m_currentSun = nullptr;
    std::unique_ptr<dlLight> m_defaultSun;
    sgLight* m_defaultSunNode = nullptr; // owned
    kxVector<dlCoLight*> m_suns;         // sun components in the order they entered; the last one shines
    kxVector<dlCoLightSet*> m_lightSets;
    kxVector<dlCoLight*> m_lightComponents;
    dlBuildingManager* m_buildings = nullptr;
    sbEntitySet m_scratch;
    const dlCoLight* m_leaving = nullptr; // whose lights the computation passes over
    bool m_sunMoved = false;
    float m_sunTimer = 0.0f; // seconds
    bool m_observing = false;
    bool m_meshesStale = true;

    static inline dlLightSetManager* s_instance = nullptr;
};
