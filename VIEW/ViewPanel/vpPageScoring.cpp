/*
 * Plays back a finished mission's result. Activate fills the page from the mission's scoring and
 * starts the first line. Update then carries the sequence on frame by frame, with m_current naming
 * the line and m_step the stage within it: the description types, the value types, the medals fade
 * in one after another, and after the last line the global medals light up. The OK button only
 * marks the page confirmed and starts a fade to black; Update waits for that fade before it
 * records the result and reports that scoring is done. Build has to run before activation, because
 * the line effects it creates are used without a null test.
 */
#include "VIEW/ViewPanel/vpPageScoring.h"

#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetEffect.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"

#include <string>
#include <vector>

namespace
{
moWidget* Find(const std::string& name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name.c_str()) : nullptr;
}

swMission* CurrentMission()
{
    swCampaignManager* campaign = swCampaignManager::s_Get();
    return campaign ? campaign->GetMission() : nullptr;
}

void PlaySound(const char* label)
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (snwSound2DObjectManager* sounds = sound ? sound->Get2DManager() : nullptr)
        sounds->PlaySound(label);
}

void StopSound(const char* label)
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (snwSound2DObjectManager* sounds = sound ? sound->Get2DManager() : nullptr)
        sounds->StopSound(label);
}

int32_t Difficulty()
{
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    return settings ? settings->GetDifficulty() : 0;
}

kxWString Translate(const char* key)
{
    moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets && key && *key ? widgets->GetTextManager().GetText(key) : kxWString();
}

// Stopping first makes a replayed effect begin again instead of being started while it is still
// running.
void Start(moWidgetEffect* effect)
{
    if (effect && moWidgetEffectManager::s_Instance)
    {
        moWidgetEffectManager::s_Instance->Stop(effect);
        moWidgetEffectManager::s_Instance->Start(effect);
    }
}

void Stop(moWidgetEffect* effect)
{
    if (effect && moWidgetEffectManager::s_Instance)
        moWidgetEffectManager::s_Instance->Stop(effect);
}
} // namespace

vpPageScoring::vpPageScoring()
    : vbaPage(ID, "PAGE_SCORING", "")
{
}

vpPageScoring::~vpPageScoring()
{
    Release();
    if (s_built == this)
        s_built = nullptr;
}

// Difficulty 0 and 1 have graphics of their own; every other value takes the default one.
const char* vpPageScoring::s_MedalGraphic(int32_t difficulty)
{
    switch (difficulty)
    {
    case 0: return "WID_MEDAL_EASY_ON";
    case 1: return "WID_MEDAL_NORMAL_ON";
    default: return "WID_MEDAL_ON";
    }
}

// Can be called again: Release drops the effects of the earlier call before new ones are made.
// Widgets that aren't found stay null and are skipped wherever the page touches them directly.
bool vpPageScoring::Build()
{
    Release();
    m_page = Find("WID_PAGE_SCORING");
    m_success = Find("WID_SCORING_OUTCOME_SUCCESS");
    m_defeat = Find("WID_SCORING_OUTCOME_DEFEAT");
    moWidget* debrief = Find("LIS_SCORING_DEBRIEF_TEXT");
    m_debrief = debrief && debrief->IsListBox() ? dynamic_cast<moWidgetListBox*>(debrief) : nullptr;
    // The debriefing goes into column 0, so the list needs at least one column.
    if (m_debrief && m_debrief->GetColumnCount() == 0)
        m_debrief->SetColumnCount(1);
    // Widget names count from 1 and the arrays from 0: m = 0 looks up "WID_SCORING_GLOBAL_MEDAL1".
    for (int32_t m = 0; m < MEDALS; ++m)
        m_globalMedals[m] = Find("WID_SCORING_GLOBAL_MEDAL" + std::to_string(m + 1));
    m_globalText = Find("WID_SCORING_GLOBAL_TEXT");
    const int32_t time = moWidgetEffect::TIME_REAL;
    for (int32_t n = 0; n < LINES; ++n)
    {
        Line& line = m_lines[n];
        // For n = 0 the base is "WID_SCORING_LINE1", its description "WID_SCORING_LINE1_DESC" and
        // its first medal "WID_SCORING_LINE1_MEDAL1".
        const std::string base = "WID_SCORING_LINE" + std::to_string(n + 1);
        line.frame = Find(base);
        line.description = Find(base + "_DESC");
        line.descriptionBack = Find(base + "_DESC_BACK");
        line.result = Find(base + "_RESULT");
        line.resultBack = Find(base + "_RESULT_BACK");
        // This order fixes what the indices of line.texts mean in StartLine and Update: 0 and 1
        // are the description and its back, 2 and 3 the result and its back.
        moWidget* targets[4] = {line.description, line.descriptionBack, line.result, line.resultBack};
        // Effects are made even for a widget that wasn't found, so texts has no null entry after
        // Build. Results type at half the speed of descriptions, 0.1 against 0.05.
        for (int32_t t = 0; t < 4; ++t)
            line.texts[t] = new moWidgetEffectTypeText(targets[t], time, "", t < 2 ? 0.05f : 0.1f, nullptr, nullptr);
        for (int32_t m = 0; m < MEDALS; ++m)
        {
            line.medals[m] = Find(base + "_MEDAL" + std::to_string(m + 1));
            // The colour stays white and only the top byte rises, from 0x00 to 0xFF, so the medal
            // goes from transparent to opaque.
            line.fades[m] = new moWidgetEffectColorFade(line.medals[m], MEDAL_FADE, time, 0x00FFFFFFu, 0xFFFFFFFFu);
        }
    }
    if (moWidget* ok = Find("BUT_SCOR_OK"))
    {
        ok->CreateCallbacks();
        // The handler is static and reaches the page through s_built, set at the end of Build.
        ok->GetCallbacks()->onButtonUp = &s_OnOk;
    }
    s_built = this;
    return true;
}

