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
#include "KXLIB/Core/kxDateTime.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"

#include <cstdint>
#include <memory>

class dispPluginList;
class geQuadTreeNode;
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

class dlLevelManager : public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr int32_t CLASS_SLOTS = 42; // node class ids the level scene's actions know

    // Called once per ground root loaded, when set (the loading page's progress).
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
    // Releases the light-set manager, then destroys the helper, the graph engine (with every node)
    // and the controller.
    void Shutdown();
    virtual bool Start() { return m_lights.Start(); }
    // The level named by the level settings: the prepared files refreshed when their stamp is out of
    // date (the source scene "Data/Gfx/<background>.sg" imported, its GROUND node split, the stamp
    // written last and only when every file was written), the ground loaded into the level quadtree,
    // then the background colour and fog read from "DISPLAY"; the light sets then watch the grid.
    // False, reported, when the source scene has no GROUND node or a load failed; the level-loaded
    // byte is then not set. A level without a background loads no ground and succeeds.
    virtual bool LoadLevel(wpPropertySet* level);
    // At every level unload: the light sets, the buildings and the ground go, and the game shaders'
    // geometry shared by mesh pieces.
    virtual void Unload();
    // Per frame: the buildings' visibility against the view camera (fade objects, masks of opened
    // rooms; see dlBuildingManager::UpdateVisibility; no fading without a camera), then, while a level
    // that names its "DISPLAY"/"BackgroundColor" is loaded, that colour becomes the engine's clear
    // colour (a level without one keeps the engine's); the sun's moves reach the light sets.
    void Update(const mgCamera* camera, const cglSFrameInfo* frame = nullptr);

    // The level scene culled against the frustum (traced when the one-shot culling trace is given,
    // which is cleared), then drawn pass by pass with the display context. Nothing without a scene.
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
    // The level's lights and sun ambient (0 to 1 a channel); black until the light sets exist.
    const float* GetSunAmbient() const { return m_sunAmbient; }
    void SetSunAmbient(float r, float g, float b) { m_sunAmbient[0] = r, m_sunAmbient[1] = g, m_sunAmbient[2] = b; }
    bool HasDynamicShadows() const { return false; } // the shadow map comes with the level's lights
    uint32_t GetBackgroundColor() const { return m_backgroundColor; } // 0xAARRGGBB
    bool UsesFog() const { return m_useFog; }
    const dispFogSettings& GetFog() const { return m_fog; }

private:
    // The level scene, on the default heap; Shutdown resets them helper first, controller last.
    kxHeapOwner<sgActionCtrl> m_controller;
    kxHeapOwner<sgGraphEngine> m_graph;
    kxHeapOwner<sgGraphHelper> m_helper;
    swSimuManager* m_simu = nullptr;
    wpPropertySet* m_displayProps = nullptr;
    uint8_t* m_levelLoaded = nullptr;
    float m_sunAmbient[3] = {0, 0, 0};
    geQuadTreeNode* m_quadTree = nullptr; // the grid's, hung under the scene root while a level is loaded
    uint32_t m_backgroundColor = 0;
    bool m_hasBackgroundColor = false; // the loaded level named its colour
    bool m_useFog = true; // until a level says
    dispFogSettings m_fog;

    // The stamp check and the rebuild; false when the rebuild could not be done.
    bool RefreshPreparedFiles(const kxString& background);
    dlGroundManager m_ground;
    dlBuildingManager m_buildings;
    dlLightSetManager m_lights; // released by Shutdown, before the scene that holds its sun
    dlBurnManager m_burn;       // borrows the buildings' and the ground's meshes
};
