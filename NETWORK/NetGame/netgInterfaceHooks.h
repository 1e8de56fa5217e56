#pragma once
// How the network game reaches the interface, which lies above it: timed localised messages, chat
// lines and the player name that messages show. The network controller installs the functions; until
// then (and in tests that install none) nothing is shown. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

struct netgInterfaceHooks
{
    void (*displayMessage)(const char* key, float seconds) = nullptr;
    void (*displayChatLine)(const kxWString& name, const kxWString& message) = nullptr;
    void (*setPlayerName)(const kxWString& name) = nullptr;
};

void netgSetInterfaceHooks(const netgInterfaceHooks& hooks);
const netgInterfaceHooks& netgGetInterfaceHooks();

void netgDisplayMessage(const char* key, float seconds);
void netgDisplayChatLine(const kxWString& name, const kxWString& message);
void netgSetMessagePlayerName(const kxWString& name);
