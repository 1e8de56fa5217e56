/*
 * Runs the room where players gather before a network mission: player rows, chat, the mission,
 * mode, difficulty and station choices, and the ready and launch buttons. Choices made here go
 * into the profile and into m_settings, which is sent whole through the session manager; the
 * session's own settings come back through OnLobbyChanged, which copies them into the widgets, the
 * profile and m_settings. Build must find the widgets before Activate fills them. Update then
 * drains the interface events, steps the fades and rebuilds the player rows. The static handlers
 * and callbacks reach the page through s_page.
 */
#include "VIEW/ViewMenu/vmPageNetworkSession.h"

#include "APPLI/AppliData/adtCampaignStatus.h"
#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMissionInfo.h"
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/OverlayWidget/moWidgetButton.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "KXLIB/OverlayWidget/moWidgetVScrollBar.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmNetworkLink.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Null when there is no widget manager, one reason why the page tests its widget members before it
// uses them.
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

// The cast is checked at run time, so a widget of another class under the same name gives null as
// well.
template <class W> W* FindAs(const char* name)
{
    return dynamic_cast<W*>(Find(name));
}

dwDisplayManager* Display()
{
    return dwDisplayManager::s_GetInstance();
}

// Without a display manager the fade counts as over; otherwise the page would wait for ever in its
// fade-in or on its way back to the lobby.
bool FadeOver()
{
    const dwDisplayManager* display = Display();
    return !display || display->GetFadeRemaining() <= 0.0f;
}

adtMultiplayerProfile* Profile()
{
    adtGameData* data = adtGameData::s_Get();
    return data ? data->GetMultiplayerProfile() : nullptr;
}

adtCampaignStatus* Campaign()
{
    adtGameData* data = adtGameData::s_Get();
    return data ? data->GetCampaignStatus() : nullptr;
}

netgSessionManager* Session()
{
    return netgSessionManager::s_Get();
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}

// A text key's localised text; a text that is no key, or a key without text, as it is.
kxWString Localized(const char* key)
{
    // A null key fails the lookup test and ends as an empty string, so callers need not check it.
    kxWString out;
    if (moWidgetManager* widgets = moWidgetManager::s_Get(); widgets && key && key[0] == '&')
        widgets->GetText(key, out);
    return out.IsEmpty() ? kxToWideString(kxString(key ? key : "")) : out;
}

// The manager's edit focus is given up first, then the edit leaves its edit mode. An edit that is
// not editing is left alone, so this may be called at each deactivation.
void StopEditing(moWidgetEditText* edit)
{
    if (!edit || !edit->IsEditing())
        return;
    if (moWidgetManager* widgets = moWidgetManager::s_Get())
        widgets->SetEditFocus(edit, false);
    edit->SetEditMode(false);
}

void SetButtonState(moWidgetButton* button, bool pressed)
{
    if (button)
        button->SetStateIfChanged(pressed ? vmPageNetworkSession::PRESSED : vmPageNetworkSession::RELEASED);
}

// The missions the list shows in a mode: cooperative ones, or the campaigns' in order.
const kxVector<adtMissionInfo*>* Missions(int32_t mode)
{
    // The pointer returned leads into the campaign status, which goes on owning the vector. A mode
    // other than 1 gives the campaign missions.
    const adtCampaignStatus* status = Campaign();
    if (!status)
        return nullptr;
    return mode == 1 ? &status->GetCoopMissions() : &status->GetCampaignMissions();
}

const adtMissionInfo* MissionAt(int32_t mode, int32_t index)
{
    // Null for an index outside the list, so an index out of the session's settings may be asked
    // for without a check by the caller.
    const kxVector<adtMissionInfo*>* missions = Missions(mode);
    if (!missions || index < 0 || index >= static_cast<int32_t>(missions->size()))
        return nullptr;
    return (*missions)[index];
}

// The missions the list offers: every cooperative one; on the host the campaign's up to its first
// locked mission, on a client all of them.
int32_t OfferedMissions(int32_t mode, bool host)
{
    const kxVector<adtMissionInfo*>* missions = Missions(mode);
    if (!missions)
        return 0;
    // Counting stops at the first locked mission: with unlocked, unlocked, locked, unlocked the
    // host is offered 2. What is offered is thus the front part of the vector, so line i of the
    // list is mission i and a selected line can be stored as a mission index.
    int32_t count = 0;
    for (const adtMissionInfo* mission : *missions)
    {
        if (mode == 0 && host && !mission->IsUnlocked())
            break;
        ++count;
    }
    return count;
}

bool IsEnter(intptr_t key)
{
    // Just the low 16 bits are compared with 13, the carriage return, so what the upper bits carry
    // does not matter.
    return (static_cast<uint32_t>(key) & 0xFFFFu) == 13u;
}
} // namespace

int32_t vmPageNetworkSession::s_StationOwner(int32_t players, int32_t station)
{
    // The row is the number of players, the column the station, the value the owner's index among
    // the clients. With 3 players, station 1 is owner 0 and station 3 is owner 2. Two rules must
    // hold if this table changes: an owner is below the number of players, since RefreshPlayers
    // indexes the clients with it, and one owner's stations stand side by side, since a change of
    // owner marks the start of a new player's row.
    static const int32_t owners[4][STATIONS] = {{0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 2}, {0, 1, 2, 3}};
    if (station < 0 || station >= STATIONS)
        return 0;
    // The clamp keeps the row inside the table: 0 players read the row for one, 6 players the row
    // for four.
    return owners[std::clamp(players, 1, 4) - 1][station];
}

