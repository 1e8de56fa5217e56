#pragma once
// The game's sounds: short PCM WAV files (chimes, ticks, seeded noise, engines, streamed music) and
// the sound database "Data/Sound/SoundDB.INI" that describes them, both made from one table. Every
// sound is levelled to one loudness with its peaks under a ceiling (contentgenMusic.h).
#include <string>
#include <vector>

std::vector<std::string> cgSoundPaths();
bool cgWriteSounds(const std::string& folder);
// Failures: a WAV whose header does not describe its samples, a database section without its file.
int cgCheckSounds(const std::string& folder);
// Measures every generated sound under the folder, each WAV and each movie's decoded sound, prints a
// line of levels for each and counts those whose peak is above CG_PEAK_DBFS or whose loudness is off
// CG_LOUDNESS_DBFS by more than CG_LOUDNESS_TOLERANCE_DB, and the music (the pieces and the movies'
// scores) that is a few plain tones (more than CG_MUSIC_TOP_BINS_SHARE of a second's power in eight
// frequency bins).
int cgCheckSoundLevels(const std::string& folder);
