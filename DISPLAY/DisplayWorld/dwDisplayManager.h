#pragma once
// The display manager: the component manager of the world display (named "DisplayManager" in the
// manager hub), owner of the display's sub-managers (level, item, unit and fire displays, the editor,
// cursors, status gauges, light-map settings), of the game's shader loaders and frame composers, of
// the picking actions and of the render-pass callback. It routes each entity to the displays of its
// type, saves the level display state, and each frame draws the level scene in its render passes into
// pooled targets, composes glow, fire and heat, draws the fade and presents.
#include "DISPLAY/DisplayWorld/dwRenderPassCallbackObject.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "KXLIB/SceneGraph/sgRenderPass.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <memory>

struct cglSFrameInfo;
class dedDisplayEditor;
class dfDisplayFireManager;
class diItemManager;
class duUnitManager;
class dwAnimSynchronizer;
class dlLevelManager;
class dwCursorManager;
class dwDisplayStatusManager;
class dwLightMapperSettings;
class fxRenderTarget;
class fxVN2Composer;
class fxVN2ComposerGF2;
class fxVN2HeatComposer;
class geActionLinksPicking;
class geActionVerticalPicking;
class geCanadairSelection;
class geCustomShaderLoader;
class mgEngineDx;
class mgImageClass;
class sgGraphHelper;
class sgINode;
class sgRollOverDispPlugin;
class snwSoundManager;
class stCtrl;
class swAirStrikeSelection;
class swSimuManager;

// The record the tree shadow sprites of a level are made with: their map mode and size (pixels).
struct dwTreeShadowMap
{
    uint32_t mode = 0, width = 0, height = 0;
};

class dwDisplayManager : public weComponentManager
{
public:
    static constexpr uint8_t LEVEL_BLOCK_VERSION = 3;
    static constexpr uint8_t BLOCK_VERSION = 1;

    // Named "DisplayManager", every display setting at its default, render technique 1, no
    // sub-manager yet; the global display manager.
    dwDisplayManager();
    // Release, then the plug-ins, the composers and the pass list; clears the global pointer when it
    // is this one.
    ~dwDisplayManager() override;

    static dwDisplayManager* s_GetInstance() { return s_instance; } // null when none exists

    // The one-time construction of the display, called by the world manager's Init (the simulation
    // and sound managers may be null): the shader loaders (the game's custom loader first, then the
    // water and the game material loaders, their pixel-shader 1.1 switches set) in the engine's
    // shader bank when an engine exists, the animation synchroniser, the picking actions, the
    // composers the device can run (heat and glow only with pixel shader 1.1), the level display and
    // its scene, the editor, the item, unit and fire displays, the status gauges, the light-map
    // settings, the render-pass callback, the cursor manager, the display context (7 plug-in slots,
    // 8 lights an object), the water-bomber marker (hidden, the fire stations' air-strike selection)
    // and the property set. A second call keeps everything and answers true.
    // When a sub-manager cannot be made or initialised: reported ("dwDisplayManager::Build : cannot
    // make the %s."), everything made is released, false.
    virtual bool Build(swSimuManager* simuManager, snwSoundManager* soundManager);

    void Release() override;
    // Starts the level display, the editor, the item, unit and fire displays (true when all do), then
    // reads the user display options of the global settings.
    bool Start() override;
    // The manager's save block: BEGIN, version 1, END; reading it sets the level-loaded flag. False
    // when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    // The level block, version 3: the base's level data, the level display's, then the unit display's
    // (stored version above 2) and the light-map settings' (above 1), each read only while bytes
    // remain. A newer block is reported and nothing more of it is read. False when the stream ended.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;
    using weComponentManager::LevelCreate;
    // Level type 0: the level display loads the level (false, reported, when it cannot) and the tree
    // shadow sprites' record follows the user's ShadowQuality; another type is reported
    // ("dwDisplayManager::LevelCreate : wrong sbELevelType."). Then the editor, item, unit and fire
    // displays hear of it and the level's display settings are copied from the mission settings.
    bool LevelCreate(uint32_t levelType, wpPropertySet* level) override;
    void LevelRelease(uint32_t levelType) override;
    // 0: the cursor manager picks in the level graph; 255: it picks nothing. Forwarded to the editor.
    void SetOwner(uint32_t owner);
    uint32_t GetOwner() const { return m_owner; }

