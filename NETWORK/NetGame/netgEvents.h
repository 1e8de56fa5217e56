#pragma once
// The events of the game type: what the server's game type and its copies on the clients say to each
// other over their connections, guaranteed and in order. "s2c" events go from the server to a client,
// "c2s" events from a client to the server; a receiver refuses an event that comes the wrong way.
// Arguments are held decoded here; the connection carries them in its own wire form.
#include "KXLIB/Core/kxVector.h"

#include <cstdint>

enum class netgEventId : uint8_t
{
    s2cAddClient,              // buffer: name; flag: is my client; value: random seed; flag2: ready
    s2cRemoveClient,           // buffer: name
    s2cClientReadyToStartGame, // buffer: name; flag: ready
    s2cClientResetStatus,      // buffer: name
    s2cClientReadyToStartSim,  // buffer: name; flag: ready
    c2sSendChat,               // buffer: message
    s2cDisplayChatMessage,     // buffer: name; buffer2: message
    c2sSendEndSim,             // flag: mission success
    s2cSendEndSim,             // flag: mission success
    c2sSendCommand,            // buffer: command bytes; frame; buffer2: name
    s2cDispatchCommands,       // buffer: dispatch bytes; frame
    c2sSendSimuInfos,          // buffer: dump bytes; value: CRC-32; frame
    s2cClientStalled,          // buffer: name; value: netgStall (the player holds the lockstep, or no more)
    Count
};

// What s2cClientStalled says of a player.
enum netgStall : uint32_t
{
    netgSTALL_IN_STEP = 0, // he caught up: the game no longer waits for him
    netgSTALL_WAITED = 1,  // the game waits for his frames
    netgSTALL_DROPPED = 2, // he did not answer for too long and is dropped (his leave follows)
};

// The largest byte buffer an event argument may hold (a 10-bit count on the wire).
constexpr uint32_t netgMAX_EVENT_BUFFER = 1023;

struct netgEvent
{
    netgEventId id = netgEventId::Count;
    kxVector<uint8_t> buffer;
    kxVector<uint8_t> buffer2;
    int32_t frame = 0;
    uint32_t value = 0;
    bool flag = false;
    bool flag2 = false;
};

// True for the events a client sends to the server.
inline bool netgIsClientToServer(netgEventId id)
{
    return id == netgEventId::c2sSendChat || id == netgEventId::c2sSendEndSim || id == netgEventId::c2sSendCommand ||
           id == netgEventId::c2sSendSimuInfos;
}
