#pragma once
// The local host's network addresses, looked up once at start-up (netgGetLocalHostAddresses) for the
// network layer, which offers them to a host's players. IPv4 only, as the game's peers speak it;
// loopback included. Main thread only.
#include "KXLIB/Core/kxVString.h"

#include <cstdint>

// Looks the addresses up (dotted quads, in the order the system lists its interfaces, without
// duplicates) and keeps them; a later call looks again. The count found; 0 when the system gives
// none (nothing reported: a machine without a network still plays alone).
int32_t netgGetLocalHostAddresses();
// The addresses of the last look-up; empty before the first.
const kxVString& netgGetLocalAddressList();
