#include "DISPLAY/DisplayLevel/dlLevelManager.h"

#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "GRAPHIC/GraphicElement/geQuadTreeNode.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxFile.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Core/kxStreamBin.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "KXLIB/SceneImport/siGraph.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "SIMU/SimuBase/sbGridManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "WORLD/WorldBase/wbBasicProperty.h"
#include "WORLD/WorldBase/wbTag.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <cstdio>
#include <new>

dlLevelManager::dlLevelManager() = default;

dlLevelManager::~dlLevelManager() { Shutdown(); }

bool dlLevelManager::Init(swSimuManager* simu, wpPropertySet* displayProps, uint8_t* levelLoaded)
{
    if (m_graph)
        return true;
    m_simu = simu;
    m_displayProps = displayProps;
    m_levelLoaded = levelLoaded;
    kxHeapOwner<sgActionCtrl> controller = kxMakeHeapOwner<sgActionCtrl>(kxHEAP_DEFAULT, CLASS_SLOTS);
    if (!controller)
        return false;
    geRegisterSceneClasses(*controller);
    kxHeapOwner<sgGraphEngine> graph = kxMakeHeapOwner<sgGraphEngine>(kxHEAP_DEFAULT, controller.get());
    if (!graph)
        return false;
    kxHeapOwner<sgGraphHelper> helper = kxMakeHeapOwner<sgGraphHelper>(kxHEAP_DEFAULT, graph.get());
    if (!helper)
        return false;
    m_controller = std::move(controller);
    m_graph = std::move(graph);
    m_helper = std::move(helper);
    m_ground.Init(simu, m_graph.get());
    m_buildings.Init(simu, m_graph.get(), displayProps);
    m_lights.Init(&m_buildings, m_graph.get(), m_controller.get(), levelLoaded);
    m_burn.Init(simu, &m_buildings, &m_ground, displayProps);
    return true;
}

void dlLevelManager::Shutdown()
{
    if (m_lights.GetDefaultSun())
        m_lights.Release(); // its sun goes before the scene that holds it
    m_burn.Unload();      // it borrows the buildings' and the ground's meshes
    m_buildings.Unload(); // its nodes go before the scene that holds them
    m_ground.Shutdown();
    m_helper.reset();
    m_graph.reset();
    m_controller.reset();
}

// ---- the stamp --------------------------------------------------------------------------------------

void dlLevelDataStamp::Read(kxStreamIO& stream)
{
    *this = dlLevelDataStamp();
    int32_t d = 0, s = 0;
    uint32_t v = 0;
    if (stream.Read(&d, 4, 1) != 1 || stream.Read(&s, 4, 1) != 1 || stream.Read(&v, 4, 1) != 1)
        return;
    day = d, second = s, version = v;
    if (version > 4)
    {
        float size = 0.0f;
        if (stream.Read(&size, 4, 1) == 1)
            tileSize = size;
    }
}

bool dlLevelDataStamp::Write(kxStreamIO& stream) const
{
    const uint32_t v = VERSION;
    return stream.Write(&day, 4, 1) == 1 && stream.Write(&second, 4, 1) == 1 && stream.Write(&v, 4, 1) == 1 &&
           stream.Write(&tileSize, 4, 1) == 1;
}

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
    out = "";
    wpProperty* property = level ? level->GetProperty("DISPLAY", "Background") : nullptr;
    if (!property ||
        (property->GetTypeCode() != wpPROPERTY_STRING && property->GetTypeCode() != wpPROPERTY_SSTRING))
        return true;
    kxString name;
    property->ToString(&name);
    const char* text = name.GetText() ? name.GetText() : "";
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
float LevelTileSize()
{
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    return settings ? settings->groundTileSize : 0.0f;
}

template <class T>
const T* Typed(wpPropertySet* level, const char* name, uint8_t code)
{
    wpProperty* property = level ? level->GetProperty("DISPLAY", name) : nullptr;
    if (!property || property->GetTypeCode() != code)
        return nullptr;
    return &static_cast<wbBasicProperty<T>*>(property)->GetValue();
}
} // namespace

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
    written = m_buildings.ExtractBuildingScene(*ground, background) && written;
    // The stamp is written last, and only over a complete set of files: a failed write leaves the old
    // stamp, so that the next load tries again.
    if (!written)
    {
        kxERROR(kxERR_FAILED, "The prepared files of %s could not all be written", scenePath.GetText());
        return true; // what could be written is loaded
    }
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

