/*
 * Links the minimap's buttons, the mission's revision counter and the simulation's hooks to the
 * camera, two other panels and the minimap view. Button handlers only record a zoom speed or a
 * turn, which Update applies to the current camera in the next frame; the objectives and menu
 * buttons act at once. Init makes this panel the target of both the buttons and the hooks, and
 * Release or the destructor withdraws it. The highlight's pulse is owned here but run by the
 * effect manager, so it is stopped before it is destroyed.
 */
#include "VIEW/ViewPanel/vpPanelMinimap.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbHooks.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewPanel/vpPanelGameMenu.h"
#include "VIEW/ViewPanel/vpPanelObjectives.h"
#include "WORLD/WorldBase/wbTag.h"

#include <numbers>

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

// A null widget matches no name, so the handlers need no test of their own.
bool Is(const moWidget* widget, const char* name)
{
    return widget && widget->GetName().EqualsNoCase(name);
}

bool Swallow(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return true;
}

// Null when there is no campaign manager or it has no mission.
const swMission* RunningMission()
{
    const swCampaignManager* campaign = swCampaignManager::s_Get();
    return campaign ? campaign->GetMission() : nullptr;
}
} // namespace

vpPanelMinimap::vpPanelMinimap()
    : vbaPanel(ID, "PANEL_MINIMAP")
    , m_view(std::make_unique<vpMinimapRenderView>())
{
}

vpPanelMinimap::~vpPanelMinimap()
{
    // The effect manager was given a bare pointer to the pulse, so a running pulse must be stopped
    // before it is freed.
    StopPulse();
    m_pulse.reset();
    if (s_panel == this)
        s_panel = nullptr;
    sbHookTable& hooks = sbGetHooks();
    // The hooks are cleared only while they still point here; a panel initialised later may have
    // taken them over.
    if (hooks.minimapContext == this)
        hooks.minimapPing = nullptr, hooks.minimapPingOrder = nullptr, hooks.minimapContext = nullptr;
}

bool vpPanelMinimap::Init(v3CameraManager* cameras, vpPanelObjectives* objectives, vpPanelGameMenu* gameMenu)
{
    m_cameras = cameras;
    m_objectives = objectives;
    m_gameMenu = gameMenu;
    // The last panel initialised receives the button presses.
    s_panel = this;
    m_mapArea = Find(MAP_AREA);
    if (m_mapArea)
    {
        m_mapArea->SetVisibleEnabled(false);
        m_mapArea->CreateCallbacks();
        m_mapArea->GetCallbacks()->onButtonDown = &Swallow;
    }
    // A button that is not found is skipped, and the others still work.
    for (const char* name : {ZOOM_IN, ZOOM_OUT, ROTATE_LEFT, ROTATE_RIGHT, INFO, MENU})
        if (moWidget* button = Find(name))
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = &s_OnPress;
            button->GetCallbacks()->onButtonUp = &s_OnRelease;
        }
    m_highlight = Find(HIGHLIGHT);
    // Init may run again: the old pulse has to end before the new one replaces it.
    StopPulse();
    m_pulse.reset();
    if (m_highlight)
    {
        m_highlight->SetVisibleEnabled(false);
        m_pulse = std::make_unique<moWidgetEffectShowBlink>(m_highlight, PULSE_DURATION, moWidgetEffect::TIME_REAL,
                                                            PULSE_PERIOD);
    }
    sbHookTable& hooks = sbGetHooks();
    hooks.minimapPing = &s_OnPing;
    hooks.minimapPingOrder = &s_OnPingOrder;
    hooks.minimapContext = this;
    m_view->Init(cameras);
    // Without a play camera the quarter turn keeps its earlier value, at first 0, and a step of 0
    // makes Update skip the rotation.
    if (auto* play = cameras ? dynamic_cast<v3CamPlay*>(cameras->GetCamera(v3CameraManager::PLAY_INDEX)) : nullptr)
        s_quarterTurn = play->GetRotationDuration(std::numbers::pi_v<float> / 2.0f);
    return true;
}

void vpPanelMinimap::Release()
{
    StopPulse();
    m_pulse.reset();
    sbHookTable& hooks = sbGetHooks();
    // Unhooked before the view is released, so that no ping reaches a released view through this
    // panel.
    if (hooks.minimapContext == this)
        hooks.minimapPing = nullptr, hooks.minimapPingOrder = nullptr, hooks.minimapContext = nullptr;
    m_view->Release();
    if (s_panel == this)
        s_panel = nullptr;
    m_mapArea = m_highlight = nullptr;
}

// Does nothing without a pulse, a running effect or an effect manager, so callers need not check
// first.
void vpPanelMinimap::StopPulse()
{
    if (m_pulse && m_pulse->IsRunning() && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_pulse.get());
}

void vpPanelMinimap::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (m_mapArea)
        m_mapArea->SetVisibleEnabled(on); // hidden, it takes no input
    m_view->Activate(on);
    if (!on)
    {
        // A zoom or rotate button hidden under the pointer gets no release: the camera stops here.
        m_zoomSpeed = 0.0f;
        m_rotationStep = 0.0f;
        m_rotationHeld = false;
        StopPulse();
        if (m_highlight)
            m_highlight->SetVisibleEnabled(false);
    }
}

