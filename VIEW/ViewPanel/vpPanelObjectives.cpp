/*
 * Fills a fixed grid of row widgets from the running mission's objectives, with an objective's
 * index doubling as its row. Init has to come first, because it looks the widgets up by name and
 * hooks the locate buttons. From then on Update compares the mission's revision with the last one
 * seen and either rebuilds the rows or, while the panel is active, rewrites only the changing
 * numbers. Button presses travel the other way, from a static handler through s_built to the panel
 * and on to the play camera. The mission is fetched again at each use and not stored.
 */
#include "VIEW/ViewPanel/vpPanelObjectives.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetProgressBar.h"
#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swMissionObjective.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Widget names of a row by kind, %d the row number 1 to 7.
constexpr const char* ROW_NAMES[vpPanelObjectives::KIND_COUNT] = {
    "WID_LINE_OBJ%d", "WID_BOX_OBJ%d", "WID_CHECK_OBJ%d", "WID_ITERATE_OBJ%d",
    "WID_PRO_BACK_OBJ%d", "PRO_OBJ%d", "LIS_TEXT_OBJ%d", "BUT_LOC_OBJ%d",
};

moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

// A null or empty key, or a missing widget manager, gives an empty text.
kxWString Translate(const char* key)
{
    moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets && key && *key ? widgets->GetTextManager().GetText(key) : kxWString();
}

// Accepts null, so callers can pass row widgets that Init did not find without testing them first.
void Show(moWidget* widget, bool on)
{
    if (widget)
        widget->SetVisibleEnabled(on);
}

// "current/target", each rounded to a whole number.
kxWString CounterText(const swMissionObjective& objective)
{
    kxString text;
    text.Format("%.0f/%.0f", static_cast<double>(objective.GetValue()), static_cast<double>(objective.GetUpper()));
    return kxToWideString(text);
}

// Any state other than completed and failed counts as in progress.
bool InProgress(const swMissionObjective& objective)
{
    return objective.GetState() != swOBJECTIVE_COMPLETED && objective.GetState() != swOBJECTIVE_FAILED;
}
} // namespace

vpPanelObjectives::vpPanelObjectives()
    : vbaPanel(ID, "PANEL_OBJECTIVES")
{
}

vpPanelObjectives::~vpPanelObjectives()
{
    // The buttons keep s_OnLocate as their handler after this panel is gone, and a null s_built
    // turns their presses into no-ops. The comparison keeps a panel that was initialised later in
    // place.
    if (s_built == this)
        s_built = nullptr;
}

swMission* vpPanelObjectives::s_Mission()
{
    const swCampaignManager* campaign = swCampaignManager::s_Get();
    return campaign ? campaign->GetMission() : nullptr;
}

bool vpPanelObjectives::Init(v3CameraManager* cameras)
{
    m_cameras = cameras;
    m_area = Find(AREA);
    for (int32_t kind = 0; kind < KIND_COUNT; ++kind)
        for (int32_t row = 0; row < ROWS; ++row)
        {
            // Names count rows from 1 and the array from 0, so kind CHECK with row 2 looks up
            // "WID_CHECK_OBJ3". ROW_NAMES must keep the order of the Kind enum. The longest name
            // has 17 characters, which leaves room in the buffer.
            char name[32];
            std::snprintf(name, sizeof name, ROW_NAMES[kind], row + 1);
            m_rows[kind][row] = Find(name);
        }
    for (moWidget* button : m_rows[LOCATE])
        if (button)
        {
            button->CreateCallbacks();
            button->GetCallbacks()->onButtonDown = &s_OnLocate;
        }
    s_built = this;
    // Forces a rebuild at the next Update with a mission, since the widgets just found have not
    // been filled yet.
    m_seenRevision = -1;
    return true;
}

void vpPanelObjectives::Activate(bool on)
{
    vbaPanel::Activate(on);
    Show(m_area, on);
    if (!on)
        return;
    // Without a mission Rebuild is not called here, so hiding the lines first makes the panel open
    // empty.
    for (moWidget* line : m_rows[LINE])
        Show(line, false);
    if (s_Mission())
        Rebuild();
}

void vpPanelObjectives::Update(const cglSFrameInfo*)
{
    const swMission* mission = s_Mission();
    if (!mission)
        return;
    // This test comes before the one for an active panel, so a closed panel also keeps its rows
    // current. Only the cheaper value refresh is limited to an open one.
    if (static_cast<int32_t>(mission->GetRevision()) != m_seenRevision)
    {
        m_seenRevision = static_cast<int32_t>(mission->GetRevision());
        Rebuild();
    }
    else if (IsActive())
        RefreshValues();
}

