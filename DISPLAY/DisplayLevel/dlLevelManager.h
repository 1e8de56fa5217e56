#pragma once
// The level display: the level scene (its action controller, graph engine and graph helper), the
// ground, the buildings, the lights and light sets and the rest of the level's graphics, reached
// through the display manager.
// At each level load the prepared ground files are checked against the level's source scene with a
// small stamp, "Data/Gfx/<dir>/VGD_<title>.dat" (kept below the cache folder), rebuilt when out of
// date, then loaded; the level's background colour and fog come with them. The entity hooks are
// virtual so that the display's routing can be followed. Main thread only.
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlBurnManager.h"
#include "DISPLAY/DisplayLevel/dlGroundManager.h"
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "GRAPHIC/GraphicElement/geTimer.h"
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/math/mmFrustum.h"

#include <cstdint>
#include <memory>

class diItemManager;
class dispPluginList;
class duUnitManager;
class geQuadTreeNode;
class lgtLight;
class sgINode;
class sgRenderList;
class stCtrl;
class kxStreamIO;
class mgCamera;
class sgActionCtrl;
class sgGraphEngine;
class sgGraphHelper;
class swSimuManager;
class weEntity;
class wpPropertySet;
struct mmFrustum;
struct sgRenderPass;

// The stamp of the prepared level files (16 bytes, little-endian): the source scene's date (day
// number and second of the day, UTC), the format version, and from version 5 the tile size of the
// split as the f32 it was compared with.
struct dlLevelDataStamp
{
    static constexpr uint32_t VERSION = 5;
    static constexpr uint32_t SIZE = 16;

    int32_t day = 0;
    int32_t second = 0;
    uint32_t version = 0;
    float tileSize = 0.0f;

    // Reads what the bytes give: a record cut short keeps the fields it does not reach at their start
    // values (and so asks for a rebuild); the tile size is read only from version 5 on.
    void Read(kxStreamIO& stream);
    bool Write(kxStreamIO& stream) const; // version 5, all 16 bytes; false when the stream took less
    // Out of date: the source scene (when it exists) is newer, the version is below 5, or the tile
    // size differs from the level's (exact comparison of the stored f32).
    bool IsStale(const kxDateTime* sceneDate, float groundTileSize) const;
};

// The fitting of the sun's shadow camera to a view, without state: the inputs the level display
// gathers each frame and the camera they give.
struct dlShadowFit
{
    static constexpr float LIGHT_HEIGHT = 20000.0f; // world units (cm) of the shadow light above z 0
    static constexpr float LIGHT_RANGE = 50000.0f;  // the shadow camera's far plane; near at 5 %

    // The view's centre ray: N the centre of the near plane, D the unit direction to the far plane's
    // centre, V = normalise(position - target). False when the view's matrices cannot be inverted.
    static bool s_CentreRay(mgCamera& view, mmPnt3<float>& nearCentre, mmPnt3<float>& direction,
                            mmPnt3<float>& toEye);
    // The aim point of the frame: a ground hit becomes the aim and is remembered (everHit set); a miss
    // keeps the remembered aim, or before any hit takes the view's target dropped to z 0.
    static void s_Aim(bool hit, const mmPnt3<float>& hitPoint, const mgCamera& view, bool& everHit,
                      mmPnt3<float>& aim);
    // low + (high - low) x max(0, V.z): the high scale looking straight down, the low one looking
    // horizontally or up.
    static float s_ElevationScale(const mmPnt3<float>& toEye, float low, float high);
    // The point of the sun ray through the aim point at the light height; false (light unchanged)
    // when the sun direction has no height (S.z = 0).
    static bool s_LightPosition(const mmPnt3<float>& aim, const mmPnt3<float>& sun, mmPnt3<float>& light);
    // The orthographic height: (frustum scale + elevation scale) x max(distance, minimum length);
    // a distance not above the minimum gives the minimum camera.
    static float s_OrthoHeight(float frustumScale, float elevationScale, float distance, float minimumLength);
    // The shadow map's side: 1024 texels for shadow quality 3, else 512.
    static int32_t s_MapSize(int32_t shadowQuality) { return shadowQuality == 3 ? 1024 : 512; }
};

