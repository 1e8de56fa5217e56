/*
 * Runs the campaign page: it fills the widgets from the player's progress and turns clicks into a
 * choice of campaign, mission and difficulty. Build finds the widgets and registers the page for
 * the static button callback. Activate and the click handlers start fades and set a pending flag,
 * and Update finishes the matching step once the fade has ended. While a transition runs the page
 * widget stays disabled, which ChangeCampaign also reads as its lock. Choices are written through
 * the campaign access, then saved.
 */
#include "VIEW/ViewMenu/vmPageCampaign.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmCampaignAccess.h"
#include "VIEW/ViewMenu/vmMenuFlags.h"

#include <algorithm>
#include <string>

namespace
{
// The three tables share one index, the difficulty: 0 easy, 1 normal, 2 hard.
constexpr const char* kDifficultyButtons[3] = {"BUT_DIF_EAS", "BUT_DIF_NO", "BUT_DIF_HA"};
constexpr const char* kDifficultyTexts[3] = {"&DifficultyEasy", "&DifficultyNormal", "&DifficultyHard"};
constexpr const char* kMedalsOn[3] = {"WID_MEDAL_EASY_ON", "WID_MEDAL_NORMAL_ON", "WID_MEDAL_ON"};
constexpr const char* kMedalOff = "WID_MEDAL_OFF";

// Gives null for a missing widget or manager, so the page works with whatever widgets the layout
// has; users of the result test it.
moWidget* Find(const std::string& name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name.c_str()) : nullptr;
}

kxWString Translate(const char* key)
{
    moWidgetManager* widgets = moWidgetManager::s_Get();
    // A null or empty key gives an empty text without asking the text manager.
    return widgets && key && *key ? widgets->GetTextManager().GetText(key) : kxWString();
}

// Shows a button down (2) or up (1) and keeps it so: a push button springs back to its start state
// when the click that pressed it is released or the pointer leaves it, so the start state goes with
// the state (a chosen difficulty or mission stays down through its own click).
void SetButtonState(moWidget* widget, int32_t state)
{
    if (auto* button = dynamic_cast<moWidgetButton*>(widget))
    {
        button->SetStartState(state);
        button->SetState(state);
    }
}

int32_t ButtonState(const moWidget* widget)
{
    const auto* button = dynamic_cast<const moWidgetButton*>(widget);
    // The -1 differs from both the up state (1) and the down state (2), so a missing button never
    // counts as pressed.
    return button ? button->GetState() : -1;
}

void Show(moWidget* widget, bool on)
{
    if (widget)
        widget->SetVisibleEnabled(on);
}

// True while no fade of the display runs (also without a display).
bool FadeDone()
{
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    // The negated test also counts a negative remaining time as finished.
    return !display || !(display->GetFadeRemaining() > 0.0f);
}

void FadeIn(float seconds)
{
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeIn(seconds);
}

void FadeOut(float seconds)
{
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeOut(seconds, true);
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}

void RequestPage(const char* page)
{
    if (vbaInterfaceEventStack* events = Events())
        events->PushChangeState(vbaSTATE_GENERIC_PAGE, page, 0);
}

void Save(vmCampaignAccess* access)
{
    if (access)
        (void)access->Save(); // a failed write is reported by the writer; the choice stays in memory
}
} // namespace

vmPageCampaign::vmPageCampaign()
    : vbaPage(ID, "PAGE_CAMPAIGN", "BACKGROUND_CAMPAIGN_800")
{
}

vmPageCampaign::~vmPageCampaign()
{
    Release();
    // Another page's Build may have taken the pointer over since, so it is cleared only while it
    // still names this one. The callback ignores clicks once it is null.
    if (s_built == this)
        s_built = nullptr;
}

