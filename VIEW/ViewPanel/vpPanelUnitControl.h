#pragma once
// The unit control panel: the column of fire station panels in a corner of the play screen, one for
// the units sent at mission start (at the bottom) and up to four reinforcement stations stacked
// upward in the order they were called. The column is rebuilt from the mission's stations on every
// activation; a new grant of reinforcements shows the stations that became available, and a used
// grant rebuilds the column. Its area widget is "WID_UNIT_CONTROL". Main thread only.
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpPanelFirestation.h"

#include <cstdint>

class swFireStationManager;
class v3CameraManager;
class v3CursorManager;
class vpMessagesManager;
class vpPanelHint;

class vpPanelUnitControl : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39691;
    static constexpr uint32_t PANEL_COUNT = 5;
    static constexpr int32_t ORDER_UNKNOWN = 999;
    static constexpr const char* AREA = "WID_UNIT_CONTROL";

    vpPanelUnitControl();
    ~vpPanelUnitControl() override; // the station panels forget their widgets

    // Hides the area, initialises the five station panels (index 0 to 4) and keeps the camera and
    // cursor managers and the hint panel process-wide for the frames and stations. True.
    bool Init(v3CameraManager* cameras, v3CursorManager* cursors, vpMessagesManager* messages, vpPanelHint* hint);
    // Binds the station panels to the mission's stations and lays out the column (its bottom edge
    // stays), then gives the reinforcement panels their players' names. Without a mission or fire
    // station manager every panel is empty.
    void InitMission();
    // In a network game whose stations belong to players: each reinforcement panel holding a station
    // takes the name of the session's player in the slot the mission settings give that station.
    void SetPlayerNames();
    // The name of the session's player in a slot; false when there is none. The network layer
    // installs it (null: no names).
    using PlayerNameSource = bool (*)(int32_t slot, kxWString& name);
    static void s_SetPlayerNameSource(PlayerNameSource source) { s_playerNames = source; }
    void Release() override;
    // On: InitMission, the area shown when panel 0 or 1 holds a station, the frames' selection look.
    // Off: the area hidden. Then the station panels' Activate.
    void Activate(bool on) override;
    // The grant queue's count (fallen: the column is rebuilt; risen: the available stations are
    // shown), then the station panels' update.
    void Update(const cglSFrameInfo* frame) override;
    void RefreshSelection(); // the frames' selected look
    void Reset();            // every station panel empty
    // The position in the column (1 at the bottom): 1 for panel 0, a reinforcement's rank by dispatch
    // order (after the initial dispatch when there is one); 999 when its station is unknown.
    int32_t DisplayOrder(int32_t panel) const;

    vpPanelFirestation& GetStationPanel(uint32_t k) { return m_stations[k < PANEL_COUNT ? k : 0]; }
    moWidget* GetArea() const { return m_area; }
    swFireStationManager* GetFireStationManager() const { return m_manager; }

    static v3CameraManager* s_GetCameraManager() { return s_cameras; }
    static v3CursorManager* s_GetCursorManager() { return s_cursors; }
    static vpPanelHint* s_GetHintPanel() { return s_hint; }
    // The current mission's fire station manager, through the cursors' simulation; null when none.
    static swFireStationManager* s_FindFireStationManager();
    // The stations bound from a mission stay only while that mission's manager is the current one and
    // still lists them (a level release or a failed load deletes them): otherwise every station panel
    // is emptied. Run before the panels touch their stations; also for the column of the process.
    void CheckStations();
    static void s_CheckStations();

private:
    moWidget* m_area = nullptr;
    int32_t m_queueCount = 0;
    vpPanelFirestation m_stations[PANEL_COUNT];
    swFireStationManager* m_manager = nullptr;

    static inline vpPanelUnitControl* s_owner = nullptr; // the panel that set the references below
    static inline v3CameraManager* s_cameras = nullptr;
    static inline v3CursorManager* s_cursors = nullptr;
    static inline vpPanelHint* s_hint = nullptr;
    static inline PlayerNameSource s_playerNames = nullptr;
};
