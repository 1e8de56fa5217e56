/*
 * Wires the menu's widgets to static press handlers and turns each press of a button into a state
 * change, a page or a confirmation box. Build finds the widgets by name and records the laid-out
 * rows that StackButtons and Release later work from. The handlers get no panel pointer, so they
 * reach the panel through s_built. Abort and exit pass through Confirm, which hands the panel to
 * the message box as user data; the answer handlers then close the menu or open it again.
 */
#include "VIEW/ViewPanel/vpPanelGameMenu.h"

#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"

#include <algorithm>

namespace
{
// Null without a widget manager as well as for an unknown name, so callers test one result.
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}

void SetPause(bool pause)
{
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->SetPause(pause);
}

// A single-player game other than the tutorial: the menu may stop the game.
bool MayPause()
{
    // Settings that do not exist count as neither a network game nor the tutorial, so without both
    // objects the answer is true.
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    const sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    return !(simu && simu->networkGame) && !(mission && mission->missionName.EqualsNoCase("tutorial"));
}

// The order here does not set the order on screen: Build sorts by position, and it only decides
// between buttons at the same height.
constexpr const char* BUTTONS[] = {vpPanelGameMenu::RESUME, vpPanelGameMenu::REPLAY_BRIEFING, vpPanelGameMenu::ABORT,
                                   vpPanelGameMenu::SAVE,   vpPanelGameMenu::OPTIONS,         vpPanelGameMenu::EXIT};
} // namespace

vpPanelGameMenu::vpPanelGameMenu()
    : vbaPanel(ID, "PANEL_GAMEMENU")
{
}

vpPanelGameMenu::~vpPanelGameMenu()
{
    // Another panel built since keeps its registration.
    if (s_built == this)
        s_built = nullptr;
}

bool vpPanelGameMenu::Build()
{
    m_menu = Find(MENU);
    if (m_menu)
    {
        // Hidden and disabled: a hidden widget that stays enabled still takes the mouse.
        m_menu->SetVisibleEnabled(false);
        m_menu->CreateCallbacks();
        m_menu->GetCallbacks()->onButtonDown = &s_OnMenuPress;
    }
    m_workspace = Find(WORKSPACE);
    // Emptied first, so that building again does not list a button twice.
    m_rows.clear();
    for (const char* name : BUTTONS)
        if (moWidget* button = Find(name))
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = &s_OnButtonPress;
            // The top is kept relative to the menu, so it still holds after the menu is centred. A
            // button at 240 in a menu at 200 gives 40.
            if (m_menu)
                m_rows.push_back({button, button->GetY() - m_menu->GetY()});
        }
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.top < b.top; });
    m_menuHeight = m_menu ? m_menu->GetHeight() : 0.0f;
    s_built = this;
    return true;
}

void vpPanelGameMenu::Release()
{
    // Undoes StackButtons and ShowButton, so that a later Build over the same widgets measures the
    // laid-out rows and height again.
    if (m_menu)
        for (const Row& row : m_rows)
        {
            row.button->Move(row.button->GetX(), m_menu->GetY() + row.top, false);
            row.button->SetVisible(true);
        }
    if (m_menu && !m_rows.empty())
        m_menu->Resize(m_menu->GetWidth(), m_menuHeight);
    m_rows.clear();
}

void vpPanelGameMenu::StackButtons()
{
    if (!m_menu || m_rows.empty())
        return;
    size_t shown = 0;
    // A shown button takes the next free row, and a hidden one uses none up. With tops 40, 80, 120
    // and the second button hidden, the third moves to 80 and shown ends at 2.
    for (const Row& row : m_rows)
        if (row.button->IsVisible())
            row.button->Move(row.button->GetX(), m_menu->GetY() + m_rows[shown++].top, false);
    // The menu loses a row's height for each row left empty at its bottom.
    const float pitch = m_rows.size() > 1 ? m_rows[1].top - m_rows[0].top : 0.0f;
    // The pitch comes from the first two rows, so the rows must be evenly spaced. With three rows
    // 40 apart and two shown, a height of 180 becomes 180 - 1 * 40 = 140. It starts from the
    // laid-out height, so repeated calls do not shrink the menu further.
    m_menu->Resize(m_menu->GetWidth(), m_menuHeight - static_cast<float>(m_rows.size() - shown) * pitch);
}

void vpPanelGameMenu::ShowButton(const char* name, bool show) const
{
    if (moWidget* button = Find(name))
        button->SetVisible(show);
}

