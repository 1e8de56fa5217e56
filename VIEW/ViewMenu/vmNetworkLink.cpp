#include "VIEW/ViewMenu/vmNetworkLink.h"

#include "SIMU/SimuBase/sbSimuSettings.h"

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
    if (s_link.setNetworkGame)
        s_link.setNetworkGame(on);
    else if (sbSimuSettings* settings = sbSimuSettings::s_Get())
        settings->networkGame = on;
}
