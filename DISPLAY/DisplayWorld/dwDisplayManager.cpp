/*
 * Builds and owns the displays of the level, items, units, fire, cursors and editor, passes level
 * and entity events on to them, and draws each frame. Build makes the parts in the order they need
 * one another, and Release takes them down, also after a failed Build. Each frame, Update moves
 * the parts on and gathers the lists of things to draw; Render then sets up targets and passes,
 * RenderScene fills them and PostEffects joins them into the final picture. m_owner decides
 * whether the level is updated and drawn, and the camera of one frame is kept for the next Update.
 */
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "DISPLAY/DisplayEditor/dedDisplayEditor.h"
#include "DISPLAY/DisplayEditor/dedDisplayFire.h"
#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayItem/diCoDispDamageState.h"
#include "DISPLAY/DisplayLevel/dlLevelManager.h"
#include "DISPLAY/DisplayLevel/dlLightSetManager.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "DISPLAY/DisplayUnit/duWaterWall.h"
#include "DISPLAY/DisplayWorld/dwAnimSynchronizer.h"
#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "GRAPHIC/GraphicElement/geTransform.h"
#include "DISPLAY/DisplayWorld/dwCursorMoveTo.h"
#include "DISPLAY/DisplayWorld/dwCursorSelection.h"
#include "DISPLAY/DisplayWorld/dwDisplayStatusManager.h"
#include "DISPLAY/DisplayWorld/dwLightMapperSettings.h"
#include "GRAPHIC/GraphicElement/geActionLinksPicking.h"
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "GRAPHIC/GraphicElement/geWaterWallSelection.h"
#include "GRAPHIC/GraphicElement/geBaseActor.h"
#include "GRAPHIC/GraphicElement/geCanadairSelection.h"
#include "GRAPHIC/GraphicElement/geCustomShaderLoader.h"
#include "GRAPHIC/GraphicElement/geFire.h"
#include "GRAPHIC/GraphicElement/geRope.h"
#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHeapShared.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/proBase.h"
#include "KXLIB/Core/proScope.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2Composer.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2ComposerGF2.h"
#include "KXLIB/Graph3D/Fx/Game/fxVN2HeatComposer.h"
#include "KXLIB/Graph3D/Fx/fxBlurLayer.h"
#include "KXLIB/Graph3D/Fx/fxEngine.h"
#include "KXLIB/Graph3D/Fx/fxRenderTarget.h"
#include "KXLIB/Graph3D/LowLevel/mgColorTypeDx.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw2D.h"
#include "KXLIB/Graph3D/LowLevel/mgDraw3D.h"
#include "KXLIB/Graph3D/Engine/mgEngineBank.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgHeaps.h"
#include "KXLIB/Graph3D/LowLevel/mgImageClass.h"
#include "KXLIB/Graph3D/Particle/sysRenderCtrl.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Building.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Ground.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2WaterLoader.h"
#include "KXLIB/Graph3D/Shader/shdBank.h"
#include "KXLIB/Graph3D/Shader/shdPass.h"
#include "KXLIB/Graph3D/Shader/shdShader.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneGraph/sgRollOverDispPlugin.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgMesh.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/Graph3D/LowLevel/mgRequestedMode.h"
#include "KXLIB/math/mmIntersect.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DSurface.h"
#include "PLATFORM/Device3D/pl3DTypes.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbScenePicker.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// One-shot traces of the next picking and culling, set through the TRACE group.
bool s_tracePicking = false;
// The level display gets the address of this flag in RenderScene, while s_tracePicking is read and
// cleared by UpdatePicking.
bool s_traceCulling = false;
// Particles of the sprinklers drawn last frame, counted by the unit display.
uint32_t s_sprinklerParticles = 0;

// The water-bomber marker as the fire-station manager drives it: stepped by the frame time while
// shown, hidden when the targeting ends.
class AirStrikeSelection final : public swAirStrikeSelection
{
public:
    // Keeps only a reference, so the marker must outlive this object.
    explicit AirStrikeSelection(geCanadairSelection& marker) : m_marker(marker) {}
    bool IsShown() const override { return !m_marker.IsHidden(); }
    void AdvanceAnimation(const cglSFrameInfo* step) override
    {
        if (step)
            m_marker.AdvanceAnimation(step->dt);
    }
    void Hide() override { m_marker.Hide(); }
    void Show() override { m_marker.Show(); }
    sgINode* GetNode() override { return &m_marker; }

private:
    geCanadairSelection& m_marker;
};

// The profiler's section check of the frame reports at most once a run.
bool s_profilerReported = false;

// The frustum of the last scene drawn (kept while Fix_frustum holds it).
mmFrustum s_frustum;

// Indices into m_targets, which are filled anew in each frame with a scene. FIRE is taken whenever
// render targets are in use and the others only while glow is on; the entries not taken stay null.
// With SCENE null the scene passes have no target of their own, and Render clears the device's
// current one for them.
enum Target
{
    FIRE,
    GLOW,
    SCENE,
    COMPOSED,
    WORK1,
    WORK2,
    WORK3,
};

constexpr uint32_t TRANSPARENT_BLACK = 0x00000000u;

// Sampler states are 32-bit integers, and the mip-map bias has to be passed as the bit pattern of
// its float: -0.5 becomes 0xBF000000. The copy through memcpy avoids reading a float through an
// integer pointer, which is undefined in C++.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Clamps first, because converting a negative float to an unsigned integer is undefined, then
// rounds to the nearest step: 0.5 gives 128, 1.7 gives 255 and -0.2 gives 0.
uint32_t Channel255(float x)
{
    if (x >= 1.0f)
        return 255;
    if (x <= 0.0f)
        return 0;
    return uint32_t(x * 255.0f + 0.5f);
}

// Blending of a layer's pass: off (ONE / ZERO) or on with the factors.
void LayerBlend(fxLayer* layer, bool on, uint32_t source, uint32_t destination)
{
    const std::shared_ptr<shdShader>& shader = layer ? layer->GetShader() : nullptr;
    const std::shared_ptr<shdPass> pass = shader ? shader->GetPass(0) : nullptr;
    if (!pass)
        return;
    // The states stay in the layer's pass until they are changed. PostEffects therefore switches
    // blending off after its blended draws; otherwise the later blurs through the same layer would
    // blend too.
    pass->SetRenderState(pl3DRS_ALPHABLENDENABLE, on ? 1u : 0u);
    pass->SetBlend(on ? source : uint32_t(pl3DBLEND_ONE), on ? destination : uint32_t(pl3DBLEND_ZERO));
}

// The blur layer draws the source into the current target with a spread of 3 half texels.
void BlurDraw(fxBlurLayer* blur, const std::shared_ptr<fxRenderTarget>& source, float multiplier)
{
    // The source stays set in the layer after the draw, which is why PostEffects sets it to null
    // at its end.
    blur->SetSource(source);
    blur->SetSpread(3.0f);
    blur->SetOutputFactor(multiplier);
    blur->Render();
}

// A blur of the source into the target: the target begun with its stencil cleared only.
void BlurInto(fxBlurLayer* blur, const std::shared_ptr<fxRenderTarget>& target,
              const std::shared_ptr<fxRenderTarget>& source, float multiplier)
{
    target->Begin(0, 0, 1);
    BlurDraw(blur, source, multiplier);
    target->End();
}

// Copies a property of the mission settings into the display's property of that name (as text, so
// that each keeps its own type).
void CopySetting(wpPropertySet* from, const char* fromGroup, const char* fromName, wpPropertySet* to,
                 const char* toGroup, const char* toName)
{
    wpProperty* source = from ? from->GetProperty(fromGroup, fromName) : nullptr;
    wpProperty* target = to->GetProperty(toGroup, toName);
    if (!source || !target)
        return;
    kxString text;
    source->ToString(&text);
    target->FromString(&text);
}

// The page's background in the back buffer's format, converted once rather than copied and converted
// at every frame of a page: kept while the picture drawn has the same size, format and pixels (a
// comparison costs far less than the conversion) and the back buffer the same format. Pictures with a
// palette are converted each time. One display draws at a time; it forgets the picture when it goes.
struct BackdropPicture
{
    // Only compared with other addresses and not used to reach the display.
    const void* owner = nullptr;
    uint32_t target = 0;
    bool converted = false;
    // The unconverted copy serves for comparing with the next picture offered; the converted one
    // is what gets drawn.
    mgImageClass original, picture;

    static bool Cacheable(const mgImageClass& image)
    {
        return image.GetFormat() != mgImageClass::FORMAT_P8 && image.GetFormat() != mgImageClass::FORMAT_A8P8;
    }
    bool Holds(const void* display, const mgImageClass& image, uint32_t backBuffer) const
    {
        // Size and format are compared before the pixels, since memcmp reads pitch times height
        // bytes from both images and needs the same layout in both.
        return owner == display && target == backBuffer && original.GetWidth() == image.GetWidth() &&
               original.GetHeight() == image.GetHeight() && original.GetFormat() == image.GetFormat() &&
               std::memcmp(original.GetPixels(), image.GetPixels(),
                           size_t(image.GetPitch()) * size_t(image.GetHeight())) == 0;
    }
    void Take(const void* display, const mgImageClass& image, uint32_t backBuffer, mgEngineDx& engine)
    {
        owner = display, target = backBuffer;
        original = image;
        picture = image;
        // A failed conversion is remembered as well. Holds does not look at this flag, so a
        // picture that cannot be converted is not tried again in each frame.
        converted = engine.ConvertImageToBackBufferFormat(picture);
    }
    void Forget()
    {
        owner = nullptr, converted = false;
        original.Clear();
        picture.Clear();
    }
};
BackdropPicture s_backdrop;
} // namespace

dwDisplayManager::dwDisplayManager()
{
    SetName("DisplayManager");
    m_context.m_lightLimit1 = m_context.m_lightLimit2 = 8;
    // The newest display takes the place of an earlier one. The destructor clears the pointer only
    // while it still names the display being destroyed.
    s_instance = this;
}

dwDisplayManager::~dwDisplayManager()
{
    if (s_backdrop.owner == this)
        s_backdrop.Forget();
    Release();
    if (s_instance == this)
        s_instance = nullptr;
    // The plugins and composers are not touched by Release, so they go here. BuildComposers relies
    // on this: a second Build on the same display finds its composers still there.
    m_context.Resize(0);
    m_currentObjectPlugin.reset();
    m_rollOverPlugin.reset();
    m_showDummyPlugin.reset();
    m_shadowPlugin.reset();
    m_heatComposer.reset();
    m_composer.reset();
    m_composerGF2.reset();
    m_passes.clear();
}

// Build takes ownership of what these functions return and treats a null result as a failed build.
dlLevelManager* dwDisplayManager::CreateLevelManager() { return new dlLevelManager; }
dedDisplayEditor* dwDisplayManager::CreateEditor() { return new dedDisplayEditor; }
diItemManager* dwDisplayManager::CreateItemManager() { return new diItemManager; }
duUnitManager* dwDisplayManager::CreateUnitManager() { return new duUnitManager; }
dfDisplayFireManager* dwDisplayManager::CreateFireManager() { return new dfDisplayFireManager; }

