/*
 * Lets the player pick a network game from a refreshed list, join one by address or create one,
 * and then leads to the session page or back home. Answers gathered by the session browser are
 * copied into m_shown when the list is filled, and clicks and joins work on that copy. A join is
 * asked once and then polled from Update until it is let in or fails. Leaving has two halves:
 * Leave starts the fade-out and sets a request flag, and Update changes the state once the fade is
 * over. The widget handlers are static and reach the page through s_page.
 */
#include "VIEW/ViewMenu/vmPageNetworkLobby.h"

#include "APPLI/AppliData/adtGameData.h"
#include "APPLI/AppliData/adtMultiplayerProfile.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Graph3D/LowLevel/mgFontDx.h"
#include "KXLIB/OverlayWidget/moWidgetEditText.h"
#include "KXLIB/OverlayWidget/moWidgetListBox.h"
#include "KXLIB/OverlayWidget/moWidgetManager.h"
#include "NETWORK/NetGame/netbConnection.h"
#include "NETWORK/NetGame/netbWideString.h"
#include "NETWORK/NetGame/netgGame.h"
#include "NETWORK/NetGame/netgSessionList.h"
#include "NETWORK/NetGame/netgSessionManager.h"
#include "VIEW/ViewBase/vbaEStateType.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmNetworkLink.h"
#include "VIEW/ViewMenu/vmPageNetworkSession.h"

#include <chrono>
#include <cstring>
#include <string>

namespace
{
moWidget* Find(const char* name)
{
    const moWidgetManager* widgets = moWidgetManager::s_Get();
    return widgets ? widgets->FindWidget(name) : nullptr;
}

template <class W> W* FindAs(const char* name)
{
    return dynamic_cast<W*>(Find(name));
}

dwDisplayManager* Display()
{
    return dwDisplayManager::s_GetInstance();
}

adtMultiplayerProfile* Profile()
{
    adtGameData* data = adtGameData::s_Get();
    return data ? data->GetMultiplayerProfile() : nullptr;
}

// The list belongs to the session manager, so it is asked for again at each use and is null when
// there is no manager.
netgSessionList* Browser()
{
    netgSessionManager* session = netgSessionManager::s_Get();
    return session ? &session->GetSessionList() : nullptr;
}

// Without a display there is no fade to wait for; answering true keeps Update from waiting
// forever.
bool FadeOver()
{
    const dwDisplayManager* display = Display();
    return !display || display->GetFadeRemaining() <= 0.0f;
}

// A key without a translation comes back as its own text. FillSessionList relies on this for
// mission names, which show as the host sent them when no translation exists.
kxWString Localized(const char* key)
{
    kxWString out;
    if (moWidgetManager* widgets = moWidgetManager::s_Get())
        widgets->GetText(key, out);
    return out.IsEmpty() ? kxToWideString(kxString(key)) : out;
}

// The narrow text of an address edit: an address is ASCII, and a character beyond it becomes '?',
// which no address holds, so that the join is refused instead of going to another address.
kxString Narrow(const kxWString& text)
{
    kxString out;
    for (int32_t i = 0; i < text.GetLength(); ++i)
    {
        const char c[2] = {text[i] < 0x80 ? static_cast<char>(text[i]) : '?', 0};
        out += c;
    }
    return out;
}

// Whether the widget's font draws every character of the text; true without a font to ask.
bool FontDraws(const moWidget* widget, const kxWString& text)
{
    const mgFontDx* font = widget ? widget->GetStyle().GetFontObject() : nullptr;
    // The font test sits in the loop condition, so a missing widget or font skips the loop and
    // accepts the text. Spaces are passed over because a font may hold no glyph for them.
    for (int32_t i = 0; font && i < text.GetLength(); ++i)
        if (text[i] != u' ' && !font->FindGlyph(text[i]))
            return false;
    return true;
}

void StopEditing(moWidgetEditText* edit)
{
    if (!edit || !edit->IsEditing())
        return;
    if (moWidgetManager* widgets = moWidgetManager::s_Get())
        widgets->SetEditFocus(edit, false);
    edit->SetEditMode(false);
}

void SetEditText(moWidgetEditText* edit, const kxWString& text)
{
    if (edit)
        edit->SetText(text.GetText());
}
} // namespace

