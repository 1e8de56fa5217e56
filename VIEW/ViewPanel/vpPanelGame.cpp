#include "VIEW/ViewPanel/vpPanelGame.h"

#include "CORE/CoreKeyMap/ckKeyMapper.h"
#include "KXLIB/Core/kxStreamIO.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpUnitStatFrame.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wbTag.h"

#include <cfloat>
#include <cmath>

namespace
{
constexpr const char* HIDE_INTERFACE = "HideInterface";
constexpr const char* OBJECTIVES = "Objectives";
constexpr const char* OBJECTIVES2 = "Objectives2";
constexpr const char* ACTIVATE_CHAT = "ActivateChat";

bool IsPaused()
{
    const vbaServices* services = vbaServices::s_GetInstance();
    return services && services->IsPaused();
}

// Binds an action the key mapper knows (a mapping file without it leaves the key unbound).
void Bind(ckKeyMapper* keys, const char* action, ckKeyMapCallback callback, void* context)
{
    if (keys && keys->FindAction(action))
        keys->BindAction(action, callback, context);
}
} // namespace

vpPanelGame::vpPanelGame()
    : vbaPanel(ID, "PANEL_GAME")
{
    m_gameMenu = std::make_unique<vpPanelGameMenu>();
    m_minimap = std::make_unique<vpPanelMinimap>();
    // Made after the minimap: the action panel shares the minimap panel's id and name, and the panel
    // list must find the minimap first.
    m_unitControl = std::make_unique<vpPanelUnitControl>();
    m_action = std::make_unique<vpPanelAction>();
    m_cinematics = std::make_unique<vpPanelCinematics>();
    m_hint = std::make_unique<vpPanelHint>();
    m_hover = std::make_unique<vpPanelHover>();
    m_objectives = std::make_unique<vpPanelObjectives>();
    m_cutScene = std::make_unique<vpPanelCutScene>();
    m_chat = std::make_unique<vpPanelChat>();
    m_messages = std::make_unique<vpMessagesManager>();
}

vpPanelGame::~vpPanelGame()
{
    if (m_pauseBlink && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_pauseBlink.get());
    m_pauseBlink.reset();
    m_messages.reset();
    m_chat.reset();
    m_cutScene.reset();
    m_objectives.reset();
    m_hover.reset();
    m_hint.reset();
    m_cinematics.reset();
    m_action.reset();
    m_unitControl.reset();
    m_gameMenu.reset();
    m_minimap.reset();
}

bool vpPanelGame::s_UseInterface()
{
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    return !settings || !settings->GetString("UseInterface") || settings->GetBool("UseInterface");
}

bool vpPanelGame::Init(v3CameraManager* cameras, v3CursorManager* cursors, dwCursorManager* displayCursor,
                       ckKeyMapper* keys)
{
    m_cameras = cameras;
    m_cursors = cursors;
    m_displayCursor = displayCursor;
    m_keys = keys;
    Bind(keys, HIDE_INTERFACE, &s_OnHideInterface, this);
    Bind(keys, OBJECTIVES, &s_OnObjectives, this);
    Bind(keys, OBJECTIVES2, &s_OnObjectives, this);
    Bind(keys, ACTIVATE_CHAT, &s_OnActivateChat, this);
    return Build();
}

bool vpPanelGame::Build()
{
    bool ok = m_objectives->Init(m_cameras);
    ok = m_cutScene->Build() && ok;
    ok = m_gameMenu->Build() && ok;
    ok = m_minimap->Init(m_cameras, m_objectives.get(), m_gameMenu.get()) && ok;
    ok = m_chat->Build() && ok;
    ok = m_messages->Init(vbaServices::s_GetInstance(), m_minimap->GetView()) && ok;
    ok = m_unitControl->Init(m_cameras, m_cursors, m_messages.get(), m_hint.get()) && ok;
    ok = m_action->Init(m_cursors) && ok;
    // The unit frames show their unit's picture in the hint area.
    vpUnitStatFrame::s_SetImageShower(
        [](const char* graphic, void* hint) { static_cast<vpPanelHint*>(hint)->ShowImage(graphic); }, m_hint.get());
    ok = m_cinematics->Build() && ok;
    ok = m_hint->Build() && ok;
    ok = m_hover->Build() && ok;

    const moWidgetManager* widgets = moWidgetManager::s_Get();
    m_pauseSymbol = widgets ? widgets->FindWidget(PAUSE_SYMBOL) : nullptr;
    m_pauseShown = false;
    if (m_pauseSymbol)
    {
        m_pauseSymbol->SetVisibleEnabled(false);
        if (!m_pauseBlink)
            m_pauseBlink = std::make_unique<moWidgetEffectBlink>(m_pauseSymbol, FLT_MAX, moWidgetEffect::TIME_REAL,
                                                                 PAUSE_BLINK_PERIOD);
    }
    return ok;
}