vmPageNetworkSession::vmPageNetworkSession()
    : vbaPage(ID, "PAGE_NETWORK_SESSION", "BACKGROUND_SESSION_800")
{
    // The page built last takes s_page, and with it the events of the static handlers.
    s_page = this;
    m_work.Reserve(128);
    m_wideWork.Reserve(128);
    // The link's hooks are optional and are tested before each call.
    if (vmGetNetworkLink().setLobbyPage)
        vmGetNetworkLink().setLobbyPage(this);
    netgGameType::s_SetGhostAddedCB(&s_OnGhostAdded);
}

vmPageNetworkSession::~vmPageNetworkSession()
{
    // A page destroyed while active still holds its event consumer, which is given back here.
    if (m_listener)
        if (vbaInterfaceEventStack* events = Events())
            events->FreeConsumer(m_listener);
    // A later page may have taken s_page over; the link and the callbacks are then that page's and
    // must stay as they are.
    if (s_page == this)
    {
        s_page = nullptr;
        if (vmGetNetworkLink().setLobbyPage)
            vmGetNetworkLink().setLobbyPage(nullptr);
        netgGameType::s_SetGhostAddedCB(nullptr);
        netgGameType::s_SetLobbyChangedCB(nullptr);
    }
}

bool vmPageNetworkSession::IsHost() const
{
    const netgSessionManager* session = Session();
    return session && session->IsServerRunning();
}

bool vmPageNetworkSession::IsStationChoiceOpen() const
{
    return m_stationChoice && m_stationChoice->IsVisible();
}

bool vmPageNetworkSession::Build()
{
    // A widget that is not found leaves its member null; Build goes on and still returns true.
    m_page = Find(PAGE);
    m_workspace = Find(WORKSPACE);
    m_description = FindAs<moWidgetEditText>(DESCRIPTION);
    m_players = FindAs<moWidgetListBox>(PLAYERS);
    m_chat = FindAs<moWidgetListBox>(CHAT_OUTPUT);
    m_chatInput = FindAs<moWidgetEditText>(CHAT_INPUT);
    m_ipAddress = Find(IP_ADDRESS);
    m_modes[0] = FindAs<moWidgetButton>(MODE_SHARED);
    m_modes[1] = FindAs<moWidgetButton>(MODE_COOPERATIVE);
    m_missions = FindAs<moWidgetListBox>(MISSIONS);
    for (int32_t i = 0; i < 3; ++i)
        m_difficulties[i] = FindAs<moWidgetButton>(DIFFICULTY[i]);
    // STATION_BUTTON is a format that takes the slot number, from 0 to STATIONS - 1.
    for (int32_t i = 0; i < STATIONS; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, STATION_BUTTON, i);
        m_stationButtons[i] = Find(name);
    }
    m_stationChoice = Find(STATION_CHOICE);
    m_stationList = FindAs<moWidgetListBox>(STATION_LIST);
    m_ready = FindAs<moWidgetButton>(READY);
    m_launch = FindAs<moWidgetButton>(LAUNCH);
    // The rows write cells 0 to 3, so fewer than four columns would not do; a list that has more
    // keeps them.
    if (m_players && m_players->GetColumnCount() < 4)
        m_players->SetColumnCount(4);
    for (moWidgetListBox* list : {m_chat, m_missions, m_stationList})
        if (list && list->GetColumnCount() < 1)
            list->SetColumnCount(1);

    // CreateCallbacks has to come first, since the pointer from GetCallbacks is written through at
    // once. Several widgets may share a handler, which then tells them apart by the widget it is
    // given.
    const auto action = [](moWidget* widget, bool (*handler)(moWidget*, E_MO_ACTION, const T_MO_INPUT_STATE&)) {
        if (!widget)
            return;
        widget->CreateCallbacks();
        widget->GetCallbacks()->onButtonDown = handler;
    };
    const auto event = [](moWidget* widget, int32_t (*handler)(moWidget*, uint32_t, intptr_t, intptr_t, intptr_t, intptr_t)) {
        if (!widget)
            return;
        widget->CreateCallbacks();
        widget->GetCallbacks()->onEvent = handler;
    };
    for (moWidget* button : m_stationButtons)
        action(button, &s_OnStationSelectionCB);
    action(m_stationList, &s_OnStationSelectionValidateCB);
    action(m_modes[0], &s_OnGameMode);
    action(m_modes[1], &s_OnGameMode);
    action(m_missions, &s_OnMission);
    for (moWidgetButton* button : m_difficulties)
        action(button, &s_OnDifficulty);
    action(m_ready, &s_OnReady);
    action(m_launch, &s_OnLaunch);
    action(Find(BACK), &s_OnBack);
    event(m_description, &s_OnDescriptionEvent);
    event(m_chatInput, &s_OnChatEvent);

    // Page and station choice start hidden; Activate shows the page, a click on a station button
    // the choice.
    if (m_page)
        m_page->SetVisibleEnabled(false);
    if (m_stationChoice)
        m_stationChoice->SetVisibleEnabled(false);
    // One line per station name, in the profile's order: the line number selected later is itself
    // the station number that is stored and sent.
    if (m_stationList)
    {
        m_stationList->Clear();
        if (const adtMultiplayerProfile* profile = Profile())
            for (const kxString& name : profile->GetStationNames())
                if (moWidgetListBoxLine* line = m_stationList->AddLineTyped(m_oneCell))
                {
                    m_wideWork = Localized(name.GetText());
                    line->SetCellText(0, m_wideWork.GetText());
                }
        m_stationList->UpdateLinePositions();
    }
    return true;
}

