#pragma once
// The level display: the level scene (its action controller, graph engine and graph helper), the
// ground, the buildings and the rest of the level's graphics, reached through the display manager.
// What exists so far is the scene, its culling and drawing in the display's passes, the ground and
// building managers, the level-state block and the unload of the game shaders' shared geometry. The
// entity hooks are virtual so that the display's routing can be followed. Main thread only.
#include "DISPLAY/DisplayLevel/dlBuildingManager.h"
#include "DISPLAY/DisplayLevel/dlGroundManager.h"
#include "KXLIB/Core/kxGlobals.h"
#include "KXLIB/Core/kxHeapObject.h"
#include "KXLIB/Core/kxVector.h"

#include <cstdint>
#include <memory>

class dispPluginList;
class kxStreamIO;
class sgActionCtrl;
class sgGraphEngine;
class sgGraphHelper;
class swSimuManager;
class weEntity;
class wpPropertySet;
struct mmFrustum;
struct sgRenderPass;

class dlLevelManager : public kxHeapObject<kxHEAP_GRAPHIC>
{
public:
    static constexpr int32_t CLASS_SLOTS = 42; // node class ids the level scene's actions know

    dlLevelManager();
    virtual ~dlLevelManager(); // Shutdown

    // The scene: the action controller (42 class slots) with the game's scene classes, the graph
    // engine on it and its graph helper. Keeps the simulation manager, the display's property set and
    // the display's level-loaded byte (none may be null but the simulation). A second call keeps the
    // scene. False when the scene could not be made (nothing kept then).
    bool Init(swSimuManager* simu, wpPropertySet* displayProps, uint8_t* levelLoaded);
    // Destroys the helper, the graph engine (with every node) and the controller.
    void Shutdown();
    virtual bool Start() { return true; }
    // The level named by the level settings is loaded; true (the level's files come with the ground
    // and building loaders).
    virtual bool LoadLevel(wpPropertySet* level);
    // At every level unload: the game shaders' geometry shared by mesh pieces goes with the level.
    virtual void Unload();

    // The level scene culled against the frustum (traced when the one-shot culling trace is given,
    // which is cleared), then drawn pass by pass with the display context. Nothing without a scene.
    void RenderScene(const mmFrustum& frustum, dispPluginList& context, kxVector<sgRenderPass>& passes,
                     bool* traceCulling = nullptr);

    // The level state block: BEGIN, version 2, END (the burn and building blocks come with their
    // managers). False when the stream ended.
    [[nodiscard]] virtual bool LevelSerialize(kxStreamIO& stream);

    // Entity hooks of the display's routing: nothing of their own yet.
    virtual void CreateComponents(weEntity* entity, wpPropertySet* props) { (void)entity, (void)props; }
    virtual void DestroyComponents(weEntity* entity) { (void)entity; }
    virtual void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) { (void)levelType, (void)entity; }
    virtual void RemoveEntity(weEntity* entity) { (void)entity; }

    dlGroundManager* GetGroundManager() { return &m_ground; }
    dlBuildingManager* GetBuildingManager() { return &m_buildings; }
    sgGraphEngine* GetGraphEngine() const { return m_graph.get(); }     // null before Init
    sgActionCtrl* GetActionCtrl() const { return m_controller.get(); } // null before Init
    sgGraphHelper* GetGraphHelper() const { return m_helper.get(); }   // null before Init
    uint8_t* GetLevelLoadedFlag() const { return m_levelLoaded; }
    // The level's lights and sun ambient (0 to 1 a channel); black until the light sets exist.
    const float* GetSunAmbient() const { return m_sunAmbient; }
    void SetSunAmbient(float r, float g, float b) { m_sunAmbient[0] = r, m_sunAmbient[1] = g, m_sunAmbient[2] = b; }
    bool HasDynamicShadows() const { return false; } // the shadow map comes with the level's lights

private:
    // The level scene, on the default heap; Shutdown resets them helper first, controller last.
    kxHeapOwner<sgActionCtrl> m_controller;
    kxHeapOwner<sgGraphEngine> m_graph;
    kxHeapOwner<sgGraphHelper> m_helper;
    swSimuManager* m_simu = nullptr;
    wpPropertySet* m_displayProps = nullptr;
    uint8_t* m_levelLoaded = nullptr;
    float m_sunAmbient[3] = {0, 0, 0};
    dlGroundManager m_ground;
    dlBuildingManager m_buildings;
};
