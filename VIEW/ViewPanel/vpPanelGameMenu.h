#pragma once
// The in-game menu (panel 39704, "PANEL_GAMEMENU"), opened with Escape: resume, replay the briefing,
// abort the mission, save, options and exit to the desktop. In a single-player mission other than the
// tutorial, opening it pauses the game clock and offers Save and Replay briefing; closing it resumes
// the clock. While it shows, the play area behind it takes no clicks. Abort and exit ask for a
// confirmation in the message box. Main thread only.
#include "KXLIB/OverlayWidget/moWidget.h"
#include "VIEW/ViewBase/vbaPanel.h"

#include <cstdint>
#include <vector>

class vbaInterfaceEventStack;

class vpPanelGameMenu : public vbaPanel
{
public:
    static constexpr uint16_t ID = 39704;
    static constexpr uint32_t CONFIRM_BOX = 0x1004; // OK answers 1, Cancel 2; modal
    static constexpr const char* MENU = "WID_GAME_MENU";
    static constexpr const char* WORKSPACE = "WID_WORKSPACE";
    static constexpr const char* RESUME = "BUT_GAME_RESUME";
    static constexpr const char* REPLAY_BRIEFING = "BUT_GAME_REPLAY_BRIEFING";
    static constexpr const char* ABORT = "BUT_GAME_ABORT_MISSION";
    static constexpr const char* SAVE = "BUT_GAME_SAVE";
    static constexpr const char* OPTIONS = "BUT_GAME_OPTIONS";
    static constexpr const char* EXIT = "BUT_GAME_EXIT";

    vpPanelGameMenu();
    ~vpPanelGameMenu() override; // the buttons forget the panel

    // Finds the menu (hidden; its presses end there) and the workspace, and gives the six buttons
    // their press handlers. True.
    bool Build() override;
    void Release() override; // the buttons back in their laid-out rows
    // The workspace disabled while the menu shows, the menu shown or hidden. On: in a single-player
    // game other than "tutorial", Save and Replay briefing shown and the running clock paused;
    // otherwise both hidden and the clock left running. Off: the clock resumes.
    void Activate(bool on) override;

    // The answers of the message box (1: OK). Both enable the menu again. Abort: OK closes the menu
    // and leaves the game (event 24), else the menu stays open. Exit: OK ends the process through the
    // exit handler with code 0, else the menu stays open.
    static void s_OnAbortAnswer(int32_t result, void* panel);
    static void s_OnExitAnswer(int32_t result, void* panel);

    // How the process ends at once (the application's quick exit, which still flushes the logs, closes
    // the network and the audio). Null: the exit answer only closes the menu.
    using ExitHandler = void (*)(int32_t code);
    static void s_SetExitHandler(ExitHandler handler) { s_exit = handler; }

    moWidget* GetMenu() const { return m_menu; }
    moWidget* GetWorkspace() const { return m_workspace; }

private:
    static bool s_OnMenuPress(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&);
    static bool s_OnButtonPress(moWidget* button, E_MO_ACTION action, const T_MO_INPUT_STATE& state);
    void OnButton(const kxString& name);
    void Confirm(const char* textKey, void (*answer)(int32_t, void*));
    // Leaves play for the page (the generic page state), play keeping the selection for the way back.
    static void OpenPage(vbaInterfaceEventStack* events, const char* page);
    void ShowButton(const char* name, bool show) const;
    // The shown buttons fill the laid-out rows from the top, in their order, and the menu ends below
    // the last: the buttons a game does not offer leave no gap.
    void StackButtons();

    moWidget* m_menu = nullptr;
    moWidget* m_workspace = nullptr;
    struct Row
    {
        moWidget* button;
        float top; // its laid-out top, from the menu's top (pixels)
    };
    std::vector<Row> m_rows; // the buttons as laid out, from the top
    float m_menuHeight = 0.0f; // the menu's laid-out height

    static inline vpPanelGameMenu* s_built = nullptr; // the panel whose buttons are wired
    static inline ExitHandler s_exit = nullptr;
};