bool vmPageCampaign::Build()
{
    // A repeated build must drop the old pulse first, since a new one is allocated below.
    Release();
    m_page = Find("WID_PAGE_CAMPAIGN");
    if (m_page)
        m_page->SetVisibleEnabled(false);
    m_title = Find("WID_CAMPAIGN_TITLE");
    m_next = Find("BUT_NEXT_CAMPAIGN");
    m_previous = Find("BUT_PREVIOUS_CAMPAIGN");
    for (int32_t n = 0; n < SLOTS; ++n)
    {
        Slot& slot = m_slots[n];
        // Widget names count from 1, slots from 0: slot 0 uses "WID_MISSION1_FRAME" and
        // "BUT_MISSION1".
        const std::string base = "WID_MISSION" + std::to_string(n + 1);
        slot.frame = Find(base + "_FRAME");
        slot.image = Find(base + "_IMAGE");
        slot.title = Find(base + "_TITLE");
        slot.scoreFrame = Find(base + "_SCORE_FRAME");
        for (int32_t m = 0; m < MEDALS; ++m)
            slot.medals[m] = Find(base + "_MEDAL" + std::to_string(m + 1));
        slot.difficulty = Find(base + "_DIFFICULTY_VALUE");
        slot.button = Find("BUT_MISSION" + std::to_string(n + 1));
        // The button lies over the picture, so that a click on the picture picks the mission.
        if (slot.button && slot.image && slot.image->GetParent())
        {
            const moWidget* parent = slot.image->GetParent();
            // The picture's position is turned into an offset from its parent: a picture at x 150
            // in a parent at x 100 puts the button at 50.
            slot.button->SetPosition(slot.image->GetX() - parent->GetX(), slot.image->GetY() - parent->GetY(), true);
        }
    }
    for (int32_t d = 0; d < 3; ++d)
        m_difficulties[d] = Find(kDifficultyButtons[d]);
    m_start = Find("BUT_STRT_MISS");
    m_highlight = Find("WID_START_HIGHLIGHT");
    m_back = Find("BUT_CP_BK_MN");
    m_load = Find("BUT_CP_LD_GM");
    // All these buttons share one callback, which tells them apart by comparing pointers. A button
    // added here needs its own branch in s_OnButton.
    moWidget* buttons[] = {m_next, m_previous, m_slots[0].button, m_slots[1].button, m_slots[2].button,
                           m_difficulties[0], m_difficulties[1], m_difficulties[2], m_start, m_back, m_load};
    for (moWidget* button : buttons)
        if (button)
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = &s_OnButton;
        }
    // Without the highlight widget there is no pulse, hence the null tests wherever it is used.
    if (m_highlight)
        m_pulse = new moWidgetEffectShowBlink(m_highlight, 1000.0f, moWidgetEffect::TIME_GAME, 1.0f);
    m_selected = -1;
    m_fadeInPending = m_backPending = m_changePending = m_changeFadeInPending = false;
    s_built = this;
    return true;
}