// Carries out a server or client start asked for in the global settings. It acts when
// "NetworkLevel" is "GameSpy" in any letter case, and overwrites that value at the end, even when
// a running session was kept, so the next activation does not start again.
void vmPageNetworkSession::StartByMatchmaking()
{
    wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    if (!settings)
        return;
    // The value is copied into a string, and a setting that is not there reads as empty text.
    const auto text = [settings](const char* name) {
        const char* value = settings->GetString(name);
        return kxString(value ? value : "");
    };
    const kxString level = text("NetworkLevel");
    if (!level.EqualsNoCase("GameSpy"))
        return;
    const kxString address = text("NetworkAddress");
    const kxString type = text("NetworkType");
    const kxString name = text("NetworkName");
    // Network mode is switched on before the session is looked at, so it also holds when an
    // existing session is kept.
    vmSetNetworkGame(true);
    netgSessionManager* session = Session();
    // A session already hosted or joined (the console's "Server" or "Connect") is kept.
    const bool inSession = session && (session->IsServerRunning() ||
                                       (session->GetClientGame() && session->GetClientGame()->GetConnection()));
    if (session && !inSession)
    {
        if (type.EqualsNoCase("server"))
            session->CreateServer(address.GetText(), name.GetText(), 0); // "-server ADDRESS" binds it
        else if (type.EqualsNoCase("client"))
            session->Connect(address.GetText(), name.GetText());
    }
    settings->Set("NetworkLevel", "unknown"); // once
}

void vmPageNetworkSession::Activate(bool on)
{
    vbaPage::Activate(on);
    vbaInterfaceEventStack* events = Events();
    // Leaving undoes what activation set up: edits, station choice, lobby callback, visibility and
    // event consumer. m_listener goes back to 0, which means no consumer, so the next activation
    // allocates a new one.
    if (!on)
    {
        StopEditing(m_chatInput);
        StopEditing(m_description);
        CloseStationChoice();
        netgGameType::s_SetLobbyChangedCB(nullptr);
        if (m_page)
            m_page->SetVisibleEnabled(false);
        if (m_listener && events)
            events->FreeConsumer(m_listener);
        m_listener = 0;
        return;
    }
    // This has to run before IsHost is asked below, because a server created here makes this
    // player the host.
    StartByMatchmaking();
    if (vmGetNetworkLink().setLobbyPage)
        vmGetNetworkLink().setLobbyPage(this);
    netgGameType::s_SetLobbyChangedCB(&s_OnLobbyChanged);
    // A consumer still held is kept, so activating twice in a row does not allocate a second one.
    if (m_listener == 0 && events)
        m_listener = events->AllocConsumer();

    m_backRequested = false;
    if (m_chat)
    {
        // The chat gets its CHAT_LINES empty lines once, here. ShowChat just sets the text of
        // existing lines and would show nothing without them.
        m_chat->Clear();
        for (int32_t i = 0; i < CHAT_LINES; ++i)
            m_chat->AddLineTyped(m_oneCell);
        m_chat->UpdateLinePositions();
    }
    for (kxWString& text : m_chatTexts)
        text = kxWString();
    m_chatUsed = 0;
    // What the network said while the page was on its way (a newcomer's joins come during the lobby
    // page's fade-out).
    if (vmGetNetworkLink().takeWaitingLines)
    {
        // These lines are added after the chat has been cleared; earlier, the clearing would wipe
        // them.
        std::vector<kxWString> waiting;
        vmGetNetworkLink().takeWaitingLines(waiting);
        for (const kxWString& line : waiting)
            AddChatLine(line);
    }
    if (m_page)
    {
        m_page->SetVisible(true);
        m_page->SetEnabled(false); // input once the fade-in is over
    }
    // Update ends this state and gives the page its input; until then it does not touch the player
    // rows.
    m_fadingIn = true;
    if (dwDisplayManager* display = Display())
        display->FadeIn(FADE_SECONDS);

    // On a client these widgets stay visible but take no input: their contents follow the host
    // through OnLobbyChanged.
    const bool host = IsHost();
    if (m_description)
        m_description->SetEnabled(host);
    for (moWidget* widget : {static_cast<moWidget*>(m_modes[0]), static_cast<moWidget*>(m_modes[1]),
                             static_cast<moWidget*>(m_difficulties[0]), static_cast<moWidget*>(m_difficulties[1]),
                             static_cast<moWidget*>(m_difficulties[2]), static_cast<moWidget*>(m_missions)})
        if (widget)
            widget->SetEnabled(host);
    if (m_ipAddress)
        m_ipAddress->SetVisibleEnabled(host);

    adtMultiplayerProfile* profile = Profile();
    // The host starts from its own profile and announces the result. A client skips all this and
    // takes its values from the session's settings.
    if (host && profile)
    {
        if (m_description)
            m_description->SetText(profile->GetGameDescription().GetText());
        if (m_ipAddress)
        {
            m_wideWork = Localized("&IPAddress");
            if (const netgSessionManager* session = Session())
            {
                m_wideWork += u" ";
                m_wideWork += session->GetLocalAddresses().GetText();
            }
            m_ipAddress->SetText(m_wideWork.GetText());
        }
        // Any stored mode but 1 counts as 0. ApplyMode also fills the mission list for that mode.
        ApplyMode(profile->GetGameMode() == 1 ? 1 : 0);
        RefreshPlayers();
        ApplyDifficulty(std::clamp(profile->GetDifficulty(), 0, 2));
        // A stored difficulty outside 0 to 2 is pulled to the nearer end: 5 becomes 2, -1 becomes
        // 0.
        m_settings.difficulty = std::clamp(profile->GetDifficulty(), 0, 2);
        m_settings.gameMode = profile->GetGameMode() == 1 ? 1 : 0;
        // A stored mission the list does not offer falls back to its first one.
        const auto offered = [](int32_t mode, int32_t index) { return index >= 0 && index < OfferedMissions(mode, true) ? index : 0; };
        // Both modes' missions are checked, since the settings carry both whatever the mode. With
        // 3 campaign missions offered, a stored 2 is kept and a stored 5 becomes 0.
        m_settings.campaignMission = offered(0, profile->GetSharedMission());
        m_settings.cooperativeMission = offered(1, profile->GetCoopMission());
        m_settings.description = profile->GetGameDescription();
        // Only the copy that is sent is cut; the profile and the edit keep the full text.
        if (m_settings.description.GetLength() > netgSessionSettings::MAX_DESCRIPTION_UNITS)
            m_settings.description.Truncate(netgSessionSettings::MAX_DESCRIPTION_UNITS);
        // The clamp comes before the cast to unsigned: a stored -1 becomes 0 instead of a huge
        // station number.
        for (int32_t i = 0; i < STATIONS; ++i)
            m_settings.stations[i] = static_cast<uint32_t>(
                std::clamp(profile->GetChosenStation(i), 0, static_cast<int32_t>(netgSessionSettings::MAX_STATION)));
        // Sent last, once m_settings is complete, because the whole of it goes out.
        SendMission();
    }
    // Hidden until RefreshPlayers finds, on the host, that all clients are ready.
    if (m_launch)
        m_launch->SetVisibleEnabled(false);
    SetButtonState(m_launch, false);
    SetButtonState(m_ready, false);
    // A join refused or unanswered before the page showed: its event passed while the lobby faded out.
    if (netgSessionManager* session = Session())
        if (const int32_t code = session->TakeConnectionError(); code >= 0)
            HandleNetworkError(code);
}

