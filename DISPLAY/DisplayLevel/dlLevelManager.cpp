/*
 * Runs the display side of a level: it owns the scene graph, its class controller and the game
 * timer, and drives the ground, buildings, lights and burn marks from load to unload. LoadLevel
 * first brings the files derived from the level's source scene up to date, with a small stamp file
 * telling whether they still fit, and then loads the parts in order of dependence. For dynamic
 * shadows, UpdateDynamicShadows places the shadow camera and may collect casters, and
 * RenderShadowMap then draws from that state, so the two belong in this order. RenderScene culls
 * and draws the level itself. Unload empties the level but keeps the scene graph for the next one,
 * while Shutdown gives up the graph and timer too.
 */
#include "DISPLAY/DisplayLevel/dlLevelManager.h"

#include "DISPLAY/DisplayItem/diCoItem.h"
#include "DISPLAY/DisplayItem/diItemManager.h"
#include "DISPLAY/DisplayLevel/dlCoSunLight.h"
#include "DISPLAY/DisplayUnit/duCoUnit.h"
#include "DISPLAY/DisplayUnit/duUnitManager.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/LowLevel/mgTextureDx.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMap.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/SceneGraph/sgRenderList.h"
#include "KXLIB/SceneGraph/sgRenderPass.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SpeedTree/stCtrl.h"
#include "KXLIB/math/mmIntersect.h"
#include "PLATFORM/Device3D/pl3DDevice.h"
#include "PLATFORM/Device3D/pl3DTexture.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "CORE/CoreGameLoop/cglScheduler.h"
#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Motion/motSeqManager.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/SceneObject/sysEventHandler.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/sndEventHandler.h"
#include "SIMU/SimuAnim/sanMotionCache.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbBasicProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

dlLevelManager::dlLevelManager() = default;

dlLevelManager::~dlLevelManager() { Shutdown(); }

// A call after a successful Init returns true at once and ignores its arguments. A failed one
// returns with m_graph still empty, so a later call starts over.
bool dlLevelManager::Init(swSimuManager* simu, wpPropertySet* displayProps, uint8_t* levelLoaded)
{
    if (m_graph)
        return true;
    m_simu = simu;
    m_displayProps = displayProps;
    m_levelLoaded = levelLoaded;
    // The new objects stay in locals until all of them exist. On a failure they are destroyed in
    // reverse order, so the graph goes before the controller it was given.
    kxHeapOwner<sgActionCtrl> controller = kxMakeHeapOwner<sgActionCtrl>(kxHEAP_DEFAULT, CLASS_SLOTS);
    if (!controller)
        return false;
    geRegisterSceneClasses(*controller);
    kxHeapOwner<sgGraphEngine> graph = kxMakeHeapOwner<sgGraphEngine>(kxHEAP_DEFAULT, controller.get());
    if (!graph)
        return false;
    // The game timer becomes the global one before the helper, which takes the global place only
    // when it is free.
    kxHeapOwner<geTimer> timer = kxMakeHeapOwner<geTimer>(kxHEAP_DEFAULT, cglScheduler::s_GetGame());
    if (!timer)
        return false;
    // The global pointer is switched before m_timer is overwritten, so a timer left by an earlier
    // failed Init is no longer the global one when it is freed.
    sgTimer::s_SetGlobal(timer.get());
    m_timer = std::move(timer);
    kxHeapOwner<sgGraphHelper> helper = kxMakeHeapOwner<sgGraphHelper>(kxHEAP_DEFAULT, graph.get());
    if (!helper)
        return false;
    m_controller = std::move(controller);
    m_graph = std::move(graph);
    m_helper = std::move(helper);
    m_ground.Init(simu, m_graph.get());
    m_buildings.Init(simu, m_graph.get(), displayProps);
    m_lights.Init(&m_buildings, m_graph.get(), m_controller.get(), levelLoaded);

    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    const mgShadowMapCtrl* maps = engine ? engine->GetShadowMapCtrl() : nullptr;
    // The DynamicShadows setting alone is not enough: without an engine, a shadow map controller
    // or one of its two modes, dynamic shadows stay off.
    const bool usable = maps && (maps->IsDepthMode() || maps->IsFloatMode());
    m_dynamicShadows = settings && settings->GetBool("DynamicShadows") && usable;
    m_optimizedShadows = settings && settings->GetBool("OptimizedDynShadows");
    // Shutdown keeps the shadow light and the caster list, so an Init that follows one finds them
    // here and reuses them.
    if (!m_shadowLight)
        m_shadowLight = std::make_unique<lgtLight>();
    if (!m_shadowList)
        m_shadowList = std::make_unique<sgRenderList>();
    AttachEventHandlers(m_graph.get());
    m_burn.Init(simu, &m_buildings, &m_ground, displayProps);
    return true;
}

