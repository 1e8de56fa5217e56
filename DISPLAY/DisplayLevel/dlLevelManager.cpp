#include "DISPLAY/DisplayLevel/dlLevelManager.h"

#include "GRAPHIC/GraphicElement/geActionVerticalPicking.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneGraph/sgTrace.h"
#include "WORLD/WorldBase/wbTag.h"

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
    return true;
}

void dlLevelManager::Shutdown()
{
    m_helper.reset();
    m_graph.reset();
    m_controller.reset();
}

bool dlLevelManager::LoadLevel(wpPropertySet* /*level*/) { return true; }

void dlLevelManager::Unload()
{
    if (shdVN2Loader* loader = shdVN2Loader::s_GetInstance())
        loader->ReleaseSharedBuffers();
}

void dlLevelManager::RenderScene(const mmFrustum& frustum, dispPluginList& context, kxVector<sgRenderPass>& passes,
                                 bool* traceCulling)
{
    if (!m_graph)
        return;
    sgTrace::cull = traceCulling && *traceCulling;
    m_graph->Cull(frustum, nullptr);
    sgTrace::cull = false;
    if (traceCulling)
        *traceCulling = false;
    m_graph->UpdateLights(nullptr);
    m_graph->Render(context, passes, nullptr);
}

bool dlLevelManager::LevelSerialize(kxStreamIO& stream)
{
    uint8_t version = 0;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 2, &version) &&
           wbSerializeTag(stream, wbTAG_END);
}