// Each effect is stopped before it is deleted, so that the effect manager isn't left running a
// freed object. The pointers are taken by reference and set to null, which lets both Build and the
// destructor call this at any time. The widgets aren't owned and stay.
void vpPageScoring::Release()
{
    for (Line& line : m_lines)
    {
        for (moWidgetEffectTypeText*& text : line.texts)
        {
            Stop(text);
            delete text;
            text = nullptr;
        }
        for (moWidgetEffect*& fade : line.fades)
        {
            Stop(fade);
            delete fade;
            fade = nullptr;
        }
    }
}

void vpPageScoring::Activate(bool on)
{
    vbaPage::Activate(on);
    if (m_page)
        m_page->SetVisibleEnabled(on); // a hidden page takes no input
    if (!on)
    {
        for (Line& line : m_lines)
            Stop(line.texts[0]);
        StopSound(TYPING_SOUND);
        return;
    }
    // Confirm hides this button, so a later mission's result has to bring it back.
    if (moWidget* ok = Find("BUT_SCOR_OK"))
        ok->SetVisible(true);
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeIn(1.0f);
    swMission* mission = CurrentMission();
    Fill(mission);
    if (mission)
    {
        if (m_globalText)
            m_globalText->SetVisible(false);
        // The sequence starts only after Fill, because StartLine relies on the used flags that
        // Fill sets.
        m_current = 0;
        StartLine(mission);
    }
    // Without this, a confirmation left from before would send Update straight to its closing
    // branch.
    m_confirmed = false;
}

// Resets the page to its state before the sequence. Outcome 1 counts as success and any other
// value as defeat. Texts and medals of the previous mission are wiped here, since the widgets
// outlive a showing of the page.
void vpPageScoring::Fill(swMission* mission)
{
    if (!mission)
        return;
    const swMissionScoring& scoring = mission->GetScoring();
    const bool success = scoring.outcome == 1;
    if (m_success)
        m_success->SetVisible(success);
    if (m_defeat)
        m_defeat->SetVisible(!success);
    SetBackground(success ? "BACKGROUND_VICTORY_800" : "BACKGROUND_DEFEAT_800");
    if (m_debrief)
    {
        m_debrief->Clear();
        m_debrief->AddText(Translate(scoring.debriefingKey.GetText()).GetText(), 0);
        m_debrief->UpdateLinePositions();
    }
    const int32_t count = static_cast<int32_t>(scoring.lines.size());
    for (int32_t n = 0; n < LINES; ++n)
    {
        Line& line = m_lines[n];
        // With 3 scoring lines, n = 0 to 2 are used and the remaining frames are hidden. Scoring
        // lines beyond LINES aren't shown.
        line.used = n < count;
        if (line.frame)
            line.frame->SetVisible(line.used);
        if (!line.used)
            continue;
        for (moWidget* text : {line.description, line.descriptionBack, line.result, line.resultBack})
            if (text)
                text->SetText(u"");
        for (moWidget* medal : line.medals)
            if (medal)
            {
                medal->SetTexture(MEDAL_OFF);
                medal->SetVisible(false);
            }
    }
    for (moWidget* medal : m_globalMedals)
        if (medal)
            medal->SetTexture(MEDAL_OFF);
}

// Begins the line m_current at step 0, typing the same text into the description and its back.
// Used lines are contiguous from 0, so the first unused one ends the sequence: m_current jumps to
// LINES, which is the mark Update looks for.
void vpPageScoring::StartLine(swMission* mission)
{
    if (m_current >= LINES)
        return;
    if (!m_lines[m_current].used || !mission)
    {
        m_current = LINES;
        return;
    }
    m_step = 0;
    Line& line = m_lines[m_current];
    const kxWString text = Translate(mission->GetScoring().lines[static_cast<size_t>(m_current)].text.GetText());
    line.texts[0]->SetFullText(text);
    line.texts[1]->SetFullText(text);
    Start(line.texts[0]);
    Start(line.texts[1]);
    PlaySound(TYPING_SOUND);
}

