/*
 * Binds five station panels to the current mission's fire stations and stacks the occupied ones
 * from the bottom up. Activate(true) does the whole job through InitMission: fetch the manager,
 * bind, size the area, place each panel. Update then watches the grant count to decide between a
 * full rebuild and showing single stations. The manager and stations belong to the mission, so
 * CheckStations runs before Update or RefreshSelection touches them. The manager is reached
 * through the static s_cursors, so nothing can be bound until Init has run.
 */
#include "VIEW/ViewPanel/vpPanelUnitControl.h"

#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swFireStation.h"
#include "SIMU/SimuWorld/swFireStationManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SIMU/SimuWorld/swSimuManager.h"
#include "VIEW/ViewPanel/vpUnitPanelSupport.h"

#include <algorithm>
#include <vector>

vpPanelUnitControl::vpPanelUnitControl()
    : vbaPanel(ID, "PANEL_UNIT_CONTROL")
{
}

vpPanelUnitControl::~vpPanelUnitControl()
{
    // The station panels forget their widgets in their own destructors.
    if (s_owner == this)
        s_owner = nullptr, s_cameras = nullptr, s_cursors = nullptr, s_hint = nullptr;
}

swFireStationManager* vpPanelUnitControl::s_FindFireStationManager()
{
    // Each link of the chain may be null, and the first null one ends the search with null.
    swSimuManager* simu = s_cursors ? s_cursors->GetContext().simu : nullptr;
    swCampaignManager* campaign = simu ? simu->GetCampaignManager() : nullptr;
    swMission* mission = campaign ? campaign->GetMission() : nullptr;
    return mission ? mission->GetFireStationManager() : nullptr;
}

bool vpPanelUnitControl::Init(v3CameraManager* cameras, v3CursorManager* cursors, vpMessagesManager* messages,
                              vpPanelHint* hint)
{
    m_area = vpUnitPanel::Find(AREA);
    if (m_area)
        m_area->SetVisibleEnabled(false);
    for (uint32_t k = 0; k < PANEL_COUNT; ++k)
        m_stations[k].Init(static_cast<int32_t>(k), cameras, messages);
    s_owner = this;
    s_cameras = cameras;
    s_cursors = cursors;
    s_hint = hint;
    return true;
}

void vpPanelUnitControl::Release()
{
    for (vpPanelFirestation& station : m_stations)
        station.Release();
    m_area = nullptr;
    m_manager = nullptr;
    if (s_owner == this)
        s_owner = nullptr, s_cameras = nullptr, s_cursors = nullptr, s_hint = nullptr;
}

void vpPanelUnitControl::Reset()
{
    for (vpPanelFirestation& station : m_stations)
        station.Reset();
}

int32_t vpPanelUnitControl::DisplayOrder(int32_t panel) const
{
    if (panel == 0)
        return 1;
    if (!m_manager || panel < 0 || panel >= static_cast<int32_t>(PANEL_COUNT))
        return ORDER_UNKNOWN;
    // Panel 0 belongs to the initial dispatch, so panel k shows reinforcement k - 1.
    const swFireStation* station = m_manager->GetReinforcement(panel - 1);
    if (!station)
        return ORDER_UNKNOWN;
    // Sorts a copy, leaving the manager's list in the order that the panel indices rely on. The
    // stable sort keeps stations with equal dispatch orders in list order.
    std::vector<const swFireStation*> sorted(m_manager->GetReinforcements().begin(),
                                             m_manager->GetReinforcements().end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const swFireStation* a, const swFireStation* b) {
        return a->GetDispatchOrder() < b->GetDispatchOrder();
    });
    // With dispatch orders 3, 1, 2 for panels 1 to 3 the ranks are 3, 1, 2. An initial dispatch
    // takes the bottom place and raises them to 4, 2, 3.
    for (size_t p = 0; p < sorted.size(); ++p)
        if (sorted[p] == station)
            return static_cast<int32_t>(p + 1) + (m_manager->GetInitialDispatch() ? 1 : 0);
    return ORDER_UNKNOWN;
}