void vmPageNetworkSession::Update(const cglSFrameInfo*)
{
    // Events are read before the fade states are looked at, so chat lines and errors that arrive
    // during a fade are handled too. Each event is passed back to GetNext to reach the one after
    // it.
    if (vbaInterfaceEventStack* events = m_listener ? Events() : nullptr)
        for (wbEvent* e = events->GetNext(m_listener, nullptr); e; e = events->GetNext(m_listener, e))
        {
            const vbaInterfaceEvent* typed = vbaInterfaceEvent::s_From(e);
            if (!typed)
                continue;
            if (e->type == vbaEVENT_NETWORK_ERROR)
            {
                if (netgSessionManager* session = Session())
                    session->TakeConnectionError(); // shown here, not again at the next activation
                if (!m_backRequested) // leaving already: one message is enough
                    HandleNetworkError(typed->GetPayload());
                else
                    CloseStationChoice();
            }
            else if (e->type == vbaEVENT_CHAT_LINE)
                AddChatLine(typed->wideText);
        }
    // Input is given once the fade is over. The return keeps the rest waiting, so a way back
    // requested during the fade-in is taken in a later update.
    if (m_fadingIn)
    {
        if (FadeOver())
        {
            if (m_page)
                m_page->SetEnabled(true);
            m_fadingIn = false;
        }
        return;
    }
    if (m_backRequested)
    {
        // s_OnBack starts a fade-out and the page change waits for it. HandleNetworkError requests
        // the way back without a fade, so the change can then follow in the same update.
        if (!FadeOver())
            return;
        if (vbaInterfaceEventStack* events = Events())
            events->PushChangeState(vbaSTATE_GENERIC_PAGE, "PAGE_NETWORK_LOBBY", 0);
        // Cleared so that the page change is pushed once, not again in each update until the page
        // is left.
        m_backRequested = false;
        return;
    }
    // The rows are rebuilt in each update that gets here, so ready states, pings and newcomers
    // show without an event of their own.
    RefreshPlayers();
}

const char* vmPageNetworkSession::s_ErrorText(intptr_t code)
{
    // Code 0 is an error like the others; Activate takes a negative code as nothing to report. A
    // code without a text gives null.
    switch (code)
    {
    case 0:
    case 2: return "&ServerLost";
    case 1: return "&NameAlreadyUsed";
    case 3: return "&WrongVersion";
    case 4: return "&ServerFull";
    case 5: return "&NoGameAnswered";
    case 6: return "&InvalidName";
    case 7: return "&NameNotShown";
    case 8: return "&DroppedNoAnswer";
    case 9: return "&NameHiddenCharacter";
    default: return nullptr;
    }
}

void vmPageNetworkSession::HandleNetworkError(intptr_t code)
{
    // A code with a text is told in a message box and sends the player back to the lobby. With an
    // unknown code the page stays, and just the station choice is closed.
    if (const char* key = s_ErrorText(code))
    {
        m_wideWork = Localized(key);
        if (vbaServices* services = vbaServices::s_GetInstance())
            services->ShowMessageBox(m_wideWork.GetText(), nullptr, MESSAGE_TYPE, nullptr, nullptr);
        m_backRequested = true;
    }
    CloseStationChoice();
}

