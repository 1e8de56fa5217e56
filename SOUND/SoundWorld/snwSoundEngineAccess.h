#pragma once
// The sound engine the game's sound objects play through: the process-wide engine while it is started,
// null in silent mode (no engine, or one that did not start). Every sound operation of the game asks
// here first and does nothing without it.
#include "KXLIB/Sound/msSoundCommon.h"

class msSoundEngine;
class msSoundWave;

msSoundEngine* snwGetEngine();
// The channel of a handle while it is open (the handle's generation still current); null otherwise.
msSoundWave* snwGetWave(msSoundHandle handle);
inline bool snwIsNoSound(msSoundHandle handle) { return (handle & 0xFFFFu) == 0xFFFFu; }
