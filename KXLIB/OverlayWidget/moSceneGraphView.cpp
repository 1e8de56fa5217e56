/*
 * Shows a scene file's 3D model inside an interface widget. Init builds the scene graph, measures
 * the model, finds or makes a camera and a light, and hooks the view into the widget's custom-draw
 * callback. That callback arrives at s_Draw, which renders the lights' shadow maps and then the
 * scene, so both passes work on the same graph, plugin list and lights. The callback holds a bare
 * pointer to the view, which the destructor withdraws if the widget still exists and still points
 * here.
 */
#include "KXLIB/OverlayWidget/moSceneGraphView.h"

#include "KXLIB/Core/kxClock.h"
#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxPath.h"
#include "KXLIB/Graph3D/Disp/dispDev.h"
#include "KXLIB/Graph3D/Disp/dispPlugin.h"
#include "KXLIB/Graph3D/LowLevel/mgCamera.h"
#include "KXLIB/Graph3D/LowLevel/mgEngineDx.h"
#include "KXLIB/Graph3D/LowLevel/mgViewport.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Loader.h"
#include "KXLIB/Graph3D/Light/lgtLight.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMap.h"
#include "KXLIB/Graph3D/Shadow/mgShadowMapCtrl.h"
#include "KXLIB/Motion/motActorMotionBank.h"
#include "KXLIB/OverlayWidget/moGraphicCtrl.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/SceneGraph/sgActionCtrl.h"
#include "KXLIB/SceneGraph/sgGraphBuilder.h"
#include "KXLIB/SceneGraph/sgGraphEngine.h"
#include "KXLIB/SceneGraph/sgGraphHelper.h"
#include "KXLIB/SceneObject/sgActor.h"
#include "KXLIB/SceneObject/sgCamera.h"
#include "KXLIB/SceneObject/sgGraphic.h"
#include "KXLIB/SceneObject/sgLight.h"
#include "KXLIB/SceneObject/sgNode.h"
#include "KXLIB/SceneObject/sgRoot.h"
#include "KXLIB/math/mmAABB.h"
#include "KXLIB/math/mmFrustum.h"
#include "KXLIB/math/mmMatrix44.h"
#include "PLATFORM/Device3D/pl3DDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kActionClasses = 29;
constexpr uint32_t kPluginSlots = 5;
constexpr float kFieldOfView = 0.6981317f; // 40 degrees
constexpr float kNear = 30.0f, kFar = 30000.0f;
constexpr float kUnsizedStepBack = 100.0f; // cm along -y when the model has no size
constexpr int32_t kShadowMapSide = 1024;   // texels
constexpr float kShadowStrength = 0.5f;    // a shadow halves the light
constexpr float kShadowUnits = 0.001f;     // the description's depth offset and bias are thousandths

// The match is case-sensitive and finds the part anywhere in the name: "canadair" is found in
// "canadair_e1" but not in "Canadair".
bool Contains(const kxString& name, const char* part)
{
    return std::strstr(name.GetText(), part) != nullptr;
}
} // namespace

moSceneGraphView::moSceneGraphView() : m_plugins(std::make_unique<dispPluginList>())
{
    m_plugins->Resize(kPluginSlots);
    m_plugins->SetPlugin(std::make_shared<dispShadowPlugin>());
}

// The stored widget pointer is dereferenced only after the manager returns the same pointer for
// the stored id, so a widget already destroyed is not touched. The test of drawCustomUser leaves
// the callback alone when another user has since taken it over.
moSceneGraphView::~moSceneGraphView()
{
    // The widget may outlive the view: it must not call into it any more.
    if (moWidgetManager* manager = moWidgetManager::s_Get(); manager && m_widget &&
                                                             manager->GetWidget(m_widgetId) == m_widget)
        if (moWidgetCallbacks* callbacks = m_widget->GetCallbacks();
            callbacks && callbacks->drawCustomUser == reinterpret_cast<intptr_t>(this))
        {
            callbacks->onDrawCustomUser = nullptr;
            callbacks->drawCustomUser = 0;
        }
    Release();
    m_plugins.reset();
}

// The pointers to nodes are dropped, not deleted, before the graph goes. Helper, graph and actions
// then go in the reverse of the order Init makes them, because each was given a raw pointer to the
// one made before it. The plugin list stays for the next Init.
void moSceneGraphView::Release()
{
    m_lights.clear();
    m_actor = nullptr;
    m_camera = nullptr;
    m_target = nullptr;
    m_helper.reset();
    m_graph.reset();
    m_actions.reset();
}

