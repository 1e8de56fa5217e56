#pragma once
// What the sound module reads from the mission settings, and the values of the fire sounds that the
// sound manager takes from them at each level.
#include <cstdint>

// The mission settings' value of a key, or fallback when it is absent or of another type.
float snwMissionFloat(const char* group, const char* key, float fallback);
uint32_t snwMissionU32(const char* group, const char* key, uint32_t fallback);
bool snwMissionBool(const char* group, const char* key); // absent: false

// Fire sound scale: levels of one full scale and the intensity of that scale (10 and 500 until a
// level is read), and the priority points lost per metre beyond a 3D sound's minimum range.
struct snwFireSoundScale
{
    uint32_t levels = 10;
    float maxIntensity = 500.0f;
};
snwFireSoundScale& snwGetFireSoundScale();
