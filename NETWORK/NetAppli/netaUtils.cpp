#include "NETWORK/NetAppli/netaUtils.h"

#include "APPLI/AppliGame/agGameManager.h"
#include "APPLI/AppliScript/ascGameAccess.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmNetworkLink.h"
#include "VIEW/ViewMenu/vmPageNetworkSession.h"
#include "VIEW/ViewPanel/vpMessagesManager.h"
#include "VIEW/ViewPanel/vpPanelUnitControl.h"
#include "NETWORK/NetAppli/netaNetworkController.h"
#include "NETWORK/NetGame/netgGameType.h"
#include "NETWORK/NetGame/netgSessionManager.h"

namespace
{
vwMainInterface* s_mainInterface = nullptr;
netaNetworkController* s_controller = nullptr;
vbaPage* s_lobbyPage = nullptr;
kxWString s_playerName;
std::vector<kxWString> s_waitingLines; // for the session page, until it shows

// From the launch of a network mission (its start included) to the session's return to the lobby.
bool InPlay()
{
    netgSessionManager* sessions = s_controller ? s_controller->GetSessionManager() : nullptr;
    const netgGameType* game = sessions ? sessions->GetClientGameType() : nullptr;
    return sessions && (sessions->GetSessionState() != 0 || (game && game->IsInPlay()));
}

vbaInterfaceEventStack* Events()
{
    vbaServices* services = vbaServices::s_GetInstance();
    return services ? services->GetEventStack() : nullptr;
}
} // namespace

void netaUtilsInit(vwMainInterface* mainInterface, netaNetworkController* controller)
{
    s_mainInterface = mainInterface;
    s_controller = controller;
    s_playerName = kxWString();
    netgInterfaceHooks hooks;
    hooks.displayMessage = &netaDisplayMessage;
    hooks.displayChatLine = &netaDisplayChatLine;
    hooks.setPlayerName = &netaSetPlayerName;
    netgSetInterfaceHooks(hooks);
    // The session page shows the network's messages.
    vmNetworkLink link;
    link.setLobbyPage = &netaSetLobbyPage;
    link.takeWaitingLines = &netaTakeWaitingLines;
    vmSetNetworkLink(link);
    // The menu interface makes the session page before the network layer installs this link, so the
    // page's own registration at its creation found no link: it is taken here.
    s_lobbyPage = vmPageNetworkSession::s_Get();
    vpPanelUnitControl::s_SetPlayerNameSource(&netaPlayerNameOfSlot);
}

bool netaPlayerNameOfSlot(int32_t slot, kxWString& name)
{
    netgSessionManager* sessions = s_controller ? s_controller->GetSessionManager() : nullptr;
    const netgGameType* game = sessions ? sessions->GetClientGameType() : nullptr;
    if (!game || slot < 0 || slot >= static_cast<int32_t>(game->GetClients().size()))
        return false;
    name = game->GetClients()[static_cast<uint32_t>(slot)].name; // checked by the game type when it arrived
    return true;
}

void netaUtilsShutdown()
{
    vpPanelUnitControl::s_SetPlayerNameSource(nullptr);
    netgSetInterfaceHooks(netgInterfaceHooks());
    vmSetNetworkLink(vmNetworkLink());
    s_playerName = kxWString();
    s_waitingLines.clear();
    s_mainInterface = nullptr;
    s_controller = nullptr;
    s_lobbyPage = nullptr;
}

void netaDisplayChatLine(const kxWString& name, const kxWString& message)
{
    vbaInterfaceEventStack* events = Events();
    if (!events)
        return;
    kxWString line;
    if (name.GetLength() > 0)
    {
        line = name;
        line += u": ";
    }
    line += message.GetText();
    events->PushChatLine(line);
}

void netaDisplayMessage(const char* key, float seconds)
{
    if (!key || key[0] != '&')
        return;
    if (s_lobbyPage && (s_lobbyPage->IsActive() || !InPlay()))
    {
        kxWString text;
        agGetLocalizedText(key, text);
        vbaServices::s_ReplaceTextTags(text); // now: the player name tag changes with the next message
        if (s_lobbyPage->IsActive())
        {
            if (vbaInterfaceEventStack* events = Events())
                events->PushChatLine(text);
            return;
        }
        // Out of play with the session page not shown yet: a newcomer's joins (one for each player
        // already there and one for itself) come while the lobby page fades out, before the session
        // page shows, and the in-game messages are not drawn in the menus. They wait for the page,
        // which shows them when it opens; the page keeps only its last lines, so no more wait.
        s_waitingLines.push_back(text);
        if (s_waitingLines.size() > static_cast<size_t>(vmPageNetworkSession::CHAT_LINES))
            s_waitingLines.erase(s_waitingLines.begin());
        return;
    }
    s_waitingLines.clear(); // in play: what came before the launch is old news
    if (vpMessagesManager* messages = ascGame::Messages())
        messages->AddMessage(nullptr, key, 0.0f, 0.0f, seconds);
}

void netaTakeWaitingLines(std::vector<kxWString>& lines)
{
    lines = std::move(s_waitingLines);
    s_waitingLines.clear();
}

void netaSetPlayerName(const kxWString& name)
{
    s_playerName = name;
    vbaServices::s_SetMessagePlayerName(name);
}

const kxWString& netaGetPlayerName()
{
    return s_playerName;
}

void netaSetLobbyPage(vbaPage* page)
{
    s_lobbyPage = page;
}

void netaReportConnectionError(int32_t code)
{
    if (vbaInterfaceEventStack* events = Events())
        events->PushEvent(vbaEVENT_NETWORK_ERROR, code);
}