void vpPanelGameMenu::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (m_workspace)
        m_workspace->SetEnabled(!on);
    const bool mayPause = MayPause();
    if (on)
    {
        ShowButton(SAVE, mayPause);
        ShowButton(REPLAY_BRIEFING, mayPause);
        StackButtons(); // before the centring: the menu's height may change
        s_CentreOnScreen(m_menu);
    }
    // Shown only once stacked and centred, so the menu does not appear in its old place.
    if (m_menu)
        m_menu->SetVisibleEnabled(on);
    if (!on)
    {
        // Closing clears the pause without asking MayPause.
        SetPause(false);
        return;
    }
    const vbaServices* services = vbaServices::s_GetInstance();
    // The menu may be activated while already open, after a refused confirmation; a clock that is
    // already stopped is left as it is.
    if (mayPause && services && !services->IsPaused())
        SetPause(true);
}

bool vpPanelGameMenu::s_OnMenuPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    return true; // the presses inside the menu do not reach the world behind it
}

bool vpPanelGameMenu::s_OnButtonPress(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    // Only the primary action on an active panel counts, but other presses are consumed too.
    if (button && action == MO_ACTION_PRIMARY && s_built && s_built->IsActive())
        s_built->OnButton(button->GetName());
    return true;
}

void vpPanelGameMenu::Confirm(const char* textKey, void (*answer)(int32_t, void*))
{
    // The menu's buttons must not act while the question is open. The answer handlers enable the
    // menu again.
    if (m_menu)
        m_menu->SetEnabled(false);
    vbaServices* services = vbaServices::s_GetInstance();
    moWidgetManager* widgets = moWidgetManager::s_Get();
    if (!services)
        return;
    const kxWString text = widgets ? widgets->GetTextManager().GetText(textKey) : kxWString();
    // The panel travels as the user pointer and is cast back in the answer, so it must outlive the
    // box.
    services->ShowMessageBox(text.GetText(), nullptr, CONFIRM_BOX, answer, this);
}

// Names compare without regard to case, and an unknown name does nothing. Without an event stack
// the menu still closes, but no state change is pushed.
void vpPanelGameMenu::OnButton(const kxString& name)
{
    vbaInterfaceEventStack* events = Events();
    if (name.EqualsNoCase(RESUME))
        Activate(false);
    else if (name.EqualsNoCase(REPLAY_BRIEFING))
    {
        if (events)
            events->PushChangeState(vbaSTATE_BRIEFING, nullptr, 0);
        Activate(false);
    }
    else if (name.EqualsNoCase(ABORT))
        Confirm("&CONFIRM_QUIT", &s_OnAbortAnswer);
    else if (name.EqualsNoCase(SAVE))
    {
        Activate(false);
        // The load and save page in save mode, over the game it holds still.
        vmMenuFlags::s_loadGameSaveMode = true;
        // The flags are set before the page is pushed, so they are in place when it opens.
        vmMenuFlags::s_loadGameFromGame = true;
        OpenPage(events, "PAGE_LOADGAME");
    }
    else if (name.EqualsNoCase(OPTIONS))
    {
        Activate(false);
        vmMenuFlags::s_optionsFromGame = true; // no credits, and closing returns to the game
        OpenPage(events, "PAGE_OPTION");
    }
    else if (name.EqualsNoCase(EXIT))
        Confirm("&ExitGameConfirm", &s_OnExitAnswer);
}

void vpPanelGameMenu::OpenPage(vbaInterfaceEventStack* events, const char* page)
{
    // A page of the menu changes nothing in play: play comes back with the player's selection.
    vmMenuFlags::s_keepSelectionInPlay = true;
    if (events)
        events->PushChangeState(vbaSTATE_GENERIC_PAGE, page, 0);
}

void vpPanelGameMenu::s_OnAbortAnswer(int32_t result, void* user)
{
    auto* self = static_cast<vpPanelGameMenu*>(user);
    if (!self)
        return;
    if (self->m_menu)
        self->m_menu->SetEnabled(true);
    if (result != 1)
    {
        // A refusal runs the whole opening again: the buttons are stacked, the menu centred and
        // the pause checked.
        self->Activate(true);
        return;
    }
    // Closed before the game is abandoned, so the workspace is enabled and the pause cleared by
    // then.
    self->Activate(false);
    if (vbaInterfaceEventStack* events = Events())
        events->PushAbandonGame();
}

void vpPanelGameMenu::s_OnExitAnswer(int32_t result, void* user)
{
    auto* self = static_cast<vpPanelGameMenu*>(user);
    if (!self)
        return;
    if (self->m_menu)
        self->m_menu->SetEnabled(true);
    if (result != 1)
    {
        self->Activate(true);
        return;
    }
    if (s_exit)
        s_exit(0);
    // Reached only when there is no exit handler or when the handler returns.
    self->Activate(false);
}
