#include "NETWORK/NetGame/netgNetworkManager.h"

netgNetworkManager::netgNetworkManager()
{
    SetName("NetworkManager");
}

netgNetworkManager::~netgNetworkManager() = default;
