#pragma once
// Process-wide texts of the simulation actors, filled once at program start.

void sacInitActorStatics();            // the transport text becomes "transport"
const char* sacGetTransportText();     // "" before sacInitActorStatics; at most 15 characters
