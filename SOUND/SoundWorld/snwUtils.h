#pragma once
// Writes the player's sound settings back into the player's start-up file "Save/Config/Start.ini",
// which the start-up runs after the shipped "Data/Config/Start.ini" so that its values win. The
// player's file begins as a copy of the shipped one at the first write; the shipped one is never
// written. Each key's value is replaced in place (line ends and the rest of the text kept) and the
// file is replaced whole (written beside it and renamed). Nothing is written when the file cannot be
// read, or when it holds none of the keys to write. Reports go to channel -1.
#include <cstdint>

class snwSoundListener;

namespace snwUtils
{
inline constexpr const char* USER_START_FILE = "Save/Config/Start.ini";
inline constexpr const char* SHIPPED_START_FILE = "Data/Config/Start.ini";

// sndStreamVolume, snd2DVolume, snd3DVolume and sndMasterVolume ("%d"). False when nothing was written.
bool SaveVolumes(int32_t master, int32_t stream, int32_t volume2D, int32_t volume3D);
// Country (the brigade's country suffix, "_us"). A file without the key reports "Can't read data in
// '%s'." and is not written. False when nothing was written.
bool SaveCountry(const char* suffix);
// sndListenerCoeff, sndDopplerFactor and sndRolloffFactor ("%f").
bool SaveListenerSettings(const snwSoundListener& listener);
// The number of times the player's file was written since the program started (tests, benches).
uint32_t GetWriteCount();
} // namespace snwUtils
