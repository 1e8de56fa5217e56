#pragma once
// Parent of the in-game panels: the cinematics panel, the minimap's view, the cut-scene panel, the
// game menu, the objectives panel and the message queue, all owned. Active while the game is played.
// The main panel initialises, updates, resets and saves it. Main thread only.
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpMinimapRenderView.h"
#include "VIEW/ViewPanel/vpPanelCinematics.h"
#include "VIEW/ViewPanel/vpPanelCutScene.h"
#include "VIEW/ViewPanel/vpPanelGameMenu.h"
#include "VIEW/ViewPanel/vpPanelObjectives.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelUnitControl.h"

#include <cstdint>

class ckKeyMapper;
class dwCursorManager;
class kxStreamIO;
class v3CameraManager;
class v3CursorManager;

class vpPanelGame : public vbaPanel
{
public:
    static constexpr uint8_t VERSION = 1; // version of the save block written

    vpPanelCinematics* GetCinematics() { return &m_cinematics; }
    vpMinimapRenderView* GetMinimapView() { return &m_minimap; }
    vpPanelCutScene* GetCutScene() { return &m_cutScene; }
    vpMessagesManager* GetMessagesManager() { return &m_messages; }
    vpPanelObjectives* GetObjectives() { return &m_objectives; }

    // A mission starts: the panel becomes active. Counted.
    void InitMission()
    {
        Activate(true);
        ++m_missionStarts;
    }
    uint32_t GetMissionStarts() const { return m_missionStarts; }
    // The selection changed (the play state passes the selection events on); counted.
    void OnSelectionChanged()
    {
        ++m_selectionChanges;
        RefreshUnitPanels();
    }
    uint32_t GetSelectionChanges() const { return m_selectionChanges; }

    vpPanelGameMenu* GetGameMenu() { return &m_gameMenu; }

    // Finds the widgets of the panels it owns (once the interface data is loaded). True.
    bool Build() override;
    // Once a frame while active: the cut scene while it plays.
    void Update(const cglSFrameInfo* frame) override;

    // The Escape key in the play state (counted), while the panel is active: a playing cut scene
    // stops and a paused clock resumes; otherwise the game menu opens or closes.
    void OnEscape();

    // Keeps the managers the panels reach (any may be null) and builds its panels. True.
    bool Init(v3CameraManager* cameras, v3CursorManager* cursors, dwCursorManager* displayCursor, ckKeyMapper* keys);
    void Release() override; // forgets what Init kept
    void Reset() {}          // mission start
    v3CursorManager* GetCursorManager() const { return m_cursors; }

    // The panel's block of save games: BEGIN, version 1, END (its panels add theirs inside as they
    // come). A later version or a wrong tag is reported and reading goes on. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);
    uint32_t GetEscapeCount() const { return m_escapes; }
    // Whether the game menu panel is shown (the pause keys do nothing then).
    bool IsGameMenuShown() const { return m_gameMenu.IsActive(); }

    // ---- the action panel and the unit control column ----
    vpPanelAction* GetActionPanel() { return &m_action; }
    vpPanelUnitControl* GetUnitControl() { return &m_unitControl; }
    void Activate(bool on) override
    {
        vbaPanel::Activate(on);
        ActivateUnitPanels(on);
    }

private:
    vpPanelCinematics m_cinematics;
    vpMinimapRenderView m_minimap;
    vpPanelCutScene m_cutScene;
    vpPanelGameMenu m_gameMenu;
    vpMessagesManager m_messages;
    vpPanelObjectives m_objectives;
    uint32_t m_escapes = 0;
    uint32_t m_missionStarts = 0;
    uint32_t m_selectionChanges = 0;
    v3CameraManager* m_cameras = nullptr;
    v3CursorManager* m_cursors = nullptr;
    dwCursorManager* m_displayCursor = nullptr;
    ckKeyMapper* m_keys = nullptr;

    // ---- the action panel and the unit control column (built after the panels above, so that the
    // panel list keeps the minimap panel under the id the action panel shares) ----
    void InitUnitPanels(); // after the other panels' Init
    void ReleaseUnitPanels();
    void ActivateUnitPanels(bool on);
    void UpdateUnitPanels(const cglSFrameInfo* frame); // while active
    void RefreshUnitPanels();                           // the selection changed
    vpPanelAction m_action;
    vpPanelUnitControl m_unitControl;
};