// Gives back whatever had been made before the failing step. This works at each stage of Build
// because Release tests the parts for null, and since m_built ends up false, Build can be tried
// again.
bool dwDisplayManager::BuildFailed(const char* what)
{
    kxERROR(kxERR_FAILED, "dwDisplayManager::Build : cannot make the %s.", what);
    Release();
    return false;
}

bool dwDisplayManager::Build(swSimuManager* simuManager, snwSoundManager* soundManager)
{
    // A repeated call succeeds without doing anything, and the managers passed to it are ignored.
    if (m_built)
        return true;
    wmBaseManager::Create();
    SetName("DisplayManager");
    m_simu = simuManager;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();

    m_animSynchronizer = kxMakeHeapOwner<dwAnimSynchronizer>(kxHEAP_GRAPHIC);
    if (!m_animSynchronizer)
        return BuildFailed("animation synchroniser");
    RegisterLoaders(engine);
    // A picking action that is already installed is used as it is. Only one made here is held in
    // the member, so Release can tell which one it has to take out and delete.
    if (!geActionVerticalPicking::s_Get())
    {
        m_verticalPicking = std::make_unique<geActionVerticalPicking>();
        geActionVerticalPicking::s_Set(m_verticalPicking.get());
    }
    if (!geActionLinksPicking::s_Get())
    {
        m_linksPicking = std::make_unique<geActionLinksPicking>();
        geActionLinksPicking::s_Set(m_linksPicking.get());
    }
    BuildComposers();

    const bool ps11 = fxLayer::s_HasPixelShader11();
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    m_heatSupported = false;
    // Glow needs pixel shader 1.1 and the player's option; without global settings the option
    // counts as on.
    m_glowSupported = ps11 && (settings ? settings->options.glow : true);
    m_mipMapBias = settings ? std::clamp(settings->GetFloat("FxMipMapBias"), -1.0f, 1.0f) : 0.0f;
    ApplyMipMapBias();
    ApplyParticleQuality();

    m_levelManager.reset(CreateLevelManager());
    // The level display is made first because it supplies the scene graph that the editor, items,
    // units, fire and cursors receive below. It also gets the address of m_levelLoaded, the flag
    // that Serialize sets after reading.
    if (!m_levelManager || !m_levelManager->Init(simuManager, GetPropertySet(), &m_levelLoaded))
        return BuildFailed("level display");
    sgGraphEngine* graph = m_levelManager->GetGraphEngine();
    m_editor.reset(CreateEditor());
    if (!m_editor || !m_editor->Build(graph, graph ? graph->GetGraph() : nullptr, simuManager, soundManager,
                                      GetPropertySet()))
        return BuildFailed("display editor");
    m_itemManager.reset(CreateItemManager());
    if (!m_itemManager || !m_itemManager->Init(graph, m_customLoader.get(), simuManager))
        return BuildFailed("item display");
    m_unitManager.reset(CreateUnitManager());
    if (!m_unitManager || !m_unitManager->Init(graph, m_customLoader.get(), simuManager))
        return BuildFailed("unit display");
    // Joined only now, because the unit display needs the graph of the level display and so cannot
    // exist before it.
    m_levelManager->SetUnitManager(m_unitManager.get());
    m_fireManager.reset(CreateFireManager());
    if (!m_fireManager || !m_fireManager->Init(graph, simuManager))
        return BuildFailed("fire display");
    m_lightMapper = kxMakeHeapOwner<dwLightMapperSettings>(kxHEAP_GRAPHIC);
    if (!m_lightMapper)
        return BuildFailed("light-map settings");
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
        loader->SetLightMapSettings(m_lightMapper.get());
    m_passCallback = kxMakeHeapOwner<dwRenderPassCallbackObject>(kxHEAP_GRAPHIC);
    if (!m_passCallback)
        return BuildFailed("render-pass callback");
    m_passCallback->SetGraphEngine(graph);
    m_cursorManager = kxMakeHeapOwner<dwCursorManager>(kxHEAP_GRAPHIC);
    if (!m_cursorManager)
        return BuildFailed("cursor manager");
    m_cursorManager->Init(graph, graph ? graph->GetRoot() : nullptr, &dwDisplayStatusManager::s_Get(),
                          m_fireManager.get(), GetPropertySet());
    // The gauges draw without a device only their lists: a failed Init is no failure of the display.
    // They follow the editor's fire debug view: its point switches, and the points it sees enter and
    // leave the level.
    (void)dwDisplayStatusManager::s_Get().Init(simuManager, m_editor->GetFireDisplay());

    m_context.m_lightLimit1 = m_context.m_lightLimit2 = 8;
    m_showGlobalCullVolume = m_showHierarchyCullVolume = m_showLight = false;
    m_passCallback->SetContext(&m_context);
    m_currentObjectPlugin = kxMakeHeapShared<dispCurrentGraphicObjectPlugin>(kxHEAP_GRAPHIC);
    m_rollOverPlugin = kxMakeHeapShared<sgRollOverDispPlugin>(kxHEAP_GRAPHIC);
    m_showDummyPlugin = kxMakeHeapShared<dispShowDummyPlugin>(kxHEAP_GRAPHIC);
    m_shadowPlugin = kxMakeHeapShared<dispShadowPlugin>(kxHEAP_GRAPHIC);
    // The slots are made before plugins are put into them. The shadow plugin is created but not
    // set here: Render adds or removes it frame by frame.
    m_context.Resize(7);
    m_context.SetPlugin(m_rollOverPlugin);
    m_context.SetPlugin(m_currentObjectPlugin);
    m_context.SetPlugin(m_showDummyPlugin);
    m_airStrikeMarker = std::make_unique<geCanadairSelection>();
    m_airStrikeMarker->Hide();
    m_airStrikeSelection = std::make_unique<AirStrikeSelection>(*m_airStrikeMarker);
    // The fire-station manager gets a bare pointer, so ReleaseAirStrikeMarker has to withdraw it
    // before the object is deleted.
    swFireStationManager::s_SetAirStrikeSelection(m_airStrikeSelection.get());
    // Reads the switches of m_fireManager without a test, so the fire display must exist by now.
    DeclareProperties();
    // Set before ApplyShaderSettings, which does nothing while m_built is false.
    m_built = true;
    ApplyShaderSettings();
    return true;
}

void dwDisplayManager::RegisterLoaders(mgEngineDx* engine)
{
    // The game's loaders join the shader bank once (the bank keeps them): the custom loader first, so
    // that a queued name stands in before any other loader decides, then the water loader, so that
    // the bank asks it before the game loader.
    if (!engine || !engine->GetEngineBank())
        return;
    shdBank& bank = engine->GetEngineBank()->GetShaderBank();
    // The bank outlives a Release while m_customLoader does not. The loader of an earlier build is
    // found again here by its type, so that a second one is not added.
    for (const auto& loader : bank.GetLoaders())
        if (auto custom = std::dynamic_pointer_cast<geCustomShaderLoader>(loader))
            m_customLoader = custom;
    if (!m_customLoader)
    {
        m_customLoader = kxMakeHeapShared<geCustomShaderLoader>(mgHEAP_GRAPH, bank);
        bank.AddLoader(m_customLoader);
    }
    const bool programmable = shdVN2Loader::DeviceIsProgrammable();
    // The water loader is added only while the game loader is missing too. Added after the game
    // loader, it would stand behind it in the bank and break the order described above.
    if (!shdVN2WaterLoader::s_Exists() && !shdVN2Loader::s_GetInstance())
    {
        auto water = kxMakeHeapShared<shdVN2WaterLoader>(mgHEAP_GRAPH, engine->GetDispDev(), kxString(""));
        water->SetProgrammable(programmable);
        bank.AddLoader(water);
    }
    if (!shdVN2Loader::s_GetInstance())
    {
        auto loader = kxMakeHeapShared<shdVN2Loader>(mgHEAP_GRAPH, engine->GetDispDev(), kxString(""));
        loader->SetBuildingProgrammable(programmable);
        loader->SetGroundProgrammable(programmable);
        loader->SetItemProgrammable(programmable);
        loader->SetVehicleProgrammable(programmable);
        bank.AddLoader(loader);
    }
}

void dwDisplayManager::BuildComposers()
{
    // m_composerGF2 is made on any device, so it also tells that this method has run. The other
    // two composers stay null without pixel shader 1.1, and PostEffects has to test them.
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

void dwDisplayManager::ApplyMipMapBias()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    dispDev* dev = engine ? engine->GetDispDev() : nullptr;
    if (!dev)
        return;
    const uint32_t bits = FloatBits(m_mipMapBias);
    // Render repeats this for each frame, so a stage that already has the bias is left alone and
    // costs no state change. The loop ends at the lower of the engine's stage count and
    // dispMAX_STAGES.
    for (uint32_t stage = 0; stage < engine->GetTextureStageCount() && stage < dispMAX_STAGES; ++stage)
        if (dev->GetSamplerState(stage, pl3DSAMP_MIPMAPLODBIAS) != bits)
            dev->SetSamplerState(stage, pl3DSAMP_MIPMAPLODBIAS, bits);
}

void dwDisplayManager::ApplyParticleQuality()
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (!settings)
        return;
    static const float scales[] = {0.55f, 0.75f, 1.0f};
    const int32_t quality = settings->options.particleQuality;
    // Quality 0 gives 0.55 of the particles, 1 gives 0.75 and 2 the full quantity. A number
    // outside this range leaves the quantity as it was, while the collision switch below is
    // applied in any case.
    if (quality >= 0 && quality <= 2)
        sysRenderCtrl::s_Get().SetQuantity(scales[quality]);
    sysRenderCtrl::s_Get().SetCollision(settings->options.particleClipping ? 1 : 0);
}

// The new value comes as an untyped pointer and must be read with the type the property was
// declared with, here a float. user is the display passed to AddObserver. The clamp comes before
// the device is touched, so a proposed 3.0 reaches the samplers as 1.0.
bool dwDisplayManager::s_OnMipMapBias(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_mipMapBias = std::clamp(*static_cast<const float*>(proposed), -1.0f, 1.0f);
    self->ApplyMipMapBias();
    return true;
}

// The number is used as given, without a clamp. ApplyParticleQuality writes the same quantity from
// the global settings, so whichever ran last decides.
bool dwDisplayManager::s_OnParticleLOD(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_particleLOD = *static_cast<const float*>(proposed);
    sysRenderCtrl::s_Get().SetQuantity(self->m_particleLOD);
    return true;
}

bool dwDisplayManager::s_OnParticleClipping(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_particleClippingPlane = *static_cast<const bool*>(proposed);
    sysRenderCtrl::s_Get().SetCollision(self->m_particleClippingPlane ? 1 : 0);
    return true;
}

sgGraphHelper* dwDisplayManager::GetGraphHelper() const
{
    return m_levelManager ? m_levelManager->GetGraphHelper() : nullptr;
}

