/*
 * Forwards interface calls to a shared set of function pointers; a call whose pointer is null does
 * nothing.
 */
#include "NETWORK/NetGame/netgInterfaceHooks.h"

namespace
{
netgInterfaceHooks s_hooks;
}

void netgSetInterfaceHooks(const netgInterfaceHooks& hooks)
{
    // Replaces the whole set, so a pointer left null in the argument switches off a hook installed
    // earlier.
    s_hooks = hooks;
}

const netgInterfaceHooks& netgGetInterfaceHooks()
{
    return s_hooks;
}

void netgDisplayMessage(const char* key, float seconds)
{
    if (s_hooks.displayMessage)
        s_hooks.displayMessage(key, seconds);
}

void netgDisplayChatLine(const kxWString& name, const kxWString& message)
{
    if (s_hooks.displayChatLine)
        s_hooks.displayChatLine(name, message);
}

void netgSetMessagePlayerName(const kxWString& name)
{
    if (s_hooks.setPlayerName)
        s_hooks.setPlayerName(name);
}