vmPageNetworkLobby::vmPageNetworkLobby()
    : vbaPage(ID, "PAGE_NETWORK_LOBBY", "BACKGROUND_LOBBY_800")
{
    s_page = this;
    m_work.Reserve(128);
    m_wideWork.Reserve(128);
    // The connection code calls back into s_IsNameShown, which looks up s_page at each call; the
    // destructor of the current page takes the callback out again.
    netbConnection::s_SetNameShownCallback(&s_IsNameShown);
}

vmPageNetworkLobby::~vmPageNetworkLobby()
{
    if (s_page == this)
    {
        s_page = nullptr;
        netbConnection::s_SetNameShownCallback(nullptr);
    }
}

bool vmPageNetworkLobby::s_IsNameShown(const kxWString& name)
{
    // The fonts that show a player's name: the alias edit, the session page's players and chat.
    const moWidget* fonts[] = {s_page ? s_page->m_alias : nullptr, Find(vmPageNetworkSession::PLAYERS),
                               Find(vmPageNetworkSession::CHAT_OUTPUT)};
    for (const moWidget* widget : fonts)
        if (!FontDraws(widget, name))
            return false;
    return true;
}

// Milliseconds of the steady clock, which does not run backwards, so the unsigned difference with
// s_lastRefresh in Update cannot wrap when the system time is changed.
uint64_t vmPageNetworkLobby::Now()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

bool vmPageNetworkLobby::Build()
{
    m_page = Find(PAGE);
    m_alias = FindAs<moWidgetEditText>(ALIAS);
    m_list = FindAs<moWidgetListBox>(SESSIONS);
    m_join = Find(JOIN);
    m_address = FindAs<moWidgetEditText>(ADDRESS);
    m_joinAddress = Find(JOIN_ADDRESS);
    m_create = Find(CREATE);
    m_back = Find(BACK);
    m_joinStatus = Find(JOIN_STATUS);
    m_cancelJoin = Find(CANCEL_JOIN);
    // FillSessionList writes cells 0 to 3 of each line. The count is raised when too small and
    // left alone when the layout already has more columns.
    if (m_list && m_list->GetColumnCount() < CELLS)
        m_list->SetColumnCount(CELLS);
    // The slot is a pointer to a member of moWidgetCallbacks, so one helper fills both the event
    // and the button slots. A widget the layout lacks is skipped, which is why the members are
    // tested for null wherever they are used.
    const auto install = [](moWidget* widget, auto slot, auto handler) {
        if (!widget)
            return;
        widget->CreateCallbacks();
        widget->GetCallbacks()->*slot = handler;
    };
    install(m_alias, &moWidgetCallbacks::onEvent, &s_OnAliasEvent);
    install(m_address, &moWidgetCallbacks::onEvent, &s_OnAddressEvent);
    install(m_list, &moWidgetCallbacks::onEvent, &s_OnSessionListEvent);
    install(m_join, &moWidgetCallbacks::onButtonDown, &s_OnJoinSession);
    install(m_joinAddress, &moWidgetCallbacks::onButtonDown, &s_OnJoinAddress);
    install(m_create, &moWidgetCallbacks::onButtonDown, &s_OnCreate);
    install(m_back, &moWidgetCallbacks::onButtonDown, &s_OnBack);
    install(m_cancelJoin, &moWidgetCallbacks::onButtonDown, &s_OnCancelJoin);
    if (m_page)
        m_page->SetVisibleEnabled(false);
    return true;
}

// The joining display is reset in both directions, so a page shown again does not start with its
// controls locked by an earlier join. Going off does not touch the connection: after a successful
// join the session page goes on with it.
void vmPageNetworkLobby::Activate(bool on)
{
    vbaPage::Activate(on);
    ShowJoining(false);
    if (!on)
    {
        StopEditing(m_alias);
        StopEditing(m_address);
        if (m_page)
            m_page->SetVisibleEnabled(false);
        return;
    }
    vmSetNetworkGame(true);
    if (netgSessionList* browser = Browser())
        browser->Refresh();
    // The request just made counts as the first refresh, so Update asks again a full REFRESH_MS
    // later and not in its first active frame.
    s_lastRefresh = Now();
    m_backRequested = m_sessionRequested = false;
    // The old selection goes before FillSessionList runs, which would otherwise look for its
    // address among the sessions and select it again.
    SelectLine(-1);
    if (m_join)
        m_join->SetEnabled(false);
    if (const adtMultiplayerProfile* profile = Profile())
    {
        SetEditText(m_alias, profile->GetAlias());
        SetEditText(m_address, kxToWideString(profile->GetAddress()));
    }
    FillSessionList();
    if (m_page)
    {
        m_page->SetVisible(true);
        m_page->SetEnabled(false); // input once the fade-in is over
    }
    m_fadingIn = true;
    if (dwDisplayManager* display = Display())
        display->FadeIn(FADE_SECONDS);
}