// This and the next three observers store the value first and pass it on only if the level display
// offers a graph helper. The member is therefore up to date even when nobody can be told yet.
bool dwDisplayManager::s_OnPerfEnable(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_perfEnable = *static_cast<const bool*>(proposed);
    if (sgGraphHelper* helper = self->GetGraphHelper())
        helper->SetPerfViewEnable(self->m_perfEnable);
    return true;
}

bool dwDisplayManager::s_OnOptimalTexture(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_optimalTexture = *static_cast<const bool*>(proposed);
    if (sgGraphHelper* helper = self->GetGraphHelper())
        helper->SetPerfViewOptimalTexture(self->m_optimalTexture);
    return true;
}

bool dwDisplayManager::s_OnDeltaTexture(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_deltaTexture = *static_cast<const bool*>(proposed);
    if (sgGraphHelper* helper = self->GetGraphHelper())
        helper->SetPerfViewDeltaTexture(self->m_deltaTexture);
    return true;
}

bool dwDisplayManager::s_OnLimitBatchSize(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_limitBatchSize = *static_cast<const uint32_t*>(proposed);
    if (sgGraphHelper* helper = self->GetGraphHelper())
        helper->SetPerfViewLimitBatchSize(int32_t(self->m_limitBatchSize));
    return true;
}

bool dwDisplayManager::s_OnDrawPrimCount(const kxString*, const kxString*, const void* proposed, void* user)
{
    auto* self = static_cast<dwDisplayManager*>(user);
    self->m_drawPrimCount = *static_cast<const bool*>(proposed);
    // Called for both values of the switch: each mesh carries its own copy of the parameter, so
    // switching the counts off has to visit the meshes again.
    self->ShowDrawCounts();
    return true;
}

void dwDisplayManager::ShowDrawCounts()
{
    sgGraphEngine* graph = m_levelManager ? m_levelManager->GetGraphEngine() : nullptr;
    if (!graph)
        return;
    // Every shown object of the level (actors, fires, firemen, the game's actors and items) gets its
    // draw count: the draws of all its meshes, handed to each of them.
    static const int32_t objectClasses[] = {sgCLASS_ACTOR, geFire::CLASS_ID, geFireman::CLASS_ID, geBaseActor::CLASS_ID,
                                            geItem::CLASS_ID};
    // objects gathers the results of all classes and is not cleared between them, while meshes is
    // cleared for each object.
    kxVector<sgINode*> objects, meshes;
    for (const int32_t classId : objectClasses)
        graph->PickByClassID(classId, &objects, nullptr);
    for (sgINode* object : objects)
    {
        // A hidden object is skipped and keeps the parameter it was last given.
        if (object->IsKindOf(sgCLASS_GRAPHIC) && static_cast<sgGraphic*>(object)->IsHidden())
            continue;
        meshes.clear();
        graph->PickByClassID(sgCLASS_MESH, &meshes, object);
        // Two loops are needed because each mesh shows the total of its object, which is known
        // only after the first loop. An object with one mesh of 2 materials and one of 3 shows 5
        // on both.
        shdPerfViewDisplayDrawPrimCount count(m_drawPrimCount, 0);
        for (sgINode* mesh : meshes)
            count.m_second += static_cast<sgMesh*>(mesh)->GetMaterialCount();
        for (sgINode* mesh : meshes)
            static_cast<sgMesh*>(mesh)->SetShaderParameter(count);
    }
}

void dwDisplayManager::DeclareProperties()
{
    // The property set receives the addresses of the variables, so an edited value is simply there
    // when the frame code next reads it. Settings that need work on a change, such as device state
    // or the perf view, have an observer as well. The addresses tie the set to the life of this
    // display and of its fire display.
    wpPropertySet* p = GetPropertySet();
    constexpr uint8_t KEPT = wpFLAG_KEPT;
    // Static because its address is given to the property set and has to stay valid after this
    // method returns.
    static bool selfIllum = true;
    p->DeclareBool("VIEW", "Render_Scene", &m_renderScene, KEPT);
    p->DeclareBool("VIEW", "Fix_frustum", &m_fixFrustum, KEPT);
    p->DeclareU32("VIEW", "NbLightMax_by_object", &m_context.m_lightLimit1, KEPT);
    p->DeclareBool("VIEW", "Self_Illum", &selfIllum, KEPT);
    p->DeclareBool("VIEW", "ShowGlobalCullVolume", &m_showGlobalCullVolume, KEPT);
    p->DeclareBool("VIEW", "ShowHierarchyCullVolume", &m_showHierarchyCullVolume, KEPT);
    p->DeclareBool("VIEW", "ShowLight", &m_showLight, KEPT);
    p->DeclareU32("VIEW", "DrawMode", &m_drawMode, KEPT);
    p->DeclareBool("VIEW", "ShowTexture", &m_showTexture, KEPT);
    p->DeclareBool("VIEW", "ShowBoundingBox", &m_showBoundingBox, KEPT);
    p->DeclareU32("VIEW", "ScreenSize_X", &m_screenWidth, KEPT | 1, "Render view size");
    p->DeclareU32("VIEW", "ScreenSize_Y", &m_screenHeight, KEPT | 1, "Render view size");
    p->DeclareF32("VIEW", "MipMapBias", &m_mipMapBias, KEPT);
    p->AddObserver("VIEW", "MipMapBias", &s_OnMipMapBias, this);
    p->DeclareBool("PERFVIEW", "! Enable", &m_perfEnable, KEPT);
    p->AddObserver("PERFVIEW", "! Enable", &s_OnPerfEnable, this);
    p->DeclareBool("PERFVIEW", "DrawPrimCount", &m_drawPrimCount, KEPT);
    p->AddObserver("PERFVIEW", "DrawPrimCount", &s_OnDrawPrimCount, this);
    p->DeclareBool("PERFVIEW", "OptimalTexture", &m_optimalTexture, KEPT);
    p->AddObserver("PERFVIEW", "OptimalTexture", &s_OnOptimalTexture, this);
    p->DeclareBool("PERFVIEW", "DeltaTexture", &m_deltaTexture, KEPT);
    p->AddObserver("PERFVIEW", "DeltaTexture", &s_OnDeltaTexture, this);
    p->DeclareU32("PERFVIEW", "LimitBatchSize", &m_limitBatchSize, KEPT);
    p->AddObserver("PERFVIEW", "LimitBatchSize", &s_OnLimitBatchSize, this);
    p->DeclareBool("TRACE", "TracePicking", &s_tracePicking, KEPT);
    p->DeclareBool("TRACE", "TraceCulling", &s_traceCulling, KEPT);
    p->DeclareBool("CAMERA", "Override", &m_override, KEPT, "Override current camera settings with those ones");
    p->DeclareF32("CAMERA", "Fov", &m_fov, KEPT, "Camera focal in degree");
    p->DeclareF32("CAMERA", "Near", &m_near, KEPT, "Near clipping plane distance");
    p->DeclareF32("CAMERA", "Far", &m_far, KEPT, "Far clipping plane distance");
    p->DeclareF32("WATER", "ScrollSpeed X0", &m_scroll[0], KEPT, "Vitesse de l'eau");
    p->DeclareF32("WATER", "ScrollSpeed Y0", &m_scroll[1], KEPT, "Vitesse de l'eau");
    p->DeclareF32("WATER", "ScrollSpeed X1", &m_scroll[2], KEPT, "Vitesse de l'eau");
    p->DeclareF32("WATER", "ScrollSpeed Y1", &m_scroll[3], KEPT, "Vitesse de l'eau");
    p->DeclareRGBA("WATER", "WaterColor", &m_waterColor, KEPT, "Couleur de l'eau");
    p->DeclareF32("WATER", "WaterDensity", &m_waterDensity, KEPT, "Alpha de l'eau");

    p->DeclareF32("FX", "FxParticleLOD", &m_particleLOD, KEPT);
    p->AddObserver("FX", "FxParticleLOD", &s_OnParticleLOD, this);
    p->DeclareBool("FX", "FxParticleClippingPlane", &m_particleClippingPlane, KEPT);
    p->AddObserver("FX", "FxParticleClippingPlane", &s_OnParticleClipping, this);
    p->DeclareBool("FX", "FxFireEnable", &m_fireEnable, KEPT);
    p->DeclareBool("FX", "FxHeatEnable", &m_heatEnable, KEPT);
    p->DeclareBool("FX", "FxGlowEnable", &m_glowEnable, KEPT);
    p->DeclareBool("FX", "FxAlphaEnable", &m_alphaEnable, KEPT);
    static const char* const categories[] = {"FxParticlesFire1",  "FxParticlesFire2", "FxParticlesFireSmoke",
                                              "FxParticlesAshes",  "FxParticlesEmber", "FxParticlesHeat"};
    // The names are matched to the fire display's switches by index, so categories needs at least
    // CATEGORY_COUNT entries in the order of GetCategorySwitch.
    for (int i = 0; i < dfDisplayFireManager::CATEGORY_COUNT; ++i)
        p->DeclareBool("FX", categories[i], m_fireManager->GetCategorySwitch(i), KEPT);
    p->DeclareBool("FX", "FxParticlesSmokePoints", m_fireManager->GetSmokeSwitch(), KEPT);
    p->DeclareBool("FX", "FxEnableAlphaRef", m_fireManager->GetAlphaRefSwitch(), KEPT);
    p->DeclareF32("FX", "FxGlowMultiplier", &m_glowMultiplier, KEPT, "Global glow composition multiplier");
    p->DeclareF32("FX", "FxFireGlowMultiplier", &m_fireGlowMultiplier, KEPT, "Fire specific glow multiplier");
    p->DeclareF32("FX", "FxSceneGlowMultiplier", &m_sceneGlowMultiplier, KEPT, "Scene specific glow multiplier");
    p->DeclareF32("FX", "FxFireDensity", &m_fireDensity, KEPT, "Fire density");
    p->DeclareF32("FX", "FxHeatOffset", &m_heatOffset, KEPT, "Heat offset");
    p->DeclareBool("FX", "FxHeatSupported", &m_heatSupported, KEPT | 1);
    p->DeclareBool("FX", "FxGlowSupported", &m_glowSupported, KEPT | 1);
    p->DeclareU32("FX", "Nb_Max_Particles", &m_maxParticles, KEPT | 9, "Number maximum of particles in view");
    p->DeclareU32("FX", "Nb_Rendered_Particles", &m_renderedParticles, KEPT | 9, "Number of particles rendered in view");
    p->DeclareU32("FX", "Nb_Rendered_SprincklerParticles", &s_sprinklerParticles, KEPT | 9,
                  "Number of particles of sprincklers rendered in view");
    p->DeclareRGBA("FX", "FxFiremanAmbient", &m_firemanAmbient, KEPT);
    p->DeclareRGBA("FX", "FxGhostColor", &m_ghostColor, KEPT);
    p->DeclareRGBA("FX", "FxOpeningsGhostColor", &m_openingsGhostColor, KEPT);
    // The ghost distances here and the burn tiles further down are statics of the shader classes.
    // Edits land there directly and need no step such as ApplyShaderSettings.
    p->DeclareF32("FX", "FxGhostAlphaZOffset", &shdVN2Fireman::s_ghostAlphaZOffset, KEPT,
                  "Max distance from ground where ghost is full alpha");
    p->DeclareF32("FX", "FxGhostAlphaZDecay", &shdVN2Fireman::s_ghostAlphaZDecay, KEPT,
                  "Decay distance of ghost alpha starting at Z offset");
    p->DeclareBool("FX", "FxGhostEnable", &m_ghostEnable, KEPT);
    p->DeclareBool("FX", "FxOpeningsGhostEnable", &m_openingsGhostEnable, KEPT);
    p->DeclareBool("FX", "FxGhostVehicleEnable", &m_ghostVehicleEnable, KEPT);
    p->DeclareBool("FX", "FxDynShadowEnable", &m_dynShadowEnable, KEPT);
    p->DeclareBool("FX", "FxDynShadowOptimizedEnable", &m_dynShadowOptimizedEnable, KEPT);
    p->DeclareF32("FX", "FxDynShadowLowElevationScale", &m_dynShadowLowScale, KEPT);
    p->DeclareF32("FX", "FxDynShadowHighElevationScale", &m_dynShadowHighScale, KEPT);
    p->DeclareF32("GROUND", "GroundBurnTileX", &shdVN2Ground::s_burnTileX, KEPT);
    p->DeclareF32("GROUND", "GroundBurnTileY", &shdVN2Ground::s_burnTileY, KEPT);
}