void vmPageNetworkSession::AddChatLine(const kxWString& text)
{
    if (text.IsEmpty())
        return;
    // A line wider than the chat goes on as many lines as it needs, wrapped between words.
    std::vector<std::u16string> pieces;
    // Without a chat widget nothing can be wrapped, and the text is then stored as one piece.
    if (m_chat)
        pieces = m_chat->WrapText(text.GetText(), 0);
    if (pieces.empty())
        pieces.emplace_back(text.GetText());
    for (const std::u16string& piece : pieces)
    {
        if (piece.empty())
            continue;
        // With the array full, each text moves up one place and the oldest is lost. m_chatUsed
        // drops to CHAT_LINES - 1, so the write below lands in the last place and the count is
        // full again. A text of three pieces added to a full chat pushes out the three oldest
        // lines.
        if (m_chatUsed >= CHAT_LINES)
        {
            for (int32_t i = 0; i + 1 < CHAT_LINES; ++i)
                m_chatTexts[i] = m_chatTexts[i + 1];
            m_chatTexts[CHAT_LINES - 1] = kxWString();
            m_chatUsed = CHAT_LINES - 1;
        }
        m_chatTexts[m_chatUsed++] = kxWString(piece.c_str());
    }
    ShowChat();
}

void vmPageNetworkSession::ShowChat()
{
    // The texts are kept without the widget too, and GetChatLine still returns them.
    if (!m_chat)
        return;
    for (int32_t i = 0; i < CHAT_LINES; ++i)
        if (moWidgetListBoxLine* line = m_chat->GetLine(i))
            line->SetCellText(0, m_chatTexts[i].IsEmpty() ? nullptr : m_chatTexts[i].GetText());
    m_chat->UpdateLinePositions();
    // The newest line in view: the scroll position follows the share of the lines used.
    if (moWidgetVScrollBar* bar = m_chat->GetScrollBar())
    {
        // The multiplication comes before the division, as whole numbers would otherwise give 0
        // until the chat is full. With half of the lines used, the bar stands at half its range.
        const int32_t range = bar->GetRange();
        bar->SetScrollPosition(range * m_chatUsed / CHAT_LINES, range);
    }
    const int32_t hidden = std::max(0, CHAT_LINES - std::max(m_chat->GetFittingLineCount(), 1));
    m_chat->SetFirstVisibleLine(hidden * m_chatUsed / CHAT_LINES);
}

const kxWString& vmPageNetworkSession::GetChatLine(int32_t line) const
{
    // The result is a reference, so a line out of range needs an empty string that outlives the
    // call.
    static const kxWString none;
    return line >= 0 && line < CHAT_LINES ? m_chatTexts[line] : none;
}

void vmPageNetworkSession::CloseStationChoice()
{
    // Acts only while the choice is open, so callers may close it at any time without enabling a
    // workspace that this choice did not disable.
    if (m_stationChoice && m_stationChoice->IsVisible())
    {
        m_stationChoice->SetVisibleEnabled(false);
        if (m_workspace)
            m_workspace->SetEnabled(true);
    }
}

void vmPageNetworkSession::ApplyMode(int32_t mode)
{
    SetButtonState(m_modes[0], mode == 0);
    SetButtonState(m_modes[1], mode == 1);
    // The simulation is told at once whether stations belong to single players, which is so in
    // mode 1 alone.
    if (sbSimuSettings* simu = sbSimuSettings::s_Get())
        simu->perPlayerStations = mode == 1;
    // The mode must be stored before the list is filled, because FillMissionList reads it from
    // m_settings.
    m_settings.gameMode = mode;
    FillMissionList();
}

void vmPageNetworkSession::ApplyDifficulty(int32_t difficulty)
{
    // The three buttons work as one group: the one that matches is pressed, the others released.
    for (int32_t i = 0; i < 3; ++i)
        SetButtonState(m_difficulties[i], i == difficulty);
}

void vmPageNetworkSession::SendMission()
{
    netgSessionManager* session = Session();
    if (!session)
        return;
    // The settings hold one mission per mode; the mode decides which of them gives the name that
    // is sent.
    const int32_t index = m_settings.gameMode == 1 ? m_settings.cooperativeMission : m_settings.campaignMission;
    const adtMissionInfo* mission = MissionAt(m_settings.gameMode, index);
    // An index that matches no mission sends an empty name, but the settings still go out.
    session->SetMission(m_settings, mission ? mission->GetName().GetText() : "");
}

void vmPageNetworkSession::FillMissionList()
{
    if (!m_missions)
        return;
    m_missions->Clear();
    const adtMultiplayerProfile* profile = Profile();
    const int32_t mode = m_settings.gameMode;
    const kxVector<adtMissionInfo*>* missions = Missions(mode);
    const bool host = IsHost();
    // The host may see fewer missions than its clients, as its list ends before the first locked
    // campaign mission.
    const int32_t offered = OfferedMissions(mode, host);
    for (int32_t i = 0; missions && i < offered; ++i)
        if (moWidgetListBoxLine* line = m_missions->AddLineTyped(m_oneCell))
        {
            m_wideWork = Localized((*missions)[i]->GetName().GetText());
            line->SetCellText(0, m_wideWork.GetText());
        }
    m_missions->UpdateLinePositions();
    // The selection comes from the profile, not from m_settings. Without a profile, or with a
    // stored mission past the last line, no line is selected.
    const int32_t chosen = profile ? (mode == 1 ? profile->GetCoopMission() : profile->GetSharedMission()) : -1;
    m_missions->Select(chosen >= 0 && chosen < static_cast<int32_t>(m_missions->GetLineCount()) ? chosen : -1);
}

void vmPageNetworkSession::SetStationButton(int32_t row, const kxWString& name)
{
    // In the shared mode rows follow the clients, whose number may exceed the station buttons; a
    // row beyond them is ignored.
    if (row >= 0 && row < STATIONS && m_stationButtons[row])
        m_stationButtons[row]->SetText(name.GetText());
}