void vmPageNetworkLobby::Update(const cglSFrameInfo*)
{
    // Nothing else runs during the fade-in: no refresh, and no input, since the page widget is
    // still disabled.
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
    // A requested leave holds back refreshes and join polling while the screen fades out. The
    // flags are cleared after the push so that the state change is asked for once; back wins if
    // both are set.
    if (m_backRequested || m_sessionRequested)
    {
        if (!FadeOver())
            return;
        vbaServices* services = vbaServices::s_GetInstance();
        if (vbaInterfaceEventStack* events = services ? services->GetEventStack() : nullptr)
            events->PushChangeState(vbaSTATE_GENERIC_PAGE, m_backRequested ? "PAGE_HOME" : "PAGE_NETWORK_SESSION", 0);
        m_backRequested = m_sessionRequested = false;
        return;
    }
    if (m_joining)
        UpdateJoin();
    const uint64_t now = Now();
    if (now - s_lastRefresh > REFRESH_MS)
    {
        // Shows the answers that came in since the last request and only then asks again. The
        // other order could show an empty list, because a refresh may empty the browser's list
        // until hosts answer.
        FillSessionList();
        if (netgSessionList* browser = Browser())
            browser->Refresh();
        s_lastRefresh = now;
    }
}

// Remembers the host's address and the answer's nonce besides the line number, because the number
// loses its meaning when the list is sorted again. A line outside m_shown clears m_hasSelection
// but is still stored, so m_selected may index m_shown only while m_hasSelection is true.
void vmPageNetworkLobby::SelectLine(int32_t line)
{
    m_selected = line;
    m_hasSelection = false;
    if (line < 0 || line >= static_cast<int32_t>(m_shown.size()))
        return;
    m_hasSelection = true;
    m_selectedAddress = m_shown[line].address;
    m_selectedNonce = m_shown[line].nonce;
}

// Rebuilds the widget's lines from the browser's sorted sessions and carries the selection over to
// its new line. The Join button follows the result: enabled with a selected session that has room
// while no join is asked, disabled otherwise.
void vmPageNetworkLobby::FillSessionList()
{
    netgSessionList* browser = Browser();
    // An empty list for the reference to bind to when there is no browser; being static, it
    // outlives the call.
    static const std::vector<netgSessionInfo> none;
    const std::vector<netgSessionInfo>& sessions = browser ? browser->GetSorted() : none;
    if (m_list)
        m_list->Clear();
    // The selected session's line after the re-sort: the same answer when it is still listed, else
    // the same host's answer to a later refresh.
    int32_t found = -1;
    for (int32_t i = 0; m_hasSelection && i < static_cast<int32_t>(sessions.size()); ++i)
    {
        if (sessions[i].address != m_selectedAddress)
            continue;
        if (found < 0 || sessions[i].nonce == m_selectedNonce)
            found = i;
    }
    for (const netgSessionInfo& session : sessions)
    {
        moWidgetListBoxLine* line = m_list ? m_list->AddLineTyped(m_lineLayout) : nullptr;
        if (!line)
            continue;
        line->SetCellText(0, session.name.GetText());
        m_wideWork = Localized(session.mission.GetText());
        line->SetCellText(1, m_wideWork.GetText());
        // Three players of eight shows as "3/8"; at "8/8" the line is greyed below and cannot be
        // selected.
        m_work.Format("%d/%d", session.players, session.maxPlayers);
        m_wideWork = kxToWideString(m_work);
        line->SetCellText(2, m_wideWork.GetText());
        m_work.Format("%d", session.ping);
        m_wideWork = kxToWideString(m_work);
        line->SetCellText(3, m_wideWork.GetText());
        if (session.players >= session.maxPlayers)
            line->SetTextColor(128, 128, 128, 255);
    }
    if (m_list)
        m_list->UpdateLinePositions();
    // Copied in the order the lines were added, so a line number from the widget indexes it. The
    // join handlers clear the browser's list, which leaves this copy intact.
    m_shown = sessions;
    // A selected session that has filled up since the last refill loses its selection here, just
    // as one that is no longer listed.
    if (found >= 0 && sessions[found].players < sessions[found].maxPlayers)
    {
        m_selected = found;
        // The newer answer's nonce is kept, so the next refill looks for this answer and not for
        // one that has been replaced.
        m_selectedNonce = sessions[found].nonce;
        if (m_list)
            m_list->Select(found);
        if (m_join)
            m_join->SetEnabled(!m_joining); // no second join while one is asked
    }
    else
    {
        m_selected = -1;
        m_hasSelection = false;
        if (m_join)
            m_join->SetEnabled(false);
        if (m_list)
            m_list->Select(-1);
    }
}