void dwDisplayManager::ApplyShaderSettings()
{
    if (!m_built)
        return;
    // The ambient colour is a property of the display, while the shader reads its own static
    // array. Update repeats this copy in each frame, so an edited colour arrives with the next
    // one.
    shdVN2Fireman::s_ambientBias[0] = m_firemanAmbient.red;
    shdVN2Fireman::s_ambientBias[1] = m_firemanAmbient.green;
    shdVN2Fireman::s_ambientBias[2] = m_firemanAmbient.blue;
    shdVN2Fireman::s_ambientBias[3] = m_firemanAmbient.alpha;
}

void dwDisplayManager::ReleaseAirStrikeMarker()
{
    if (!m_airStrikeMarker)
        return;
    // Withdrawn only if it is still this display's object, so a selection installed by another
    // display stays. The adapter is then deleted before the marker it refers to.
    if (swFireStationManager::s_GetAirStrikeSelection() == m_airStrikeSelection.get())
        swFireStationManager::s_SetAirStrikeSelection(nullptr);
    m_airStrikeSelection.reset();
    m_airStrikeMarker.reset(); // leaves the scene it hangs in
}

// Runs from the destructor and from a failed Build as well, so any part may be missing. A part is
// told to release while it is still whole and deleted afterwards. The cursors, items and editor go
// before the level display, whose scene graph they were given.
void dwDisplayManager::Release()
{
    wmBaseManager::Release();
    m_simu = nullptr;
    dwDisplayStatusManager::s_Get().Release(); // also unhooks the editor's fire view
    ReleaseAirStrikeMarker();
    ReleaseTargets();
    if (m_cursorManager)
        m_cursorManager->Release();
    m_cursorManager.reset();
    if (m_itemManager)
        m_itemManager->Release();
    m_itemManager.reset();
    if (m_editor)
        m_editor->Release();
    m_editor.reset();
    // The callback holds a bare pointer to the trees, so it is cleared before they are deleted.
    // The item display, the other holder, is already gone at this point.
    if (m_passCallback)
        m_passCallback->SetTrees(nullptr);
    m_trees.reset();
    if (m_levelManager)
    {
        // The level's scene goes with the level display: nobody may pick in it any more.
        if (sgGraphEngine* graph = m_levelManager->GetGraphEngine())
            sbGridManager::s_ForgetLevelScene(graph->GetRoot());
        m_levelManager->Shutdown();
    }
    m_levelManager.reset();
    if (m_unitManager)
        m_unitManager->Release();
    m_unitManager.reset();
    dwDisplayStatusManager::s_Get().ClearLists();
    if (m_fireManager)
        m_fireManager->Release();
    m_fireManager.reset();
    m_passCallback.reset();
    // The loader stays in the shader bank after this display has gone, so its pointer to
    // m_lightMapper is withdrawn before the object is deleted. Settings that belong to another
    // display are left in place.
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance(); loader && loader->GetLightMapSettings() == m_lightMapper.get())
        loader->SetLightMapSettings(nullptr);
    m_lightMapper.reset();
    // The member is null when the action was installed by someone else, and that action is left
    // alone. The same holds for the links picking below.
    if (m_verticalPicking && geActionVerticalPicking::s_Get() == m_verticalPicking.get())
        geActionVerticalPicking::s_Set(nullptr);
    m_verticalPicking.reset();
    if (m_linksPicking && geActionLinksPicking::s_Get() == m_linksPicking.get())
        geActionLinksPicking::s_Set(nullptr);
    m_linksPicking.reset();
    m_animSynchronizer.reset();
    m_customLoader.reset(); // the shader bank keeps it for the next build
    m_built = false;
}

bool dwDisplayManager::Start()
{
    wmBaseManager::Start();
    bool ok = true;
    // The call stands to the left of the &&, so each part is started even after an earlier one has
    // failed. The result is false as soon as one of them fails.
    if (m_levelManager)
        ok = m_levelManager->Start() && ok;
    if (m_editor)
        ok = m_editor->Start() && ok;
    if (m_itemManager)
        ok = m_itemManager->Start() && ok;
    if (m_unitManager)
        ok = m_unitManager->Start() && ok;
    if (m_fireManager)
        ok = m_fireManager->Start() && ok;
    m_renderTechnique = 1;
    if (wbGlobalSettings* settings = wbGlobalSettings::s_Get())
    {
        // The player's settings replace whatever the property set had put into these switches
        // before the start.
        m_fireEnable = settings->GetBool("FxFireEnable");
        m_heatEnable = settings->GetBool("FxHeatEnable");
        m_glowEnable = settings->GetBool("FxGlowEnable");
        m_ghostEnable = settings->GetBool("FxGhostEnable");
        mgEngineDx* engine = mgEngineDx::s_GetEngine();
        // The openings' ghost needs the stencil of a 32-bit display.
        const uint32_t format = engine ? uint32_t(engine->GetBackBufferDesc().format) : 0u;
        const bool depth32 = format == mgD3DFMT_X8R8G8B8 || format == mgD3DFMT_A8R8G8B8;
        m_openingsGhostEnable = settings->GetBool("FxOpeningsGhostEnable") && fxLayer::s_HasPixelShader11() && depth32;
        m_ghostVehicleEnable = settings->GetBool("FxGhostVehicleEnable");
        // Shadows need both the switch and a shadow quality other than 0.
        m_dynShadowEnable = settings->GetBool("DynamicShadows") && settings->options.shadowQuality != 0;
        m_dynShadowOptimizedEnable = settings->GetBool("OptimizedDynShadows");
        if (m_fireManager)
        {
            *m_fireManager->GetAlphaRefSwitch() = settings->GetBool("FxAlphaRefEnable");
            // The previous value is made the opposite of the new one, so that the two differ at
            // first and the switch counts as changed.
            m_fireManager->SetPreviousAlphaRef(!*m_fireManager->GetAlphaRefSwitch());
        }
    }
    return ok;
}

bool dwDisplayManager::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = 0;
    // The same chain serves reading and writing, so the order of tag, version, base data and end
    // tag is the layout of the block. It stops at the first step that fails.
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, BLOCK_VERSION, &stored) ||
        !wmBaseManager::Serialize(stream, version) || !wbSerializeTag(stream, wbTAG_END))
        return false;
    // Set only after the whole block was read. The level display knows this flag by its address
    // since Build.
    if (stream.GetDirection() == 1)
        m_levelLoaded = 1;
    return true;
}

bool dwDisplayManager::LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version)
{
    const bool reading = stream.GetDirection() == 1;
    uint8_t stored = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, LEVEL_BLOCK_VERSION, &stored))
        return false;
    if (stored > LEVEL_BLOCK_VERSION)
        return true; // reported; its layout is unknown, so nothing more of it is read
    // A sub-block is read only while bytes remain: a block cut short keeps what was read.
    const auto more = [&]() { return !reading || stream.GetRemaining() > 0; };
    if (!wmBaseManager::LevelSerialize(levelType, stream, version))
        return false;
    if (more() && m_levelManager && !m_levelManager->LevelSerialize(stream))
        return false;
    // The stored version tells which sub-blocks are present: a version 2 block has the light-map
    // settings but no unit data, and a version 1 block has neither. The order level, units, light
    // map is part of the layout and must not change.
    if (stored > 2 && more() && m_unitManager && !m_unitManager->LevelSerialize(levelType, stream, version))
        return false;
    if (stored > 1 && more() && m_lightMapper && !m_lightMapper->LevelSerialize(stream))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}

bool dwDisplayManager::LevelCreate(uint32_t levelType, wpPropertySet* level)
{
    bool result = weComponentManager::LevelCreate(levelType, level);
    if (levelType == sbLEVEL_LEVEL)
    {
        // A level that fails to load is reported and makes the result false, but the rest still
        // runs, so the managers below get their LevelCreate all the same.
        if (m_levelManager && !m_levelManager->LoadLevel(level))
        {
            kxERROR(kxERR_FAILED, "dwDisplayManager::LevelCreate : the level display cannot load the level.");
            result = false;
        }
        if (m_levelManager)
            m_staticItemNodes = m_levelManager->GetBuildingManager()->GetStaticItemNodes();
        // The pointer picks in the level's scene again (its release took the root away).
        if (m_cursorManager && levelType == m_owner)
        {
            sgGraphEngine* graph = m_levelManager ? m_levelManager->GetGraphEngine() : nullptr;
            m_cursorManager->SetRootNode(graph ? graph->GetRoot() : nullptr);
        }
        CreateTrees();
        // The release of the previous level took the scene from the picking: the new level's scene is
        // picked again (the same test as the release's).
        if (m_cursorManager && levelType == m_owner)
        {
            sgGraphEngine* graph = m_levelManager ? m_levelManager->GetGraphEngine() : nullptr;
            m_cursorManager->SetRootNode(graph ? graph->GetRoot() : nullptr);
        }
        // The simulation's grid picks the ground (footprints, bodies, vehicles on slopes) in the level's
        // scene; the simulation made the grid in its own level creation, before this one.
        if (sbGridManager* grid = m_simu ? m_simu->GetCellManager() : nullptr)
        {
            sgGraphEngine* graph = m_levelManager ? m_levelManager->GetGraphEngine() : nullptr;
            grid->SetScene(graph ? graph->GetRoot() : nullptr);
        }
    }
    else
        kxERROR(kxERR_FAILED, "dwDisplayManager::LevelCreate : wrong sbELevelType.");
    // The managers are called after the level display has loaded the scene, so they find its nodes
    // in place.
    if (m_editor)
        m_editor->LevelCreate(levelType, level);
    if (m_itemManager)
        m_itemManager->LevelCreate(levelType, level);
    if (m_unitManager)
        m_unitManager->LevelCreate(levelType, level);
    if (m_fireManager)
        m_fireManager->LevelCreate(levelType, level);
    CopyMissionSettings();
    return result;
}