// The integer is the view's own address, stored by Init as drawCustomUser.
void moSceneGraphView::s_Draw(moWidget*, intptr_t view)
{
    // The lights' shadow maps first, so that the scene drawn next receives them.
    auto* self = reinterpret_cast<moSceneGraphView*>(view);
    self->RenderShadows();
    self->Render();
}

// May be called again: the earlier scene is released first. Every failure returns before a new
// graph is made, and without a graph both RenderShadows and Render return at once.
bool moSceneGraphView::Init(const kxString& widgetName, bool loop, const moSceneGraphViewDesc& desc)
{
    Release();
    m_widget = nullptr;
    moWidgetManager* manager = moWidgetManager::s_Get();
    moWidget* widget = manager ? manager->FindWidget(widgetName.GetText()) : nullptr;
    if (!widget)
    {
        kxERROR(kxERR_FAILED, "moSceneGraphView::Init () : no widget named '%s', nothing is drawn", widgetName.GetText());
        return false;
    }
    if (!kxCheckDataPath(desc.sceneFile, false))
        return false; // reported by the check
    if (!kxFileExists(desc.sceneFile, true))
    {
        kxERROR(kxERR_FAILED, "moSceneGraphView::Init () : no scene file '%s'", desc.sceneFile.GetText());
        return false;
    }
    // The widget is hooked only once the scene file is known to exist, so a failed call leaves the
    // callbacks of the widget it names unchanged. The id is kept for the destructor's lookup.
    m_widget = widget;
    m_widgetId = widget->GetId();
    widget->CreateCallbacks();
    widget->GetCallbacks()->onDrawCustomUser = &moSceneGraphView::s_Draw;
    widget->GetCallbacks()->drawCustomUser = reinterpret_cast<intptr_t>(this);

    m_actions = std::make_unique<sgActionCtrl>(kActionClasses);
    m_graph = std::make_unique<sgGraphEngine>(m_actions.get());
    m_helper = std::make_unique<sgGraphHelper>(m_graph.get());

    sgBuildParams params;
    params.generalFlags[0] = 1;
    params.meshParams.SetUniqueInstance(true);
    m_actor = new sgActor(desc.sceneFile, m_graph.get(), m_graph->GetRoot(), &params);
    m_actor->SetName(kxString("MainActor"));

    m_animFile = desc.animFile;
    // A description without an animation falls back to the scene file's name with the extension
    // anim. A missing animation file is no failure: the model is shown without a motion.
    if (m_animFile.IsEmpty())
    {
        m_animFile = desc.sceneFile;
        kxChangeExtension(m_animFile, kxString("anim"));
    }

    mmPnt3<float> centre(0, 0, 0);
    bool assault = false, bomber = false, bulldozer = false;
    // Has to run before the motion is chosen and the camera is made: it sets m_vehicle, which
    // rules out a motion, and the size and flags that place the camera.
    MeasureMeshes(centre, assault, bomber, bulldozer);

    if (!m_vehicle && kxCheckDataPath(m_animFile, false) && kxFileExists(m_animFile, true))
    {
        const std::shared_ptr<motActorMotion> motion = motActorMotionBank::s_GetEngine().Get(m_animFile);
        if (motion)
            m_actor->PlayMotion(0, motion, 0.0f, loop ? 1 : 0);
    }

    m_timeScale = desc.timeScale;
    m_shadowDepthOffset = desc.shadowDepthOffset;
    m_shadowDepthBias = desc.shadowDepthBias;
    // Zero marks that no frame has been drawn yet, so the first Render steps by 0 rather than by
    // the whole clock time.
    m_previousTime = 0;
    m_animTime = 0.0f;
    m_lastStep = 0.0f;

    // The class is checked before the cast, since a node of another kind may bear the name. A
    // camera found in the scene keeps its own position and field of view; m_ownCamera tells Render
    // which case holds.
    sgINode* found = m_graph->FindNodeByName(kxString("Camera01"), nullptr);
    m_camera = found && found->GetClassId() == sgCLASS_CAMERA ? static_cast<sgCamera*>(found) : nullptr;
    m_target = m_camera ? m_camera->GetTarget() : nullptr;
    m_ownCamera = !m_camera;
    if (!m_camera)
        MakeCamera(centre, assault, bomber, bulldozer);

    // Comes after the camera is settled, because a scene without lights gets one parented to that
    // camera, whether the scene's or the view's own.
    m_graph->PickByClassID(sgCLASS_LIGHT, &m_lights, nullptr);
    if (m_lights.empty())
    {
        auto* light = new sgLight;
        light->SetName(kxString("MainLight"));
        light->SetParent(m_camera);
        m_lights.push_back(light);
    }
    return true;
}