// Starts the leave and returns; the page stays active until Update sees the end of the fade.
// Disabling the page widget keeps further clicks from asking for a second leave meanwhile.
void vmPageNetworkLobby::Leave(bool back)
{
    if (!IsActive())
        return;
    if (dwDisplayManager* display = Display())
        display->FadeOut(FADE_SECONDS, true);
    if (m_page)
        m_page->SetEnabled(false);
    (back ? m_backRequested : m_sessionRequested) = true;
}

int32_t vmPageNetworkLobby::s_OnAliasEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    vmPageNetworkLobby* self = s_page;
    adtMultiplayerProfile* profile = Profile();
    if (!self || !profile || widget != self->m_alias || code != moWidget::EV_KEY_DOWN)
        return 0;
    const kxWString& text = widget->GetText();
    // The key code is in the low 16 bits of the argument, and 13 is Enter. The profile is written
    // when the text differs by more than case, so changing "bob" to "Bob" reaches it with Enter.
    const bool enter = (static_cast<uint32_t>(a) & 0xFFFFu) == 13u;
    if (enter || !text.EqualsNoCase(profile->GetAlias().GetText()))
        profile->SetAlias(text);
    return 0;
}

int32_t vmPageNetworkLobby::s_OnAddressEvent(moWidget* widget, uint32_t code, intptr_t a, intptr_t, intptr_t, intptr_t)
{
    vmPageNetworkLobby* self = s_page;
    adtMultiplayerProfile* profile = Profile();
    if (!self || !profile || widget != self->m_address || code != moWidget::EV_KEY_DOWN)
        return 0;
    // Narrowed before the comparison, because the profile keeps the address as narrow text. The
    // same rule as for the alias applies: written when it differs beyond case, or on Enter.
    const kxString text = Narrow(widget->GetText());
    const bool enter = (static_cast<uint32_t>(a) & 0xFFFFu) == 13u;
    if (enter || !text.EqualsNoCase(profile->GetAddress().GetText()))
        profile->SetAddress(text);
    return 0;
}

int32_t vmPageNetworkLobby::s_OnSessionListEvent(moWidget* widget, uint32_t code, intptr_t, intptr_t, intptr_t, intptr_t)
{
    vmPageNetworkLobby* self = s_page;
    if (self && widget == self->m_list && code == moWidgetListBox::EV_CLICKED_COLUMN)
    {
        self->SelectLine(self->m_list->GetSelectedLine());
        // Only a session with room may be joined.
        bool room = false;
        // SelectLine has just set the flag, and m_shown may be indexed only if it is true. A click
        // on a full session, or on no line, leaves room false and the selection is undone below.
        if (self->m_hasSelection)
        {
            const netgSessionInfo& session = self->m_shown[self->m_selected];
            room = session.players < session.maxPlayers;
        }
        if (!room)
        {
            self->m_selected = -1;
            self->m_hasSelection = false;
            self->m_list->Select(-1);
        }
        if (self->m_join)
            self->m_join->SetEnabled(room);
    }
    return 0;
}

// Gives the key of the message to show, or null when the alias can be used. The blank and hidden
// character tests come first, so such a name gets NO_ALIAS even when a font could not draw it
// either. A null entry in fonts refuses nothing.
const char* vmPageNetworkLobby::s_AliasRefusal(const kxWString& alias, const moWidget* const* fonts, int32_t count)
{
    // Empty, or only spaces: the host's list would show a blank player; a character that shows
    // nothing (a zero-width space, a direction mark) would let a name read as another's.
    if (!netbHasVisibleCharacter(alias) || netbHasHiddenCharacter(alias))
        return NO_ALIAS;
    for (int32_t i = 0; i < count; ++i)
        if (!FontDraws(fonts[i], alias))
            return NAME_NOT_SHOWN;
    return nullptr;
}

