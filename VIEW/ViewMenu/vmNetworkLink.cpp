/*
 * Keeps a copy of the installed network link, empty until one is set, and switches the
 * network-game mode through the menu hook or the settings.
 */
#include "VIEW/ViewMenu/vmNetworkLink.h"

#include "SIMU/SimuBase/sbSimuSettings.h"
#include "VIEW/ViewMenu/vmMenuHooks.h"

namespace
{
vmNetworkLink s_link;
}

void vmSetNetworkLink(const vmNetworkLink& link)
{
    s_link = link;
}

const vmNetworkLink& vmGetNetworkLink()
{
    return s_link;
}

void vmSetNetworkGame(bool on)
{
    if (vmGetMenuHooks().setNetworkGame)
        vmGetMenuHooks().setNetworkGame(on);
    else if (sbSimuSettings* settings = sbSimuSettings::s_Get())
        settings->networkGame = on;
}