    // Routing: the editor first; ITEM to the item display, HOTPOINT and SMOKEPOINT to the fire
    // display, FIREMAN, FIREVEHICLE and CIVIL to the item then the unit display; the level display
    // last for every entity.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    // The level display, the editor, the unit, item and fire displays, in this order.
    void DestroyComponents(weEntity* entity) override;
    // The editor, the level display, then by type: FIREMAN, FIREVEHICLE and CIVIL to the unit then
    // the item display; ITEM to the item display; WAYPOINT, HOTPOINT and SMOKEPOINT to the fire display.
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    // The entity leaves the picked state, the status gauges and the fire display's selection, then the
    // editor, the item, unit, fire and level displays.
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    dwCursorManager* GetCursorManager() const { return m_cursorManager.get(); }       // null before Build
    dfDisplayFireManager* GetFireManager() const { return m_fireManager.get(); }      // null before Build
    dlLevelManager* GetLevelManager() const { return m_levelManager.get(); }          // null before Build
    diItemManager* GetItemManager() const { return m_itemManager.get(); }             // null before Build
    duUnitManager* GetUnitManager() const { return m_unitManager.get(); }             // null before Build
    dedDisplayEditor* GetEditor() const { return m_editor.get(); }                    // null before Build
    dwLightMapperSettings* GetLightMapperSettings() const { return m_lightMapper.get(); } // null before Build
    dwRenderPassCallbackObject* GetRenderPassCallback() const { return m_passCallback.get(); } // null before Build
    dwAnimSynchronizer* GetAnimSynchronizer() const { return m_animSynchronizer.get(); } // null before Build
    // The shader bank's first loader, which the item and unit displays queue names in; null without an
    // engine or before Build.
    geCustomShaderLoader* GetCustomShaderLoader() const { return m_customLoader.get(); }
    // The water-bomber target marker, made hidden by Build and registered with the fire-station
    // manager as its air-strike selection; the play cursor hangs it in the level scene. Owned.
    geCanadairSelection* GetAirStrikeMarker() const { return m_airStrikeMarker.get(); }
    // The level display's static-item scene nodes (not owned), filled by the level display as the
    // level's scene loads; the world manager turns them into entities when a level starts.
    kxVector<sgINode*>& GetStaticItemNodes() { return m_staticItemNodes; }
    dispPluginList& GetContext() { return m_context; }
    uint8_t GetLevelLoaded() const { return m_levelLoaded; }
    const dwTreeShadowMap& GetTreeShadowMap() const { return m_treeShadowMap; } // of the last level created
    // The level's tree controller, which draws the trees and their shadow sprites after the opaque
    // pass: made by LevelCreate (level type 0) with the composite leaf map, the shadow record of the
    // user's ShadowQuality, burning trees on and level-of-detail distances of 3 and 30 tree heights;
    // deleted by LevelRelease. Null without a level.
    stCtrl* GetTrees() const { return m_trees.get(); }

    // The game's frame composers, made and initialised by Build: the heat haze and the glow composer
    // only with pixel shader 1.1 or later (null otherwise), the fallback blend always. Owned.
    fxVN2HeatComposer* GetHeatComposer() const { return m_heatComposer.get(); }
    fxVN2Composer* GetComposer() const { return m_composer.get(); }
    fxVN2ComposerGF2* GetComposerGF2() const { return m_composerGF2.get(); }

    // The per-frame task "Display": with owner 0 the item, unit and fire displays' updates and the
    // motion cache; the fade's time runs down; the camera override (CAMERA.Override: Fov in degrees,
    // Near, Far) reaches the current camera; the animation requests start; unless backdrop only, the
    // water's settings and the render-pass callback's lists for the next frame.
    using weComponentManager::Update;
    void Update(const cglSFrameInfo* frame);
    uint32_t GetFrameCount() const { return m_frames; }