void vpPanelMinimap::Update(const cglSFrameInfo* frame)
{
    // Without a frame the time step is 0 and a held zoom does not move the camera.
    const float dt = frame ? frame->dt : 0.0f;
    v3Camera* camera = m_cameras ? m_cameras->GetCurrentCamera() : nullptr;
    // Scaled by the frame time, so the speed does not depend on the frame rate: 0.02 s at 1000
    // units a second gives 20 units.
    if (m_zoomSpeed != 0.0f && camera)
        camera->Zoom(dt * m_zoomSpeed);
    if (m_rotationStep != 0.0f)
    {
        if (camera)
            camera->RotateH(m_rotationStep);
        // Cleared even when there is no camera, so a turn does not wait for one to appear.
        m_rotationStep = 0.0f; // one quarter turn a press
    }
    // Any difference in the revision counts, not only an increase. The counter starts at 0, so a
    // mission whose revision is not 0 triggers this on the first update.
    if (const swMission* mission = RunningMission(); mission && mission->GetRevision() != m_objectiveCounter)
    {
        // Stored whether or not the pulse starts: a change seen while this panel is hidden or the
        // objectives are open is not pulsed later.
        m_objectiveCounter = mission->GetRevision();
        // Stopped first, so that a change during a pulse starts it again at full length.
        StopPulse();
        // Not while the panel is hidden: the pulse shows its widget, which would blink alone over the
        // hidden interface.
        if (m_pulse && moWidgetEffectManager::s_Instance && IsActive() && !(m_objectives && m_objectives->IsActive()))
            moWidgetEffectManager::s_Instance->Start(m_pulse.get());
    }
    // Once the pulse has ended or was stopped, the highlight may be left visible; this hides it.
    if (m_highlight && (!m_pulse || !m_pulse->IsRunning()) && m_highlight->IsVisible())
        m_highlight->SetVisibleEnabled(false);
    m_view->Update(frame);
}

bool vpPanelMinimap::InitMission()
{
    m_view->InitMission();
    return true;
}

void vpPanelMinimap::Reset()
{
    m_zoomSpeed = 0.0f;
    m_rotationStep = 0.0f;
    m_rotationHeld = false;
    StopPulse();
}

// The steps run in this order and the first failure skips the rest. The version passed in goes to
// the view; the panel's own block carries VERSION.
bool vpPanelMinimap::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, VERSION, &stored) &&
           m_view->Serialize(stream, version) && wbSerializeTag(stream, wbTAG_END);
}

bool vpPanelMinimap::s_OnPress(moWidget* widget, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    vpPanelMinimap* self = s_panel;
    if (!self)
        return true;
    if (Is(widget, ZOOM_IN))
        self->m_zoomSpeed = ZOOM_SPEED;
    else if (Is(widget, ZOOM_OUT))
        self->m_zoomSpeed = -ZOOM_SPEED;
    else if (Is(widget, ROTATE_LEFT) || Is(widget, ROTATE_RIGHT))
    {
        // Further presses before the release are ignored, so holding the button down gives a
        // single quarter turn. Left is the negative direction.
        if (!self->m_rotationHeld)
        {
            self->m_rotationStep = Is(widget, ROTATE_LEFT) ? -s_quarterTurn : s_quarterTurn;
            self->m_rotationHeld = true;
        }
    }
    else if (Is(widget, INFO))
    {
        // The same button opens and closes the objectives, going by the panel's active flag; the
        // menu button below works the same way.
        if (self->m_objectives)
            self->m_objectives->Activate(!self->m_objectives->IsActive());
    }
    else if (Is(widget, MENU))
    {
        if (self->m_gameMenu)
            self->m_gameMenu->Activate(!self->m_gameMenu->IsActive());
    }
    return true;
}

bool vpPanelMinimap::s_OnRelease(moWidget* widget, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    vpPanelMinimap* self = s_panel;
    if (!self)
        return true;
    // Releasing either zoom button stops the zoom, whichever of the two started it.
    if (Is(widget, ZOOM_IN) || Is(widget, ZOOM_OUT))
        self->m_zoomSpeed = 0.0f;
    else if (Is(widget, ROTATE_LEFT) || Is(widget, ROTATE_RIGHT))
    {
        self->m_rotationStep = 0.0f;
        // Allows the next press to turn the camera again.
        self->m_rotationHeld = false;
    }
    return true;
}

// The context is the panel that Init stored in the hook table. The markers are flat, so the
// point's height is dropped.
void vpPanelMinimap::s_OnPing(const mmPnt3<float>& point, float lifetime, void* context)
{
    if (auto* self = static_cast<vpPanelMinimap*>(context))
        self->m_view->AddInstantFocus(point.x, point.y, lifetime);
}

// Returns the view's result for the new marker as a signed number, or 0 without a panel.
int32_t vpPanelMinimap::s_OnPingOrder(const mmPnt3<float>& point, float lifetime, void* context)
{
    auto* self = static_cast<vpPanelMinimap*>(context);
    return self ? static_cast<int32_t>(self->m_view->AddPingFocus(point.x, point.y, lifetime)) : 0;
}