void vpPanelObjectives::Rebuild()
{
    const swMission* mission = s_Mission();
    const uint32_t count = mission ? mission->GetObjectiveCount() : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The first seven objectives are already in their rows at this point; the rest are
        // reported once and dropped.
        if (i >= static_cast<uint32_t>(ROWS))
        {
            kxERROR(kxERR_TRACE, "UpdateObjectives Error : too many objectives. Max is %d", ROWS);
            break;
        }
        const swMissionObjective* objective = mission->GetObjective(i);
        if (!objective)
            continue;
        Show(m_rows[LINE][i], true);
        // A row may have shown another type or state before, so these parts start hidden and the
        // branches below turn on what the objective needs now.
        for (Kind kind : {BOX, CHECK, GAUGE_BACK, COUNTER, LOCATE})
            Show(m_rows[kind][i], false);
        moWidget* check = m_rows[CHECK][i];
        const uint32_t type = objective->GetType();
        // A finished state outranks the type: a completed counter shows the box and tick, not its
        // numbers.
        if (objective->GetState() == swOBJECTIVE_COMPLETED || objective->GetState() == swOBJECTIVE_FAILED)
        {
            const bool success = objective->GetState() == swOBJECTIVE_COMPLETED;
            Show(m_rows[BOX][i], true);
            Show(check, true);
            if (check)
            {
                check->SetTexture(success ? "WID_CHECK_SUCCESS" : "WID_CHECK_FAIL");
                check->SetHint(Translate(success ? "&SuccessObjective" : "&FailedObjective").GetText());
            }
        }
        else if (type == swOBJECTIVE_YES_NO)
            Show(m_rows[BOX][i], true);
        else if (type == swOBJECTIVE_COUNT_UP || type == swOBJECTIVE_COUNT_DOWN)
        {
            if (moWidget* counter = m_rows[COUNTER][i])
            {
                Show(counter, true);
                counter->SetText(CounterText(*objective).GetText());
                const bool up = type == swOBJECTIVE_COUNT_UP;
                // Counting up is drawn in opaque green (0, 255, 0), counting down in opaque red
                // (255, 0, 0).
                counter->SetTextColor(up ? 0 : 255, up ? 255 : 0, 0, 255);
                counter->SetHint(Translate(up ? "&IncreasingObjective" : "&DecreasingObjective").GetText());
            }
        }
        else if (type == swOBJECTIVE_PROGRESS_UP || type == swOBJECTIVE_PROGRESS_DOWN)
        {
            const bool up = type == swOBJECTIVE_PROGRESS_UP;
            const kxWString hint = Translate(up ? "&IncreasingObjective" : "&DecreasingObjective");
            if (moWidget* back = m_rows[GAUGE_BACK][i])
            {
                Show(back, true);
                back->SetHint(hint.GetText());
            }
            if (auto* gauge = dynamic_cast<moWidgetProgressBar*>(m_rows[GAUGE][i]))
            {
                gauge->SetValues(objective->GetValue(), objective->GetLower(), objective->GetUpper());
                gauge->SetTexture(up ? "PRO_OBJ_GREEN" : "PRO_OBJ_RED");
                gauge->SetHint(hint.GetText());
            }
        }
        if (InProgress(*objective))
            Show(m_rows[LOCATE][i], true);
        if (auto* text = dynamic_cast<moWidgetListBox*>(m_rows[TEXT][i]))
        {
            // Open objectives stand out in yellow, while finished ones fade to half-transparent
            // white.
            if (InProgress(*objective))
                text->SetTextColor(255, 255, 0, 255);
            else
                text->SetTextColor(255, 255, 255, 128);
            text->Clear();
            text->AddText(Translate(objective->GetText().GetText()).GetText(), 0);
        }
    }
    // Hides rows left over from a longer list: with 3 objectives, rows 3 to 6 go. With no mission
    // count is 0, so every line is hidden.
    for (uint32_t i = count; i < static_cast<uint32_t>(ROWS); ++i)
        Show(m_rows[LINE][i], false);
}

void vpPanelObjectives::RefreshValues()
{
    const swMission* mission = s_Mission();
    // Clamped to the row count because i also indexes m_rows below.
    const uint32_t count = mission ? std::min(mission->GetObjectiveCount(), static_cast<uint32_t>(ROWS)) : 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const swMissionObjective* objective = mission->GetObjective(i);
        if (!objective || !InProgress(*objective))
            continue;
        const uint32_t type = objective->GetType();
        if ((type == swOBJECTIVE_COUNT_UP || type == swOBJECTIVE_COUNT_DOWN) && m_rows[COUNTER][i])
            m_rows[COUNTER][i]->SetText(CounterText(*objective).GetText());
        else if (type == swOBJECTIVE_PROGRESS_UP || type == swOBJECTIVE_PROGRESS_DOWN)
            if (auto* gauge = dynamic_cast<moWidgetProgressBar*>(m_rows[GAUGE][i]))
                gauge->SetCurrent(objective->GetValue());
    }
}

void vpPanelObjectives::Locate(const moWidget* button) const
{
    const swMission* mission = s_Mission();
    for (int32_t row = 0; row < ROWS; ++row)
    {
        // The row is found by comparing pointers. A missing button is null in the array and cannot
        // match, as s_OnLocate rejects a null button.
        if (m_rows[LOCATE][row] != button)
            continue;
        const swMissionObjective* objective = mission ? mission->GetObjective(static_cast<uint32_t>(row)) : nullptr;
        // A coordinate of exactly 0 on either axis counts as having no place, so (0, 250) does not
        // move the camera.
        if (!objective || objective->GetMapX() == 0.0f || objective->GetMapY() == 0.0f || !m_cameras ||
            m_cameras->GetCurrentIndex() != v3CameraManager::PLAY_INDEX)
            return;
        if (v3CamPlay* play = m_cameras->GetPlayCamera())
            play->MoveToPoint(objective->GetMapX(), objective->GetMapY());
        return;
    }
}

bool vpPanelObjectives::s_OnLocate(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (action != MO_ACTION_PRIMARY || !button)
        return true;
    if (s_built)
        s_built->Locate(button);
    return true;
}