// Takes the centre and size from the visible mesh whose box has the greatest volume, and the
// model's kind from parts of the mesh names. Without a mesh to measure, centre keeps the caller's
// value and m_modelSize stays 0.
void moSceneGraphView::MeasureMeshes(mmPnt3<float>& centre, bool& assault, bool& bomber, bool& bulldozer)
{
    m_vehicle = false;
    m_modelSize = 0.0f;
    // Below any real volume, so that even a flat box of volume 0 is accepted as the first
    // candidate.
    float largest = -1.0f;
    kxVector<sgINode*> meshes;
    m_graph->PickByClassID(sgCLASS_MESH, &meshes, nullptr);
    for (sgINode* node : meshes)
    {
        auto* mesh = static_cast<sgGraphic*>(node);
        const kxString& name = mesh->GetName();
        if (Contains(name, "HelicoAssault"))
            assault = true;
        if (Contains(name, "canadair"))
            bomber = true;
        if (Contains(name, "bulldozer"))
            bulldozer = true;
        // The three kind flags are set before this test, so a hidden mesh can still raise them; it
        // does not make the model a vehicle or count towards its size.
        if (Contains(name, "_e2") || Contains(name, "_e3"))
        {
            mesh->Hide(); // lower levels of detail
            continue;
        }
        // "Helico" also covers "HelicoAssault", while "bulldozer" alone does not make a vehicle:
        // such a mesh needs "_e1" or another of these parts in its name.
        if (Contains(name, "_e1") || Contains(name, "Helico") || Contains(name, "fireboat") || Contains(name, "canadair"))
            m_vehicle = true;
        const mmAABB& box = mesh->GetBoundingBox();
        const float volume = box.GetVolume();
        if (volume <= largest)
            continue;
        largest = volume;
        const mmMatrix44& world = mesh->GetWorldMatrix();
        // The midpoint of two opposite corners stays the box's centre under rotation and
        // translation, so two transformed points are enough. The size is the diagonal of the
        // untransformed box: sides of 3, 4 and 12 give 13.
        mmPnt3<float> low, high;
        mmTransformPoint(low, world, box.min);
        mmTransformPoint(high, world, box.max);
        centre = mmPnt3<float>((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
        const mmPnt3<float> diagonal(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
        m_modelSize = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    }
}

void moSceneGraphView::MakeCamera(const mmPnt3<float>& c, bool assault, bool bomber, bool bulldozer)
{
    auto* camera = new sgCamera;
    camera->SetName(kxString("MainCamera"));
    camera->SetParent(m_graph->GetRoot());
    auto* target = new sgNode;
    target->SetName(kxString("MainCamera.Target"));
    target->SetParent(m_graph->GetRoot());
    camera->SetTarget(target);
    m_camera = camera;
    m_target = target;

    // An infinite or NaN size becomes 0, which leads to the fixed step back below instead of
    // spreading into the eye's position.
    float size = m_modelSize;
    if (!std::isfinite(size))
        size = 0.0f;
    // Vehicles other than these two are aimed at a point a tenth of their size along -y from the
    // centre: 50 for a size of 500.
    mmPnt3<float> look = c;
    if (m_vehicle && !assault && !bomber)
        look.y -= size * 0.1f;
    // The first matching kind wins, in the order bomber, assault, bulldozer. At 3.6 and about 1.8
    // sizes from the centre, the bomber and bulldozer views already pass the fit below, while the
    // assault view is pushed back once the size exceeds about 469.
    mmPnt3<float> eye;
    if (bomber)
        eye = mmPnt3<float>(c.x + 3.6f * size, c.y - 400.0f, c.z - 800.0f);
    else if (assault)
        eye = mmPnt3<float>(c.x + size, c.y - 500.0f, c.z);
    else if (bulldozer)
        eye = mmPnt3<float>(c.x - 1.02f * size, c.y - 1.53f * size, c.z);
    else
        eye = mmPnt3<float>(c.x - 0.69f * size, c.y - 1.035f * size, c.z);
    if (size <= 0.0f || (eye.x == look.x && eye.y == look.y && eye.z == look.z))
    {
        // No mesh gives the model a size: the eye would sit on its target and the view be undefined.
        kxERROR(kxERR_WARNING, "moSceneGraphView : the model has no sized mesh, the camera steps %g back",
                double(kUnsizedStepBack));
        eye = mmPnt3<float>(look.x, look.y - kUnsizedStepBack, look.z);
    }
    // The eye stays in its direction from the target, far enough for the whole model (the sphere
    // round its largest mesh) to fit the 40 degrees of the view's narrower side: close, a standing
    // figure, slimmer than its height, lost its head and feet.
    const mmPnt3<float> away(eye.x - look.x, eye.y - look.y, eye.z - look.z);
    // A sphere of radius size / 2 just touches the view cone at radius / sin(20 degrees). For a
    // size of 100 that is 146.2; the default eye at (-69, -103.5, 0) from its target is only 124.4
    // away and moves to about (-81, -122, 0). A size of 0 gives a fit of 0, so the fixed step back
    // stays as it is.
    const float distance = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
    const float fit = size * 0.5f / std::sin(kFieldOfView / 2.0f);
    if (distance > 0.0f && distance < fit)
        eye = mmPnt3<float>(look.x + away.x * fit / distance, look.y + away.y * fit / distance,
                            look.z + away.z * fit / distance);
    target->SetLocalPosition(look);
    camera->SetLocalPosition(eye);
    mgCamera& lens = camera->GetCamera();
    // The aspect of 1 only lasts until Render, which sets it from the widget's rectangle before
    // each use.
    lens.SetProjection(kFieldOfView, 1.0f, kNear, kFar);
    lens.up = mmPnt3<float>(0.0f, 0.0f, 1.0f);
}

// The checks come before any push, so an early return leaves the ambient and viewport stacks
// balanced.
void moSceneGraphView::Render()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    dispDev* dev = engine ? engine->GetDispDev() : nullptr;
    pl3DDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!m_graph || !m_widget || !dev || !device)
        return;
    // Interface quads queued before this widget are drawn first, so that the scene lies over them.
    moWidgetManager* manager = moWidgetManager::s_Get();
    moGraphicCtrl* catalogue = manager ? manager->GetGraphicCtrl() : nullptr;
    // The batch is reopened at the end only if it was open here, so that later widgets go on
    // queuing quads and a call outside the frame does not start one.
    const bool inFrame = catalogue && catalogue->IsInFrame();
    if (inFrame)
    {
        catalogue->EndFrame();
        catalogue->Flush();
    }

    // Packs the components, stored as red, green, blue, alpha, into ARGB: 64, 128, 255, 255 become
    // 0xFF4080FF.
    const uint32_t ambient = uint32_t(m_ambient[3]) << 24 | uint32_t(m_ambient[0]) << 16 | uint32_t(m_ambient[1]) << 8 |
                             m_ambient[2];
    dev->PushAmbient(&ambient);
    shdVN2Loader* loader = shdVN2Loader::s_GetInstance();
    if (loader)
        loader->SetCharacterPassMode(2);

    // The widget's rectangle, clipped to the back buffer.
    const float rect[4] = {m_widget->GetX(), m_widget->GetY(), m_widget->GetWidth(), m_widget->GetHeight()};
    // A widget at x = -50 and 300 wide gives left 0 and right 250. One wholly off the screen would
    // give a negative size, which is raised to 0 and skips the scene.
    const float left = std::max(rect[0], 0.0f), top = std::max(rect[1], 0.0f);
    const float right = std::min(rect[0] + rect[2], float(engine->GetBackBufferWidth()));
    const float bottom = std::min(rect[1] + rect[3], float(engine->GetBackBufferHeight()));
    mgViewport viewport;
    viewport.Set(left, top, std::max(right - left, 0.0f), std::max(bottom - top, 0.0f), 0.0f, 1.0f);
    if (viewport.Width > 0 && viewport.Height > 0)
    {
        dev->PushViewport(&viewport);
        // The times are subtracted as integers before the conversion to float, which keeps small
        // steps exact on a large clock value. Frames skipped for an empty rectangle do not update
        // m_previousTime, so the next drawn one steps over the whole gap.
        const int64_t now = engine->GetClock() ? engine->GetClock()->GetTime() : 0;
        const float dt = m_previousTime != 0 ? float(now - m_previousTime) * m_timeScale : 0.0f;
        m_previousTime = now;
        m_animTime += dt;
        m_lastStep = dt;
        if (m_actor)
        {
            m_actor->SetTime(m_animTime);
            m_actor->Eval(true);
        }
        mgCamera& lens = m_camera->GetCamera();
        // The viewport test above rules out a division by zero. At 2 to 1 the view's own camera
        // gets 2 * atan(2 * tan(20 degrees)), about 72 degrees across, which leaves 40 vertically;
        // at 1 to 2 it keeps 40 across.
        lens.aspect = float(viewport.Width) / float(viewport.Height);
        // The view's own camera frames the model in 40 degrees across the narrower side of the
        // rectangle (the engine's field of view is horizontal): a wide view keeps the model's
        // height, a tall one its width.
        if (m_ownCamera)
            lens.fov = lens.aspect > 1.0f ? 2.0f * std::atan(std::tan(kFieldOfView / 2.0f) * lens.aspect) : kFieldOfView;
        // The frustum is taken after the aspect and field of view are set. The graph must be
        // culled again here because RenderShadows culled the same graph to the lights' frusta.
        m_camera->Update();
        mmFrustum frustum;
        lens.GetFrustum(frustum);
        m_graph->Cull(frustum, nullptr);
        m_graph->UpdateLights(nullptr);
        m_graph->UpdateParticles(dt, double(now), nullptr);
        m_graph->PreRender(nullptr);
        m_plugins->m_cameraPosition[0] = lens.position.x;
        m_plugins->m_cameraPosition[1] = lens.position.y;
        m_plugins->m_cameraPosition[2] = lens.position.z;
        m_graph->Render(*m_plugins, nullptr);
        // The interface drawn afterwards is not hidden by the scene's depths.
        device->Clear(0, nullptr, pl3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->PopViewport();
    }
    // Outside the viewport test, as the ambient was pushed before it and must be popped for an
    // empty rectangle too.
    dev->PopAmbient();
    if (loader)
        loader->SetCharacterPassMode(0);
    if (inFrame)
        catalogue->BeginFrame();
}

// Renders one map for each light that casts shadows and hands it to that light, ready for the
// Render that follows in s_Draw.
void moSceneGraphView::RenderShadows()
{
    mgEngineDx* engine = mgEngineDx::s_GetEngine();
    mgShadowMapCtrl* shadows = engine ? engine->GetShadowMapCtrl() : nullptr;
    if (!shadows || !shadows->IsSupported() || !m_graph)
        return;
    shadows->SetActive(false);
    // The description gives both in thousandths, as a sun's light record does: a depth offset of -1
    // would push every point in front of its map and no shadow would ever fall.
    shadows->SetDepthOffset(m_shadowDepthOffset * kShadowUnits);
    shadows->SetDepthBias(m_shadowDepthBias * kShadowUnits);
    pl3DDevice* device = engine->GetDevice();
    for (sgINode* node : m_lights)
    {
        if (!node || node->GetClassId() != sgCLASS_LIGHT)
            continue;
        const std::shared_ptr<lgtLight>& light = static_cast<sgLight*>(node)->GetLight();
        if (!light || !light->GetCastShadow())
            continue;
        light->SetShadowStrength(kShadowStrength);
        mgCamera camera;
        light->GetShadowCamera(camera);
        camera.Apply();
        // A stage left bound by the last draw may be the map about to be written.
        if (device)
            for (uint32_t stage = 0; stage < engine->GetMaxSimultaneousTextures(); ++stage)
                device->SetTexture(stage, nullptr);
        // Without a map the light is passed over before BeginRender, so begin and end stay paired
        // and its shadow map is not replaced.
        std::shared_ptr<mgShadowMap> map = shadows->GetShadowMap(kShadowMapSide, kShadowMapSide);
        if (!map)
            continue;
        map->BeginRender();
        mmFrustum frustum;
        camera.GetFrustum(frustum);
        m_graph->Cull(frustum, nullptr);
        m_graph->UpdateModifiers(nullptr);
        m_graph->RenderSorted8(*m_plugins, nullptr);
        map->EndRender();
        // The light receives the map only once it is fully written; m_shadowRenders thus counts
        // finished maps, not lights visited.
        light->SetShadowMap(map);
        map.reset();
        ++m_shadowRenders;
    }
    // Once for the whole set of lights, after the last has its map, not between two of them.
    shadows->ResetUsage();
}