// Init and each LoadLevel pass the scene graph, Shutdown passes null. With null no handler is
// created, but those already registered are cut off from the scene and the sound engine, because
// they stay in the sequence manager after the graph is gone.
void dlLevelManager::AttachEventHandlers(sgGraphEngine* graph)
{
    // The animations' sound and particle keys: one handler of each kind per motion sequence manager,
    // pointed at this scene and at the sound engine (metres from centimetres).
    motSeqManager* sequences = motSeqManager::s_Get();
    if (!sequences)
        return;
    // The cast also gives null when the handler found under this name has another type; a new one
    // is then registered as if none had been there.
    auto* particles = dynamic_cast<sysEventHandler*>(sequences->Find(kxString("Particle")));
    if (!particles && graph)
    {
        particles = new sysEventHandler;
        sequences->Register(particles);
    }
    if (particles)
        particles->SetGraphEngine(graph);
    auto* sounds = dynamic_cast<sndEventHandler*>(sequences->Find(kxString("Sound")));
    if (!sounds && graph)
    {
        sounds = new sndEventHandler;
        sequences->Register(sounds);
    }
    if (sounds)
    {
        sounds->SetSoundEngine(graph ? msSoundEngine::s_Get() : nullptr);
        sounds->SetPositionScale(0.01f);
    }
}

namespace
{
// Every bank entry, texture and buffer that nobody holds any more is freed.
void FlushBanks()
{
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        engine->FlushAllBank();
}
} // namespace

void dlLevelManager::Shutdown()
{
    m_units = nullptr; // the unit display may go before this display does
    ClearShadowCasters();
    if (m_lights.GetDefaultSun())
        m_lights.Release(); // its sun goes before the scene that holds it
    m_burn.Unload();      // it borrows the buildings' and the ground's meshes
    m_buildings.Unload(); // its nodes go before the scene that holds them
    m_ground.Shutdown();
    // Has to come before the graph is deleted, since the particle handler still points at it.
    AttachEventHandlers(nullptr);
    // Reverse order of creation: the helper was built on the graph, and the graph on the
    // controller.
    m_helper.reset();
    m_graph.reset();
    m_controller.reset();
    // A global timer that someone else has set in the meantime is left alone; only our own is
    // withdrawn before it is freed.
    if (sgTimer::s_GetGlobal() == m_timer.get())
        sgTimer::s_SetGlobal(nullptr);
    m_timer.reset();
    // Comes last, when the nodes deleted above no longer hold their textures and buffers.
    FlushBanks();
}

// ---- the stamp --------------------------------------------------------------------------------------

void dlLevelDataStamp::Read(kxStreamIO& stream)
{
    *this = dlLevelDataStamp();
    // The words are read into locals first, so that a file cut short within the first three leaves
    // every field at its default instead of half filled.
    int32_t d = 0, s = 0;
    uint32_t v = 0;
    if (stream.Read(&d, 4, 1) != 1 || stream.Read(&s, 4, 1) != 1 || stream.Read(&v, 4, 1) != 1)
        return;
    day = d, second = s, version = v;
    // The tile size follows the three words only from version 5 on; an older stamp keeps the
    // default size.
    if (version > 4)
    {
        float size = 0.0f;
        if (stream.Read(&size, 4, 1) == 1)
            tileSize = size;
    }
}

// Writes 16 bytes in the order Read expects. The version written is the current VERSION, not the
// object's own field. On false the stream may hold part of a stamp, so the caller must not store
// it.
bool dlLevelDataStamp::Write(kxStreamIO& stream) const
{
    const uint32_t v = VERSION;
    return stream.Write(&day, 4, 1) == 1 && stream.Write(&second, 4, 1) == 1 && stream.Write(&v, 4, 1) == 1 &&
           stream.Write(&tileSize, 4, 1) == 1;
}

// A null sceneDate means that the source scene is absent, and the dates are then not compared.
// Equal dates are not stale: a stamp of day 100, second 50 fits a scene of that second and is
// outdated by one of second 51. The sizes compare exactly because the raw setting is stored, so
// going from 300 to 400 rebuilds the files although both settings give tiles of 500.
bool dlLevelDataStamp::IsStale(const kxDateTime* sceneDate, float groundTileSize) const
{
    kxDateTime stored;
    stored.dayNumber = day;
    stored.secondOfDay = second;
    const bool older = sceneDate && stored < *sceneDate;
    return older || version < VERSION || tileSize != groundTileSize;
}

// ---- the level ---------------------------------------------------------------------------------------

