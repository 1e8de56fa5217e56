#pragma once
// What the sound library's parts share: the handle of an open sound, the parameter block every
// channel copies from its database element, the voices' driver and 3D provider that the engine
// publishes, and the distance priority.
#include <cstdint>

struct plAudioDriver;
struct plAudioProvider;

// High 16 bits: generation; low 16 bits: channel slot 0..31. A low word of 0xFFFF means no sound.
using msSoundHandle = uint32_t;
constexpr msSoundHandle msSOUND_NO_HANDLE = 0xFFFFFFFFu;
constexpr int32_t msSOUND_CHANNELS = 32;

// The eleven values of a database element that every channel copies when it opens.
struct msSoundParams
{
    bool useStreaming = false;
    bool use3D = false;
    bool loop = false;
    bool keepInMemory = false;
    int32_t priority = 100;
    int32_t category = -1;
    int32_t userParam = -1;
    int32_t startDelay = -1; // milliseconds; -1 none
    int32_t volume = 100;    // 0..100
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
};

// The digital driver (2D samples and streams) and the 3D provider (3D samples) the channels allocate
// their voices on; null while the engine has not published them.
void msSoundSetDigitalDriver(plAudioDriver* driver);
plAudioDriver* msSoundGetDigitalDriver();
void msSoundSet3DProvider(plAudioProvider* provider);
plAudioProvider* msSoundGet3DProvider();

// Distance priority: with d the distance of the two positions, base - truncate((d - reference) x
// coefficient) when d is not below reference, else base; clamped to 0..100.
void msSoundSetPriorityCoefficient(float coefficient); // 0.625 until set
float msSoundGetPriorityCoefficient();
int32_t msSoundComputePriority(const float listener[3], const float sound[3], float reference, int32_t base);