void dwDisplayManager::CreateTrees()
{
    const int32_t quality = wbGlobalSettings::s_Get() ? wbGlobalSettings::s_Get()->options.shadowQuality : 0;
    // Shadow qualities 2 and 3 give mode 2 with a map of 256 by 256; any other quality, and
    // missing settings, give mode 0 with 128 by 128.
    m_treeShadowMap = (quality == 2 || quality == 3) ? dwTreeShadowMap{2, 256, 256} : dwTreeShadowMap{0, 128, 128};
    const int32_t shadow[3] = {int32_t(m_treeShadowMap.mode), int32_t(m_treeShadowMap.width),
                               int32_t(m_treeShadowMap.height)};
    // Burning trees darken and thin out: on, branch, frond and leaf darkening and alpha rises.
    static const float burn[6] = {1.0f, 500.0f, 255.0f, 300.0f, 300.0f, 300.0f};
    // Both holders keep a bare pointer. They are cleared before the old controller is deleted and
    // get the new one at the end.
    if (m_passCallback)
        m_passCallback->SetTrees(nullptr);
    if (m_itemManager)
        m_itemManager->SetTrees(nullptr);
    m_trees.reset(); // a level created twice keeps one controller
    // Assigning alone would construct the new controller while the old one still exists; with the
    // reset before it, there are never two at once here.
    m_trees = std::make_unique<stCtrl>(kxString("Data\\Gfx\\SpeedTree\\General\\CompositeMap.tga"), shadow, burn);
    m_trees->SetLodFactors(3.0f, 30.0f);
    if (m_passCallback)
        m_passCallback->SetTrees(m_trees.get());
    if (m_itemManager)
        m_itemManager->SetTrees(m_trees.get());
}

// Mission values overwrite the display's settings from the previous level or the property set. A
// missing mission, or a name that one side does not have, leaves the display's value as it was.
void dwDisplayManager::CopyMissionSettings()
{
    sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    wpPropertySet* from = mission ? mission->GetPropertySet() : nullptr;
    if (!from)
        return;
    wpPropertySet* to = GetPropertySet();
    for (const char* name : {"FxGlowMultiplier", "FxFireGlowMultiplier", "FxSceneGlowMultiplier", "FxFireDensity",
                             "FxHeatOffset"})
        CopySetting(from, "DISPLAY", name, to, "FX", name);
    // The names differ between the two sets by a space, so they are listed in pairs with the
    // mission's name first. The settings in the loop above carry the same name in both sets and
    // change only their group.
    static const char* const water[][2] = {{"ScrollSpeedX0", "ScrollSpeed X0"}, {"ScrollSpeedY0", "ScrollSpeed Y0"},
                                           {"ScrollSpeedX1", "ScrollSpeed X1"}, {"ScrollSpeedY1", "ScrollSpeed Y1"},
                                           {"WaterColor", "WaterColor"},       {"WaterDensity", "WaterDensity"}};
    for (const auto& w : water)
        CopySetting(from, "WATER", w[0], to, "WATER", w[1]);
    CopySetting(from, "DISPLAY", "BurnTileX", to, "GROUND", "GroundBurnTileX");
    CopySetting(from, "DISPLAY", "BurnTileY", to, "GROUND", "GroundBurnTileY");
}

void dwDisplayManager::LevelRelease(uint32_t levelType)
{
    m_hasLastCamera = false; // the next level starts from its own camera
    if (m_fireManager)
        m_fireManager->LevelClear();
    dwDisplayStatusManager::s_Get().ClearLists();
    if (m_unitManager)
        m_unitManager->LevelRelease(levelType);
    if (m_itemManager)
        m_itemManager->LevelRelease(levelType);
    if (m_editor)
        m_editor->LevelRelease(levelType);
    if (m_cursorManager)
    {
        // LevelCreate gives the root back under the same condition, so the two tests have to stay
        // alike.
        if (levelType == m_owner)
            m_cursorManager->SetRootNode(nullptr);
        m_cursorManager->Reset();
    }
    if (m_passCallback)
        m_passCallback->SetTrees(nullptr);
    if (m_itemManager)
        m_itemManager->SetTrees(nullptr);
    m_trees.reset();
    // The marker is the display's: the level scene must not delete it with its nodes.
    if (m_airStrikeMarker && m_airStrikeMarker->GetParent())
        m_airStrikeMarker->SetParent(nullptr);
    // The grid stops picking in the scene being emptied. The scene's root stays published: it is the
    // display's and outlives the level, and the world's release lists what is left under it.
    if (sbGridManager* grid = m_simu ? m_simu->GetCellManager() : nullptr)
        if (sbScenePicker* picker = grid->GetGroundPicker())
            picker->SetScene(nullptr);
    // Comes after the entity displays, cursors, trees and grid have let go of the scene, because
    // this call empties it.
    if (m_levelManager)
        m_levelManager->Unload();
    weComponentManager::LevelRelease(levelType);
}

// Owner 0 lets the pointer pick in the level's scene and 255 takes the scene away from it; any
// other value leaves the picking root unchanged. Update and RenderScene also compare m_owner with
// 0 before they touch the level.
void dwDisplayManager::SetOwner(uint32_t owner)
{
    m_owner = owner;
    if (m_editor)
        m_editor->SetOwner(owner);
    if (!m_cursorManager)
        return;
    sgGraphEngine* graph = m_levelManager ? m_levelManager->GetGraphEngine() : nullptr;
    if (owner == 0)
        m_cursorManager->SetRootNode(graph ? graph->GetRoot() : nullptr);
    else if (owner == 255)
        m_cursorManager->SetRootNode(nullptr);
}

// The editor comes first and the level display last. Firemen, vehicles and civilians go through
// two displays, the item display before the unit display. An entity of a type not listed still
// reaches the editor and the level display.
void dwDisplayManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    if (!entity)
        return;
    if (m_editor)
        m_editor->CreateComponents(entity, props);
    switch (entity->GetType())
    {
    case sbENTITY_ITEM:
        if (m_itemManager)
            m_itemManager->CreateComponents(entity, props);
        break;
    case sbENTITY_HOTPOINT:
    case sbENTITY_SMOKEPOINT:
        if (m_fireManager)
            m_fireManager->CreateComponents(entity, props);
        break;
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL:
        if (m_itemManager)
            m_itemManager->CreateComponents(entity, props);
        if (m_unitManager)
            m_unitManager->CreateComponents(entity, props);
        break;
    default: break;
    }
    if (m_levelManager)
        m_levelManager->CreateComponents(entity, props);
}

// The managers are asked without a look at the entity's type, so each of them has to cope with
// entities it made nothing for. The level display, last in CreateComponents, comes first here.
void dwDisplayManager::DestroyComponents(weEntity* entity)
{
    if (!entity)
        return;
    if (m_levelManager)
        m_levelManager->DestroyComponents(entity);
    if (m_editor)
        m_editor->DestroyComponents(entity);
    if (m_unitManager)
        m_unitManager->DestroyComponents(entity);
    if (m_itemManager)
        m_itemManager->DestroyComponents(entity);
    if (m_fireManager)
        m_fireManager->DestroyComponents(entity);
}

void dwDisplayManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    if (!entity)
        return;
    if (m_editor)
        m_editor->OnEntityEnterLevel(levelType, entity);
    if (m_levelManager)
        m_levelManager->OnEntityEnterLevel(levelType, entity);
    switch (entity->GetType())
    {
    case sbENTITY_FIREMAN:
    case sbENTITY_FIREVEHICLE:
    case sbENTITY_CIVIL:
        if (m_unitManager)
            m_unitManager->OnEntityEnterLevel(levelType, entity);
        if (m_itemManager)
            m_itemManager->OnEntityEnterLevel(levelType, entity);
        break;
    case sbENTITY_ITEM:
        if (m_itemManager)
            m_itemManager->OnEntityEnterLevel(levelType, entity);
        break;
    case sbENTITY_WAYPOINT:
    case sbENTITY_HOTPOINT:
    case sbENTITY_SMOKEPOINT:
        if (m_fireManager)
            m_fireManager->OnEntityEnterLevel(levelType, entity);
        break;
    default: break;
    }
    // An entity with damage models shows only its current step from the start (and after a load),
    // not every model at once until its life first changes.
    if (auto* damage = dynamic_cast<diCoDispDamageState*>(entity->GetComponent(weCOMP_DI_DISP_DAMAGE_STATE)))
        if (damage->GetModelCount() > 0)
            damage->ApplyNow(m_levelManager ? m_levelManager->GetGraphEngine() : nullptr);
}

void dwDisplayManager::OnEntityLeaveLevel(uint32_t levelType, weEntity* entity)
{
    if (!entity)
        return;
    if (m_cursorManager)
    {
        // Whatever merely points at the entity lets go first: the pick, the selection, the gauges
        // and the fire point. The selection cursor has to run before the managers remove the
        // entity, because it looks for its markers and blinking meshes below the unit's node.
        m_cursorManager->ClearPick();
        if (dwCursorSelection* selection = m_cursorManager->GetSelectionCursor())
            selection->OnEntityLeaveLevel(entity);
    }
    dwDisplayStatusManager::s_Get().RemoveEntity(entity);
    dwDisplayStatusManager::s_Get().RemoveFirePoint(entity);
    if (m_fireManager && m_fireManager->GetSelectedPoint() == entity)
        m_fireManager->SetSelectedPoint(nullptr);
    if (m_editor)
        m_editor->RemoveEntity(entity);
    if (m_itemManager)
        m_itemManager->RemoveEntity(entity);
    if (m_unitManager)
        m_unitManager->OnEntityLeaveLevel(levelType, entity);
    if (m_fireManager)
        m_fireManager->RemoveEntity(entity);
    if (m_levelManager)
        m_levelManager->RemoveEntity(entity);
}

void dwDisplayManager::SetDebugSelection(weEntity* entity)
{
    if (m_editor)
        m_editor->SetSelection(entity);
}

void dwDisplayManager::UpdatePicking(mgCamera* camera)
{
    // The early return leaves s_tracePicking set, so a trace asked for while another owner has the
    // display waits for the next real picking.
    if (m_owner != 0 || !m_levelManager || !m_cursorManager)
        return;
    // The trace is switched on for this one picking and both flags are lowered right after it;
    // otherwise it would be written in each frame.
    m_cursorManager->SetTrace(s_tracePicking);
    m_cursorManager->UpdatePick(camera, m_levelManager->GetGraphEngine());
    m_cursorManager->SetTrace(false);
    s_tracePicking = false;
}

// ---------------------------------------------------------------------------------------------------
// The frame