bool dlLevelManager::s_GetBackground(wpPropertySet* level, kxString& out)
{
    // The text stays empty both when there is no usable property (true) and when the name is
    // refused (false). LoadLevel looks only at the text, so in both cases it skips the prepared
    // files and goes on.
    out = "";
    wpProperty* property = level ? level->GetProperty("DISPLAY", "Background") : nullptr;
    if (!property ||
        (property->GetTypeCode() != wpPROPERTY_STRING && property->GetTypeCode() != wpPROPERTY_SSTRING))
        return true;
    kxString name;
    property->ToString(&name);
    const char* text = name.GetText() ? name.GetText() : "";
    // The name becomes part of file paths, so it must be relative and made only of letters,
    // digits, '_', '-' and slashes. Dots are refused, which rules out ".." and extensions:
    // "maps/north_1" passes, "../north" and "north.sg" do not. An empty name passes.
    bool valid = text[0] != '/' && text[0] != '\\';
    for (const char* c = text; *c && valid; ++c)
        valid = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
                *c == '-' || *c == '/' || *c == '\\';
    if (!valid)
    {
        kxERROR(kxERR_FAILED, "Invalid DISPLAY.Background <%s>: the level's graphics are not loaded", text);
        return false;
    }
    out = name;
    return true;
}

// The stamp lies beside the ground scene and shares its VGD_ title: directory "Town" and title
// "Harbour" give "Data/Gfx/Town/VGD_Harbour.dat".
kxString dlLevelManager::s_StampPath(const kxString& background)
{
    kxString directory, title, path;
    kxGetDirectory(directory, background);
    kxGetFileTitle(title, background);
    path.Format("Data/Gfx/%s/VGD_%s.dat", directory.GetText(), title.GetText());
    return path;
}

namespace
{
// Without mission settings the size is 0. The stamp records that 0 as it is, while the splitter
// raises it to its minimum tile side.
float LevelTileSize()
{
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    return settings ? settings->groundTileSize : 0.0f;
}

// The static_cast is unchecked, so the code passed must be the type code that belongs to T. A
// property of another type counts as absent. The result points into the property and lasts no
// longer than it does.
template <class T>
const T* Typed(wpPropertySet* level, const char* name, uint8_t code)
{
    wpProperty* property = level ? level->GetProperty("DISPLAY", name) : nullptr;
    if (!property || property->GetTypeCode() != code)
        return nullptr;
    return &static_cast<wbBasicProperty<T>*>(property)->GetValue();
}
} // namespace

// Returns false only when the files are stale and the source scene yields no ground node, which is
// also where a scene that could not be opened ends up. LoadLevel then gives up. Write failures are
// reported but still return true.
bool dlLevelManager::RefreshPreparedFiles(const kxString& background)
{
    const kxString stampPath = s_StampPath(background);
    dlLevelDataStamp stored;
    if (kxFileExists(stampPath, false))
    {
        kxFile file;
        if (file.Open(stampPath, "rb"))
            stored.Read(file);
    }
    kxString scenePath("Data/Gfx/");
    scenePath.Append(background);
    scenePath += ".sg";
    kxDateTime sceneDate;
    const bool sceneExists = kxFileExists(scenePath, false);
    if (sceneExists)
        kxGetFileDate(sceneDate, scenePath, true);
    const float tileSize = LevelTileSize();
    // Without a source scene only the version and the tile size decide, so derived files with a
    // fitting stamp load even when the scene they came from is not there.
    if (!stored.IsStale(sceneExists ? &sceneDate : nullptr, tileSize))
        return true;

    siGraph scene;
    {
        kxFile file;
        if (!file.Open(scenePath, "rb"))
            kxERROR(kxERR_FAILED, "Failed to import scene graph file <%s>\n", scenePath.GetText());
        else
        {
            file.SetDirection(kxSTREAM_READ);
            scene.Serialize(file, true);
        }
    }
    // Three spellings are tried in turn; another mix of cases, such as "gRound", is not looked
    // for.
    siNode* ground = scene.FindNode("GROUND");
    if (!ground)
        ground = scene.FindNode("ground");
    if (!ground)
        ground = scene.FindNode("Ground");
    if (!ground)
    {
        kxERROR(kxERR_FAILED, "Cannot find node named GROUND in %s", scenePath.GetText());
        return false;
    }
    bool written = m_ground.SplitGround(ground->name, background, tileSize);
    // The call stands to the left of && on purpose: the buildings are extracted even when the
    // ground split failed. With the operands swapped, a failed split would skip them.
    written = m_buildings.ExtractBuildingScene(*ground, background) && written;
    // The stamp is written last, and only over a complete set of files: a failed write leaves the old
    // stamp, so that the next load tries again.
    if (!written)
    {
        kxERROR(kxERR_FAILED, "The prepared files of %s could not all be written", scenePath.GetText());
        return true; // what could be written is loaded
    }
    // The stamp takes the scene's own date, read before the scene was opened, and not the time of
    // the rebuild. The next load therefore finds equal dates, and a scene saved again while the
    // split ran counts as newer.
    dlLevelDataStamp fresh;
    fresh.day = sceneExists ? sceneDate.dayNumber : 0;
    fresh.second = sceneExists ? sceneDate.secondOfDay : 0;
    fresh.version = dlLevelDataStamp::VERSION;
    fresh.tileSize = tileSize;
    kxStreamBin bytes;
    bytes.SetDirection(kxSTREAM_WRITE);
    if (!fresh.Write(bytes) || !dlWriteDerivedFile(stampPath, bytes))
        kxERROR(kxERR_FAILED, "Cannot write the level data file %s", stampPath.GetText());
    return true;
}

