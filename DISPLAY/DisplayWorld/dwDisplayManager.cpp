#include "DISPLAY/DisplayWorld/dwDisplayManager.h"

#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwShaderVehicleCallback.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2Composer.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerGF2.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2HeatComposer.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// The vehicle shader's unit test, registered while a display manager is built.
dwShaderVehicleCallback s_vehicleCallback;
} // namespace

dwDisplayManager::dwDisplayManager()
    : m_cursorManager(nullptr)
    , m_fireManager(nullptr)
    , m_currentLightSet(nullptr)
{
    SetName("DisplayManager");
    s_instance = this;
}

dwDisplayManager::~dwDisplayManager()
{
    delete m_animSynchronizer;
    if (s_instance == this)
    {
        s_instance = nullptr;
        if (shdVN2Vehicle::s_callback == &s_vehicleCallback)
            shdVN2Vehicle::s_callback = nullptr;
    }
    delete m_levelManager;
    delete m_fireManager;
    delete m_cursorManager;
}

void dwDisplayManager::Build(swSimuManager* /*simuManager*/, snwSoundManager* /*soundManager*/)
{
    if (!m_cursorManager)
        m_cursorManager = new dwCursorManager;
    if (!m_fireManager)
        m_fireManager = new dfDisplayFireManager;
    if (!m_levelManager)
        m_levelManager = new dlLevelManager;
    if (!m_animSynchronizer)
        m_animSynchronizer = new dwAnimSynchronizer;
    DeclareShaderSettings();
    shdVN2Vehicle::s_callback = &s_vehicleCallback;
    // The game's loaders join the shader bank once (the bank keeps them): the water loader first, so
    // that the bank asks it before the game loader.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!shdVN2WaterLoader::s_Exists() && !shdVN2Loader::s_GetInstance() && engine && engine->GetEngineBank())
    {
        auto water = std::make_shared<shdVN2WaterLoader>(engine->GetDispDev(), kxString(""));
        water->SetProgrammable(shdVN2Loader::DeviceIsProgrammable());
        engine->GetEngineBank()->GetShaderBank().AddLoader(water);
    }
    if (!shdVN2Loader::s_GetInstance() && engine && engine->GetEngineBank())
    {
        auto loader = std::make_shared<shdVN2Loader>(engine->GetDispDev(), kxString(""));
        const bool programmable = shdVN2Loader::DeviceIsProgrammable();
        loader->SetBuildingProgrammable(programmable);
        loader->SetGroundProgrammable(programmable);
        loader->SetItemProgrammable(programmable);
        loader->SetVehicleProgrammable(programmable);
        engine->GetEngineBank()->GetShaderBank().AddLoader(loader);
    }
    BuildComposers();
}

void dwDisplayManager::BuildComposers()
{
    if (m_composerGF2)
        return;
    if (fxLayer::s_HasPixelShader11())
    {
        m_heatComposer = std::make_unique<fxVN2HeatComposer>();
        m_heatComposer->Init();
        m_composer = std::make_unique<fxVN2Composer>();
        m_composer->Init();
    }
    m_composerGF2 = std::make_unique<fxVN2ComposerGF2>();
    m_composerGF2->Init();
}

void dwDisplayManager::DeclareShaderSettings()
{
    if (m_settingsDeclared)
        return;
    m_settingsDeclared = true;
    wpPropertySet* props = GetPropertySet();
    props->DeclareRGBA("FX", "FxFiremanAmbient", &m_firemanAmbient, wpFLAG_KEPT);
    props->DeclareF32("FX", "FxGhostAlphaZOffset", &shdVN2Fireman::s_ghostAlphaZOffset, wpFLAG_KEPT,
                      "Max distance from ground where ghost is full alpha");
    props->DeclareF32("FX", "FxGhostAlphaZDecay", &shdVN2Fireman::s_ghostAlphaZDecay, wpFLAG_KEPT,
                      "Decay distance of ghost alpha starting at Z offset");
    props->DeclareF32("GROUND", "GroundBurnTileX", &shdVN2Ground::s_burnTileX, wpFLAG_KEPT);
    props->DeclareF32("GROUND", "GroundBurnTileY", &shdVN2Ground::s_burnTileY, wpFLAG_KEPT);
    ApplyShaderSettings();
}

void dwDisplayManager::ApplyShaderSettings()
{
    if (!m_settingsDeclared)
        return;
    shdVN2Fireman::s_ambientBias[0] = m_firemanAmbient.red;
    shdVN2Fireman::s_ambientBias[1] = m_firemanAmbient.green;
    shdVN2Fireman::s_ambientBias[2] = m_firemanAmbient.blue;
    shdVN2Fireman::s_ambientBias[3] = m_firemanAmbient.alpha;
}

void dwDisplayManager::Update(const cglSFrameInfo* frame)
{
    ++m_frames;
    ApplyShaderSettings();
    if (m_animSynchronizer)
        m_animSynchronizer->Update(frame);
    if (sanMotionCache* cache = sanMotionCache::s_Get())
        cache->Collect(frame);
}

void dwDisplayManager::Render(mgCamera* camera, OverlayCallback overlay, void* context, const mgImageClass*)
{
    m_currentCamera = camera;
    m_renderTechnique = 1;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice())
        return;
    dispDev* dev = engine->GetDispDev();
    // The clear colour keeps its red, green and blue with alpha 0; no level: an ambient of 0.
    engine->SetClearColor(engine->GetClearColor() & 0x00FFFFFFu);
    const uint32_t ambient = 0;
    if (dev)
        dev->PushAmbient(&ambient);
    engine->BeginFrame();
    UpdateWaves(engine);
    engine->ClearBackBuffer();
    engine->ClearZBuffer(1.0f);
    if (overlay)
        overlay(context);
    engine->EndFrame();
    engine->Present(nullptr, nullptr, nullptr);
    if (dev)
        dev->PopAmbient();
}

void dwDisplayManager::UpdateWaves(mgEngineDx* engine)
{
    shdVN2WaterLoader* water = shdVN2WaterLoader::s_GetInstance();
    kxClock* clock = engine->GetClock();
    if (!water || !clock || !shdVN2Loader::DeviceIsProgrammable() || !water->HasWater())
        return;
    // The waves repeat every 1,280,000 ms: the time within that period keeps its milliseconds in a float.
    water->UpdateWaves(float(clock->GetTime() % 1280000));
}

void dwDisplayManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    switch (entity->GetType())
    {
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL:
    {
        if (entity->GetComponent(weCOMP_DU_UNIT))
            break; // given already (an editor's or a test's own display)
        auto* unit = new duCoUnit();
        unit->Init(entity, props, weCOMP_DU_UNIT);
        if (weComponent* replaced = entity->AddComponent(unit))
        {
            replaced->Release();
            delete replaced;
        }
        break;
    }
    default: break;
    }
}

void dwDisplayManager::DestroyComponents(weEntity* entity)
{
    if (!entity)
        return;
    weComponent* component = entity->GetComponent(weCOMP_DU_UNIT);
    if (!component)
        return;
    auto* unit = static_cast<duCoUnit*>(component);
    // Nothing may keep pointing at the unit's actor once it is gone.
    for (uint16_t id : {uint16_t(weCOMP_SB_ENTITY_POSITION), uint16_t(weCOMP_SB_SIMPLE_POSITION)})
        if (auto* position = dynamic_cast<sbCoSimplePosition*>(entity->GetComponent(id)))
            if (position->GetNode() && position->GetNode() == unit->GetNode())
                position->AttachNode(nullptr);
    entity->RemoveComponent(unit);
    unit->Release();
    delete unit;
}