class dlLevelManager : public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr int32_t CLASS_SLOTS = 42; // node class ids the level scene's actions know

    // Called once per ground root and once per building root loaded, when set (the loading page's
    // progress).
    static inline void (*s_loadingProgress)() = nullptr;

    // The level's "DISPLAY"/"Background" (a text property; else empty). It names files that are
    // written, so only a relative name of letters, digits, '_', '-', '/' and '\' may pass: another
    // is reported and gives false with an empty name.
    static bool s_GetBackground(wpPropertySet* level, kxString& out);
    // The stamp's path of a background name: "Data/Gfx/<dir>/VGD_<title>.dat".
    static kxString s_StampPath(const kxString& background);

    dlLevelManager();
    virtual ~dlLevelManager(); // Shutdown

    // The scene: the action controller (42 class slots) with the game's scene classes, the graph
    // engine on it and its graph helper. Keeps the simulation manager, the display's property set and
    // the display's level-loaded byte (none may be null but the simulation). A second call keeps the
    // scene. False when the scene could not be made (nothing kept then).
    bool Init(swSimuManager* simu, wpPropertySet* displayProps, uint8_t* levelLoaded);
    // Forgets the unit display, releases the light-set manager, then destroys the helper, the graph
    // engine (with every node), the controller and the game timer.
    void Shutdown();
    virtual bool Start() { return m_lights.Start(); }
    // The level named by the level settings: the prepared files refreshed when their stamp is out of
    // date (the source scene "Data/Gfx/<background>.sg" imported, its GROUND node split, the stamp
    // written last and only when every file was written), the ground loaded into the level quadtree,
    // then the background colour and fog read from "DISPLAY"; the light sets then watch the grid.
    // False, reported, when the source scene has no GROUND node or a load failed; the level-loaded
    // byte is then not set. A level without a background loads no ground and succeeds.
    virtual bool LoadLevel(wpPropertySet* level);
    // At every level unload: the light sets, the buildings and the ground go, the motion cache lets
    // its motions go, the game shaders' geometry shared by mesh pieces goes, and the banks drop what
    // nobody holds.
    virtual void Unload();
    // Per frame: the buildings' visibility against the view camera (fade objects, masks of opened
    // rooms; see dlBuildingManager::UpdateVisibility; no fading without a camera), then, while a level
    // is loaded, its "DISPLAY"/"BackgroundColor" becomes the engine's clear colour (0 when the level
    // names none); the sun's moves reach the light sets; with a
    // frame record the scene's particle systems advance (step: the frame time x the game speed, 0
    // while paused; now: the game clock, ms).
    // The show-quadtree flag becomes the quadtree nodes' debug switch.
    void Update(const mgCamera* camera, const cglSFrameInfo* frame = nullptr, bool showQuadTree = false);
    geTimer* GetTimer() const { return m_timer.get(); } // null before Init

    // The level scene culled against the frustum (traced when the one-shot culling trace is given,
    // which is cleared), then, the device's lights removed, drawn pass by pass with the display context.
    // Nothing without a scene.
    void RenderScene(const mmFrustum& frustum, dispPluginList& context, kxVector<sgRenderPass>& passes,
                     bool* traceCulling = nullptr);

    static constexpr uint8_t BLOCK_VERSION = 2;
    static constexpr uint8_t BURN_BLOCK_VERSION = 1;
    // The level display state: BEGIN, version 2, the burn block (the burn manager's marks; applied
    // only when a save game is read), the building block (roofs, room lists, hidden masks; read from
    // version 2 on), END.
    // A stored block that holds nothing between its version and END (written before it held its
    // sub-blocks) reads as such. False when the stream ended.
    [[nodiscard]] virtual bool LevelSerialize(kxStreamIO& stream);

    // Entity hooks of the display's routing: creation goes to the light sets, then the buildings;
    // destruction the other way; entering the level to the light sets, then the buildings; leaving to
    // the buildings, then the light sets.
    virtual void CreateComponents(weEntity* entity, wpPropertySet* props);
    virtual void DestroyComponents(weEntity* entity);
    virtual void OnEntityEnterLevel(uint32_t levelType, weEntity* entity);
    virtual void RemoveEntity(weEntity* entity);

    dlGroundManager* GetGroundManager() { return &m_ground; }
    dlBuildingManager* GetBuildingManager() { return &m_buildings; }
    dlLightSetManager* GetLightSetManager() { return &m_lights; }
    dlBurnManager* GetBurnManager() { return &m_burn; }
    sgGraphEngine* GetGraphEngine() const { return m_graph.get(); }     // null before Init
    sgActionCtrl* GetActionCtrl() const { return m_controller.get(); } // null before Init
    sgGraphHelper* GetGraphHelper() const { return m_helper.get(); }   // null before Init
    uint8_t* GetLevelLoadedFlag() const { return m_levelLoaded; }
    // The ambient colour of the level's sun light (red, green, blue, alpha; 0 to 1 a channel), which the
    // world display pushes as the device ambient of each frame. Taken from the current sun (the light
    // sets' default sun unless a sun entity is in the level) when a level loads, when an entity enters
    // or leaves it and at every update (the sun's colours may be edited or read back from a saved
    // game); opaque black before the first of these.
    const float* GetSunAmbient() const { return m_sunAmbient; }
    void SetSunAmbient(float r, float g, float b, float a = 1.0f)
    {
        m_sunAmbient[0] = r, m_sunAmbient[1] = g, m_sunAmbient[2] = b, m_sunAmbient[3] = a;
    }
    bool HasDynamicShadows() const { return IsDynamicShadowActive(); }

    // ---- dynamic shadows of the sun -------------------------------------------------------------------
    // Init sets the dynamic-shadows flag from the global "DynamicShadows" and a usable shadow-map mode
    // (depth or float) of the engine, the optimized flag from "OptimizedDynShadows"; the world display
    // may set either before an update.
    void SetDynamicShadows(bool on) { m_dynamicShadows = on; }
    void SetOptimizedShadows(bool on) { m_optimizedShadows = on; }
    bool IsOptimizedShadows() const { return m_optimizedShadows; }
    // The flag is set and the level has no sun or its sun casts shadows ("Cast_shadows").
    bool IsDynamicShadowActive() const;
    // The units whose actors cast in optimized mode (not owned; may be null).
    void SetUnitManager(duUnitManager* units) { m_units = units; }
    // Per frame, while the world display's dynamic shadows are on: the shadow light placed at the
    // light height above the point the view looks at, along the sun, and the orthographic shadow
    // camera fitted to the view (low and high elevation scales widen it as the view looks down);
    // in optimized mode the casters are the meshes of the units and items whose doubled bounding
    // sphere is in the view's frustum (and the items' speed trees). The aim point is the ground hit of
    // the view's centre ray, else the last hit, else (before any hit) the view's target at z 0.
    // The casters of the frame before are dropped first; then nothing more without a view camera.
    void UpdateDynamicShadows(mgCamera* view, diItemManager* items, float lowScale, float highScale);
    // Empties the casters and their render list (each update starts with it; also the level's unload).
    void ClearShadowCasters();
    // Renders the shadow map of the frame from the shadow camera, for the shadow plug-in (id 0) of the
    // list, which receives the map, the camera's matrices and the sun's shadow settings. Nothing unless
    // the shadows are active, the engine's shadow maps are supported and the list has the plug-in.
    // The trees (may be null) draw into the map too.
    void RenderShadowMap(dispPluginList& plugins, stCtrl* trees);
    const mgCamera& GetShadowCamera() const { return m_shadowCamera; }
    const mmPnt3<float>& GetShadowAim() const { return m_shadowAim; }
    const kxVector<sgINode*>& GetShadowCasters() const { return m_shadowCasters; }
    sgRenderList* GetShadowRenderList() const { return m_shadowList.get(); }
    lgtLight* GetShadowLight() const { return m_shadowLight.get(); }
    // Shadow maps rendered since construction.
    uint32_t GetShadowMapRenders() const { return m_shadowRenders; }
    uint32_t GetBackgroundColor() const { return m_backgroundColor; } // 0xAARRGGBB
    bool UsesFog() const { return m_useFog; }
    const dispFogSettings& GetFog() const { return m_fog; }