// A false return leaves what the earlier steps loaded in place and m_loaded unchanged; Unload
// clears such a partial level too.
bool dlLevelManager::LoadLevel(wpPropertySet* level)
{
    AttachEventHandlers(m_graph.get()); // the sound engine may have started since Init
    kxString background;
    s_GetBackground(level, background);
    if (!background.IsEmpty() && !RefreshPreparedFiles(background))
        return false;

    geQuadTreeNode* quadTree = nullptr;
    sbGridManager* grid = m_simu ? m_simu->GetCellManager() : nullptr;
    if (grid)
        quadTree = grid->GetQuadTreeManager().GetRoot();
    if (!m_ground.LoadLevel(level, quadTree))
    {
        kxERROR(kxERR_FAILED, "The ground of the level could not be loaded");
        return false;
    }
    if (!m_buildings.LoadLevel(level))
    {
        kxERROR(kxERR_FAILED, "The buildings of the level could not be loaded");
        return false;
    }
    // The burn marks list the building and ground meshes just loaded.
    if (!m_burn.LoadLevel(level))
        return false;

    const mgColor none;
    const mgColor* colour = Typed<mgColor>(level, "BackgroundColor", wpPROPERTY_RGBA);
    const mgColor background32 = colour ? *colour : none;
    // Packs the colour as 0xAARRGGBB: alpha 255, red 16, green 32 and blue 48 give 0xFF102030. The
    // cast comes before the shift because 255 shifted by 24 does not fit a signed int.
    m_backgroundColor = uint32_t(background32.alpha) << 24 | uint32_t(background32.red) << 16 |
                        uint32_t(background32.green) << 8 | background32.blue;
    const bool* useFog = Typed<bool>(level, "UseFog", wpPROPERTY_BOOL);
    m_useFog = useFog && *useFog;
    const float* fogEnd = Typed<float>(level, "FogEnd", wpPROPERTY_F32);
    const float* fogStart = Typed<float>(level, "FogStart", wpPROPERTY_F32);
    const mgColor* fogColour = Typed<mgColor>(level, "FogColor", wpPROPERTY_RGBA);
    const mgColor fc = fogColour ? *fogColour : none;
    // Starts from fresh settings, so that nothing of the previous level's fog remains. The fog is
    // switched on only while RenderScene draws.
    m_fog = dispFogSettings();
    m_fog.end = fogEnd ? *fogEnd : 0.0f;
    m_fog.start = fogStart ? *fogStart : 0.0f;
    // Bytes become fractions of one: 51 gives 0.2.
    m_fog.red = fc.red / 255.0f, m_fog.green = fc.green / 255.0f, m_fog.blue = fc.blue / 255.0f;
    m_fog.alpha = fc.alpha / 255.0f;

    // Remembered so that Unload can detach it. The quadtree belongs to the simulation's grid and
    // is only lent to this scene.
    m_quadTree = quadTree;
    if (quadTree && m_graph)
    {
        quadTree->SetParent(m_graph->GetRoot());
        quadTree->Show();
    }
    m_lights.LevelLoad(level, grid);
    RefreshSunAmbient();
    if (m_levelLoaded)
        *m_levelLoaded = 1;
    m_loaded = true;
    return true;
}

void dlLevelManager::Update(const mgCamera* camera, const cglSFrameInfo* frame, bool showQuadTree)
{
    if (frame)
        m_burn.Update(frame);
    m_buildings.UpdateVisibility(camera);
    geQuadTreeNode::s_SetDebug(showQuadTree);
    // Every frame of a level: one that names no BackgroundColor clears to 0.
    if (m_loaded)
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
            engine->SetClearColor(m_backgroundColor);
    m_lights.Update(frame);
    // Runs after the lights' update, so that a sun changed in this frame passes on its new ambient
    // at once.
    RefreshSunAmbient();
    // The particle systems of the scene (fires, items, units) advance with the game clock: nothing
    // while it is paused, else the frame's time scaled by the game speed.
    if (m_graph && frame)
    {
        // "now" is the game timer's, the clock a system's start was stamped with (the frame's
        // simulated time only without a game scheduler).
        const float step = frame->clockPaused ? 0.0f : frame->clockScale * frame->dt * 1000.0f;
        const double now =
            cglScheduler::s_GetGame() && m_timer ? m_timer->GetTime() : double(frame->simulatedTime) * 1000.0;
        // Times here are in milliseconds: a frame of 0.02 s at speed 2 advances the systems by 40,
        // and a paused clock by 0.
        m_graph->UpdateParticles(step, now, nullptr);
    }
}

void dlLevelManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    m_lights.CreateComponents(entity, props);
    m_buildings.CreateComponents(entity, props);
}

// Undoes CreateComponents in reverse order, because the lights work with the buildings.
void dlLevelManager::DestroyComponents(weEntity* entity)
{
    m_buildings.DestroyComponents(entity);
    m_lights.DestroyComponents(entity);
}

void dlLevelManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    m_burn.OnEntityAdded(entity);
    m_lights.OnEntityEnterLevel(levelType, entity);
    RefreshSunAmbient(); // a sun entity replaces the default sun
    m_buildings.OnEntityAdded(0, entity);
}

// Mirrors OnEntityEnterLevel: buildings first, then lights, then burn marks.
void dlLevelManager::RemoveEntity(weEntity* entity)
{
    m_buildings.OnEntityRemoved(0, entity);
    m_lights.OnEntityLeaveLevel(0, entity);
    RefreshSunAmbient(); // a sun entity that leaves gives the default sun back
    m_burn.OnEntityRemoved(entity);
}

// Called after each step that may change or replace the sun. Without a sun light it does nothing,
// and the ambient set last stays.
void dlLevelManager::RefreshSunAmbient()
{
    if (const sgLight* sun = m_lights.GetSunLight())
    {
        const pl3DColorValue& ambient = sun->GetAmbient();
        SetSunAmbient(ambient.r, ambient.g, ambient.b, ambient.a);
    }
}

// The order follows who borrows from whom: shadow casters and burn marks point at nodes and meshes
// of the level, so they are emptied before buildings and ground delete them. The graph, controller
// and timer stay for the next LoadLevel.
void dlLevelManager::Unload()
{
    ClearShadowCasters(); // the level's nodes go
    m_loaded = false;
    m_lights.LevelRelease(0);
    m_burn.Unload();
    m_buildings.Unload();
    m_ground.Unload();
    // The quadtree is the grid's: it leaves the level scene before either goes.
    if (m_quadTree)
        m_quadTree->SetParent(nullptr);
    m_quadTree = nullptr;
    // The motions the level's actors kept loaded go back to the bank, which drops those nobody holds.
    if (sanMotionCache* motions = sanMotionCache::s_Get())
        motions->Purge();
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
        loader->ReleaseSharedBuffers();
    FlushBanks(); // what only the level held goes before the next level loads
}

void dlLevelManager::RenderScene(const mmFrustum& frustum, dispPluginList& context, kxVector<sgRenderPass>& passes,
                                 bool* traceCulling)
{
    if (!m_graph)
        return;
    dispDev* dev = nullptr;
    if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
        dev = engine->GetDispDev();
    if (m_useFog && dev)
    {
        m_fog.enabled = true;
        dev->SetFog(m_fog);
    }
    // A trace request serves a single Cull: the global flag is up only during that call, and the
    // caller's flag is cleared afterwards.
    sgTrace::cull = traceCulling && *traceCulling;
    m_graph->Cull(frustum, nullptr);
    sgTrace::cull = false;
    if (traceCulling)
        *traceCulling = false;
    // Lights left in the device by earlier draws (the shadow map, the trees) light nothing of the
    // scene: its light sets put their own.
    if (dev)
        dev->RemoveLights(true);
    m_lights.RefreshStaleMeshes();
    m_graph->Render(context, passes, nullptr);
    if (m_useFog && dev)
    {
        // The device is told again, so that whatever is drawn after the scene has no fog.
        m_fog.enabled = false;
        dev->SetFog(m_fog);
    }
}

namespace
{
// Reading: true when the next word is the END tag (a block written before it held its sub-blocks);
// the stream stays where it was.
bool EndsHere(kxStreamIO& stream)
{
    uint32_t word = 0;
    if (stream.GetRemaining() < 4 || stream.Read(&word, 4, 1) != 1)
        return false;
    stream.Seek(-4, SEEK_CUR);
    return word == 0xBBBBCCCCu;
}
} // namespace

// One path both reads and writes: BEGIN tag, version, burn marks, buildings from version 2 on, END
// tag. A false return leaves the stream somewhere inside the block.
bool dlLevelManager::LevelSerialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, BLOCK_VERSION, &version))
        return false;
    // When writing, the first test settles it and EndsHere is not called, as it would read from a
    // stream being written.
    if (!reading || !EndsHere(stream))
    {
        if (!m_burn.Serialize(stream))
            return false;
        if (version > 1 && !m_buildings.Serialize(stream))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}

// ---- dynamic shadows ------------------------------------------------------------------------------