void vpPanelUnitControl::InitMission()
{
    m_manager = s_FindFireStationManager();
    if (!m_manager)
    {
        for (vpPanelFirestation& station : m_stations)
            station.SetStation(nullptr);
        return;
    }
    m_stations[0].SetStation(m_manager->GetInitialDispatch());
    for (uint32_t k = 1; k < PANEL_COUNT; ++k)
        m_stations[k].SetStation(m_manager->GetReinforcement(static_cast<int32_t>(k) - 1));
    m_queueCount = static_cast<int32_t>(m_manager->GetGrantCount());

    // Each occupied panel adds its height plus a one-pixel gap, and the starting 1 is the gap at
    // the far edge. Two panels 100 high give 1 + 101 + 101 = 203.
    float height = 1.0f, width = 0.0f;
    for (vpPanelFirestation& station : m_stations)
        if (station.GetStation())
        {
            float x, y, w, h;
            station.GetRect(x, y, w, h);
            height += h + 1.0f;
            width = std::max(width, w + 2.0f);
        }
    if (m_area)
    {
        // The old bottom must be read before the resize. An area at y 400 with height 200 ends at
        // 600; for a new height of 203 it shifts by -3 to 397 and still ends at 600.
        const float bottom = m_area->GetY() + m_area->GetHeight();
        vpUnitPanel::ShiftTree(m_area, 0.0f, bottom - height - m_area->GetY()); // the bottom edge stays
        m_area->SetSize(width, height);
    }
    for (uint32_t k = 0; k < PANEL_COUNT; ++k)
        if (m_stations[k].GetStation())
        {
            float x, y, w, h;
            m_stations[k].GetRect(x, y, w, h);
            // Counts places up from the bottom. With height 203 and panels 100 high, place 1 gets
            // y = 202 - 101 = 101 and place 2 gets y = 0. Only the panel's own height enters, so
            // the stacking relies on equal heights.
            y = (height - 1.0f) - (h + 1.0f) * static_cast<float>(DisplayOrder(static_cast<int32_t>(k)));
            m_stations[k].SetRect(x, y, w, h);
        }
    SetPlayerNames();
}

void vpPanelUnitControl::SetPlayerNames()
{
    const sbSimuSettings* simu = sbSimuSettings::s_Get();
    const sbMissionSettings* mission = sbMissionSettings::s_GetInstance();
    if (!simu || !simu->networkGame || !simu->perPlayerStations || !mission || !s_playerNames)
        return;
    // Panel k reads owner slot k - 1; the second bound keeps that index inside the settings'
    // array. Panel 0 gets no player name.
    for (uint32_t k = 1; k < PANEL_COUNT && k <= sbMissionSettings::NETWORK_STATIONS; ++k)
    {
        kxWString name;
        if (m_stations[k].GetStation() && s_playerNames(mission->networkStationOwners[k - 1], name))
            m_stations[k].SetPlayerName(name);
    }
}

void vpPanelUnitControl::CheckStations()
{
    if (!m_manager)
        return; // nothing was bound from a mission
    swFireStationManager* current = s_FindFireStationManager();
    // Once valid is false the loop skips every further panel, so current is not dereferenced when
    // it is null or a different manager. Stations are compared by address only, since a bound one
    // may already be deleted.
    bool valid = current == m_manager;
    for (vpPanelFirestation& panel : m_stations)
    {
        const swFireStation* station = panel.GetStation();
        if (!valid || !station || station == current->GetInitialDispatch())
            continue;
        bool listed = false;
        for (const swFireStation* r : current->GetReinforcements())
            listed = listed || r == station;
        valid = listed;
    }
    if (valid)
        return;
    for (vpPanelFirestation& panel : m_stations)
        panel.SetStation(nullptr); // forgets the station without reading it
    m_manager = nullptr;
    m_queueCount = 0;
}

void vpPanelUnitControl::s_CheckStations()
{
    if (s_owner)
        s_owner->CheckStations();
}

void vpPanelUnitControl::Activate(bool on)
{
    vbaPanel::Activate(on);
    if (on)
    {
        // Stations are bound before the loop at the end activates their panels, so each panel is
        // activated with its new station.
        InitMission();
        if (m_area && (m_stations[0].GetStation() || m_stations[1].GetStation()))
        {
            m_area->SetVisibleEnabled(true);
            RefreshSelection();
        }
    }
    else if (m_area)
        m_area->SetVisibleEnabled(false);
    for (vpPanelFirestation& station : m_stations)
        station.Activate(on);
}

void vpPanelUnitControl::Update(const cglSFrameInfo* frame)
{
    CheckStations();
    if (m_manager)
    {
        const int32_t count = static_cast<int32_t>(m_manager->GetGrantCount());
        // The two directions differ: a used grant can change the order and size of the column, so
        // everything is laid out again, while a new grant only rebinds and activates the stations
        // in the granted state.
        if (count < m_queueCount)
            Activate(true); // a grant was used: the column is rebuilt in call order
        else if (count > m_queueCount)
            for (uint32_t k = 1; k < PANEL_COUNT; ++k)
            {
                swFireStation* station = m_manager->GetReinforcement(static_cast<int32_t>(k) - 1);
                if (station && station->GetState() == swSTATION_GRANTED)
                {
                    m_stations[k].SetStation(station);
                    m_stations[k].Activate(true);
                }
            }
        // Remembering the count makes each change trigger its reaction once, not on every frame.
        m_queueCount = count;
    }
    for (vpPanelFirestation& station : m_stations)
        station.Update(frame);
}

void vpPanelUnitControl::RefreshSelection()
{
    CheckStations();
    for (vpPanelFirestation& station : m_stations)
        station.RefreshSelection();
}