void dwDisplayManager::Update(const cglSFrameInfo* frame)
{
    ++m_frames;
    ApplyShaderSettings();
    if (frame) // the ropes move by the game clock while they are drawn, the gauges blink and burnt walls glow by it
    {
        geRope::s_SetClock(frame->dt, frame->simulatedTime, frame->clockPaused != 0);
        shdVN2Building::s_SetGameTime(frame->simulatedTime);
        dwDisplayStatusManager::s_Get().SetGameTime(frame->simulatedTime);
    }
    // The level's parts stand still for any other owner. The fade, the cursors and the lists for
    // drawing further down do not depend on the owner.
    if (m_owner == 0)
    {
        if (m_itemManager)
            m_itemManager->Update(frame);
        if (m_unitManager)
        {
            // The jets' particles the last frame drew, before the unit display counts again.
            s_sprinklerParticles = duUnitManager::s_GetSprinklerParticles();
            m_unitManager->Update(frame);
        }
        if (m_fireManager)
        {
            m_fireManager->Update(frame);
            // The counts are copied into members because the property set shows them through the
            // addresses of those members.
            m_maxParticles = m_fireManager->GetMaxParticles();
            m_renderedParticles = m_fireManager->GetRenderedParticles();
        }
        if (m_animSynchronizer)
            m_animSynchronizer->Update(frame);
        if (sanMotionCache* cache = sanMotionCache::s_Get())
            cache->Collect(frame);
        if (m_levelManager)
            m_levelManager->Update(GetCurrentCamera(), frame, false); // the camera of the last frame drawn
    }
    // The only place where a fade runs down; DrawFade just reads the remaining time. It stands
    // before the return for pages, so a fade also goes on over a page. Without a frame the time
    // stays as it is.
    if (m_fadeRemaining > 0.0f)
        m_fadeRemaining = std::max(0.0f, m_fadeRemaining - (frame ? frame->dt : 0.0f));
    if (m_backdropOnly)
        return;
    // The world's cursors animate whoever owns the display, and stand still while a page hides the world.
    if (m_cursorManager)
    {
        const float seconds = frame ? frame->dt : 0.0f;
        m_cursorManager->Update(&seconds);
    }
    if (m_trees)
    {
        // The trees take the level's sun (its direction towards the sun for a directional light, its
        // colours and intensity) and the game time (ms) that sways them.
        sgLight* sun = m_levelManager ? m_levelManager->GetLightSetManager()->GetSunLight() : nullptr;
        if (const lgtLight* light = sun ? sun->GetLight().get() : nullptr)
        {
            if (light->GetType() == lgtLightMdl::DIRECTIONAL)
            {
                // Turned round because the trees want the direction towards the sun: light that
                // falls along (0, 0, -1) is given to them as (0, 0, 1).
                const mmPnt3<float> toward = light->GetDirection() * -1.0f;
                const float direction[3] = {toward.x, toward.y, toward.z};
                m_trees->SetLightDirection(direction);
            }
            const auto colour = [](const pl3DColorValue& c, float out[4]) {
                out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
            };
            float ambient[4], diffuse[4], specular[4];
            colour(light->m_ambient, ambient);
            colour(light->m_diffuse, diffuse);
            colour(light->m_specular, specular);
            m_trees->SetLightAmbient(ambient);
            m_trees->SetLightDiffuse(diffuse);
            m_trees->SetLightSpecular(specular);
            m_trees->SetLightIntensity(light->GetMultiplier());
        }
        else if (const float* ambient = m_levelManager ? m_levelManager->GetSunAmbient() : nullptr)
        {
            // Without a sun light only the ambient colour is replaced, with its fourth value set
            // to 1. Direction, diffuse, specular and intensity keep what they last had.
            const float colour[4] = {ambient[0], ambient[1], ambient[2], 1.0f};
            m_trees->SetLightAmbient(colour);
        }
        m_trees->SetTime(frame ? frame->simulatedTime * 1000.0f : 0.0f);
    }
    // The water keeps its loader's own settings until a level gives it a density of its own.
    if (shdVN2WaterLoader* water = shdVN2WaterLoader::s_GetInstance(); water && m_waterDensity > 0.0f)
    {
        water->SetWaveSpeeds(m_scroll[0], m_scroll[1], m_scroll[2], m_scroll[3]);
        water->SetWaterColor(uint32_t(m_waterColor.alpha) << 24 | uint32_t(m_waterColor.red) << 16 |
                             uint32_t(m_waterColor.green) << 8 | m_waterColor.blue);
        water->SetDensity(m_waterDensity);
    }
    if (m_passCallback)
    {
        // The switches and lists set here are used by the passes of the next Render. While a page
        // is shown, Update returns earlier and they stay as they were.
        m_passCallback->SetOpeningsGhost(m_openingsGhostEnable);
        m_passCallback->SetPeopleGhost(m_ghostEnable);
        shdVN2Vehicle::s_ghostSwitch = m_ghostVehicleEnable ? 1 : 0;
        m_passCallback->CollectLists(m_unitManager.get(), m_ghostColor);
        m_passCallback->CollectBuildings(m_levelManager ? &m_levelManager->GetBuildingManager()->GetMeshes() : nullptr);
        m_passCallback->CollectOpenings(m_simu ? m_simu->GetActorManager() : nullptr, m_openingsGhostColor);
        CollectCursorOverlays();
    }
}

void dwDisplayManager::CollectCursorOverlays()
{
    // The selection markers attached below units, the move-order marker's meshes and the canons'
    // water-wall markers, unless hidden.
    if (!m_cursorManager || !m_passCallback)
        return;
    sgRenderList& overlays = m_passCallback->GetOverlays();
    const auto add = [&](sgINode* node) {
        // Only a graphic node can be hidden, so the kind is tested before the cast; a node of
        // another kind is added as it is.
        if (node && !(node->IsKindOf(sgCLASS_GRAPHIC) && static_cast<sgGraphic*>(node)->IsHidden()))
            overlays.Add(node, 0.0f);
    };
    if (const dwCursorSelection* selection = m_cursorManager->GetSelectionCursor())
        for (sgMesh* marker : selection->GetActiveMarkers())
            add(marker);
    if (const dwCursorMoveTo* moveTo = m_cursorManager->GetMoveToCursor())
        for (sgINode* mesh : moveTo->GetMarkerMeshes())
            add(mesh);
    // The water-wall markers of the canons: each draws itself only while the play cursor shows it.
    if (m_unitManager)
        for (const duCoUnit* unit : m_unitManager->GetActiveUnits())
            if (const duWaterWall* wall = unit ? unit->GetWaterWall() : nullptr)
                add(wall->GetMarker());
}

void dwDisplayManager::BuildRenderPasses(const std::shared_ptr<fxRenderTarget>& scene,
                                         const std::shared_ptr<fxRenderTarget>& glow,
                                         const std::shared_ptr<fxRenderTarget>& fire)
{
    // The list is kept from frame to frame while the three switches and the scene target are
    // unchanged. The opaque pass is the first one in each build, so its target stands for the
    // scene target of the time. When glow is switched, that target changes between null and a real
    // one, which leads to a new list.
    if (!m_passes.empty() && m_cachedHeat == m_heatEnable && m_cachedFire == m_fireEnable &&
        m_cachedAlpha == m_alphaEnable && m_passes[0].renderTarget == scene)
        return;
    m_cachedHeat = m_heatEnable, m_cachedFire = m_fireEnable, m_cachedAlpha = m_alphaEnable;
    m_passes.clear();
    ++m_passBuilds;
    const auto add = [&](const char* name, int32_t mask, int32_t sorted, const std::shared_ptr<fxRenderTarget>& target,
                         bool colour, bool depth, bool stencil) {
        sgRenderPass pass(mask, sorted);
        pass.name = name;
        pass.renderTarget = target;
        pass.clearColour = colour, pass.clearDepth = depth, pass.clearStencil = stencil;
        pass.callback = m_passCallback.get();
        m_passes.push_back(pass);
    };
    const bool ps11 = fxLayer::s_HasPixelShader11();
    // Without a scene target the pass clears nothing, because Render has already cleared the
    // device's target for this case.
    add("OPACITY pass", sgPASS_OPAQUE, 0, scene, scene != nullptr, scene != nullptr, scene != nullptr);
    if (m_alphaEnable)
        add("ALPHA pass", sgPASS_ALPHA, 1, scene, false, false, false);
    if (ps11 && glow)
        add("GLOW pass", sgPASS_GLOW, 0, glow, true, false, false);
    // The fire target is cleared only with pixel shader 1.1. Without it there is no separate
    // target: the fire is blended straight into the picture, and a clear would wipe out the scene
    // drawn before it.
    if (m_fireEnable)
        add("FIRE BLEND pass", sgPASS_FIRE_BLEND, 1, fire, ps11, false, false);
    add("ADDITIVE pass", sgPASS_ADDITIVE, 1, scene, false, false, false);
}

bool dwDisplayManager::PassClearsColour(const std::shared_ptr<fxRenderTarget>& target) const
{
    for (const sgRenderPass& pass : m_passes)
        if (pass.renderTarget == target && pass.clearColour)
            return true;
    return false;
}

bool dwDisplayManager::ScenePassesRun()
{
    // RenderScene runs the passes through the level's graph engine, or clears their targets; only a
    // level display without its graph engine does neither.
    const bool drawn = m_renderScene && GetCurrentCamera() && m_owner == 0 && m_levelManager;
    return !drawn || m_levelManager->GetGraphEngine();
}

// The targets are taken for one frame and given back at the end of Render. The passes keep shared
// pointers of their own, which BuildRenderPasses compares in the next frame.
void dwDisplayManager::ReleaseTargets()
{
    for (std::shared_ptr<fxRenderTarget>& target : m_targets)
    {
        if (target)
            target->Release();
        target.reset();
    }
}

void dwDisplayManager::CheckProfilerSection()
{
    // The frame runs in the application's "Render" section, a child of the root; any other open
    // section means a start without its stop (or the reverse) somewhere in the frame.
    const proBase* current = proBase::s_GetCurrent();
    const proBase* root = proBase::s_GetRoot();
    if (s_profilerReported || !current || current == root)
        return;
    if (current->GetParent() == root && current->GetName() && kxStrICmp(current->GetName(), "Render") == 0)
        return;
    s_profilerReported = true;
    const proBase* parent = current->GetParent();
    kxERROR(kxERR_TRACE, "Profiler error: check the PROFILE_APP_START/PROFILE_APP_STOP pairs (in %s)",
            parent && parent->GetName() ? parent->GetName() : "");
}