namespace
{
// Row vector (p, w) times m, without division.
void Transform(const mmMatrix44& m, const float in[4], float out[4])
{
    // The translation sits in row 3 and is scaled by the incoming w: with a translation of (10, 0,
    // 0), the point (1, 2, 3, 1) becomes (11, 2, 3, 1). in and out must be different arrays,
    // because every output needs all four inputs.
    for (int c = 0; c < 4; ++c)
        out[c] = in[0] * m.m[0][c] + in[1] * m.m[1][c] + in[2] * m.m[2][c] + in[3] * m.m[3][c];
}

// The shadow map's texture as the shaders take it: shares the map so that it stays out of the pool's
// free maps while a draw may still sample it.
class dlShadowMapTexture : public mgTextureDx
{
public:
    // The map must not be null. The body reads m_map because the parameter has already been moved
    // from. The device texture is reference counted, so this holder adds a reference of its own.
    explicit dlShadowMapTexture(std::shared_ptr<mgShadowMap> map) : m_map(std::move(map))
    {
        m_texture = m_map->GetTexture();
        if (m_texture)
            m_texture->AddRef();
        m_width = m_imageWidth = uint32_t(m_map->GetWidth());
        m_height = m_imageHeight = uint32_t(m_map->GetHeight());
        SetName(kxString("***ShadowMap***"));
    }

private:
    std::shared_ptr<mgShadowMap> m_map;
};

// The doubled bounding sphere of a graphic node in the frustum.
bool InFrustum(sgINode* node, const mmFrustum& frustum)
{
    // The caller must have checked that the node is a graphic, as the cast is not. Doubling the
    // radius, say from 100 to 200, keeps casters just outside the view whose shadow may still
    // reach into it.
    auto* graphic = static_cast<sgGraphic*>(node);
    const mmSphere& sphere = graphic->GetWorldBoundingSphere();
    return frustum.IsSphereVisible(sphere.centre, sphere.radius * 2.0f);
}
} // namespace

// Finds the ray through the middle of the view by taking the eight corners of the clip box back to
// world space and averaging the near four and the far four. False when a matrix has no inverse;
// the outputs are then untouched.
bool dlShadowFit::s_CentreRay(mgCamera& view, mmPnt3<float>& nearCentre, mmPnt3<float>& direction,
                              mmPnt3<float>& toEye)
{
    view.UpdateMatrices();
    mmMatrix44 inverseView, inverseProjection;
    if (!inverseView.SetInverse(view.view) || !inverseProjection.SetInverse(view.projection))
        return false;
    toEye = mmNormalize(view.position - view.target);
    mmPnt3<float> sums[2];
    for (int z = 0; z < 2; ++z)
        for (int y = -1; y <= 1; y += 2)
            for (int x = -1; x <= 1; x += 2)
            {
                // In clip space x and y run from -1 to 1, and z from 0 at the near plane to 1 at
                // the far plane.
                const float corner[4] = {float(x), float(y), float(z), 1.0f};
                float eye[4], world[4];
                Transform(inverseProjection, corner, eye);
                // Undoes the perspective by dividing by w. Afterwards w must be exactly 1, or the
                // inverse view would scale its translation by the wrong amount.
                if (eye[3] != 0.0f)
                    for (int c = 0; c < 3; ++c)
                        eye[c] /= eye[3];
                eye[3] = 1.0f;
                Transform(inverseView, eye, world);
                sums[z] = sums[z] + mmPnt3<float>(world[0], world[1], world[2]);
            }
    nearCentre = sums[0] * 0.25f;
    direction = mmNormalize(sums[1] * 0.25f - nearCentre);
    return true;
}

// everHit and aim carry over from one frame to the next, so the caller has to keep them. After the
// first hit, a miss leaves aim as it is and the shadow does not jump.
void dlShadowFit::s_Aim(bool hit, const mmPnt3<float>& hitPoint, const mgCamera& view, bool& everHit,
                        mmPnt3<float>& aim)
{
    if (hit)
    {
        aim = hitPoint;
        everHit = true;
    }
    else if (!everHit)
        aim = mmPnt3<float>(view.target.x, view.target.y, 0.0f);
}

// Blends from low to high with the height of the unit vector toEye. A level view, or one from
// below, gives low and a view straight down gives high; low 0.2, high 0.6 and a z of 0.5 give 0.4.
float dlShadowFit::s_ElevationScale(const mmPnt3<float>& toEye, float low, float high)
{
    return low + (high - low) * std::max(0.0f, toEye.z);
}

// Goes from the aim along the sun's line until the height is LIGHT_HEIGHT. With the aim at height
// 0 and a sun of (0.6, 0, 0.8), the light stands 0.75 x LIGHT_HEIGHT away along X. A sun without
// height never gets there: false, and light keeps its value.
bool dlShadowFit::s_LightPosition(const mmPnt3<float>& aim, const mmPnt3<float>& sun, mmPnt3<float>& light)
{
    if (sun.z == 0.0f || !std::isfinite(sun.z))
        return false;
    light = aim + sun * ((LIGHT_HEIGHT - aim.z) / sun.z);
    return true;
}