// Shows the reason itself, so a caller just returns when the answer is true. Without the alias
// edit the name is empty and therefore refused.
bool vmPageNetworkLobby::RefuseAlias()
{
    const kxWString alias = m_alias ? m_alias->GetText() : kxWString();
    // The fonts that show the name: the edit's here, the player list's of the session page.
    const moWidget* fonts[] = {m_alias, Find(vmPageNetworkSession::PLAYERS)};
    const char* refusal = s_AliasRefusal(alias, fonts, 2);
    if (!refusal)
        return false;
    ShowMessage(refusal);
    return true;
}

void vmPageNetworkLobby::ShowMessage(const char* key)
{
    m_wideWork = Localized(key);
    if (vbaServices* services = vbaServices::s_GetInstance())
        services->ShowMessageBox(m_wideWork.GetText(), nullptr, MESSAGE_TYPE, nullptr, nullptr);
}

// Both callers have passed RefuseAlias, which refuses when the alias edit is missing; that is why
// m_alias is used here without a test. A new caller must make the same check first.
void vmPageNetworkLobby::Join(const kxString& address)
{
    netgSessionManager* session = netgSessionManager::s_Get();
    if (!IsActive() || !session)
        return;
    // An empty address stands for "nothing to join" and gets the same message as a refused
    // connect. Success means just that the connection was asked for; UpdateJoin finds out how it
    // ends.
    if (address.IsEmpty() || !session->Connect(address.GetText(), m_alias->GetText()))
    {
        ShowMessage(NO_ANSWER);
        return;
    }
    // "Joining 127.0.0.9 ...": the host as the player knows it (the kit's "IP:" prefix aside).
    const char* shown = address.GetText();
    if (std::strncmp(shown, "IP:", 3) == 0)
        shown += 3;
    m_wideWork = Localized(JOINING);
    const kxWString host = kxToWideString(kxString(shown));
    // The host is put in by replacing text, not by formatting, so other percent signs in a
    // translation stay as they are. With the host "lan1", "Joining %s ..." becomes "Joining lan1
    // ...", and a translation without "%s" gets the host added after a space.
    std::u16string text(m_wideWork.GetText(), static_cast<size_t>(m_wideWork.GetLength()));
    if (const size_t at = text.find(u"%s"); at != std::u16string::npos)
        text.replace(at, 2, host.GetText());
    else
        text += std::u16string(u" ") + host.GetText();
    m_joinText = kxWString(text.c_str());
    // Comes after m_joinText is set, because ShowJoining copies that text to the status widget.
    ShowJoining(true);
}

// Switches the controls between choosing and waiting, and sets m_joining, which makes Update poll
// the join. It changes the display alone: callers that give up a join also replace the game
// client.
void vmPageNetworkLobby::ShowJoining(bool joining)
{
    m_joining = joining;
    // While a join is asked only its cancel takes input; its words show where the address is joined.
    for (moWidget* w : {static_cast<moWidget*>(m_alias), static_cast<moWidget*>(m_address),
                        static_cast<moWidget*>(m_list), m_create, m_back, m_joinAddress})
        if (w)
            w->SetEnabled(!joining);
    // After a join ends, the button comes back only if a line is still selected; the list may have
    // been refilled without it in the meantime.
    if (m_join)
        m_join->SetEnabled(!joining && m_selected >= 0);
    if (joining)
    {
        StopEditing(m_alias);
        StopEditing(m_address);
    }
    if (m_joinAddress)
        m_joinAddress->SetVisible(!joining);
    if (m_joinStatus)
    {
        m_joinStatus->SetText(joining ? m_joinText.GetText() : u"");
        m_joinStatus->SetVisible(joining);
    }
    if (m_cancelJoin)
        m_cancelJoin->SetVisibleEnabled(joining);
}

// The test matters because CreateGameClient replaces the current client, which must not happen
// when no join is being asked.
void vmPageNetworkLobby::CancelJoin()
{
    if (!m_joining)
        return;
    if (netgSessionManager* session = netgSessionManager::s_Get())
        session->CreateGameClient(); // the connection asked goes: a late answer finds nobody
    ShowJoining(false);
}