void vmPageNetworkSession::AddPlayerRow(const netgClientRecord& record, int32_t row, const char* stationKey, bool local)
{
    moWidgetListBoxLine* line = m_players ? m_players->AddLineTyped(m_playerLayout) : nullptr;
    const kxWString station = Localized(stationKey);
    SetStationButton(row, station);
    if (!line)
        return;
    m_wideWork = Localized(record.readyToStartGame ? "&ReadyStateYes" : "&ReadyStateNo");
    line->SetCellText(0, m_wideWork.GetText());
    line->SetCellText(1, record.name.GetText());
    line->SetCellText(2, station.GetText());
    if (moWidget* cell = line->GetCell(2))
        cell->SetEnabled(false);
    m_work.Format("%u", record.ping);
    m_wideWork = kxToWideString(m_work);
    line->SetCellText(3, m_wideWork.GetText());
    // The local player's row stands out by its colour.
    if (local)
        line->SetTextColor(0, 255, 0, 255);
}

void vmPageNetworkSession::AddReinforcementRow(int32_t row, const char* stationKey)
{
    // A station held by a player who already has a row further up: the line carries the
    // reinforcement label and the station, while the ready and ping cells stay unset.
    moWidgetListBoxLine* line = m_players ? m_players->AddLineTyped(m_playerLayout) : nullptr;
    const kxWString station = Localized(stationKey);
    SetStationButton(row, station);
    if (!line)
        return;
    m_wideWork = Localized("&Reinforcement");
    line->SetCellText(1, m_wideWork.GetText());
    line->SetCellText(2, station.GetText());
    if (moWidget* cell = line->GetCell(2))
        cell->SetEnabled(false);
    line->SetTextColor(255, 255, 255, 128);
}

void vmPageNetworkSession::RefreshPlayers()
{
    // Cleared before the session is asked for, so a session that has gone leaves an empty list and
    // not the last players seen.
    if (m_players)
        m_players->Clear();
    for (moWidget* button : m_stationButtons)
        if (button)
            button->SetVisibleEnabled(false);
    netgSessionManager* session = Session();
    const netgGameType* game = session ? session->GetClientGameType() : nullptr;
    if (!game)
        return;
    // Only the host gets here. The button goes away again as soon as a player is no longer ready.
    if (m_launch && session->IsServerRunning())
    {
        const netgServerGame* server = session->GetServerGame();
        m_launch->SetVisibleEnabled(server && server->AreAllClientsReady());
    }
    // The pressed looks follow the state: launch while a start is asked for, ready while this
    // player's row says so.
    SetButtonState(m_launch, session->IsStartRequested());
    const kxVector<netgClientRecord>& clients = game->GetClients();
    const kxWString& localName = game->GetLocalClientName();
    // The local player is recognised by name, ignoring letter case; no other identity is compared.
    const auto isLocal = [&](const netgClientRecord& record) { return record.name.EqualsNoCase(localName.GetText()); };
    for (const netgClientRecord& record : clients)
        if (isLocal(record))
            SetButtonState(m_ready, record.readyToStartGame);
    const netgSessionSettings& settings = game->GetSessionSettings();
    if (settings.gameMode != 1)
    {
        // In the shared mode each client has one row with the same label in place of a station.
        int32_t row = 0;
        for (const netgClientRecord& record : clients)
            AddPlayerRow(record, row++, "&ModeShared", isLocal(record));
    }
    else if (!clients.empty())
    {
        const adtMissionInfo* mission = MissionAt(1, settings.cooperativeMission);
        // Station rows exist for four players at most; clients beyond the fourth get none in this
        // mode.
        const int32_t players = std::min(static_cast<int32_t>(clients.size()), STATIONS);
        sbMissionSettings* missionSettings = sbMissionSettings::s_GetInstance();
        for (int32_t station = 0; station < STATIONS; ++station)
        {
            // Rows go by station here, not by client. With two clients, station 0 shows the first,
            // station 1 is a reinforcement, station 2 shows the second and station 3 is a
            // reinforcement.
            const int32_t owner = s_StationOwner(players, station);
            const char* nameKey = mission ? mission->GetReinforcementName(station).GetText() : "";
            // More than display: the mission settings receive each station's file and owner here,
            // so they stay up to date only while the rows are refreshed. Without a mission the
            // file is empty.
            if (missionSettings)
            {
                missionSettings->networkStations[station] = mission ? mission->GetReinforcementFile(station) : kxString();
                missionSettings->networkStationOwners[station] = owner;
            }
            // True where the owner differs from the previous station's, which relies on one
            // owner's stations being neighbours in the table of s_StationOwner.
            const bool firstOfOwner = station == 0 || s_StationOwner(players, station - 1) != owner;
            if (firstOfOwner)
                AddPlayerRow(clients[owner], station, nameKey, isLocal(clients[owner]));
            else
                AddReinforcementRow(station, nameKey);
        }
    }
    if (m_players)
        m_players->UpdateLinePositions();
}

void vmPageNetworkSession::s_OnLobbyChanged()
{
    if (s_page)
        s_page->OnLobbyChanged();
}

