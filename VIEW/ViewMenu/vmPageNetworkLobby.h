#pragma once
// The network lobby page (id 19974, "PAGE_NETWORK_LOBBY"), reached from the home page: the player's
// alias, the sessions the LAN browser finds (name, mission, players, ping), and three ways into the
// network session page: join the selected session, join a typed address, or host a session. Back
// leads home. The list is rebuilt from the browser's answers every half second; the selected
// session is followed by its address across the re-sort and stays selected while it has room. The
// rows shown are kept until the next rebuild, so a click always acts on the line it was made on,
// even while the browser's next refresh has emptied its own list. The alias goes to the host as
// typed (UTF-16). Hosting or joining with an alias that shows nothing (empty, spaces only), holds a
// character that shows nothing or turns the text (a zero-width space, a direction mark), or holds a
// character the interface's fonts cannot draw is refused with a message that says why, and the page
// stays; a host refuses such names of the players who join it the same way. A join stays on the page while the host is asked, saying so ("Joining 127.0.0.9
// ...") with a button that cancels it; once the host lets the player in the session page follows;
// a refusal (the host's, with its reason, or the system's word that nobody listens there), or an
// address where no game answered, is told here and the lobby goes on.
// Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/OverlayWidget/moWidget.h"
#include "NETWORK/NetGame/netgSessionList.h"
#include "PLATFORM/Net/plNetAddress.h"
#include "VIEW/ViewBase/vbaPage.h"

#include <cstdint>
#include <vector>

class moWidgetEditText;
class moWidgetListBox;

class vmPageNetworkLobby : public vbaPage
{
public:
    static constexpr uint16_t ID = 19974;
    static constexpr uint64_t REFRESH_MS = 500; // the list is rebuilt this often
    static constexpr float FADE_SECONDS = 0.5f;
    static constexpr const char* PAGE = "WID_PAGE_LOBBY";
    static constexpr const char* ALIAS = "EDI_ALIAS";
    static constexpr const char* SESSIONS = "LIS_SESSION_LIST";
    static constexpr const char* JOIN = "BUT_JOIN_SESSION";
    static constexpr const char* ADDRESS = "EDI_IP_ADRESS_JOIN";
    static constexpr const char* JOIN_ADDRESS = "BUT_LOBBY_JOIN_IP";
    static constexpr const char* CREATE = "BUT_LOBBY_CREATE";
    static constexpr const char* BACK = "BUT_LOBBY_BACK";
    static constexpr const char* JOIN_STATUS = "WID_LOBBY_JOIN_STATUS"; // "Joining ..." while a join is asked
    static constexpr const char* CANCEL_JOIN = "BUT_LOBBY_CANCEL_JOIN"; // shown while a join is asked
    static constexpr uint32_t MESSAGE_TYPE = 0x1201; // modal, information icon, one button
    static constexpr int32_t CELLS = 4; // name, mission, players, ping
    static constexpr const char* NO_ALIAS = "&InvalidName"; // the alias shows nothing, or hides some
    static constexpr const char* NAME_NOT_SHOWN = "&NameNotShown"; // a character no font draws
    static constexpr const char* NO_ANSWER = "&NoGameAnswered"; // nothing to join at the address
    static constexpr const char* JOINING = "&JoiningAddress"; // "%s" takes the address

    vmPageNetworkLobby();  // the page the widget handlers reach
    ~vmPageNetworkLobby() override;

    // Finds the widgets and installs their handlers; the page widget hidden and without input. True.
    bool Build() override;
    // On: network-game mode, a LAN refresh, nothing selected, the profile's alias and last address in
    // the edits, the list filled, the page shown and faded in. Off: the edits stop editing, the page
    // hidden and disabled.
    void Activate(bool on) override;
    // Fade-in end, the requested page change once the fade-out is over, else the list rebuilt and a
    // new LAN refresh every half second.
    void Update(const cglSFrameInfo* frame) override;
    // The browser's sorted sessions as lines: name, mission text, "players/max", ping; a full session
    // in grey. The selected session keeps its line when it still has room, else nothing is selected
    // and the join button is disabled.
    void FillSessionList();

