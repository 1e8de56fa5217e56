#pragma once
// What the network pages need of the network controller, which lies above them: switching the
// network-game mode and telling the network layer which page shows its messages. The controller
// installs the functions; until then the pages set the simulation's network-game switch themselves and
// the messages go to the game's message area. Main thread only.
class vbaPage;

struct vmNetworkLink
{
    void (*setNetworkGame)(bool on) = nullptr;
    void (*setLobbyPage)(vbaPage* page) = nullptr; // null: none
};

void vmSetNetworkLink(const vmNetworkLink& link);
const vmNetworkLink& vmGetNetworkLink();

// The network-game mode on or off (the installed function, else the simulation settings' switch).
void vmSetNetworkGame(bool on);