private:
    // Points the motion sound and particle handlers at this scene (null: at nothing).
    void AttachEventHandlers(sgGraphEngine* graph);
    // The sun ambient from the current sun light's ambient colour (kept when there is no sun light).
    void RefreshSunAmbient();
    // The level scene, on the default heap; Shutdown resets them helper first, controller last.
    kxHeapOwner<sgActionCtrl> m_controller;
    kxHeapOwner<sgGraphEngine> m_graph;
    kxHeapOwner<sgGraphHelper> m_helper;
    // The game timer, published as the process-wide scene timer while the display lives: particle
    // systems stamp their start and take their updates on the same game clock.
    kxHeapOwner<geTimer> m_timer;
    swSimuManager* m_simu = nullptr;
    wpPropertySet* m_displayProps = nullptr;
    uint8_t* m_levelLoaded = nullptr;
    float m_sunAmbient[4] = {0, 0, 0, 1};
    geQuadTreeNode* m_quadTree = nullptr; // the grid's, hung under the scene root while a level is loaded
    uint32_t m_backgroundColor = 0;
    bool m_loaded = false; // from LoadLevel to Unload
    bool m_useFog = true; // until a level says
    dispFogSettings m_fog;

    // Dynamic shadows.
    bool m_dynamicShadows = false;
    bool m_optimizedShadows = false;
    mgCamera m_shadowCamera;
    mmFrustum m_viewFrustum; // the view's, stored by the update for the casters' culling
    std::unique_ptr<lgtLight> m_shadowLight;
    std::unique_ptr<sgRenderList> m_shadowList;
    kxVector<sgINode*> m_shadowCasters;
    duUnitManager* m_units = nullptr;
    mmPnt3<float> m_shadowAim;
    bool m_shadowAimHit = false;       // the ground has been hit once: the aim is that hit
    bool m_flatSunReported = false;    // a sun without height is reported once
    mmMatrix44 m_shadowMatrices[2];    // projection, then view: the plug-in points at them
    uint32_t m_shadowRenders = 0;

    // The stamp check and the rebuild; false when the rebuild could not be done.
    bool RefreshPreparedFiles(const kxString& background);
    dlGroundManager m_ground;
    dlBuildingManager m_buildings;
    dlLightSetManager m_lights; // released by Shutdown, before the scene that holds its sun
    dlBurnManager m_burn;       // borrows the buildings' and the ground's meshes
};