// Polled from Update while m_joining is set, with three outcomes: still asking, let in, or failed.
// An error code of 0 or more counts as a failure even if the connection is not closed yet, and so
// does a missing session, client or connection.
void vmPageNetworkLobby::UpdateJoin()
{
    netgSessionManager* session = netgSessionManager::s_Get();
    const netgClientGame* client = session ? session->GetClientGame() : nullptr;
    const netbConnection* connection = client ? client->GetConnection() : nullptr;
    const int32_t code = session ? session->TakeConnectionError() : -1;
    if (code < 0 && connection && connection->GetState() != plNetConnection::State::Closed)
    {
        if (connection->GetState() != plNetConnection::State::Connected)
            return; // still asking
        // Let in: on to the session page, which shows what happens from now on.
        ShowJoining(false);
        // m_joining is already false here, so Update does not poll again during the fade-out. The
        // client is kept, since the session page takes over its connection.
        Leave(false);
        return;
    }
    // Refused, unanswered, or closed without a reason the player can be given: the lobby goes on.
    ShowJoining(false);
    // A fresh client replaces the failed one, so the next attempt does not start from a closed
    // connection.
    if (session)
        session->CreateGameClient();
    if (const char* key = vmPageNetworkSession::s_ErrorText(code))
        ShowMessage(key);
}

bool vmPageNetworkLobby::s_OnJoinSession(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkLobby* self = s_page;
    // RefuseAlias stands last because it opens a message box; the earlier tests keep that box from
    // appearing for another mouse action or while a join is already asked.
    if (!self || action != MO_ACTION_PRIMARY || self->m_joining || self->RefuseAlias())
        return true;
    // The line clicked, as the list shows it: the browser's own list may be empty between a refresh
    // and its answers.
    kxString address;
    // The address is copied out before the browser's list is cleared. Without a selection, or with
    // a full session, it stays empty and Join answers with its "no answer" message.
    if (self->m_hasSelection)
    {
        const netgSessionInfo& chosen = self->m_shown[self->m_selected];
        if (chosen.players < chosen.maxPlayers)
            address = kxString(chosen.address.ToString().c_str()); // "IP:" address ":" port
    }
    if (netgSessionList* browser = Browser())
        browser->GetSorted().clear();
    self->Join(address);
    return true;
}

bool vmPageNetworkLobby::s_OnJoinAddress(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkLobby* self = s_page;
    if (!self || action != MO_ACTION_PRIMARY || self->m_joining || self->RefuseAlias())
        return true;
    const kxString address = self->m_address ? Narrow(self->m_address->GetText()) : kxString();
    // The browser's list is kept when no address was typed, as Join will then refuse and the
    // player stays with the sessions shown.
    if (netgSessionList* browser = Browser(); browser && !address.IsEmpty())
        browser->GetSorted().clear();
    self->Join(address);
    return true;
}

bool vmPageNetworkLobby::s_OnCreate(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    vmPageNetworkLobby* self = s_page;
    // There is no test for a running join here: ShowJoining disables this button and the back
    // button for as long as one is asked.
    if (!self || action != MO_ACTION_PRIMARY || self->RefuseAlias())
        return true;
    const kxWString alias = self->m_alias ? self->m_alias->GetText() : kxWString();
    netgSessionManager* session = netgSessionManager::s_Get();
    if (session && !alias.IsEmpty() && !session->CreateServer("", alias, 0))
    {
        // The server did not start (its port is held, say): the lobby stays and shows the reason.
        if (vbaServices* services = vbaServices::s_GetInstance())
        {
            const kxWString why = kxToWideString(session->GetServerError());
            services->ShowMessageBox(why.GetText(), nullptr, MESSAGE_TYPE, nullptr, nullptr);
        }
        return true;
    }
    // The host takes the same way out as a player who was let in: Update opens the session page
    // after the fade.
    self->Leave(false);
    return true;
}

bool vmPageNetworkLobby::s_OnCancelJoin(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (vmPageNetworkLobby* self = s_page; self && action == MO_ACTION_PRIMARY)
        self->CancelJoin();
    return true;
}

// Only asks for the leave; the home page opens from Update when the fade-out has ended.
bool vmPageNetworkLobby::s_OnBack(moWidget*, E_MO_ACTION action, const T_MO_INPUT_STATE&)
{
    if (vmPageNetworkLobby* self = s_page; self && action == MO_ACTION_PRIMARY)
        self->Leave(true);
    return true;
}
