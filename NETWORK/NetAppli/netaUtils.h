#pragma once
// How the multiplayer layer talks to the interface: chat lines and timed localised messages (event 26
// while the network session page is active, else the in-game messages), the player name that
// "@@PLAYER_NAME" shows, connection errors (event 12). netaUtilsInit installs these as the network
// game's interface hooks. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>
#include <vector>

class netaNetworkController;
class vbaPage;
class vwMainInterface;

void netaUtilsInit(vwMainInterface* mainInterface, netaNetworkController* controller);
void netaUtilsShutdown();

// Event 26 with "name: message", or the message alone when the name is empty.
void netaDisplayChatLine(const kxWString& name, const kxWString& message);
// A key starting with "&": on the session page (when it is stored and active) its localised text with
// the tags replaced as event 26; out of play while the session page is stored but not shown yet, that
// text waits for the page (netaTakeWaitingLines); otherwise an in-game message shown for that many
// seconds.
void netaDisplayMessage(const char* key, float seconds);
// The texts that waited for the session page, oldest first (at most the page's chat lines); emptied.
void netaTakeWaitingLines(std::vector<kxWString>& lines);
void netaSetPlayerName(const kxWString& name);
// The name of the session's player in a slot (the station panels' owners); false when there is none.
bool netaPlayerNameOfSlot(int32_t slot, kxWString& name);
const kxWString& netaGetPlayerName();
void netaSetLobbyPage(vbaPage* page); // null: none
void netaReportConnectionError(int32_t code);