void dwDisplayManager::Render(mgCamera* camera, OverlayCallback overlay, void* context, const mgImageClass* background)
{
    CheckProfilerSection();
    // The caller's camera is used for this frame only; a copy of it stays for the next update.
    struct CurrentCamera
    {
        dwDisplayManager& display;
        // Done in a destructor so that each way out of Render clears m_currentCamera, including
        // the returns for a missing device and for a page. The pointer belongs to the caller and
        // must not be used after Render. A null camera leaves the last copy as it was.
        ~CurrentCamera()
        {
            if (display.m_currentCamera)
            {
                display.m_lastCamera = *display.m_currentCamera;
                display.m_hasLastCamera = true;
            }
            display.m_currentCamera = nullptr;
        }
    } current{*this};
    m_currentCamera = camera;
    if (camera && m_override)
    {
        // Turns degrees into radians: 60 becomes about 1.047. The override writes into the
        // caller's camera itself.
        camera->fov = m_fov * 3.1415927f * 0.0055555557f;
        camera->nearDist = m_near;
        camera->farDist = m_far;
    }
    m_renderTechnique = m_backdropOnly ? 0 : 1;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (!engine || !engine->HasDevice())
        return;
    dispDev* dev = engine->GetDispDev();
    // Removed in each frame and put back only when the level has dynamic shadows, they are enabled
    // and a scene is drawn. A change of the switch therefore shows in the next frame.
    m_context.ClearPlugin(dispShadowPlugin::ID);
    if (m_renderTechnique == 1 && m_levelManager && m_levelManager->HasDynamicShadows() && m_dynShadowEnable)
        m_context.SetPlugin(m_shadowPlugin);
    m_screenWidth = uint32_t(engine->GetBackBufferWidth());
    m_screenHeight = uint32_t(engine->GetBackBufferHeight());
    // The fallback of 1 avoids a division by zero. A back buffer of 1280 by 1024 gives 1.25.
    m_aspect = m_screenHeight ? float(m_screenWidth) / float(m_screenHeight) : 1.0f;
    if (camera)
        camera->aspect = m_aspect;
    ApplyMipMapBias();

    if (m_renderTechnique == 0)
    {
        engine->SetClearColor(0xFF000000u);
        engine->ClearZBuffer(1.0f);
        engine->ClearBackBuffer();
        // An empty picture (a background name the catalogue does not know) draws nothing.
        if (background && background->GetWidth() > 0 && background->GetHeight() > 0)
        {
            const uint32_t target = uint32_t(engine->GetBackBufferDesc().format);
            // Holds the converted copy of a palette picture for this one frame; picture points
            // either to it or to the kept one in s_backdrop.
            mgImageClass once;
            const mgImageClass* picture = &once;
            bool converted = false;
            if (!BackdropPicture::Cacheable(*background))
            {
                once = *background;
                converted = engine->ConvertImageToBackBufferFormat(once);
            }
            else
            {
                if (!s_backdrop.Holds(this, *background, target))
                    s_backdrop.Take(this, *background, target, *engine);
                picture = &s_backdrop.picture;
                converted = s_backdrop.converted;
            }
            // Half the difference centres the picture: 800 pixels in a width of 1024 start at 112.
            if (converted)
                engine->BlitImageToBackBuffer(*picture, (engine->GetBackBufferWidth() - picture->GetWidth()) / 2,
                                              (engine->GetBackBufferHeight() - picture->GetHeight()) / 2);
        }
        engine->BeginFrame();
        if (overlay)
            overlay(context);
        DrawFade();
        engine->EndFrame();
        engine->Present(nullptr, nullptr, nullptr);
        return;
    }

    const bool glow = m_glowSupported && m_glowEnable;
    // Clears the alpha byte and keeps the colour: 0xFF203040 becomes 0x00203040.
    engine->SetClearColor(engine->GetClearColor() & 0x00FFFFFFu);
    const float* sun = m_levelManager ? m_levelManager->GetSunAmbient() : nullptr;
    // The sun's values are stored as red, green, blue, alpha and packed with alpha on top: (1,
    // 0.5, 0, 1) becomes 0xFFFF8000. Without a sun ambient the scene gets 0.
    const uint32_t ambient =
        sun ? Channel255(sun[3]) << 24 | Channel255(sun[0]) << 16 | Channel255(sun[1]) << 8 | Channel255(sun[2]) : 0u;
    // Paired with PopAmbient at the very end. There is no return between the two, and one added
    // there would leave this ambient in force after the frame.
    if (dev)
        dev->PushAmbient(&ambient);

    const bool ps11 = fxLayer::s_HasPixelShader11();
    fxEngine* effects = fxEngine::s_GetInstance();
    const bool targets = ps11 && effects;
    if (targets)
    {
        // Only stores the clear colour in the target's texture. The clearing itself happens when a
        // pass or Render begins the target with the colour flag set.
        const auto take = [&](Target which, float scale, bool clearColour, uint32_t colour) {
            m_targets[which] = effects->GetRenderTarget(scale);
            if (clearColour && m_targets[which]->GetTexture())
                m_targets[which]->GetTexture()->SetClearColor(colour);
        };
        take(FIRE, 1.0f, true, TRANSPARENT_BLACK);
        if (glow)
        {
            take(GLOW, 1.0f, true, TRANSPARENT_BLACK);
            take(SCENE, 1.0f, true, engine->GetClearColor() & 0x00FFFFFFu);
            take(COMPOSED, 1.0f, true, TRANSPARENT_BLACK);
            // The work targets are taken at a quarter of the scale, which makes the repeated blurs
            // cheaper. They need no clear colour, since PostEffects begins them with a stencil
            // clear only.
            take(WORK1, 0.25f, false, 0);
            take(WORK2, 0.25f, false, 0);
            take(WORK3, 0.25f, false, 0);
        }
    }
    // Whatever was not taken above is null here, and the list of passes follows from that: no glow
    // target, no glow pass.
    BuildRenderPasses(m_targets[SCENE], m_targets[GLOW], m_targets[FIRE]);
    // The glow pass clears the glow target as it begins (so do the frames that draw no scene); one
    // that would not run is cleared here, so that the post effects never read an old glow.
    if (m_targets[GLOW] && !(PassClearsColour(m_targets[GLOW]) && ScenePassesRun()))
    {
        m_targets[GLOW]->Begin(1, 0, 0);
        m_targets[GLOW]->End();
    }
    if (ps11)
        if (shdVN2WaterLoader* water = shdVN2WaterLoader::s_GetInstance();
            water && water->HasWater() && engine->GetClock())
            // The waves repeat every 1,280,000 ms: the time within that period keeps its milliseconds in a float.
            water->UpdateWaves(float(engine->GetClock()->GetTime() % 1280000));

    // The sun's shadow map of the frame, before the trees are collected again for the scene.
    if (m_levelManager && m_dynShadowEnable && camera)
    {
        proScope section("ShadowMap");
        m_levelManager->SetOptimizedShadows(m_dynShadowOptimizedEnable);
        // A frozen frustum skips just the fitting; the shadow map itself is still drawn below with
        // the last fit.
        if (!m_fixFrustum) // a frozen frustum freezes the shadows' fit too
            m_levelManager->UpdateDynamicShadows(camera, m_itemManager.get(), m_dynShadowLowScale, m_dynShadowHighScale);
        m_levelManager->RenderShadowMap(m_context, m_trees.get());
    }
    if (m_trees)
        m_trees->NewFrame(); // the opaque pass collects the trees in view again

    engine->BeginFrame();
    // With glow, the opaque pass clears the scene target it draws into. In the other cases the
    // scene goes straight into the device's target, which has to be cleared here. The stencil is
    // included only for the openings' ghost.
    if (!targets || !glow)
    {
        uint32_t flags = pl3DCLEAR_TARGET | pl3DCLEAR_ZBUFFER;
        if (m_openingsGhostEnable)
            flags |= pl3DCLEAR_STENCIL;
        engine->GetDevice()->Clear(0, nullptr, flags, engine->GetClearColor(), 1.0f, 0);
    }
    RenderScene();
    if (targets)
    {
        proScope section("Composers");
        PostEffects(glow);
    }
    // The gauges are drawn after the post effects, so they are neither blurred nor lit by the
    // glow. The overlay and the fade then go over them.
    if (camera)
        dwDisplayStatusManager::s_Get().Draw(camera);
    // While the frustum is held, the camera can move away from it, and these lines show from
    // outside what the culling still uses.
    if (camera && m_fixFrustum)
    {
        DrawFrustum(m_frozenView);
        DrawFrustum(m_frozenLevel);
    }
    {
        proScope section("Overlay");
        if (overlay)
            overlay(context);
        DrawFade();
    }
    ReleaseTargets();
    {
        proScope section("Present");
        engine->EndFrame();
        engine->Present(nullptr, nullptr, nullptr);
    }
    // Balances the push made before the targets were taken.
    if (dev)
        dev->PopAmbient();
}

bool dwDisplayManager::DrawsLikeTarget(const fxRenderTarget& target) const
{
    // A plain copy of a target into the one bound gives back the target's pixels when both have the
    // same size and 8-bit channels and the viewport covers the whole of it: drawing straight into the
    // bound target then gives the same picture.
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device || !target.GetTexture() || !target.GetTexture()->GetD3DTexture())
        return false;
    pl3DSurface* bound = nullptr;
    // The device adds a reference to the surface it returns, so it must be released on the way on.
    // The description is a copy and stays valid after that.
    if (device->GetRenderTarget(0, &bound) != pl3D_OK || !bound)
        return false;
    pl3DSurfaceDesc desc{};
    bound->GetDesc(&desc);
    bound->Release();
    const auto eightBits = [](uint32_t format) { return format == pl3DFMT_A8R8G8B8 || format == pl3DFMT_X8R8G8B8; };
    if (!eightBits(uint32_t(desc.format)) || !eightBits(mgColorTypeDx::ToD3DFormat(target.GetFormat())))
        return false;
    uint32_t width = 0, height = 0;
    target.GetSize(width, height);
    pl3DViewport viewport{};
    device->GetViewport(&viewport);
    // Any difference in size, or a viewport that covers only a part, rules the shortcut out: the
    // scaling or clipping of a copy would then not equal a direct draw.
    return width == desc.width && height == desc.height && viewport.x == 0 && viewport.y == 0 &&
           viewport.width == width && viewport.height == height;
}

