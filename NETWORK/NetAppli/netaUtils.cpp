#include "NETWORK/NetAppli/netaUtils.h"

#include "APPLI/AppliGame/agGameManager.h"
#include "APPLI/AppliScript/ascGameAccess.h"
#include "NETWORK/NetGame/netgInterfaceHooks.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPage.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewMenu/vmNetworkLink.h"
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
    vmSetNetworkLink(link);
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
    if (s_lobbyPage && s_lobbyPage->IsActive())
    {
        kxWString text;
        agGetLocalizedText(key, text);
        vbaServices::s_ReplaceTextTags(text);
        if (vbaInterfaceEventStack* events = Events())
            events->PushChatLine(text);
        return;
    }
    if (vpMessagesManager* messages = ascGame::Messages())
        messages->AddMessage(nullptr, key, 0.0f, 0.0f, seconds);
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