float dlShadowFit::s_OrthoHeight(float frustumScale, float elevationScale, float distance, float minimumLength)
{
    return (frustumScale + elevationScale) * (distance > minimumLength ? distance : minimumLength);
}

// A sun component can switch the shadows off; a level without one has them whenever dynamic
// shadows are enabled.
bool dlLevelManager::IsDynamicShadowActive() const
{
    if (!m_dynamicShadows)
        return false;
    const dlCoSunLight* sun = m_lights.GetSunComponent();
    return !sun || sun->castShadows;
}

// Both lists hold plain pointers to nodes owned elsewhere, so this must run before those nodes are
// deleted. The list object exists only after Init, hence the test.
void dlLevelManager::ClearShadowCasters()
{
    m_shadowCasters.clear();
    if (m_shadowList)
        m_shadowList->Clear();
}

// Prepares what RenderShadowMap uses: the shadow camera, the view frustum and, in optimized mode,
// the caster list. An early return keeps the previous camera but leaves the list empty.
void dlLevelManager::UpdateDynamicShadows(mgCamera* view, diItemManager* items, float lowScale, float highScale)
{
    // The casters are this frame's: whatever the update leaves out, the map is drawn without last
    // frame's nodes (a unit or an item may have gone since).
    ClearShadowCasters();
    if (!view || !m_shadowLight)
        return;
    mmPnt3<float> nearCentre, direction, toEye;
    if (!dlShadowFit::s_CentreRay(*view, nearCentre, direction, toEye))
        return;

    // The aim: the ground under the view's centre, else the last hit, else the view's target on the ground.
    mmPnt3<float> hit;
    const bool picked = m_ground.PickGround(mmLine{nearCentre, direction}, hit);
    dlShadowFit::s_Aim(picked, hit, *view, m_shadowAimHit, m_shadowAim);
    const mmPnt3<float> gap = nearCentre - m_shadowAim;
    const float distance = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);

    mmPnt3<float> sun(1.0f, 1.0f, 1.0f);
    if (sgLight* light = m_lights.GetSunLight())
    {
        light->ComputeInfluence(mmSphere(m_shadowAim, 0.0f)); // places the light from its node first
        sun = light->GetLight()->GetDirection();
    }
    sun = mmNormalize(sun);
    mmPnt3<float> position = m_shadowLight->m_position;
    // The position is computed in every call; only the report is limited to once. On failure,
    // position still holds the light's present place, which was copied just above.
    if (!dlShadowFit::s_LightPosition(m_shadowAim, sun, position) && !m_flatSunReported)
    {
        m_flatSunReported = true;
        kxERROR(kxERR_TRACE, "The sun has no height: the shadow light keeps its place");
    }
    const float elevation = dlShadowFit::s_ElevationScale(toEye, lowScale, highScale);

    lgtLight& light = *m_shadowLight;
    light.SetOrthoShadow(true);
    light.SetDirty(true);
    light.m_position = position;
    light.SetTarget(m_shadowAim);
    light.m_attenuate = 0;
    light.SetRange(dlShadowFit::LIGHT_RANGE);
    light.GetShadowCamera(m_shadowCamera);
    const dlCoSunLight* sunSettings = m_lights.GetSunComponent();
    const float frustumScale = sunSettings ? sunSettings->shadowFrustumScale : 0.666f;
    const float minimumLength = sunSettings ? sunSettings->shadowMinFrustumLength : 2000.0f;
    // Set after GetShadowCamera has filled the camera from the light, and before UpdateMatrices,
    // so that the projection takes this scale.
    m_shadowCamera.orthoScale = dlShadowFit::s_OrthoHeight(frustumScale, elevation, distance, minimumLength);
    m_shadowCamera.UpdateMatrices();
    view->GetFrustum(m_viewFrustum);

    // Without the optimized mode no casters are collected: RenderShadowMap then culls the whole
    // scene against m_viewFrustum.
    if (!m_optimizedShadows)
        return;
    if (m_units && m_graph)
        for (duCoUnit* unit : m_units->GetActiveUnits())
        {
            sgINode* node = unit ? unit->GetNode() : nullptr;
            if (!node)
                continue;
            // Checked before the node is cast to sgGraphic below; a unit with another kind of node
            // is reported and casts no shadow.
            if (!node->IsKindOf(sgCLASS_ACTOR))
            {
                kxERROR(kxERR_FAILED, "Unit node [%s] is not an sgActor !!", node->GetName().GetText());
                continue;
            }
            if (!static_cast<sgGraphic*>(node)->IsHidden() && node->GetUserData() >= sgUSER_DATA_ENTITY_MIN &&
                InFrustum(node, m_viewFrustum))
                m_graph->PickByClassID(sgCLASS_MESH, &m_shadowCasters, node);
        }
    if (items && m_graph)
        for (diCoItem* item : items->GetItems())
        {
            sgINode* node = item ? item->GetNode() : nullptr;
            // The order of the tests matters: the casts in IsHidden and InFrustum hold only once
            // IsKindOf has confirmed a graphic.
            if (!node || !node->IsKindOf(sgCLASS_GRAPHIC) || static_cast<sgGraphic*>(node)->IsHidden() ||
                !InFrustum(node, m_viewFrustum))
                continue;
            m_graph->PickByClassID(sgCLASS_MESH, &m_shadowCasters, node);
            // The pick gathers meshes only, so a tree node has to be added itself.
            if (node->GetClassId() == sgCLASS_SPEED_TREE)
                m_shadowCasters.push_back(node);
        }
    for (sgINode* node : m_shadowCasters)
    {
        auto* graphic = static_cast<sgGraphic*>(node);
        // Listed casters are drawn without passing through Cull and may lie outside the view, so
        // they are marked as in view and their skins brought up to date here.
        graphic->SetInView(true);
        graphic->UpdateSkin();
        m_shadowList->Add(node, 0.0f);
    }
}

