#pragma once
// The game's sounds: short PCM WAV files (tones, seeded noise, a streamed music loop) and the sound
// database "Data/Sound/SoundDB.INI" that describes them, both made from one table.
#include <string>
#include <vector>

std::vector<std::string> cgSoundPaths();
bool cgWriteSounds(const std::string& folder);
// Failures: a WAV whose header does not describe its samples, a database section without its file.
int cgCheckSounds(const std::string& folder);