void vmPageNetworkSession::OnLobbyChanged()
{
    netgSessionManager* session = Session();
    const netgSessionSettings* settings = session ? session->GetSessionSettings() : nullptr;
    adtMultiplayerProfile* profile = Profile();
    if (!settings)
        return;
    const int32_t mode = settings->gameMode == 1 ? 1 : 0;
    // The profile is written only when a value differs, here and for the choices below.
    if (profile && profile->GetGameMode() != mode)
        profile->SetGameMode(mode);
    // This rebuilds the mission list from the profile's choice, so it must come before the lines
    // are counted and the session's mission is selected below.
    ApplyMode(mode);
    const int32_t difficulty = std::clamp(settings->difficulty, 0, 2);
    ApplyDifficulty(difficulty);
    if (profile && profile->GetDifficulty() != difficulty)
        profile->SetDifficulty(difficulty);
    m_settings.difficulty = difficulty;
    // Counted after the refill. Without a mission list the count is 0 and the range tests below
    // fail, so the null list is not used.
    const int32_t lines = m_missions ? static_cast<int32_t>(m_missions->GetLineCount()) : 0;
    if (mode == 1)
    {
        if (settings->cooperativeMission >= 0 && settings->cooperativeMission < lines)
        {
            m_missions->Select(settings->cooperativeMission);
            if (profile && profile->GetCoopMission() != settings->cooperativeMission)
                profile->SetCoopMission(settings->cooperativeMission);
        }
        const int32_t stations = m_stationList ? static_cast<int32_t>(m_stationList->GetLineCount()) : 0;
        for (int32_t slot = 0; slot < STATIONS; ++slot)
        {
            const int32_t station = static_cast<int32_t>(settings->stations[slot]);
            // A station number past the last line of the list is neither selected nor stored in
            // the profile.
            if (station >= stations)
                continue;
            m_stationList->Select(station);
            if (profile && profile->GetChosenStation(slot) != station)
                profile->SetChosenStation(slot, station);
        }
    }
    else if (settings->campaignMission >= 0 && settings->campaignMission < lines)
    {
        m_missions->Select(settings->campaignMission);
        if (profile && profile->GetSharedMission() != settings->campaignMission)
            profile->SetSharedMission(settings->campaignMission);
    }
    // m_settings takes over the session's values even where the list could not show them. The next
    // change sent from this page then starts from them instead of undoing what was set elsewhere.
    m_settings.campaignMission = settings->campaignMission;
    m_settings.cooperativeMission = settings->cooperativeMission;
    for (int32_t slot = 0; slot < STATIONS; ++slot)
        m_settings.stations[slot] = settings->stations[slot];
    if (m_description)
    {
        // Cut on a copy to what the edit can hold; m_settings below keeps the session's full
        // description. A limit of 0 or less means no cut.
        kxWString text = settings->description;
        const int32_t limit = m_description->GetMaxLength();
        if (limit > 0 && text.GetLength() > limit)
            text.Truncate(limit);
        m_description->SetText(text.GetText());
        m_description->SendEvent(moWidgetEditText::EV_CURSOR, text.GetLength()); // the caret after the text
    }
    m_settings.description = settings->description;
}

void vmPageNetworkSession::s_OnGhostAdded()
{
    if (netgSessionManager* session = Session())
    {
        // The order counts: the second call leaves this player not ready.
        session->SendReadyToStartGame(true);
        session->SendReadyToStartGame(false);
    }
    // The callback is set here whether or not the page is active, so settings can reach the page
    // before Activate; deactivation takes it off.
    netgGameType::s_SetLobbyChangedCB(&s_OnLobbyChanged);
}

bool vmPageNetworkSession::s_OnStationSelectionCB(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    if (!self || action != MO_ACTION_PRIMARY || !widget)
        return true;
    // The slot is remembered because the station list's handler is not told which button opened
    // the choice.
    for (int32_t slot = 0; slot < STATIONS; ++slot)
        if (self->m_stationButtons[slot] == widget)
            self->m_stationSlot = slot;
    if (self->m_stationChoice)
    {
        // The choice opens right below the button: same left edge, top at the button's y plus its
        // height.
        self->m_stationChoice->Move(widget->GetX(), widget->GetY() + widget->GetHeight(), true);
        self->m_stationChoice->SetVisibleEnabled(true);
    }
    // The workspace takes no input while the choice is open; closing the choice gives it back.
    if (self->m_workspace)
        self->m_workspace->SetEnabled(false);
    return true;
}

bool vmPageNetworkSession::s_OnStationSelectionValidateCB(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    if (!self || action != MO_ACTION_PRIMARY)
        return true;
    const int32_t station = self->m_stationList ? self->m_stationList->GetSelectedLine() : -1;
    // With no line selected, or a station above MAX_STATION, nothing is stored or sent and the
    // choice just closes.
    if (station >= 0 && station <= static_cast<int32_t>(netgSessionSettings::MAX_STATION))
    {
        if (adtMultiplayerProfile* profile = Profile())
            profile->SetChosenStation(self->m_stationSlot, station);
        netgSessionManager* session = Session();
        // The session's current stations are taken first, so that only the chosen slot changes. If
        // the session holds 2, 5, 1, 0 and slot 1 gets station 3, then 2, 3, 1, 0 is sent.
        if (const netgSessionSettings* shown = session ? session->GetSessionSettings() : nullptr)
            for (int32_t slot = 0; slot < STATIONS; ++slot)
                self->m_settings.stations[slot] = shown->stations[slot];
        self->m_settings.stations[self->m_stationSlot] = static_cast<uint32_t>(station);
        if (session)
            session->SendSessionSettings(self->m_settings);
    }
    self->CloseStationChoice();
    if (self->m_stationChoice)
        self->m_stationChoice->SetVisibleEnabled(false);
    if (self->m_workspace)
        self->m_workspace->SetEnabled(true);
    return true;
}