    // One frame of the picture, called by the interface's "ViewRender" task (camera, overlay and
    // background may be null). Backdrop only: black, the background centred, the overlay and the
    // fade. Otherwise: the level's sun ambient for the frame; with pixel shader 1.1 the fire target,
    // and with glow the glow, scene and composed targets and three quarter-size work targets from the
    // post-effect engine's pool; the pass list; the scene drawn pass by pass; the glow, fire and heat
    // composition into the back buffer; the overlay, the fade, present. Nothing without a device.
    // Runs inside the application's profiler section "Render" under the root: a frame found in
    // another open section is reported once a run ("Profiler error: check the ... pairs (in %s)").
    using OverlayCallback = void (*)(void* context);
    void Render(mgCamera* camera, OverlayCallback overlay, void* context, const mgImageClass* background);
    // The level scene for the current camera: culled and drawn through the pass list (owner 0).
    void RenderScene();
    void RenderBackdrop(); // RenderScene with render technique 0 only
    // The pass list for these targets, rebuilt only when it is empty, when FxHeatEnable, FxFireEnable
    // or FxAlphaEnable changed since the last build or when the scene target differs from the first
    // pass's. Passes: "OPACITY pass" (1), "ALPHA pass" (2, sorted; FxAlphaEnable), "GLOW pass" (64;
    // pixel shader 1.1 with a glow target), "FIRE BLEND pass" (32, sorted; FxFireEnable), "ADDITIVE
    // pass" (4, sorted).
    void BuildRenderPasses(const std::shared_ptr<fxRenderTarget>& scene, const std::shared_ptr<fxRenderTarget>& glow,
                           const std::shared_ptr<fxRenderTarget>& fire);
    const kxVector<sgRenderPass>& GetRenderPasses() const { return m_passes; }
    uint32_t GetPassBuildCount() const { return m_passBuilds; } // times the pass list was rebuilt

    // A fade to black over `seconds` (kept black at its end when asked), or from black.
    void FadeOut(float seconds, bool keepBlack);
    void FadeIn(float seconds);
    // Black over the current viewport at the fade's alpha: remaining / total x 255 truncated (255 minus
    // that for a fade-out); a finished fade-out kept black stays black. Nothing otherwise.
    void DrawFade();
    float GetFadeRemaining() const { return m_fadeRemaining; }

    // The camera's view volume in the world: its near and far rectangles and four edges in opaque
    // yellow, its side faces in yellow at alpha 32. Drawn for both frozen cameras while Fix_frustum holds.
    void DrawFrustum(const mgCamera& camera);

    void SetBackdropOnly(bool on) { m_backdropOnly = on; }
    // The property Render_Scene (group "VIEW"): while false the level scene is not drawn.
    void SetRenderScene(bool on) { m_renderScene = on; }
    bool GetRenderScene() const { return m_renderScene; }
    void SetDebugSelection(weEntity* entity); // the editor's selection view (when an editor exists)
    void UpdatePicking(mgCamera* camera);     // the cursor manager's picking now (owner 0, with a level)