    int32_t GetSelectedSession() const { return m_selected; }
    const std::vector<netgSessionInfo>& GetShownSessions() const { return m_shown; } // the rows, in order
    bool IsFadingIn() const { return m_fadingIn; }
    bool IsBackRequested() const { return m_backRequested; }
    bool IsSessionRequested() const { return m_sessionRequested; }
    bool IsJoining() const { return m_joining; } // a join asked, not yet let in nor refused
    static vmPageNetworkLobby* s_Get() { return s_page; }
    const kxWString& GetJoinText() const { return m_joinText; } // what the join's words say
    // Why an alias may not be used: NO_ALIAS when it shows no character, NAME_NOT_SHOWN when a font
    // of the widgets given (null ones, and widgets without a font, are skipped) cannot draw one of
    // its characters; null when it may.
    static const char* s_AliasRefusal(const kxWString& alias, const moWidget* const* fonts, int32_t count);
    // Whether the fonts that show players' names (the alias edit's, the session page's players and
    // chat) draw every character of the name: the host's check of a joining player's name.
    static bool s_IsNameShown(const kxWString& name);

    // The widgets' handlers.
    static int32_t s_OnAliasEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    static int32_t s_OnAddressEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    // The list's events: a click that selects a line (the list tells it once it has selected the
    // line; the press itself is taken by the line's cell, so the list never sees it as a press).
    static int32_t s_OnSessionListEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t b, intptr_t c, intptr_t d);
    static bool s_OnJoinSession(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnJoinAddress(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnCreate(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnBack(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);
    static bool s_OnCancelJoin(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE& input);

private:
    // A button's common start: while active, fade out to black, no input, the page change requested.
    void Leave(bool back);
    void SelectLine(int32_t line); // remembers the session of the line shown
    // True with the message shown when the alias may not be used (s_AliasRefusal): hosting and
    // joining need a name the players can read.
    bool RefuseAlias();
    void ShowMessage(const char* key);
    // Asks the host at the address (kit address text, or as typed) to let the player in; the page
    // waits without input. An address that cannot be asked is told at once.
    void Join(const kxString& address);
    // The join's outcome: let in, the session page; refused or unanswered, told, and the lobby again.
    void UpdateJoin();
    // The page while a join is asked (true: only the cancel takes input, the join's words show) or
    // not.
    void ShowJoining(bool joining);
    void CancelJoin(); // the join asked is dropped; the lobby again

    static uint64_t Now();

    moWidget* m_page = nullptr;
    moWidgetEditText* m_alias = nullptr;
    moWidgetListBox* m_list = nullptr;
    moWidget* m_join = nullptr;
    moWidgetEditText* m_address = nullptr;
    moWidget* m_joinAddress = nullptr;
    moWidget* m_create = nullptr;
    moWidget* m_back = nullptr;
    moWidget* m_joinStatus = nullptr;
    moWidget* m_cancelJoin = nullptr;
    kxWString m_joinText;
    bool m_fadingIn = false;
    bool m_backRequested = false;
    bool m_sessionRequested = false;
    bool m_joining = false;
    std::vector<int32_t> m_lineLayout = std::vector<int32_t>(CELLS, 0);
    std::vector<netgSessionInfo> m_shown; // the sessions of the list's lines, as last filled
    int32_t m_selected = -1;
    // The selected session: the line's entry is found again by its address (and the refresh that
    // found it) after each re-sort.
    bool m_hasSelection = false;
    plNetAddress m_selectedAddress;
    uint64_t m_selectedNonce = 0;
    kxString m_work;
    kxWString m_wideWork;

    static inline vmPageNetworkLobby* s_page = nullptr;
    static inline uint64_t s_lastRefresh = 0;
};
