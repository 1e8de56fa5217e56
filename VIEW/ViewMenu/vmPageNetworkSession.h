#pragma once
// The network session page (id 19975, "PAGE_NETWORK_SESSION"): the room in which the players of a
// session meet before a network mission. It lists the players with their ready state, station and
// ping, carries the chat and the network's messages, and lets the host choose the game mode, the
// mission, the difficulty and the description, which the clients follow through the game type's
// lobby updates. Each player declares himself ready; the host launches once all are. Started by a
// matchmaking service ("NetworkLevel" "GameSpy"), its first activation hosts or joins by itself.
// Connection errors show a message and lead back to the lobby page. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>
#include <vector>

class moWidgetButton;
class moWidgetEditText;
class moWidgetListBox;

class vmPageNetworkSession : public vbaPage
{
public:
    static constexpr uint16_t ID = 19975;
    static constexpr int32_t CHAT_LINES = 18;
    static constexpr int32_t STATIONS = 4;
    static constexpr float FADE_SECONDS = 0.5f;
    static constexpr const char* PAGE = "WID_PAGE_SESSION";
    static constexpr const char* WORKSPACE = "WID_SESSION_WORKSPACE";
    static constexpr const char* DESCRIPTION = "EDI_GAME_DESC";
    static constexpr const char* PLAYERS = "LIS_PLAYER_LIST";
    static constexpr const char* CHAT_OUTPUT = "LIS_CHAT_OUTPUT";
    static constexpr const char* CHAT_INPUT = "EDI_CHAT_INPUT";
    static constexpr const char* IP_ADDRESS = "WID_IP_ADDRESS";
    static constexpr const char* MODE_SHARED = "BUT_GAME_MODE_SHARED";
    static constexpr const char* MODE_COOPERATIVE = "BUT_GAME_MODE_COOPERATIVE";
    static constexpr const char* MISSIONS = "LIS_MISSION_LIST";
    static constexpr const char* DIFFICULTY[3] = {"BUT_NS_DIFFICULTY_EASY", "BUT_NS_DIFFICULTY_NORMAL",
                                                  "BUT_NS_DIFFICULTY_HARD"};
    static constexpr const char* STATION_BUTTON = "BUT_STATION%d";
    static constexpr const char* STATION_CHOICE = "WID_STATION_CHOICE";
    static constexpr const char* STATION_LIST = "LIS_STATION_CHOICE";
    static constexpr const char* READY = "BUT_SESSION_READY";
    static constexpr const char* LAUNCH = "BUT_SESSION_LAUNCH";
    static constexpr const char* BACK = "BUT_SESSION_BACK";
    static constexpr int32_t PRESSED = 2;  // a toggle button's state
    static constexpr int32_t RELEASED = 1;
    static constexpr uint32_t MESSAGE_TYPE = 0x1201; // modal, information icon, one button

    // The player whose station each of the four cooperative stations is, by the number of players:
    // each player's first station gives his row, the others are his reinforcements.
    static int32_t s_StationOwner(int32_t players, int32_t station);
    // The text key told for a connection error code (0 or 2 the host left, 1 name used, 3 another
    // version, 4 full or started, 5 no game answered at the address, 6 the name refused, 7 a name the
    // host's fonts cannot draw, 8 dropped by the host for not answering in play); null for any
    // other code.
    static const char* s_ErrorText(intptr_t code);

    vmPageNetworkSession();  // the page the handlers reach; the game type's ghost-added callback
    ~vmPageNetworkSession() override;

    // Finds the widgets, installs the handlers, hides the page and lists the profile's stations.
    bool Build() override;
    void Activate(bool on) override;
    // The new interface events (network errors, chat lines), the fade-in's end, the way back to the
    // lobby, else the players refreshed.
    void Update(const cglSFrameInfo* frame) override;

    // The player list from the game type copy of this machine; on the host the launch button shows
    // exactly while every player is ready. In cooperative mode the mission settings take the
    // stations and their players.
    void RefreshPlayers();
    void FillMissionList();
    // An empty text is ignored; a text wider than the chat is wrapped between words onto as many lines
    // as it needs; with every line used the lines move up and the first is lost.
    void AddChatLine(const kxWString& text);
    const kxWString& GetChatLine(int32_t line) const; // empty outside the lines
    int32_t GetChatLinesUsed() const { return m_chatUsed; }
    bool IsHost() const;
    bool IsFadingIn() const { return m_fadingIn; }
    bool IsBackRequested() const { return m_backRequested; }
    bool IsStationChoiceOpen() const;
    int32_t GetStationSlot() const { return m_stationSlot; }
    uint32_t GetListenerBit() const { return m_listener; }
    static vmPageNetworkSession* s_Get() { return s_page; }

    // The game type's callbacks.
    static void s_OnLobbyChanged();
    static void s_OnGhostAdded();
    void OnLobbyChanged();

    // The widgets' handlers (action handlers act on the primary button only).
    static bool s_OnStationSelectionCB(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnStationSelectionValidateCB(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnGameMode(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnMission(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnDifficulty(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnReady(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnLaunch(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnBack(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static int32_t s_OnDescriptionEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    static int32_t s_OnChatEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);

private:
    void StartByMatchmaking();
    void ApplyMode(int32_t mode);       // the buttons, the cooperative switch and the mission list
    void ApplyDifficulty(int32_t difficulty);
    void SendMission();                 // the host's settings to the game type
    void CloseStationChoice();
    void HandleNetworkError(intptr_t code);
    void AddPlayerRow(const netgClientRecord& record, int32_t row, const char* stationKey, bool local);
    void AddReinforcementRow(int32_t row, const char* stationKey);
    void SetStationButton(int32_t row, const kxWString& name);
    void ShowChat();

    moWidget* m_page = nullptr;
    moWidget* m_workspace = nullptr;
    moWidgetEditText* m_description = nullptr;
    moWidgetListBox* m_players = nullptr;
    moWidgetListBox* m_chat = nullptr;
    moWidgetEditText* m_chatInput = nullptr;
    moWidget* m_ipAddress = nullptr;
    moWidgetButton* m_modes[2] = {};
    moWidgetListBox* m_missions = nullptr;
    moWidgetButton* m_difficulties[3] = {};
    moWidget* m_stationButtons[STATIONS] = {};
    moWidget* m_stationChoice = nullptr;
    moWidgetListBox* m_stationList = nullptr;
    moWidgetButton* m_ready = nullptr;
    moWidgetButton* m_launch = nullptr;
    bool m_fadingIn = false;
    bool m_backRequested = false;
    int32_t m_stationSlot = 0;
    int32_t m_chatUsed = 0;
    kxWString m_chatTexts[CHAT_LINES];
    uint32_t m_listener = 0;
    netgSessionSettings m_settings; // the host's choices as sent to the game type
    kxString m_work;
    kxWString m_wideWork;
    std::vector<int32_t> m_oneCell = std::vector<int32_t>(1, 0);
    std::vector<int32_t> m_playerLayout = std::vector<int32_t>(4, 0);

    static inline vmPageNetworkSession* s_page = nullptr;
};