// Draws the casters into a map of the pool and hands it to the shadow plugin. If a precondition
// fails it returns before changing any device or plugin state.
void dlLevelManager::RenderShadowMap(dispPluginList& plugins, stCtrl* trees)
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgShadowMapCtrl* maps = engine ? engine->GetShadowMapCtrl() : nullptr;
    auto* plugin = dynamic_cast<dispShadowPlugin*>(plugins.GetPlugin(dispShadowPlugin::ID));
    if (!IsDynamicShadowActive() || !maps || !maps->IsSupported() || !plugin || !m_graph)
        return;
    maps->SetActive(false);

    const dlCoSunLight* sun = m_lights.GetSunComponent();
    dlLightSetManager::SunShadow settings;
    if (sun)
    {
        settings.shadowValue = sun->shadowOpacity;
        settings.shadowColour[0] = sun->shadowColor.red;
        settings.shadowColour[1] = sun->shadowColor.green;
        settings.shadowColour[2] = sun->shadowColor.blue;
        settings.intensity = sun->shadowMultiplier;
    }
    if (maps->IsDepthMode())
        maps->SetDepthOffset(sun ? sun->nvidiaBias * 0.001f : -0.001f);
    else
        maps->SetDepthOffset(0.0f);
    // The sun's bias settings count in thousandths: 1001.25 would give the 1.00125 used without a
    // sun component.
    maps->SetDepthBias(sun ? sun->atiBias * 0.001f : 1.00125f);

    m_shadowCamera.UpdateMatrices();
    m_shadowMatrices[0] = m_shadowCamera.projection;
    m_shadowMatrices[1] = m_shadowCamera.view;
    dlLightSetManager::s_PrepareSunShadow(*plugin, sun ? &settings : nullptr, m_shadowCamera.position, m_shadowMatrices);
    plugin->SetCastShadow(true);
    plugin->m_flag3 = true;

    const wbGlobalSettings* global = wbGlobalSettings::s_Get();
    const int32_t side = dlShadowFit::s_MapSize(global ? global->options.shadowQuality : 0);
    std::shared_ptr<mgShadowMap> map = maps->GetShadowMap(side, side);
    // Replaces the previous wrapper, which lets go of its map. Without a map the plugin gets no
    // texture, and the drawing below is skipped.
    plugin->m_shadowTexture = map ? std::make_shared<dlShadowMapTexture>(map) : nullptr;

    // Stages left bound by the last draw would be sampled while they are written.
    pl3DDevice* device = engine->GetDevice();
    if (device)
        for (uint32_t stage = 0; stage < engine->GetMaxSimultaneousTextures(); ++stage)
            device->SetTexture(stage, nullptr);
    // EndScene is called below only if this BeginScene succeeded, so a scene that is already open
    // is not closed here.
    const bool opened = device && device->BeginScene() == pl3D_OK;

    if (map)
    {
        map->BeginRender();
        m_shadowCamera.Apply();
        if (trees)
            trees->NewFrame();
        // The optimized mode draws just the listed casters. The other one culls the scene again
        // with the view's frustum, not the light's, and draws what remains from the shadow camera.
        if (m_optimizedShadows)
            m_graph->RenderList(plugins, sgPASS_SHADOW_CASTERS, 0, *m_shadowList);
        else
        {
            m_graph->Cull(m_viewFrustum, nullptr);
            m_graph->RenderSorted8(plugins, nullptr);
        }
        if (trees)
            trees->Render(false, 1);
        map->EndRender();
        ++m_shadowRenders;
    }
    if (opened)
        device->EndScene();
    maps->ResetUsage();
}