void vpPanelGame::Release()
{
    m_hover->Release();
    m_hint->Release();
    m_cinematics->Release();
    vpUnitStatFrame::s_SetImageShower(nullptr, nullptr);
    m_action->Release();
    m_unitControl->Release();
    m_messages->Release();
    m_chat->Release();
    m_cutScene->Release();
    m_objectives->Release();
    m_minimap->Release();
    m_gameMenu->Release();
    if (m_pauseBlink && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_pauseBlink.get());
    m_pauseBlink.reset(); // made again on the widget the next Init finds
    m_pauseSymbol = nullptr;
    m_pauseShown = false;
    if (m_keys)
        for (const char* action : {HIDE_INTERFACE, OBJECTIVES, OBJECTIVES2, ACTIVATE_CHAT})
            if (const ckKeyMapElt* binding = m_keys->FindAction(action); binding && binding->userData == this)
                m_keys->UnbindAction(action);
    m_cameras = nullptr;
    m_cursors = nullptr;
    m_displayCursor = nullptr;
    m_keys = nullptr;
}

void vpPanelGame::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (s_UseInterface())
        ShowPanels(on);
    // The chat reads its lines only while the play view shows: its listener would otherwise hold
    // every event of the stack.
    if (on)
        m_chat->EnsureListener();
    else
        m_chat->FreeListener();
}

void vpPanelGame::HidePauseSymbol()
{
    if (m_pauseBlink && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_pauseBlink.get());
    if (m_pauseSymbol)
        m_pauseSymbol->SetVisibleEnabled(false);
    m_pauseShown = false;
}

void vpPanelGame::ShowPanels(bool on)
{
    m_minimap->Activate(on);
    m_unitControl->Activate(on);
    m_action->Activate(on);
    m_hint->Activate(on);
    m_messages->Activate(on);
    if (on)
        return;
    m_chat->Activate(false);
    m_cutScene->Play(false, "");
    m_objectives->Activate(false);
    // Only an open menu closes: closing resumes the clock, which the pause key may have stopped.
    if (m_gameMenu->IsActive())
        m_gameMenu->Activate(false);
    m_hover->Activate(false);
    if (m_pauseShown)
        HidePauseSymbol();
}

void vpPanelGame::Update(const cglSFrameInfo* frame)
{
    if (!IsActive())
        return;
    // The minimap runs while the interface is hidden too: its markers' lifetimes count the time of
    // play, so that one placed before (or while) the player hid the interface has not outlived its
    // time when it shows again.
    m_minimap->Update(frame);
    // The unit column and the action slots only while shown: the action slots are updated while
    // their panel is active, and the column's tracking of granted reinforcements activates it again,
    // which would show the stations over a hidden interface.
    if (m_unitControl->IsActive())
        m_unitControl->Update(frame);
    if (m_action->IsActive())
        m_action->Update(frame);
    m_cinematics->Update(frame);
    m_hint->Update(frame);
    m_hover->Update(frame);
    m_chat->Update(frame);
    m_messages->Update(frame);
    m_objectives->Update(frame);
    m_cutScene->Update(frame);

    if (!m_pauseSymbol)
        return;
    const bool paused = IsPaused();
    if (paused && !m_pauseShown)
    {
        m_pauseShown = true;
        // At the top of the view, across its middle on any screen (the layout is made for 800 x 600
        // and the view stretches with the screen): whole pixels, as the picture is drawn 1:1.
        const moWidgetManager* widgets = moWidgetManager::s_Get();
        if (const moWidget* view = widgets ? widgets->FindWidget("WID_WORKSPACE") : nullptr)
        {
            const float x = view->GetX() + std::floor((view->GetWidth() - m_pauseSymbol->GetWidth()) / 2.0f);
            if (x != m_pauseSymbol->GetX())
                m_pauseSymbol->MoveTo(x, m_pauseSymbol->GetY());
        }
        m_pauseSymbol->SetVisibleEnabled(true);
        if (m_pauseBlink && moWidgetEffectManager::s_Instance)
            moWidgetEffectManager::s_Instance->Start(m_pauseBlink.get());
    }
    else if (!paused && m_pauseShown)
        HidePauseSymbol();
}