void vpPageScoring::NextLine(swMission* mission)
{
    ++m_current;
    StartLine(mission);
}

// Takes a medal index from 0. The won graphic replaces the off one before the fade starts, so it
// is the won medal that fades in.
void vpPageScoring::StartMedal(int32_t medal)
{
    Line& line = m_lines[m_current];
    if (moWidget* widget = line.medals[medal])
        widget->SetTexture(s_MedalGraphic(Difficulty()));
    Start(line.fades[medal]);
    PlaySound(MEDAL_SOUND);
}

// Only the first press counts. The screen fades to black over one second, and the actual leaving
// is left to Update once the fade has run out.
void vpPageScoring::Confirm()
{
    if (m_confirmed)
        return;
    m_confirmed = true;
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->FadeOut(1.0f, true);
    if (moWidget* ok = Find("BUT_SCOR_OK"))
        ok->SetVisible(false);
}

void vpPageScoring::Update(const cglSFrameInfo*)
{
    swMission* mission = CurrentMission();
    if (m_confirmed)
    {
        const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
        // Without a display manager there is no fade to wait for and the page closes at once.
        if (display && display->GetFadeRemaining() > 0.0f)
            return;
        const sbSimuSettings* simu = sbSimuSettings::s_Get();
        const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
        const bool tutorial = settings && settings->missionName.EqualsNoCase("tutorial");
        // Only a success counts for the record, and only outside network games and the tutorial,
        // with a recorder installed.
        if (!(simu && simu->networkGame) && !tutorial && mission && mission->GetScoring().outcome == 1 && s_recorder)
            s_recorder(mission->GetSettingsPath().GetText(), static_cast<uint32_t>(mission->GetScoring().score),
                       Difficulty());
        vbaServices* services = vbaServices::s_GetInstance();
        if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
            events->PushScoringDone();
        m_confirmed = false; // one record and one event per confirmation
        return;
    }
    if (!mission)
        return;
    // A break means waiting for a later frame. The loop goes round again only after NextLine, so
    // the new line is looked at in the same frame, or the loop ends if no line is left.
    while (m_current < LINES)
    {
        Line& line = m_lines[m_current];
        // The index stays inside scoring.lines because StartLine moves m_current to LINES when the
        // line isn't used.
        const int32_t medals = mission->GetScoring().lines[static_cast<size_t>(m_current)].medals;
        if (m_step == 0)
        {
            // Only the front text is asked whether it has finished; the back carries the same text
            // and is simply stopped with it.
            if (!line.texts[0]->IsFinished())
                break;
            Stop(line.texts[1]);
            const std::string value = std::to_string(mission->GetScoring().lines[static_cast<size_t>(m_current)].value);
            // The value consists of decimal digits and perhaps a minus sign, so widening it
            // character by character gives valid UTF-16.
            const kxWString text(std::u16string(value.begin(), value.end()).c_str());
            line.texts[2]->SetFullText(text);
            line.texts[3]->SetFullText(text);
            Start(line.texts[2]);
            Start(line.texts[3]);
            m_step = 1;
            break;
        }
        if (m_step == 1)
        {
            if (!line.texts[2]->IsFinished())
                break;
            Stop(line.texts[3]);
            StopSound(TYPING_SOUND);
            // A line without medals skips steps 2 to 6 and hands over to the next line at once.
            if (medals < 1)
            {
                NextLine(mission);
                continue;
            }
            StartMedal(0);
            m_step = 2;
            break;
        }
        // Steps 2 to 6: medal (step - 1) is fading in.
        if (!line.fades[m_step - 2]->IsFinished())
            break;
        // With medals = 3, step 2 starts medal 1, step 3 starts medal 2, and at step 4 the test 3
        // < 3 fails and the next line begins. The limit of 6 keeps the index at 4 or below,
        // however many medals the scoring names.
        if (m_step < 6 && m_step - 1 < medals)
        {
            StartMedal(m_step - 1);
            ++m_step;
            break;
        }
        NextLine(mission);
    }
    if (m_current >= LINES)
    {
        if (m_globalText)
            m_globalText->SetVisible(true);
        // The overall score is the number of global medals to light: 2 lights the first two, and
        // anything above MEDALS lights them all. This block runs again on each later frame and
        // sets the same state.
        const int32_t overall = mission->GetScoring().score;
        for (int32_t m = 0; m < MEDALS && m < overall; ++m)
            if (m_globalMedals[m])
                m_globalMedals[m]->SetTexture(s_MedalGraphic(Difficulty()));
        StopSound(TYPING_SOUND);
    }
}

bool vpPageScoring::s_OnOk(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)
{
    if (s_built && s_built->IsActive())
        s_built->Confirm();
    return true;
}
