#pragma once
// The display manager: the component manager of the world display (named "DisplayManager" in the
// manager hub), owner of the display's sub-managers. What exists so far is its frame: the cursor
// manager, the fire display manager, the level display and its current light set, which the entity
// layer and the game frame reach through the hub, and its per-frame task.
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Graph3D/LowLevel/mgColor.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <memory>

struct cglSFrameInfo;
class dfDisplayFireManager;
class dlCoLightSet;
class dwAnimSynchronizer;
class dlLevelManager;
class dwCursorManager;
class fxVN2Composer;
class fxVN2ComposerGF2;
class fxVN2HeatComposer;
class mgCamera;
class mgEngineDx;
class mgImageClass;
class sgINode;
class snwSoundManager;
class swSimuManager;

class dwDisplayManager : public weComponentManager
{
public:
    dwDisplayManager(); // named "DisplayManager"; no sub-manager yet; the global display manager
    ~dwDisplayManager() override; // deletes the sub-managers; clears the global pointer when it is this one

    static dwDisplayManager* s_GetInstance() { return s_instance; } // null when none exists

    // Creates the display's sub-managers (a second call keeps them); called once by the world
    // manager's Init. The simulation and sound managers are not needed yet and may be null.
    // Declares, once, the display settings the game shaders read, kept in the manager's property
    // set: "FxFiremanAmbient" (group "FX", colour, 50, 50, 50, 255), "FxGhostAlphaZOffset" (30) and
    // "FxGhostAlphaZDecay" (100), "GroundBurnTileX" and "GroundBurnTileY" (group "GROUND", 10 each).
    // The floats are bound to the shaders' own values; the colour reaches the people's shader on
    // every display update. With an engine, registers once with its shader bank the water loader
    // (shdVN2WaterLoader) and then the game loader (shdVN2Loader), their pixel-shader 1.1 flags set.
    // Makes the game's frame composers the device can run (see below).
    void Build(swSimuManager* simuManager, snwSoundManager* soundManager);

    dwCursorManager* GetCursorManager() const { return m_cursorManager; }       // null before Build
    dfDisplayFireManager* GetFireManager() const { return m_fireManager; }      // null before Build
    dlLevelManager* GetLevelManager() const { return m_levelManager; }          // null before Build
    dwAnimSynchronizer* GetAnimSynchronizer() const { return m_animSynchronizer; } // null before Build
    dlCoLightSet* GetCurrentLightSet() const { return m_currentLightSet; }      // null: none
    void SetCurrentLightSet(dlCoLightSet* lightSet) { m_currentLightSet = lightSet; } // not owned
    // The level display's static-item scene nodes (not owned), filled by the level display as the
    // level's scene loads; the world manager turns them into entities when a level starts.
    kxVector<sgINode*>& GetStaticItemNodes() { return m_staticItemNodes; }

    // The game's frame composers, made and initialised by Build: the heat haze and the glow composer
    // only with pixel shader 1.1 or later (null otherwise), the fallback blend always. Owned; released
    // with the display. Their per-frame fills come with the display's pass targets.
    fxVN2HeatComposer* GetHeatComposer() const { return m_heatComposer.get(); }
    fxVN2Composer* GetComposer() const { return m_composer.get(); }
    fxVN2ComposerGF2* GetComposerGF2() const { return m_composerGF2.get(); }

    // The per-frame task "Display": counts the frame, starts the animation requests that can start
    // and lets the motion cache collect; the rest of the display's frame work (cursors, effects, the
    // level's graphics) comes with the world display.
    // Firemen, fire vehicles and civilians get their unit display (duCoUnit), whose actor is their
    // main node; destroying it first takes the node off the entity's position.
    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;

    using weComponentManager::Update;
    void Update(const cglSFrameInfo* frame);
    uint32_t GetFrameCount() const { return m_frames; }

    // One frame of the picture, called by the interface's "ViewRender" task. So far, for a device
    // without pixel shaders and without a level scene: the device's ambient colour 0 for the frame,
    // begin the frame, the water's waves (with pixel shader 1.1, when the water loader exists and has
    // made a water shader: its UpdateWaves with the engine clock), clear colour (the engine's, alpha
    // 0) and depth, the overlay callback (with its context), end the frame, present. Nothing without
    // an engine device.
    using OverlayCallback = void (*)(void* context);
    void Render(mgCamera* camera, OverlayCallback overlay, void* context, const mgImageClass* background);
    mgCamera* GetCurrentCamera() const { return m_currentCamera; }
    uint32_t GetRenderTechnique() const { return m_renderTechnique; }

private:
    static inline dwDisplayManager* s_instance = nullptr;
    mgCamera* m_currentCamera = nullptr;
    uint32_t m_renderTechnique = 1;
    dwCursorManager* m_cursorManager;
    dfDisplayFireManager* m_fireManager;
    dlCoLightSet* m_currentLightSet;
    kxVector<sgINode*> m_staticItemNodes;
    dlLevelManager* m_levelManager = nullptr;
    dwAnimSynchronizer* m_animSynchronizer = nullptr;
    uint32_t m_frames = 0;
    bool m_settingsDeclared = false;
    mgColor m_firemanAmbient{50, 50, 50, 255}; // "FxFiremanAmbient"
    std::unique_ptr<fxVN2HeatComposer> m_heatComposer;
    std::unique_ptr<fxVN2Composer> m_composer;
    std::unique_ptr<fxVN2ComposerGF2> m_composerGF2;
    void BuildComposers(); // once; a second Build keeps them
    void DeclareShaderSettings();
    // The water loader's waves for this frame (engine clock), with pixel shader 1.1 and a water shader made.
    void UpdateWaves(mgEngineDx* engine);
    void ApplyShaderSettings(); // the colour settings into the shaders' values
};
