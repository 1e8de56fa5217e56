#pragma once
// The audio layer: digital driver, 3D provider and listener, 2D and 3D samples and streams, played by
// OpenAL Soft. Only this folder includes the OpenAL headers; the engine's sound library calls these
// functions and never sees an OpenAL name.
//
// Coordinates: callers give positions, velocities and directions in the game's frame (right-handed,
// z up, forward -Y); the layer turns them into OpenAL's frame (right-handed, y up, forward -z) by one
// fixed rotation, so a sound to the right of the listener's face is heard on the right.
// Velocities are in units per millisecond. Levels are 0..1.
//
// Everything runs on the main thread. Streams are refilled by plAudioServiceStreams, which the
// sound library's per-frame update calls.
#include <cstdint>

struct plAudioDriver;
struct plAudioProvider;
struct plAudioListener;
struct plAudioSample;
struct plAudioStream;

// Voice states, as sample, 3D sample and stream status.
enum : int32_t
{
    plAUDIO_PREPARED = 1, // data set, never started (or waiting for a delayed start)
    plAUDIO_DONE = 2,     // played out or ended; no data set
    plAUDIO_PLAYING = 4,
    plAUDIO_STOPPED = 8, // paused, resumable
};

// Start-up: counts calls; true when OpenAL can be used at all.
bool plAudioStartup();
void plAudioShutdown();

// The digital driver: the default output device (null when it cannot be opened) or OpenAL Soft's
// loopback device rendering 16-bit stereo at rate Hz on demand (null without ALC_SOFT_loopback).
// Each asks for 64 mono and 4 stereo sources. Closing releases what is still open on it.
plAudioDriver* plAudioOpenDigitalDriver();
plAudioDriver* plAudioOpenLoopbackDriver(int32_t rate);
void plAudioCloseDigitalDriver(plAudioDriver* driver);
// Loopback only: mixes count stereo frames (2 x count samples) into out, advancing the voices.
bool plAudioRenderLoopback(plAudioDriver* driver, int16_t* out, int32_t count);
void plAudioSetMasterLevel(plAudioDriver* driver, float level); // the listener gain
float plAudioMasterLevel(plAudioDriver* driver);

// 3D providers: one entry per driver, named plAUDIO_PROVIDER_NAME. Enumerate with cursor 0 first;
// returns false once nothing more is listed.
extern const char* const plAUDIO_PROVIDER_NAME;
bool plAudioEnumerate3DProviders(plAudioDriver* driver, int32_t* cursor, plAudioProvider** provider, const char** name);
int32_t plAudioOpen3DProvider(plAudioProvider* provider); // 0 on success
void plAudioClose3DProvider(plAudioProvider* provider);
void plAudioSetDistanceFactor(plAudioProvider* provider, float unitsPerMetre);
void plAudioSetRolloffFactor(plAudioProvider* provider, float factor);
void plAudioSetDopplerFactor(plAudioProvider* provider, float factor);
float plAudioDistanceFactor(plAudioProvider* provider);
float plAudioRolloffFactor(plAudioProvider* provider);
float plAudioDopplerFactor(plAudioProvider* provider);

// The listener of an open provider (null when the provider is not open).
plAudioListener* plAudioOpen3DListener(plAudioProvider* provider);
void plAudioClose3DListener(plAudioListener* listener);
void plAudioSetListenerPosition(plAudioListener* listener, const float position[3]);
void plAudioListenerPosition(plAudioListener* listener, float position[3]);
void plAudioSetListenerVelocity(plAudioListener* listener, const float perMs[3]);
void plAudioListenerVelocity(plAudioListener* listener, float perMs[3]);
void plAudioSetListenerOrientation(plAudioListener* listener, const float face[3], const float up[3]);
void plAudioListenerOrientation(plAudioListener* listener, float face[3], float up[3]);
void plAudioUpdateListenerPosition(plAudioListener* listener, int32_t ms); // position += velocity x ms

// WAV files: RIFF "WAVE" with a PCM "fmt " chunk of 8 or 16 bits and 1 or 2 channels, and a "data"
// chunk. Anything else is refused with a report naming the file (name may be null).
struct plAudioWavInfo
{
    int32_t channels = 0;
    int32_t rate = 0;
    int32_t bits = 0;
    const uint8_t* data = nullptr; // the samples inside the given bytes
    uint32_t dataBytes = 0;
};
bool plAudioReadWavInfo(const void* bytes, uint32_t size, plAudioWavInfo* info, const char* name);

