#pragma once
// What the network pages need of the network layer's interface side, which lies above them: which page
// shows the network's messages. The network controller installs it; until then the messages go to the
// game's message area. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <vector>

class vbaPage;

struct vmNetworkLink
{
    void (*setLobbyPage)(vbaPage* page) = nullptr; // null: none
    // The lines that came for the session page while it was not shown yet, oldest first; taken once.
    void (*takeWaitingLines)(std::vector<kxWString>& lines) = nullptr;
};

void vmSetNetworkLink(const vmNetworkLink& link);
const vmNetworkLink& vmGetNetworkLink();

// The network-game mode on or off: the menu hook when installed, else only the simulation settings'
// switch.
void vmSetNetworkGame(bool on);
