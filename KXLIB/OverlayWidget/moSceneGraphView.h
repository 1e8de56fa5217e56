#pragma once
// A small 3D scene inside an overlay widget: the menus show a unit model (a vehicle or a fire fighter)
// playing its animation. The view owns a graph engine of its own, loads one model as the actor
// "MainActor", plays its animation, frames it with a camera chosen from the model's size and kind,
// lights it, and draws it inside the widget's rectangle whenever the widget is drawn (the widget's
// custom-draw callback). Scene and animation names come from data and are read only below the data
// root. Main (render) thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/math/mmPnt3.h"

#include <cstdint>
#include <memory>

class dispPluginList;
class moWidget;
class sgActionCtrl;
class sgActor;
class sgCamera;
class sgGraphEngine;
class sgGraphHelper;
class sgINode;

struct moSceneGraphViewDesc
{
    kxString sceneFile; // the model's scene file (".sg")
    kxString animFile;  // "" : the scene file's name with the extension "anim"
    kxString userString; // not read by the view
    float timeScale = 1.0f;
    float shadowDepthOffset = -1.0f;
    float shadowDepthBias = 1001.25f;
    float unused = 0.5f;
};

class moSceneGraphView
{
public:
    moSceneGraphView();  // ambient (90, 90, 90, 255); no scene yet
    virtual ~moSceneGraphView();
    moSceneGraphView(const moSceneGraphView&) = delete;
    moSceneGraphView& operator=(const moSceneGraphView&) = delete;

    // Binds the view to the widget of that name (exact name, through the published widget manager)
    // and builds the scene. False, reported, when the manager holds no such widget (the view then
    // draws nothing) or the scene file is refused (outside the data root) or missing.
    bool Init(const kxString& widgetName, bool loop, const moSceneGraphViewDesc& desc);
    // Draws the scene inside the widget's rectangle: animation advanced by the clock's time since the
    // previous frame (0 on the first) times the time scale; the depth buffer of the rectangle is
    // cleared to 1.0 and the ambient colour restored afterwards. A camera the view made keeps 40
    // degrees across the rectangle's narrower side. Nothing without a scene.
    virtual void Render();
    // When the device has shadow maps: each light of the view that casts shadows renders the scene's
    // casters (pass 8) from its shadow camera into a 1024 x 1024 map of the engine's pool and keeps
    // that map (lgtLight::GetShadowMap), which the people shader then receives. Its shadow strength
    // becomes 0.5. The widget's draw runs it before Render; the lights are placed by the previous
    // Render. Nothing without a scene.
    virtual void RenderShadows();

    void SetAmbient(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { m_ambient[0] = r, m_ambient[1] = g, m_ambient[2] = b, m_ambient[3] = a; }
    moWidget* GetWidget() const { return m_widget; }
    sgGraphEngine* GetGraphEngine() const { return m_graph.get(); }
    sgActor* GetActor() const { return m_actor; }
    sgCamera* GetCamera() const { return m_camera; }
    sgINode* GetTarget() const { return m_target; }
    const kxVector<sgINode*>& GetLights() const { return m_lights; }
    bool IsVehicle() const { return m_vehicle; }
    float GetModelSize() const { return m_modelSize; } // cm: the largest mesh's local diagonal
    float GetAnimTime() const { return m_animTime; }   // ms
    float GetLastStep() const { return m_lastStep; }   // ms of the last Render's advance
    const kxString& GetAnimFile() const { return m_animFile; }
    uint32_t GetShadowRenders() const { return m_shadowRenders; } // shadow maps rendered so far

private:
    static void s_Draw(moWidget* widget, intptr_t view);
    void Release();
    void MeasureMeshes(mmPnt3<float>& centre, bool& assault, bool& bomber, bool& bulldozer);
    void MakeCamera(const mmPnt3<float>& centre, bool assault, bool bomber, bool bulldozer);

    moWidget* m_widget = nullptr; // not owned
    int32_t m_widgetId = -1;
    std::unique_ptr<sgActionCtrl> m_actions;
    std::unique_ptr<sgGraphEngine> m_graph;
    std::unique_ptr<sgGraphHelper> m_helper;
    sgActor* m_actor = nullptr;   // owned by the graph
    sgCamera* m_camera = nullptr; // owned by the graph
    sgINode* m_target = nullptr;  // owned by the graph
    kxVector<sgINode*> m_lights;
    uint8_t m_ambient[4] = {90, 90, 90, 255};
    std::unique_ptr<dispPluginList> m_plugins;
    float m_shadowDepthOffset = 0.0f, m_shadowDepthBias = 0.0f;
    int64_t m_previousTime = 0; // ms of the engine clock, 0 before the first frame
    float m_animTime = 0.0f, m_timeScale = 1.0f, m_lastStep = 0.0f;
    bool m_vehicle = false;
    bool m_ownCamera = false; // made by the view (the scene has no "Camera01")
    float m_modelSize = 0.0f;
    kxString m_animFile;
    uint32_t m_shadowRenders = 0;
};