void vmPageCampaign::Release()
{
    // The effect is stopped before it is deleted, so that the effect manager is not left running a
    // freed object.
    if (m_pulse && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(m_pulse);
    delete m_pulse;
    m_pulse = nullptr;
}

void vmPageCampaign::Activate(bool on)
{
    vbaPage::Activate(on);
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->SetPause(!on);
    if (!on)
    {
        if (m_pulse && moWidgetEffectManager::s_Instance)
            moWidgetEffectManager::s_Instance->Stop(m_pulse);
        Show(m_page, false);
        return;
    }
    // The selection is cleared before RefreshCampaign, which ends by drawing the buttons and the
    // start button from it.
    m_selected = -1;
    if (m_highlight)
        m_highlight->SetVisible(false);
    RefreshCampaign();
    if (m_page)
        m_page->SetVisible(true); // enabled once the fade from black has ended
    m_fadeInPending = true;
    // Steps left pending by an earlier visit are dropped; otherwise Update could ask for the home
    // page or change campaign after this fade-in.
    m_backPending = m_changePending = m_changeFadeInPending = false;
    FadeIn(FADE);
}

void vmPageCampaign::Update(const cglSFrameInfo*)
{
    // Each pending step waits for the running fade, and one step at most is taken per call. A
    // campaign change takes two: after the fade-out the widgets are refilled while the screen is
    // black and a fade-in starts, and once that has ended the page is enabled again.
    if (!FadeDone())
        return;
    if (m_fadeInPending)
    {
        if (m_page)
            m_page->SetEnabled(true);
        m_fadeInPending = false;
    }
    else if (m_backPending)
    {
        m_backPending = false;
        RequestPage("PAGE_HOME");
    }
    else if (m_changePending)
    {
        RefreshCampaign();
        m_changePending = false;
        m_changeFadeInPending = true;
        FadeIn(FADE);
    }
    else if (m_changeFadeInPending)
    {
        m_changeFadeInPending = false;
        if (m_page)
            m_page->SetEnabled(true);
    }
}

// Redraws the whole page from the stored progress: title, background, arrows, mission slots,
// difficulty and selection. It may also write, because an index outside the list is corrected and
// saved.
void vmPageCampaign::RefreshCampaign()
{
    vmCampaignAccess* access = vmCampaignAccess::s_Get();
    const int32_t count = access ? access->GetCampaignCount() : 0;
    int32_t index = access ? access->GetCurrentCampaign() : 0;
    if (access && (index >= count || index < 0))
    {
        // A stored index that the campaign file no longer reaches shows the last campaign.
        index = count > 0 ? count - 1 : 0;
        access->SetCurrentCampaign(index);
        Save(access);
    }
    const vmCampaignEntry campaign = access ? access->GetCampaign(index) : vmCampaignEntry();
    if (m_title)
        m_title->SetText(Translate(campaign.name.GetText()).GetText());
    // A campaign without a background of its own keeps the page's.
    SetBackground(campaign.background.IsEmpty() ? "BACKGROUND_CAMPAIGN_800" : campaign.background.GetText());
    // The next arrow needs a following campaign that is unlocked, so the player cannot step into a
    // locked one.
    Show(m_previous, index != 0);
    Show(m_next, access && index + 1 < count && access->GetCampaign(index + 1).unlocked);

    for (int32_t n = 0; n < SLOTS; ++n)
    {
        Slot& slot = m_slots[n];
        // A hidden frame is disabled too: its button must not take a click meant for what lies below.
        Show(slot.frame, n < campaign.missionCount);
        if (n >= campaign.missionCount)
            continue;
        // The access needs no null test here: without one the default campaign has 0 missions and
        // the loop has already moved on.
        const vmMissionEntry mission = access->GetMission(index, n);
        if (slot.image && !mission.image.IsEmpty())
            slot.image->SetTexture(mission.image.GetText());
        // A locked mission keeps its frame and picture but cannot be clicked, and its title is
        // hidden.
        if (slot.button)
            slot.button->SetEnabled(mission.unlocked);
        if (slot.title)
        {
            slot.title->SetVisible(mission.unlocked);
            if (mission.unlocked)
                slot.title->SetText(Translate(mission.name.GetText()).GetText());
        }
        if (slot.scoreFrame)
            slot.scoreFrame->SetVisible(mission.played);
        if (!mission.played)
            continue;
        // The value indexes three-entry tables, so one outside 0 to 2 is brought back into range.
        const int32_t difficulty = std::clamp(mission.difficulty, 0, 2);
        if (slot.difficulty)
            slot.difficulty->SetText(Translate(kDifficultyTexts[difficulty]).GetText());
        // With 3 medals the widgets 0 to 2 get the texture of the difficulty played and the rest
        // the unlit one.
        for (int32_t m = 0; m < MEDALS; ++m)
            if (slot.medals[m])
                slot.medals[m]->SetTexture(m < mission.medals ? kMedalsOn[difficulty] : kMedalOff);
    }

    const int32_t difficulty = access ? access->GetDifficulty() : 1;
    for (int32_t d = 0; d < 3; ++d)
        SetButtonState(m_difficulties[d], d == difficulty ? 2 : 1);
    RefreshSelection();
}

// Brings the mission buttons, the start button and the pulsing highlight in line with m_selected,
// where -1 means no mission. Callers set m_selected first.
void vmPageCampaign::RefreshSelection()
{
    for (int32_t n = 0; n < SLOTS; ++n)
        SetButtonState(m_slots[n].button, n == m_selected ? 2 : 1);
    Show(m_start, m_selected >= 0);
    moWidgetEffectManager* effects = moWidgetEffectManager::s_Instance;
    // A running pulse is stopped and its highlight hidden first, so that picking another mission
    // restarts the pulse and clearing the selection leaves nothing lit.
    if (m_pulse && m_pulse->IsRunning())
    {
        if (effects)
            effects->Stop(m_pulse);
        if (m_highlight)
            m_highlight->SetVisible(false);
    }
    if (m_pulse && effects && m_selected >= 0)
        effects->Start(m_pulse);
}

void vmPageCampaign::Select(int32_t slot)
{
    m_selected = slot;
    RefreshSelection();
}

void vmPageCampaign::ChangeCampaign(int32_t step)
{
    // The page stays disabled from here until the new campaign has faded in, so a second click
    // cannot move two campaigns on.
    if (!m_page || !m_page->IsEnabled())
        return; // a transition runs already
    // The selection is a slot number of the campaign being left and would point at a different
    // mission in the next one.
    Select(-1);
    m_page->SetEnabled(false);
    vmCampaignAccess* access = vmCampaignAccess::s_Get();
    if (access)
    {
        // With no campaigns this gives 0 instead of -1, because std::clamp requires that its upper
        // bound is not below the lower one.
        const int32_t last = std::max(0, access->GetCampaignCount() - 1);
        // On the last of 3 campaigns a step of 1 gives 3, which is clamped back to 2.
        access->SetCurrentCampaign(std::clamp(access->GetCurrentCampaign() + step, 0, last));
        Save(access);
    }
    FadeOut(FADE);
    // The new index is stored already, but the widgets keep the old campaign until Update sees the
    // end of the fade-out.
    m_changePending = true;
}

// Reads the difficulty from the buttons themselves, not from the stored progress; the first one
// found down wins.
int32_t vmPageCampaign::DifficultyDown() const
{
    for (int32_t d = 0; d < 3; ++d)
        if (ButtonState(m_difficulties[d]) == 2)
            return d;
    return -1;
}

void vmPageCampaign::ChooseDifficulty(int32_t difficulty)
{
    vmCampaignAccess* access = vmCampaignAccess::s_Get();
    if (!access)
        return;
    access->SetDifficulty(difficulty);
    Save(access);
    // The buttons work as a radio group: the chosen one goes down and the other two come up.
    for (int32_t d = 0; d < 3; ++d)
        SetButtonState(m_difficulties[d], d == difficulty ? 2 : 1);
}

// Stores the chosen mission as the next one, then asks for the loading page and the load of the
// mission file. Nothing happens without progress, without a selection or for a locked mission.
void vmPageCampaign::StartMission()
{
    vmCampaignAccess* access = vmCampaignAccess::s_Get();
    if (!access || m_selected < 0)
        return;
    const int32_t campaign = access->GetCurrentCampaign();
    const vmMissionEntry mission = access->GetMission(campaign, m_selected);
    if (!mission.unlocked)
        return;
    // The next mission is set before the loading page is requested, because that page shows its
    // texts.
    access->SetNextMission(campaign, m_selected);
    Save(access);
    const int32_t down = DifficultyDown();
    // With no difficulty button down the mission loads at normal, 1.
    const int32_t difficulty = down >= 0 ? down : 1;
    FadeIn(0.0f); // ends any fade: the loading page shows at once
    RequestPage("PAGE_LOADING");
    if (vbaInterfaceEventStack* events = Events())
        events->PushLoad(mission.file.GetText(), difficulty, m_selected);
}

void vmPageCampaign::GoToLoadPage()
{
    Select(-1);
    // The page is hidden at once here, without the fade-out that GoBack waits for.
    Activate(false);
    RequestPage("PAGE_LOADGAME");
    vmMenuFlags::s_loadGameSaveMode = false; // loading, from the menu
    vmMenuFlags::s_loadGameFromGame = false;
}

void vmPageCampaign::GoBack()
{
    Select(-1);
    FadeOut(FADE);
    if (m_page)
        m_page->SetEnabled(false);
    // Update requests the home page when the fade-out is over.
    m_backPending = true;
}

// Being static, the callback reaches the page through s_built, the page built last. It returns
// false for a click it leaves alone: no page, no widget or an action other than the primary one.
bool vmPageCampaign::s_OnButton(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageCampaign* self = s_built;
    if (!self || !widget || action != MO_ACTION_PRIMARY)
        return false;
    if (widget == self->m_next || widget == self->m_previous)
    {
        self->ChangeCampaign(widget == self->m_next ? 1 : -1);
        return true;
    }
    for (int32_t n = 0; n < SLOTS; ++n)
        if (widget == self->m_slots[n].button)
        {
            self->Select(n);
            return true;
        }
    for (int32_t d = 0; d < 3; ++d)
        if (widget == self->m_difficulties[d])
        {
            self->ChooseDifficulty(d);
            return true;
        }
    // Start, load and back leave the page, so they act only while it is active; otherwise the
    // click is consumed without effect.
    if (!self->IsActive())
        return true;
    if (widget == self->m_start)
        self->StartMission();
    else if (widget == self->m_load)
        self->GoToLoadPage();
    else if (widget == self->m_back)
        self->GoBack();
    return true;
}
