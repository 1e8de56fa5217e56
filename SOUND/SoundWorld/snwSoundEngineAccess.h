#pragma once
// The sound engine the game's sound objects play through: the process-wide engine while it is started,
// null in silent mode (no engine, or one that did not start). Every sound operation of the game asks
// here first and does nothing without it.
#include "KXLIB/Sound/msSoundCommon.h"
#include "KXLIB/math/mmPnt3.h"

class msSoundEngine;
class msSoundWave;

msSoundEngine* snwGetEngine();
// The channel of a handle while it is open (the handle's generation still current); null otherwise.
msSoundWave* snwGetWave(msSoundHandle handle);
inline bool snwIsNoSound(msSoundHandle handle) { return (handle & 0xFFFFu) == 0xFFFFu; }
// The engine listener's position in centimetres; false (out untouched) without a listener.
bool snwGetListenerPosition(mmPnt3<float>& out);
float snwDistance(const mmPnt3<float>& a, const mmPnt3<float>& b);