bool vmPageNetworkSession::s_OnGameMode(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    if (!self || action != MO_ACTION_PRIMARY)
        return true;
    // A widget other than the second mode button counts as mode 0.
    const int32_t mode = widget == self->m_modes[1] ? 1 : 0;
    if (adtMultiplayerProfile* profile = Profile())
        profile->SetGameMode(mode);
    // ApplyMode stores the new mode in m_settings; SendMission must follow it, as it picks the
    // mission by that mode.
    self->ApplyMode(mode);
    self->SendMission();
    return true;
}

bool vmPageNetworkSession::s_OnMission(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    if (!self || action != MO_ACTION_PRIMARY)
        return true;
    const int32_t line = self->m_missions ? std::max(self->m_missions->GetSelectedLine(), 0) : 0;
    adtMultiplayerProfile* profile = Profile();
    if (self->m_settings.gameMode == 1)
    {
        if (profile)
            profile->SetCoopMission(line);
        self->m_settings.cooperativeMission = line;
    }
    else
    {
        if (profile)
            profile->SetSharedMission(line);
        self->m_settings.campaignMission = line;
    }
    self->SendMission();
    return true;
}

bool vmPageNetworkSession::s_OnDifficulty(moWidget* widget, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    if (!self || action != MO_ACTION_PRIMARY)
        return true;
    // Stays at 1 when the widget is none of the three buttons.
    int32_t difficulty = 1;
    for (int32_t i = 0; i < 3; ++i)
        if (self->m_difficulties[i] == widget)
            difficulty = i;
    if (adtMultiplayerProfile* profile = Profile())
        profile->SetDifficulty(difficulty);
    self->m_settings.difficulty = difficulty;
    self->ApplyDifficulty(difficulty);
    self->SendMission();
    return true;
}

bool vmPageNetworkSession::s_OnReady(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    netgSessionManager* session = Session();
    if (!self || action != MO_ACTION_PRIMARY || !self->m_ready || !session)
        return true;
    // A click turns this player's state as the room shows it; the look follows once the server tells.
    bool ready = self->m_ready->GetState() == PRESSED;
    // The state in the player's own record replaces the one read from the button, which counts
    // only while no record carries the local name.
    if (const netgGameType* game = session->GetClientGameType())
        for (const netgClientRecord& record : game->GetClients())
            if (record.name.EqualsNoCase(game->GetLocalClientName().GetText()))
                ready = !record.readyToStartGame;
    session->SendReadyToStartGame(ready);
    return true;
}

bool vmPageNetworkSession::s_OnLaunch(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    netgSessionManager* session = Session();
    if (!self || action != MO_ACTION_PRIMARY || !self->m_launch || !session)
        return true;
    // A click asks for the start, or takes back a start not yet begun; the look follows the request.
    session->SetStartRequested(!session->IsStartRequested() && session->GetSessionState() == 0);
    // Read back and not assumed: with a session state other than 0 the request above comes out
    // false, so a click cannot ask for a start then.
    SetButtonState(self->m_launch, session->IsStartRequested());
    // Done on each accepted click, whether it asks for the start or takes it back: the rows show
    // nobody ready until the records are updated.
    if (netgGameType* game = session->GetClientGameType())
        for (netgClientRecord& record : game->GetClients())
            record.readyToStartGame = false;
    return true;
}

bool vmPageNetworkSession::s_OnBack(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkSession* self = s_page;
    // A click that comes while the page is not active is ignored, so it starts no fade and no page
    // change.
    if (!self || action != MO_ACTION_PRIMARY || !self->IsActive())
        return true;
    if (netgSessionManager* session = Session())
        session->CreateGameClient();
    if (dwDisplayManager* display = Display())
        display->FadeOut(FADE_SECONDS, true);
    // Input goes off at once so that the button cannot be pressed again during the fade-out;
    // Update changes the page when the fade is over.
    if (self->m_page)
        self->m_page->SetEnabled(false);
    self->m_backRequested = true;
    return true;
}

int32_t vmPageNetworkSession::s_OnDescriptionEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    vmPageNetworkSession* self = s_page;
    adtMultiplayerProfile* profile = Profile();
    if (!self || widget != self->m_description || code != moWidget::EV_KEY_DOWN || !profile)
        return 0;
    const kxWString& text = widget->GetText();
    // The comparison ignores letter case, so turning "Alpha" into "alpha" is not stored while
    // typing. Enter stores the text in any case.
    if (IsEnter(a) || !text.EqualsNoCase(profile->GetGameDescription().GetText()))
    {
        profile->SetGameDescription(text);
        self->m_settings.description = text;
        // As in Activate, only the copy that is sent is cut, not the profile's text.
        if (self->m_settings.description.GetLength() > netgSessionSettings::MAX_DESCRIPTION_UNITS)
            self->m_settings.description.Truncate(netgSessionSettings::MAX_DESCRIPTION_UNITS);
        self->SendMission();
    }
    return 0;
}

int32_t vmPageNetworkSession::s_OnChatEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    vmPageNetworkSession* self = s_page;
    if (!self || widget != self->m_chatInput || code != moWidget::EV_KEY_DOWN || !IsEnter(a))
        return 0;
    const kxWString text = widget->GetText();
    // Enter on an empty field sends nothing, but the field still keeps the keys.
    if (!text.IsEmpty())
    {
        // Shown when the server relays it, like every other player's line.
        netgChatManager().SendChat(text);
        // Emptying the field also keeps the second event of the same Enter from sending the line
        // twice.
        widget->SetText(u"");
    }
    // The field keeps the keys for the next line. An Enter comes twice, as the key and as its
    // character, and the edit gives the keys up at the character, once the line has gone with the key.
    self->m_chatInput->SetEditMode(true);
    return 0;
}