bool dlLevelManager::LoadLevel(wpPropertySet* level)
{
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

    const mgColor none;
    const mgColor* colour = Typed<mgColor>(level, "BackgroundColor", wpPROPERTY_RGBA);
    m_hasBackgroundColor = colour != nullptr;
    const mgColor background32 = colour ? *colour : none;
    m_backgroundColor = uint32_t(background32.alpha) << 24 | uint32_t(background32.red) << 16 |
                        uint32_t(background32.green) << 8 | background32.blue;
    const bool* useFog = Typed<bool>(level, "UseFog", wpPROPERTY_BOOL);
    m_useFog = useFog && *useFog;
    const float* fogEnd = Typed<float>(level, "FogEnd", wpPROPERTY_F32);
    const float* fogStart = Typed<float>(level, "FogStart", wpPROPERTY_F32);
    const mgColor* fogColour = Typed<mgColor>(level, "FogColor", wpPROPERTY_RGBA);
    const mgColor fc = fogColour ? *fogColour : none;
    m_fog = dispFogSettings();
    m_fog.end = fogEnd ? *fogEnd : 0.0f;
    m_fog.start = fogStart ? *fogStart : 0.0f;
    m_fog.red = fc.red / 255.0f, m_fog.green = fc.green / 255.0f, m_fog.blue = fc.blue / 255.0f;
    m_fog.alpha = fc.alpha / 255.0f;

    m_quadTree = quadTree;
    if (quadTree && m_graph)
    {
        quadTree->SetParent(m_graph->GetRoot());
        quadTree->Show();
    }
    m_lights.LevelLoad(level, grid);
    m_burn.LoadLevel(level);
    if (m_levelLoaded)
        *m_levelLoaded = 1;
    return true;
}

void dlLevelManager::Update(const mgCamera* camera, const cglSFrameInfo* frame)
{
    m_buildings.UpdateVisibility(camera);
    if (m_hasBackgroundColor)
        if (mgEngineDx* engine = mgEngineDx::s_GetEngine())
            engine->SetClearColor(m_backgroundColor);
    m_lights.Update(frame);
    if (frame)
        m_burn.Update(frame);
}

void dlLevelManager::CreateComponents(weEntity* entity, wpPropertySet* props)
{
    m_lights.CreateComponents(entity, props);
    m_buildings.CreateComponents(entity, props);
}

void dlLevelManager::DestroyComponents(weEntity* entity)
{
    m_buildings.DestroyComponents(entity);
    m_lights.DestroyComponents(entity);
}

void dlLevelManager::OnEntityEnterLevel(uint32_t levelType, weEntity* entity)
{
    m_lights.OnEntityEnterLevel(levelType, entity);
    m_buildings.OnEntityAdded(0, entity);
    m_burn.OnEntityAdded(entity);
}

void dlLevelManager::RemoveEntity(weEntity* entity)
{
    m_burn.OnEntityRemoved(entity);
    m_buildings.OnEntityRemoved(0, entity);
    m_lights.OnEntityLeaveLevel(0, entity);
}

void dlLevelManager::Unload()
{
    m_lights.LevelRelease(0);
    m_burn.Unload();
    m_buildings.Unload();
    m_ground.Unload();
    m_hasBackgroundColor = false;
    // The quadtree is the grid's: it leaves the level scene before either goes.
    if (m_quadTree)
        m_quadTree->SetParent(nullptr);
    m_quadTree = nullptr;
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
        loader->ReleaseSharedBuffers();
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
    sgTrace::cull = traceCulling && *traceCulling;
    m_graph->Cull(frustum, nullptr);
    sgTrace::cull = false;
    if (traceCulling)
        *traceCulling = false;
    m_graph->UpdateLights(nullptr);
    m_graph->Render(context, passes, nullptr);
    if (m_useFog && dev)
    {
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

bool dlLevelManager::LevelSerialize(kxStreamIO& stream)
{
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    uint8_t version = 0;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, BLOCK_VERSION, &version))
        return false;
    if (!reading || !EndsHere(stream))
    {
        if (!m_burn.Serialize(stream))
            return false;
        if (version > 1 && !m_buildings.Serialize(stream))
            return false;
    }
    return wbSerializeTag(stream, wbTAG_END);
}