    // The camera being drawn while Render runs; between frames a copy of the last one drawn (null
    // before the first frame and after a level release). The caller's camera is never kept.
    mgCamera* GetCurrentCamera() { return m_currentCamera ? m_currentCamera : m_hasLastCamera ? &m_lastCamera : nullptr; }
    uint32_t GetRenderTechnique() const { return m_renderTechnique; }
    float GetMipMapBias() const { return m_mipMapBias; }

protected:
    // The sub-managers Build makes: a new object (on the display heap, through the classes' own new)
    // that the display owns from then on; null means it cannot be made.
    virtual dlLevelManager* CreateLevelManager();
    virtual dedDisplayEditor* CreateEditor();
    virtual diItemManager* CreateItemManager();
    virtual duUnitManager* CreateUnitManager();
    virtual dfDisplayFireManager* CreateFireManager();

private:
    bool BuildFailed(const char* what);
    void BuildComposers();
    void RegisterLoaders(mgEngineDx* engine);
    void ReleaseAirStrikeMarker();
    void DeclareProperties();
    void ApplyShaderSettings(); // the colour settings into the shaders' values
    void ApplyMipMapBias();     // every sampler stage whose cached bias differs
    void ApplyParticleQuality();
    void CopyMissionSettings();
    void CreateTrees(); // the level's tree controller, given to the render-pass callback
    void CollectCursorOverlays(); // the cursors' markers into the render-pass callback's overlays
    // Reports once a run, on the trace channel, a frame that is not in the application's "Render"
    // section under the profiler's root (a section opened and not closed, or closed twice).
    void CheckProfilerSection();
    void PostEffects(bool glow);
    // Whether drawing straight into the bound target gives what a plain copy of the target would.
    bool DrawsLikeTarget(const fxRenderTarget& target) const;
    // The pass targets cleared as their passes would clear them, for a frame whose scene is not drawn
    // (no level, no camera, scene off): the post-effects present them all the same.
    void ClearPassTargets();
    // Whether a pass of the frame clears the colour of the target as it begins.
    bool PassClearsColour(const std::shared_ptr<fxRenderTarget>& target) const;
    // Whether RenderScene will begin every pass's target (drawing the passes or clearing their targets).
    bool ScenePassesRun();
    void ReleaseTargets();
    static bool s_OnMipMapBias(const kxString*, const kxString*, const void* proposed, void* user);
    static bool s_OnParticleLOD(const kxString*, const kxString*, const void* proposed, void* user);
    static bool s_OnParticleClipping(const kxString*, const kxString*, const void* proposed, void* user);
    // The PERFVIEW switches: stored, then handed to every mesh of the level scene through its graph helper.
    static bool s_OnPerfEnable(const kxString*, const kxString*, const void* proposed, void* user);
    static bool s_OnOptimalTexture(const kxString*, const kxString*, const void* proposed, void* user);
    static bool s_OnDeltaTexture(const kxString*, const kxString*, const void* proposed, void* user);
    static bool s_OnLimitBatchSize(const kxString*, const kxString*, const void* proposed, void* user);
    static bool s_OnDrawPrimCount(const kxString*, const kxString*, const void* proposed, void* user);
    // The draw-count view (plug-in 8) on the meshes of every object of the level scene that is not
    // hidden: actors, fires, the game's actors and items; each mesh gets its object's total draws.
    void ShowDrawCounts();
    sgGraphHelper* GetGraphHelper() const; // the level display's; null before Build

    static inline dwDisplayManager* s_instance = nullptr;

