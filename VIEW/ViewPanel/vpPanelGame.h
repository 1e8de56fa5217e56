#pragma once
// The game panel (panel 39684, "PANEL_GAME"): the parent of every in-game panel of the play view. It
// owns them and hands them, in fixed orders, initialisation, activation, the frame's update, the
// mission's start and reset, the selection's changes and its save block; it owns the blinking pause
// symbol and the four key actions of the play view ("HideInterface", "Objectives" and "Objectives2",
// "ActivateChat"). The main panel holds it for the life of the game interface. Main thread only.
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpMinimapRenderView.h"
#include "VIEW/ViewPanel/vpPanelMinimap.h"
#include "VIEW/ViewPanel/vpPanelChat.h"
#include "VIEW/ViewPanel/vpPanelCinematics.h"
#include "VIEW/ViewPanel/vpPanelCutScene.h"
#include "VIEW/ViewPanel/vpPanelGameMenu.h"
#include "VIEW/ViewPanel/vpPanelHint.h"
#include "VIEW/ViewPanel/vpPanelObjectives.h"
#include "VIEW/ViewPanel/vpPanelAction.h"
#include "VIEW/ViewPanel/vpPanelUnitControl.h"

#include <cstdint>
#include <memory>

class ckKeyMapper;
class dwCursorManager;
class kxStreamIO;
class moWidget;
class moWidgetEffectBlink;
class v3CameraManager;
class v3CursorManager;

class vpPanelGame : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39684;
    static constexpr uint8_t VERSION = 1; // version of the save block written
    static constexpr const char* PAUSE_SYMBOL = "WID_PAUSE_SYMBOL";
    static constexpr float PAUSE_BLINK_PERIOD = 1.0f; // seconds: shown the first half, hidden the second

    // Makes its panels: game menu, minimap, unit control, action, cinematics, hint, hover, objectives,
    // cut-scene, chat, messages.
    vpPanelGame();
    // The pause blink taken off the effect list first, then the panels in a fixed order.
    ~vpPanelGame() override;

    vpPanelCinematics* GetCinematics() { return m_cinematics.get(); }
    vpPanelHover* GetHover() { return m_hover.get(); }
    vpMinimapRenderView* GetMinimapView() { return m_minimap->GetView(); }
    vpPanelMinimap* GetMinimap() { return m_minimap.get(); }
    vpPanelObjectives* GetObjectives() { return m_objectives.get(); }
    vpPanelGameMenu* GetGameMenu() { return m_gameMenu.get(); }
    vpPanelCutScene* GetCutScene() { return m_cutScene.get(); }
    vpMessagesManager* GetMessagesManager() { return m_messages.get(); }
    vpPanelHint* GetHint() { return m_hint.get(); }
    vpPanelChat* GetChat() { return m_chat.get(); }
    vpPanelAction* GetActionPanel() { return m_action.get(); }
    vpPanelUnitControl* GetUnitControl() { return m_unitControl.get(); }
    moWidget* GetPauseSymbol() const { return m_pauseSymbol; }
    bool IsPauseSymbolShown() const { return m_pauseShown; }
    moWidgetEffectBlink* GetPauseBlink() const { return m_pauseBlink.get(); }

    // Keeps the managers (any may be null), binds the four key actions and builds its panels. The AND
    // of the panels' results: a failing panel does not stop the others.
    bool Init(v3CameraManager* cameras, v3CursorManager* cursors, dwCursorManager* displayCursor, ckKeyMapper* keys);
    // The panels' initialisation with the managers kept (objectives, cut-scene, game menu, minimap,
    // chat, messages, unit control, action, cinematics, hint, hover), then the pause symbol found and
    // hidden with its blink made. The AND of the panels' results.
    bool Build() override;
    // The panels' Release (hover, hint, cinematics, action, unit control, messages, chat, cut-scene,
    // objectives, minimap, game menu); the managers and the pause symbol forgotten.
    void Release() override;
    // The active flag; with the setting "UseInterface" on (the default), the panels shown or hidden;
    // the chat takes its event listener (network games) or gives it back.
    void Activate(bool on) override;
    // While active: the panels' updates (minimap, unit control and action while they are shown,
    // cinematics, hint, hover, chat, messages, objectives, cut-scene), then the pause symbol blinks while the game clock is paused
    // and hides as soon as it runs.
    void Update(const cglSFrameInfo* frame) override;

    // The five permanent panels (minimap, unit control, action, hint, messages) shown or hidden;
    // hiding also closes the chat, stops a cut scene, closes objectives, game menu and hover and
    // hides the pause symbol.
    void ShowPanels(bool on);
    // The Escape key in the play state (counted), while the panel is active: an open chat closes;
    // else a playing cut scene stops and a paused clock resumes; else the game menu opens or closes.
    void OnEscape();
    // Mission start: the panels' resets, the queue emptied, objectives closed, the pause symbol hidden.
    void Reset();
    // A mission has started: the panel becomes active (counted), then the minimap's and the unit
    // control's mission start.
    void InitMission();
    // The selection changed (counted): unit frames, actions and the message area follow.
    void OnSelectionChanged();

    // The key actions (context: the panel); each acts only while the panel is active.
    static void s_OnHideInterface(uint32_t key, void* context);
    static void s_OnObjectives(uint32_t key, void* context);
    static void s_OnActivateChat(uint32_t key, void* context);

    // The panel's block of save games: BEGIN, version 1, the minimap panel's block, END. A later
    // version or a wrong tag is reported and reading goes on. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version);

    v3CursorManager* GetCursorManager() const { return m_cursors; }
    uint32_t GetEscapeCount() const { return m_escapes; }
    uint32_t GetMissionStarts() const { return m_missionStarts; }
    uint32_t GetSelectionChanges() const { return m_selectionChanges; }
    // Whether the game menu panel is shown (the pause keys do nothing then).
    bool IsGameMenuShown() const { return m_gameMenu->IsActive(); }
    // Whether the panels show with the game panel: the setting "UseInterface" (on when not set).
    static bool s_UseInterface();

private:
    void HidePauseSymbol();

    std::unique_ptr<vpPanelCinematics> m_cinematics;
    std::unique_ptr<vpPanelHover> m_hover;
    std::unique_ptr<vpPanelMinimap> m_minimap;
    std::unique_ptr<vpPanelAction> m_action;
    std::unique_ptr<vpPanelObjectives> m_objectives;
    std::unique_ptr<vpPanelGameMenu> m_gameMenu;
    std::unique_ptr<vpPanelCutScene> m_cutScene;
    std::unique_ptr<vpMessagesManager> m_messages;
    std::unique_ptr<vpPanelHint> m_hint;
    std::unique_ptr<vpPanelUnitControl> m_unitControl;
    std::unique_ptr<vpPanelChat> m_chat;
    moWidget* m_pauseSymbol = nullptr; // not owned
    bool m_pauseShown = false;         // the symbol is on (the blink hides it half the time)
    std::unique_ptr<moWidgetEffectBlink> m_pauseBlink;

    uint32_t m_escapes = 0;
    uint32_t m_missionStarts = 0;
    uint32_t m_selectionChanges = 0;
    v3CameraManager* m_cameras = nullptr;
    v3CursorManager* m_cursors = nullptr;
    dwCursorManager* m_displayCursor = nullptr;
    ckKeyMapper* m_keys = nullptr;
};