void vpPanelGame::OnEscape()
{
    ++m_escapes;
    if (!IsActive())
        return;
    if (m_chat->IsActive())
    {
        m_chat->Activate(false);
        return;
    }
    if (m_cutScene->IsActive())
    {
        m_cutScene->Play(false, "");
        if (vbaServices* services = vbaServices::s_GetInstance(); services && services->IsPaused())
            services->SetPause(false);
        return;
    }
    m_gameMenu->Activate(!m_gameMenu->IsActive());
}

void vpPanelGame::Reset()
{
    m_minimap->Reset();
    m_unitControl->Reset();
    m_hint->Reset();
    m_chat->Reset();
    m_messages->ClearAllMessages();
    m_objectives->Activate(false);
    m_cutScene->Reset();
    HidePauseSymbol();
}

void vpPanelGame::InitMission()
{
    Activate(true);
    ++m_missionStarts;
    m_minimap->InitMission(); // the unit control panel's mission start runs as it is shown
}

void vpPanelGame::OnSelectionChanged()
{
    ++m_selectionChanges;
    if (m_unitControl->IsActive())
        m_unitControl->RefreshSelection();
    if (m_action->IsActive())
        m_action->Refresh();
    m_messages->UpdateLayout();
}

void vpPanelGame::s_OnHideInterface(uint32_t, void* context)
{
    auto* self = static_cast<vpPanelGame*>(context);
    if (!self || !self->IsActive() || self->m_chat->IsActive())
        return;
    // The minimap panel's active flag says whether the interface shows.
    self->ShowPanels(!self->m_minimap->IsActive());
}

void vpPanelGame::s_OnObjectives(uint32_t, void* context)
{
    auto* self = static_cast<vpPanelGame*>(context);
    if (!self || !self->IsActive() || self->m_chat->IsActive())
        return;
    self->m_objectives->Activate(!self->m_objectives->IsActive());
}

void vpPanelGame::s_OnActivateChat(uint32_t, void* context)
{
    auto* self = static_cast<vpPanelGame*>(context);
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    if (!self || !self->IsActive() || !simu || !simu->networkGame || self->m_chat->IsActive())
        return;
    // The Enter that closed the input reaches the keys' actions right after the input: it does not
    // open it again. Only that press is refused: the flag is spent on it, and a typist's next Enter,
    // which may come before the next frame, opens the input for the next line.
    if (self->m_chat->WasClosedThisFrame())
    {
        self->m_chat->ForgetClosedThisFrame();
        return;
    }
    self->m_chat->Activate(true);
}

bool vpPanelGame::Serialize(kxStreamIO& stream, uint32_t version)
{
    uint8_t stored = VERSION;
    if (!wbSerializeTag(stream, wbTAG_BEGIN) || !wbSerializeVersion(stream, VERSION, &stored))
        return false;
    // Blocks written before the minimap panel had its state (same version) end here; they still load.
    const bool reading = stream.GetDirection() == kxSTREAM_READ;
    if (!(reading && wbNextIsTag(stream, wbTAG_END)) && !m_minimap->Serialize(stream, version))
        return false;
    return wbSerializeTag(stream, wbTAG_END);
}