    bool m_built = false;
    dispPluginList m_context;
    bool m_showGlobalCullVolume = false, m_showHierarchyCullVolume = false, m_showLight = false;
    bool m_showTexture = true;
    uint32_t m_drawMode = 2;
    bool m_showBoundingBox = false;
    kxVector<sgRenderPass> m_passes;
    std::unique_ptr<fxVN2HeatComposer> m_heatComposer;
    std::unique_ptr<fxVN2Composer> m_composer;
    std::unique_ptr<fxVN2ComposerGF2> m_composerGF2;
    float m_particleLOD = 1.0f;
    bool m_particleClippingPlane = true;
    float m_heatOffset = 5.0f, m_fireDensity = 1.0f, m_glowMultiplier = 0.1f;
    float m_fireGlowMultiplier = 1.0f, m_sceneGlowMultiplier = 1.0f;
    bool m_heatEnable = true, m_heatSupported = false, m_glowSupported = false;
    bool m_fireEnable = true, m_glowEnable = true, m_alphaEnable = true;
    uint32_t m_maxParticles = 0, m_renderedParticles = 0;
    mgColor m_ghostColor{64, 255, 0, 255};
    mgColor m_openingsGhostColor{62, 62, 62, 255};
    bool m_ghostEnable = true, m_openingsGhostEnable = true, m_ghostVehicleEnable = false;
    bool m_dynShadowEnable = true, m_dynShadowOptimizedEnable = false;
    float m_dynShadowLowScale = 0.4f, m_dynShadowHighScale = 0.8f;
    bool m_fixFrustum = false, m_renderScene = true;
    mgCamera* m_currentCamera = nullptr; // the caller's, inside Render only
    mgCamera m_lastCamera;                // a copy of the last camera drawn, for the next update
    bool m_hasLastCamera = false;
    float m_fadeTotal = 0.0f, m_fadeRemaining = 0.0f;
    bool m_fadeOut = false, m_keepBlack = false;
    std::shared_ptr<dispCurrentGraphicObjectPlugin> m_currentObjectPlugin;
    std::shared_ptr<sgRollOverDispPlugin> m_rollOverPlugin;
    std::shared_ptr<dispShowDummyPlugin> m_showDummyPlugin;
    std::shared_ptr<dispShadowPlugin> m_shadowPlugin;
    mgCamera m_frozenView, m_frozenLevel;
    float m_fov = 40.0f, m_near = 100.0f, m_far = 10000.0f; // degrees, cm, cm
    bool m_override = false;
    float m_aspect = 1.0f;
    uint32_t m_screenWidth = 0, m_screenHeight = 0;
    float m_mipMapBias = 0.0f;
    std::unique_ptr<stCtrl> m_trees;
    dwTreeShadowMap m_treeShadowMap;
    bool m_cachedHeat = true, m_cachedFire = true, m_cachedAlpha = true;
    uint32_t m_passBuilds = 0;
    float m_scroll[4] = {0, 0, 0, 0};
    mgColor m_waterColor{0, 0, 0, 0};
    float m_waterDensity = 0.0f;
    bool m_perfEnable = false, m_drawPrimCount = false, m_optimalTexture = false, m_deltaTexture = false;
    uint32_t m_limitBatchSize = 0;
    bool m_backdropOnly = false;
    // The sub-managers and helpers Build makes, all on the display heap. Release resets them in its
    // own order: cursor manager, item manager, editor, level manager, unit manager, fire manager,
    // render-pass callback, light-map settings, animation synchroniser.
    std::unique_ptr<dedDisplayEditor> m_editor;
    std::unique_ptr<diItemManager> m_itemManager;
    kxHeapOwner<dwCursorManager> m_cursorManager;
    std::unique_ptr<dlLevelManager> m_levelManager;
    std::unique_ptr<duUnitManager> m_unitManager;
    std::unique_ptr<dfDisplayFireManager> m_fireManager;
    kxHeapOwner<dwLightMapperSettings> m_lightMapper;
    kxHeapOwner<dwRenderPassCallbackObject> m_passCallback;
    kxHeapOwner<dwAnimSynchronizer> m_animSynchronizer;
    std::unique_ptr<geActionVerticalPicking> m_verticalPicking; // the process's, when this display made it
    std::unique_ptr<geActionLinksPicking> m_linksPicking;       // likewise
    std::shared_ptr<geCustomShaderLoader> m_customLoader;         // kept by the shader bank as well
    std::unique_ptr<geCanadairSelection> m_airStrikeMarker;
    std::unique_ptr<swAirStrikeSelection> m_airStrikeSelection; // the marker as the fire stations see it
    swSimuManager* m_simu = nullptr;
    uint32_t m_renderTechnique = 1;
    uint8_t m_levelLoaded = 0;
    uint32_t m_owner = 0;
    kxVector<sgINode*> m_staticItemNodes;
    uint32_t m_frames = 0;
    mgColor m_firemanAmbient{50, 50, 50, 255}; // "FxFiremanAmbient"
    // The frame's pooled targets: fire, glow, scene, composed, then the three work targets.
    std::shared_ptr<fxRenderTarget> m_targets[7];
};
