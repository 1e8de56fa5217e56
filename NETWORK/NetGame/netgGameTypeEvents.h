#pragma once
// The game type's events and object on the network layer: each event is a class of its own,
// "RPCEV_netgGameType_" and the event's name, guaranteed and ordered, allowed only in its direction;
// the object class is "netgGameType". A received event runs on the connection's game type: the
// server's (the connection's scope object) or the client's ghost, with the connection as source.
#include "NETWORK/NetGame/netgEvents.h"

class plNetBitStream;
class plNetConnection;

// Registers the event classes and the object class, once; every peer registers them before its
// first connection.
void netgRegisterGameTypeClasses();

// The wire form of an event's arguments (byte buffers with a 10-bit count, flags, 32-bit values).
void netgPackEvent(const netgEvent& event, plNetBitStream& stream);
// False (the stream's error flag set) when the arguments cannot be read.
bool netgUnpackEvent(netgEventId id, plNetBitStream& stream, netgEvent& event);
// Posts the event on the connection; false when the layer refuses it (not established, too large).
bool netgPostGameEvent(plNetConnection& connection, const netgEvent& event);