void dwDisplayManager::PostEffects(bool glow)
{
    fxEngine* effects = fxEngine::s_GetInstance();
    fxBlurLayer* blur = effects ? effects->GetBlurLayer() : nullptr;
    fxLayer* copy = effects ? effects->GetPlainLayer() : nullptr;
    const auto& fire = m_targets[FIRE];
    // Each term is needed: the haze works on the composed picture, which exists only with glow and
    // fire, and it needs its own composer.
    const bool heat = glow && m_fireEnable && m_heatEnable && m_heatSupported && m_heatComposer;
    // The composition is shown through the heat haze, or copied plainly; the copy is left out when
    // the composition can be drawn straight into the frame's target.
    const bool copyComposed = glow && m_fireEnable && !heat && copy;
    bool composedShown = false;
    if (glow && blur)
    {
        if (m_fireEnable)
        {
            // The target keeps its old colours here, and the first draw replaces them because its
            // destination factor is zero. It writes fire times its alpha, and the second draw adds
            // the scene's glow. Leaving blur and multipliers aside, fire of 0.8 with alpha 0.5
            // gives 0.4, and a glow of 0.3 brings it to 0.7.
            m_targets[WORK1]->Begin(0, 0, 1);
            LayerBlend(blur, true, pl3DBLEND_SRCALPHA, pl3DBLEND_ZERO);
            BlurDraw(blur, fire, m_fireGlowMultiplier);
            LayerBlend(blur, true, pl3DBLEND_ONE, pl3DBLEND_ONE);
            BlurDraw(blur, m_targets[GLOW], m_sceneGlowMultiplier);
            LayerBlend(blur, false, 0, 0);
            m_targets[WORK1]->End();
            // The blur goes on from target to target because one cannot be read and drawn into at
            // once. The result ends in WORK3, which the composer reads, and WORK1 is free again
            // for the haze.
            BlurInto(blur, m_targets[WORK2], m_targets[WORK1], 1.0f);
            BlurInto(blur, m_targets[WORK3], m_targets[WORK2], 1.0f);
        }
        // Draws into whatever target is bound at the time of the call, so the two uses below
        // differ only in what they bind before it.
        const auto compose = [&] {
            m_composer->SetBlendFactor(m_fireDensity);
            m_composer->SetGlowFactor(m_glowMultiplier);
            m_composer->SetTexture(0, m_targets[SCENE]);
            m_composer->SetTexture(1, fire);
            m_composer->SetTexture(2, m_targets[WORK3]);
            m_composer->Render();
        };
        // Asked after the work targets have ended, when the frame's own target is bound again.
        // Drawing there directly saves the intermediate target and the copy.
        if (copyComposed && m_composer && DrawsLikeTarget(*m_targets[COMPOSED]))
        {
            compose();
            composedShown = true;
        }
        else if (heat || copyComposed)
        {
            m_targets[COMPOSED]->Begin(0, 0, 1);
            if (m_composer)
                compose();
            m_targets[COMPOSED]->End();
        }
        if (heat)
        {
            // The composed picture is blurred into WORK1, whose fire and glow content has already
            // been used up by the blurs above.
            LayerBlend(blur, false, 0, 0);
            BlurInto(blur, m_targets[WORK1], m_targets[COMPOSED], 1.0f);
        }
    }
    if (heat)
    {
        m_heatComposer->SetTexture(0, m_targets[COMPOSED]);
        m_heatComposer->SetTexture(1, m_targets[WORK1]);
        m_heatComposer->SetTexture(2, m_targets[GLOW]);
        m_heatComposer->SetHeatStrength(m_heatOffset * 0.001f);
        m_heatComposer->Render();
    }
    else if (glow && copy)
    {
        if (!composedShown)
        {
            LayerBlend(copy, false, 0, 0);
            // With fire off nothing was composed in this frame, so the scene target is shown as it
            // is; COMPOSED would hold no picture of this frame.
            copy->SetInput(m_fireEnable ? m_targets[COMPOSED] : m_targets[SCENE]);
            copy->Render();
            copy->SetInput(nullptr);
        }
    }
    else if (!glow && m_composerGF2)
    {
        // Without glow the scene is already in the frame's target, and only the separate fire
        // target is left to be laid over it.
        m_composerGF2->SetTexture0(fire);
        m_composerGF2->Render();
        m_composerGF2->SetTexture0(nullptr);
    }
    // The layers outlive the frame while Render gives the targets back right after this, so the
    // references are taken out again.
    if (m_composer)
        for (uint32_t i = 0; i < 3; ++i)
            m_composer->SetTexture(i, nullptr);
    if (m_heatComposer)
        for (uint32_t i = 0; i < 3; ++i)
            m_heatComposer->SetTexture(i, nullptr);
    if (blur)
        blur->SetSource(nullptr);
}

void dwDisplayManager::RenderScene()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    if (m_passes.empty() || !engine)
        return;
    mgCamera* view = GetCurrentCamera();
    // With nothing to draw the targets are still cleared, or PostEffects would compose the picture
    // of an earlier frame.
    if (!m_renderScene || !view)
    {
        ClearPassTargets();
        return;
    }
    mgCamera& camera = *view;
    // Render may have changed the field of view, the clipping distances and the aspect, so the
    // matrices are computed again before the engine and the frustum use them.
    camera.UpdateMatrices();
    engine->SetCamera(camera);
    // While the frustum is fixed, s_frustum goes on culling with the old view although the camera
    // moves. The two frozen copies are what DrawFrustum shows.
    if (!m_fixFrustum)
    {
        camera.GetFrustum(s_frustum);
        m_frozenView = camera;
        m_frozenView.UpdateMatrices();
        // The level display has no camera of its own yet: its frozen copy is the view's.
        m_frozenLevel = m_frozenView;
    }
    m_context.m_cameraPosition[0] = camera.position.x;
    m_context.m_cameraPosition[1] = camera.position.y;
    m_context.m_cameraPosition[2] = camera.position.z;
    if (m_owner == 0 && m_levelManager)
    {
        m_levelManager->RenderScene(s_frustum, m_context, m_passes, &s_traceCulling);
        // Picking uses the camera this frame was just drawn with, so it answers for the picture
        // being shown.
        UpdatePicking(view);
    }
    else
        ClearPassTargets();
    // The editor's debug view and the displays' per-camera overlays draw into the scene target, so
    // the post effects compose them with the scene: the range rings on the ground.
    const std::shared_ptr<fxRenderTarget>& first = m_passes[0].renderTarget;
    // Colour and depth are not cleared, since the overlays are added to the scene already drawn.
    // Without a target of its own they go to the one currently bound.
    if (first)
        first->Begin(0, 0, 1);
    if (m_editor)
    {
        // Stays zero when there is no cursor manager, so the editor gets the origin as the picked
        // position.
        geTransform picked{};
        if (m_cursorManager)
            m_cursorManager->GetPickedTransform(picked);
        m_editor->DrawDebug(&m_context, picked.position, view, m_cursorManager ? m_cursorManager->GetCursorMode() : 0);
    }
    if (m_owner == 0)
    {
        if (m_fireManager)
            m_fireManager->RenderZones(view);
        if (m_unitManager)
        {
            m_unitManager->RenderGrabbedRanges(&camera);
            m_unitManager->RenderRanges(&camera);
        }
        if (m_itemManager)
            m_itemManager->RenderExplosionRanges(&camera);
    }
    if (first)
        first->End();
}

// Beginning a target with its clear flags and ending it at once is enough to clear it. Passes
// without flags, such as the alpha and additive ones that share the scene target, are skipped.
void dwDisplayManager::ClearPassTargets()
{
    for (const sgRenderPass& pass : m_passes)
        if (pass.renderTarget && (pass.clearColour || pass.clearDepth || pass.clearStencil))
        {
            pass.renderTarget->Begin(pass.clearColour, pass.clearDepth, pass.clearStencil);
            pass.renderTarget->End();
        }
}

void dwDisplayManager::RenderBackdrop()
{
    // Render sets technique 0 for a page. In a normal frame this call does nothing, because Render
    // draws the scene itself.
    if (m_renderTechnique != 0)
        return;
    // The backdrop's opaque pass collects the trees again: without a new collection they would pile
    // up frame after frame.
    if (m_trees)
        m_trees->NewFrame();
    RenderScene();
}

// Both directions count the same time down from the total, and DrawFade reverses the result for a
// fade to black. With keepBlack the screen stays black after the time has run out, until a FadeIn
// or a FadeOut without it.
void dwDisplayManager::FadeOut(float seconds, bool keepBlack)
{
    m_fadeOut = true;
    m_fadeTotal = m_fadeRemaining = seconds;
    m_keepBlack = keepBlack;
}

// m_keepBlack may still be set from an earlier fade, but it counts only together with m_fadeOut.
void dwDisplayManager::FadeIn(float seconds)
{
    m_fadeOut = false;
    m_fadeTotal = m_fadeRemaining = seconds;
}

void dwDisplayManager::DrawFade()
{
    if (!(m_fadeRemaining > 0.0f) && !(m_fadeOut && m_keepBlack))
        return;
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
    if (!draw)
        return;
    uint32_t alpha = 0;
    // A fade with no duration skips the division and keeps 0. For FadeOut(0, true) the reversal
    // below turns this into 255, so the screen is black at once.
    if (m_fadeTotal > 0.0f)
        alpha = uint32_t(int32_t(m_fadeRemaining / m_fadeTotal * 255.0f)) & 0xFFu;
    // With 0.5 of 2 seconds left the share is 63, so a fade in still covers the picture with an
    // alpha of 63, and a fade out has reached 192.
    if (m_fadeOut)
        alpha = 255u - alpha;
    const mgViewport& viewport = engine->GetViewport();
    draw->DrawRect(mgDraw2D::Rect{float(viewport.X), float(viewport.Y), float(viewport.Width), float(viewport.Height)},
                   0.0f, mgColor(0, 0, 0, uint8_t(alpha)), true);
}

void dwDisplayManager::DrawFrustum(const mgCamera& camera)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgDraw3D* draw = engine ? engine->GetDraw3D() : nullptr;
    mmMatrix44 inverseProjection, inverseView;
    // A projection or view that cannot be inverted leaves nothing to draw, so the method returns
    // before any line is drawn.
    if (!draw || !inverseProjection.SetInverse(camera.projection) || !inverseView.SetInverse(camera.view))
        return;
    // The clip cube's corners (x, y in {-1, 1}, z in {0, 1}) back in the world: near 0-3, far 4-7.
    mmPnt3<float> corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // The bits of the index choose the corner: bit 0 is x, bit 1 is y and bit 2 is near or
        // far. Index 5 gives (1, -1, 1). The point is multiplied as a row vector, which fits the
        // m[row][column] order in the loop below.
        const float clip[4] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f, 1.0f};
        float eye[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                eye[c] += clip[r] * inverseProjection.m[r][c];
        // The inverse projection leaves a fourth component other than 1 in perspective, so the
        // point is divided by it before it is taken into the world.
        if (eye[3] != 0.0f)
            for (int c = 0; c < 3; ++c)
                eye[c] /= eye[3];
        mmTransformPoint(corners[i], inverseView, mmPnt3<float>(eye[0], eye[1], eye[2]));
    }
    mmMatrix44 identity;
    identity.SetIdentity();
    // The corners are already world positions; a world matrix left over from the last object would
    // move them.
    engine->SetWorldMatrix(identity, true);
    const mgColor yellow(255, 255, 0, 255), faces(255, 255, 0, 32);
    for (int far = 0; far < 2; ++far)
    {
        const int b = far * 4;
        // In bit order the neighbours round a face are 0, 1, 3, 2; going 0, 1, 2, 3 would draw a
        // diagonal. The fifth point closes the ring.
        const mmPnt3<float> ring[5] = {corners[b], corners[b + 1], corners[b + 3], corners[b + 2], corners[b]};
        draw->DrawLines(ring, 5, yellow);
    }
    // A near corner and the far corner on the same edge differ only in bit 2, so their indices are
    // 4 apart.
    for (int i = 0; i < 4; ++i)
        draw->DrawLine(corners[i], corners[i + 4], yellow);
    // The four side faces, two triangles each.
    const int sides[4][4] = {{0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
    // Four faces of two triangles with three corners each make 24 points.
    mmPnt3<float> triangles[24];
    for (int f = 0; f < 4; ++f)
    {
        const int* q = sides[f];
        // Splits the face along its first and third corner: {0, 1, 5, 4} becomes the triangles 0,
        // 1, 5 and 0, 5, 4. The corners in sides must therefore go round the face in order.
        const int order[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
        for (int k = 0; k < 6; ++k)
            triangles[f * 6 + k] = corners[order[k]];
    }
    draw->DrawTrianglesIdentity(triangles, 24, faces);
}
