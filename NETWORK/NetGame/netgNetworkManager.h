#pragma once
// The network manager: the component manager of the multiplayer layer ("NetworkManager"), last in
// the manager hub. The world manager creates it, runs its Create and deletes it; the hub gives it
// the level data of level files of version 4 or later only. The multiplayer layer's components and
// level data come with that layer: so far it follows the manager protocol of its base. Main thread
// only.
#include "WORLD/WorldEntity/weComponentManager.h"

class netgNetworkManager : public weComponentManager
{
public:
    netgNetworkManager(); // named "NetworkManager"
    ~netgNetworkManager() override;
};
