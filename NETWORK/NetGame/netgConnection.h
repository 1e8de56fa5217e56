#pragma once
// One end of a player's connection as the network game sees it: the name the player gave when
// connecting and the posting of game-type events to the other end (guaranteed, in order). The
// network layer's connection implements it; the game type keeps these pointers in its client records
// and is told before one goes away (netgGameType::RemoveClient). Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

struct netgEvent;

class netgConnection
{
public:
    virtual const kxWString& GetPlayerName() const = 0;
    // Queues the event for the other end. An argument buffer above netgMAX_EVENT_BUFFER bytes cannot
    // travel: the connection reports it and drops the event.
    virtual void PostGameEvent(const netgEvent& event) = 0;
    // The smoothed round-trip time in milliseconds (0 before the first measure).
    virtual float GetPingTime() const { return 0.0f; }
    // Server side: ends the connection, telling the other end why (a localised key); the server
    // game then removes the player as one who left. Does nothing where a connection cannot be ended.
    virtual void Drop(const char* reasonKey) { (void)reasonKey; }

protected:
    ~netgConnection() = default;
};