// Files through the engine's file layer; a name leaving the data root is refused (reported).
int32_t plAudioFileSize(const char* name);                               // -1 when it cannot be read
bool plAudioFileRead(const char* name, void* buffer, uint32_t capacity); // the whole file

// Samples: 2D (a relative source panned by position) or 3D (positioned, mono). Null when no source is
// left. A file is a whole WAV in memory (copied to OpenAL); a 3D sample mixes stereo down to mono.
plAudioSample* plAudioAllocateSample(plAudioDriver* driver);
plAudioSample* plAudioAllocate3DSample(plAudioProvider* provider);
void plAudioReleaseSample(plAudioSample* sample);
bool plAudioSetSampleFile(plAudioSample* sample, const void* wav, uint32_t size); // null: no data
void plAudioSetSampleLoopCount(plAudioSample* sample, int32_t count); // 0 endless, n plays n times
void plAudioStartSample(plAudioSample* sample);  // from the beginning
void plAudioStopSample(plAudioSample* sample);   // pause (stopped, resumable)
void plAudioResumeSample(plAudioSample* sample); // continue after a stop
void plAudioEndSample(plAudioSample* sample);    // done
int32_t plAudioSampleStatus(plAudioSample* sample);
void plAudioSetSamplePosition(plAudioSample* sample, uint32_t byteOffset); // offset in the sample data
void plAudioSetSamplePlaybackRate(plAudioSample* sample, int32_t hz);      // pitch = hz / file rate
int32_t plAudioSamplePlaybackRate(plAudioSample* sample);
// 2D level and pan: pan 0 (left) .. 0.5 (centre) .. 1 (right), a constant-power position. Levels
// (left, right) give the louder one as volume and, when they differ, the pan of their balance.
void plAudioSetSampleVolumePan(plAudioSample* sample, float volume, float pan);
void plAudioSampleVolumePan(plAudioSample* sample, float* volume, float* pan);
void plAudioSetSampleVolumeLevels(plAudioSample* sample, float left, float right);
float plAudioGain(plAudioSample* sample); // the gain OpenAL plays the voice with

// 3D sample parameters (a 2D sample ignores them). Distances: the reference (full level up to it)
// and the maximum (clamped beyond it), inverse distance between.
void plAudioSet3DSampleVolume(plAudioSample* sample, float level);
void plAudioSet3DPosition(plAudioSample* sample, const float position[3]);
void plAudio3DPosition(plAudioSample* sample, float position[3]);
void plAudioSet3DVelocity(plAudioSample* sample, const float perMs[3]);
void plAudio3DVelocity(plAudioSample* sample, float perMs[3]);
void plAudioSet3DOrientation(plAudioSample* sample, const float face[3], const float up[3]);
void plAudio3DOrientation(plAudioSample* sample, float face[3], float up[3]);
void plAudioSet3DSampleCone(plAudioSample* sample, float innerDeg, float outerDeg, float outerLevel);
void plAudio3DSampleCone(plAudioSample* sample, float* innerDeg, float* outerDeg, float* outerLevel);
void plAudioSet3DSampleDistances(plAudioSample* sample, float maximum, float minimum);
void plAudio3DSampleDistances(plAudioSample* sample, float* maximum, float* minimum);
void plAudioUpdate3DPosition(plAudioSample* sample, int32_t ms); // position += velocity x ms

// Streams: a WAV file played through sixteen 64 KiB buffers refilled by plAudioServiceStreams, or PCM
// the caller queues (plAudioQueueStreamPCM). Null when the file is unreadable or not a usable WAV.
plAudioStream* plAudioOpenStream(plAudioDriver* driver, const char* fileName);
plAudioStream* plAudioOpenPCMStream(plAudioDriver* driver, int32_t channels, int32_t rate, int32_t bits);
void plAudioCloseStream(plAudioStream* stream);
uint32_t plAudioQueueStreamPCM(plAudioStream* stream, const void* pcm, uint32_t bytes); // bytes taken
void plAudioSetStreamLoopCount(plAudioStream* stream, int32_t count); // 0 endless
void plAudioStartStream(plAudioStream* stream);                     // from the current position
void plAudioPauseStream(plAudioStream* stream, bool pause);
void plAudioSetStreamPosition(plAudioStream* stream, uint32_t byteOffset);
void plAudioSetStreamPlaybackRate(plAudioStream* stream, int32_t hz);
void plAudioSetStreamVolumeLevels(plAudioStream* stream, float left, float right);
int32_t plAudioStreamStatus(plAudioStream* stream);
void plAudioServiceStreams(); // refills every open stream of every driver
