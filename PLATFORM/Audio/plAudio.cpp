/*
 * Plays sound through OpenAL: samples held whole in one buffer, flat or positioned in 3D, and long
 * streams fed through a set of reused buffers. A driver owns a device and context together with
 * its provider, listener, samples and streams, and closing it releases them. The structs keep
 * values in game axes and units, and the Apply helpers convert them for OpenAL. OpenAL acts on the
 * current context, so Use must select the driver's context before a source or the listener is
 * touched. Streams are refilled only when ServiceStream runs, so plAudioServiceStreams has to be
 * called regularly during play.
 */
#include "PLATFORM/Audio/plAudio.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Core/kxHDFile.h"
#include "KXLIB/Core/kxPath.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

const char* const plAUDIO_PROVIDER_NAME = "Miles Fast 2D Positional Audio";

namespace
{
// Streams are refilled once a frame, so their queue must outlast the longest frame: a page's first
// showing can build a texture for seconds, a save can write for as long. 16 x 64 KiB holds about 12 s
// of the music's 22 kHz stereo (6 s at 44 kHz), so the music plays on through such a frame.
constexpr int32_t kStreamBuffers = 16;
// A multiple of 1, 2 and 4, the possible frame sizes in bytes, so a full buffer ends on a whole
// frame.
constexpr uint32_t kStreamBufferBytes = 64 * 1024;
constexpr float kPi = 3.14159265358979f;

// Startup calls not yet matched by a shutdown; the drivers stay open until the count is back at
// zero.
int32_t g_startups = 0;
// Open drivers, oldest first. OpenOn adds them and plAudioCloseDigitalDriver takes them out.
std::vector<plAudioDriver*> g_drivers;

// Game frame (right-handed, z up, forward -Y) to OpenAL's (right-handed, y up, forward -z): the
// rotation taking -Y to -z and z to y, so x turns to -x.
void ToAL(const float in[3], float out[3])
{
    // A point at (3, -5, 2) in the game becomes (-3, 2, -5).
    out[0] = -in[0];
    out[1] = in[2];
    out[2] = in[1];
}

// Any channel count but 2 is taken as mono and any depth but 16 as 8 bits, so the values must be
// checked beforehand, as plAudioReadWavInfo and plAudioOpenPCMStream do.
ALenum Format(int32_t channels, int32_t bits)
{
    if (channels == 2)
        return bits == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8;
    return bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8;
}

// Built byte by byte, so neither the address's alignment nor the machine's byte order matters.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
} // namespace

// Stored by value inside its driver, so a provider pointer lives exactly as long as the driver.
// The open flag only gates the creation of 3D samples and of the listener; closing the provider
// leaves existing voices playing.
struct plAudioProvider
{
    plAudioDriver* driver = nullptr;
    bool open = false;
    float distanceFactor = 1.0f;
    float rolloff = 1.0f;
    float doppler = 1.0f;
};

// Kept in game axes with velocity in units per millisecond. The getters read these copies, so they
// return what was set rather than values converted back from OpenAL.
struct plAudioListener
{
    plAudioDriver* driver = nullptr;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0}; // per ms
    float face[3] = {0, -1, 0};
    float up[3] = {0, 0, 1};
};

// One voice with its own source and buffer. A fileRate of 0 means that no sound is loaded;
// starting, seeking, changing the rate and asking the status all test for it.
struct plAudioSample
{
    plAudioDriver* driver = nullptr;
    bool is3D = false;
    ALuint source = 0;
    ALuint buffer = 0;
    int32_t fileRate = 0;
    int32_t rate = 0;
    // Bytes per frame of the data as uploaded: a 16-bit stereo file mixed down for a 3D voice has
    // 2 here, not 4.
    int32_t frameBytes = 1;
    // Number of plays; 0 repeats without end.
    int32_t loopCount = 1;
    // Separates a voice that was started or ended from one only loaded, which the source state
    // AL_INITIAL cannot tell apart.
    bool started = false;
    float volume = 1.0f;
    float pan = 0.5f;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float face[3] = {0, 0, 1};
    float up[3] = {1, 0, 0};
    float coneInner = 360.0f, coneOuter = 360.0f, coneOuterLevel = 0.0f;
    float minDistance = 1.0f, maxDistance = 1000000000.0f;
};

// Each of the buffers is either in the free list or queued on the source. A stream with a file
// reads from it, one without takes its data from pcm.
struct plAudioStream
{
    plAudioDriver* driver = nullptr;
    ALuint source = 0;
    ALuint buffers[kStreamBuffers] = {};
    std::deque<ALuint> free;
    ALenum format = 0;
    int32_t fileRate = 0;
    int32_t frameBytes = 1;
    // File streams read their data chunk through the file layer; PCM streams take the caller's bytes.
    std::unique_ptr<kxHDFile> file;
    // All in bytes: dataStart counts from the start of the file, position from dataStart. position
    // never passes dataBytes.
    uint32_t dataStart = 0, dataBytes = 0, position = 0;
    std::deque<uint8_t> pcm;
    int32_t loopsLeft = 1; // 0 endless
    // Set by starting or unpausing. Until then ServiceStream only collects played buffers and
    // queues nothing.
    bool wantPlay = false;
    bool paused = false;
    // Set once a file stream has no data left and its source has run dry, so the last queued
    // buffers are heard before the status turns to done.
    bool finished = false;
};

// The samples and streams are raw pointers owned here; their release functions delete them and
// also remove them from these lists.
struct plAudioDriver
{
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    float master = 1.0f;
    plAudioProvider provider;
    std::unique_ptr<plAudioListener> listener;
    std::vector<plAudioSample*> samples;
    std::vector<plAudioStream*> streams;
};

namespace
{
// Compares first, so repeated calls for the same driver do not switch contexts needlessly.
void Use(plAudioDriver* driver)
{
    if (driver && alcGetCurrentContext() != driver->context)
        alcMakeContextCurrent(driver->context);
}

void Apply2DPan(plAudioSample* s)
{
    // Constant power: the source sits on the unit circle around the listener, from hard left at
    // pan 0 to hard right at pan 1, so OpenAL's panning keeps the power constant across.
    const float angle = (std::clamp(s->pan, 0.0f, 1.0f) - 0.5f) * kPi;
    // Pan 0.5 gives angle 0 and the point (0, 0, -1), straight ahead; pan 0.75 gives 45 degrees
    // and about (0.71, 0, -0.71). The position is relative to the listener because Allocate sets
    // AL_SOURCE_RELATIVE on 2D voices.
    alSource3f(s->source, AL_POSITION, std::sin(angle), 0.0f, -std::cos(angle));
    alSourcef(s->source, AL_GAIN, std::max(0.0f, s->volume));
}

// Sends every 3D property at once except the gain, which plAudioSetSampleVolumePan sets by itself.
// The setters can therefore change one field and call this without disturbing the volume.
void Apply3D(plAudioSample* s)
{
    float p[3], v[3], f[3];
    ToAL(s->position, p);
    // Velocities are stored per millisecond, while the speed of sound given to OpenAL is in units
    // per second; the Doppler shift needs both on the same scale.
    const float perSecond[3] = {s->velocity[0] * 1000.0f, s->velocity[1] * 1000.0f, s->velocity[2] * 1000.0f};
    ToAL(perSecond, v);
    ToAL(s->face, f);
    alSourcefv(s->source, AL_POSITION, p);
    alSourcefv(s->source, AL_VELOCITY, v);
    // A zero direction vector makes an OpenAL source radiate equally all round, so a voice with
    // both cone angles at 360 needs no facing.
    const bool directional = s->coneInner < 360.0f || s->coneOuter < 360.0f;
    if (directional)
        alSourcefv(s->source, AL_DIRECTION, f);
    else
        alSource3f(s->source, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
    alSourcef(s->source, AL_CONE_INNER_ANGLE, s->coneInner);
    alSourcef(s->source, AL_CONE_OUTER_ANGLE, s->coneOuter);
    alSourcef(s->source, AL_CONE_OUTER_GAIN, std::clamp(s->coneOuterLevel, 0.0f, 1.0f));
    // Under the clamped inverse distance model the gain is 1 up to this distance, then falls: with
    // a minimum of 10 and a rolloff of 1, a source 20 units away plays at 10 / (10 + 10) = 0.5.
    alSourcef(s->source, AL_REFERENCE_DISTANCE, std::max(0.0f, s->minDistance));
    // Beyond this distance the gain stops falling; the voice is not silenced. The maximum is
    // raised to the minimum if the caller gave them the wrong way round.
    alSourcef(s->source, AL_MAX_DISTANCE, std::max(s->minDistance, s->maxDistance));
    alSourcef(s->source, AL_ROLLOFF_FACTOR, s->driver->provider.rolloff);
}

void ApplyListener(plAudioListener* l)
{
    float p[3], v[3], o[6];
    ToAL(l->position, p);
    const float perSecond[3] = {l->velocity[0] * 1000.0f, l->velocity[1] * 1000.0f, l->velocity[2] * 1000.0f};
    ToAL(perSecond, v);
    // AL_ORIENTATION takes six floats, the facing vector followed by the up vector.
    ToAL(l->face, o);
    ToAL(l->up, o + 3);
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_VELOCITY, v);
    alListenerfv(AL_ORIENTATION, o);
}

// Takes over the device: it is closed here if no context can be made, otherwise the new driver
// closes it. A null device gives null, so callers can pass the result of an open call directly.
// The rate is used only for loopback.
plAudioDriver* OpenOn(ALCdevice* device, bool loopback, int32_t rate)
{
    if (!device)
        return nullptr;
    std::vector<ALCint> attributes = {ALC_MONO_SOURCES, 64, ALC_STEREO_SOURCES, 4};
    if (loopback)
    {
        // A loopback device has no hardware format to adopt, so the context must name one: 16-bit
        // stereo, which fixes the layout plAudioRenderLoopback writes. HRTF is off so that the mix
        // is plain stereo panning.
        attributes.insert(attributes.end(), {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_SHORT_SOFT, ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE});
    }
    // The attribute list must end with a zero.
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (!context)
    {
        alcCloseDevice(device);
        return nullptr;
    }
    auto* driver = new plAudioDriver;
    driver->device = device;
    driver->context = context;
    driver->loopback = loopback;
    // The provider needs the way back to its driver, since provider calls receive nothing else.
    driver->provider.driver = driver;
    Use(driver);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListenerf(AL_GAIN, 1.0f);
    g_drivers.push_back(driver);
    return driver;
}

// Fills one buffer of a stream; false when the stream has nothing more to give now.
bool FillBuffer(plAudioStream* s, ALuint buffer)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kStreamBufferBytes);
    if (s->file)
    {
        // Runs on across the end of the data, so a short loop is repeated inside one buffer
        // without a gap: 20,000 bytes looped endlessly fill 65,536 bytes with three full passes
        // and 5,536 bytes of a fourth.
        while (bytes.size() < kStreamBufferBytes)
        {
            if (s->position >= s->dataBytes)
            {
                // 1 means this was the last play. Larger counts go down by one at each rewind, and
                // 0 passes both tests and repeats for ever.
                if (s->loopsLeft == 1)
                    break;
                if (s->loopsLeft > 1)
                    --s->loopsLeft;
                s->position = 0;
                // Without this an endless stream with no data would never leave the loop.
                if (s->dataBytes == 0)
                    break;
            }
            const uint32_t want = std::min<uint32_t>(kStreamBufferBytes - static_cast<uint32_t>(bytes.size()),
                                                     s->dataBytes - s->position);
            const size_t at = bytes.size();
            bytes.resize(at + want);
            if (s->file->Seek(static_cast<int32_t>(s->dataStart + s->position), SEEK_SET) != 0 ||
                s->file->Read(bytes.data() + at, 1, want) != want)
            {
                // A failed seek or read ends the stream: the unread space is dropped, and position
                // and loopsLeft are set as after the last play, so the next service does not try
                // the file again. What was read before the failure is still queued.
                bytes.resize(at);
                s->position = s->dataBytes;
                s->loopsLeft = 1;
                break;
            }
            s->position += want;
        }
    }
    else
    {
        const size_t take = std::min<size_t>(kStreamBufferBytes, s->pcm.size());
        bytes.assign(s->pcm.begin(), s->pcm.begin() + static_cast<std::ptrdiff_t>(take));
        s->pcm.erase(s->pcm.begin(), s->pcm.begin() + static_cast<std::ptrdiff_t>(take));
    }
    const size_t whole = bytes.size() - bytes.size() % static_cast<size_t>(s->frameBytes);
    // The buffer was not queued, so the caller leaves it in the free list.
    if (whole == 0)
        return false;
    alBufferData(buffer, s->format, bytes.data(), static_cast<ALsizei>(whole), s->fileRate);
    alSourceQueueBuffers(s->source, 1, &buffer);
    return true;
}

// Collects played buffers, refills and queues them, then starts the source if it is not running.
// Called for each stream by plAudioServiceStreams, and directly by the calls that start, unpause
// or move a stream.
void ServiceStream(plAudioStream* s)
{
    Use(s->driver);
    ALint processed = 0;
    alGetSourcei(s->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0)
    {
        ALuint b = 0;
        alSourceUnqueueBuffers(s->source, 1, &b);
        s->free.push_back(b);
    }
    if (!s->wantPlay)
        return;
    // The buffer leaves the free list only after FillBuffer has queued it, so one that could not
    // be filled stays available for the next service.
    while (!s->free.empty() && FillBuffer(s, s->free.front()))
        s->free.pop_front();
    ALint state = 0, queued = 0;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    alGetSourcei(s->source, AL_BUFFERS_QUEUED, &queued);
    // Tested after the refill, so a paused stream keeps a full queue and resumes without waiting
    // for data.
    if (s->paused)
        return;
    if (state != AL_PLAYING && queued > 0)
        alSourcePlay(s->source); // started, or starved and fed again
    else if (state != AL_PLAYING && queued == 0)
    {
        // Only a file stream can finish. A PCM stream with nothing left just waits, and plays on
        // when the caller queues more.
        const bool more = s->file ? s->position < s->dataBytes : !s->pcm.empty();
        if (!more && s->file)
            s->finished = true;
    }
}

void ResetStreamQueue(plAudioStream* s)
{
    // Rewound, not stopped: buffers queued before the next start must not count as played.
    alSourceRewind(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    // Detaching the buffers from the source released the queued ones too, so the whole set is free
    // again.
    s->free.assign(std::begin(s->buffers), std::end(s->buffers));
}
} // namespace

bool plAudioStartup()
{
    ++g_startups;
    return true;
}

void plAudioShutdown()
{
    // Closing a driver removes it from g_drivers, which is what ends the loop. Calls beyond the
    // number of startups do nothing.
    if (g_startups > 0 && --g_startups == 0)
        while (!g_drivers.empty())
            plAudioCloseDigitalDriver(g_drivers.back());
}

plAudioDriver* plAudioOpenDigitalDriver()
{
    return OpenOn(alcOpenDevice(nullptr), false, 0);
}

plAudioDriver* plAudioOpenLoopbackDriver(int32_t rate)
{
    // The loopback functions belong to an OpenAL extension, so they are looked up at run time, and
    // null is returned where it is absent.
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    return open ? OpenOn(open(nullptr), true, rate) : nullptr;
}

void plAudioCloseDigitalDriver(plAudioDriver* driver)
{
    if (!driver)
        return;
    // Streams and samples go first, while the context that holds their sources and buffers still
    // exists. Each close call takes its entry out of the list, so the loops end.
    while (!driver->streams.empty())
        plAudioCloseStream(driver->streams.back());
    while (!driver->samples.empty())
        plAudioReleaseSample(driver->samples.back());
    driver->listener.reset();
    // A context must not be current when it is destroyed, and the device can be closed only after
    // its contexts are gone.
    if (alcGetCurrentContext() == driver->context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(driver->context);
    alcCloseDevice(driver->device);
    g_drivers.erase(std::remove(g_drivers.begin(), g_drivers.end(), driver), g_drivers.end());
    delete driver;
}

// Mixes the next count frames into out on demand. A frame is one left and one right value, so out
// needs room for 2 * count values: 441 frames at 44,100 Hz are 10 ms and 882 values.
bool plAudioRenderLoopback(plAudioDriver* driver, int16_t* out, int32_t count)
{
    if (!driver || !driver->loopback || !out || count <= 0)
        return false;
    auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(driver->device, "alcRenderSamplesSOFT"));
    if (!render)
        return false;
    Use(driver);
    render(driver->device, out, count);
    return true;
}

void plAudioSetMasterLevel(plAudioDriver* driver, float level)
{
    if (!driver)
        return;
    Use(driver);
    // Applied as the listener's gain, so it scales every sample and stream of the driver without
    // changing their own volumes.
    driver->master = std::max(0.0f, level);
    alListenerf(AL_GAIN, driver->master);
}

float plAudioMasterLevel(plAudioDriver* driver) { return driver ? driver->master : 0.0f; }

bool plAudioEnumerate3DProviders(plAudioDriver* driver, int32_t* cursor, plAudioProvider** provider, const char** name)
{
    // There is one provider per driver. A cursor of 0 yields it and becomes 1, and the next call
    // returns false, which ends the caller's loop.
    if (!driver || !cursor || *cursor != 0)
        return false;
    ++*cursor;
    if (provider)
        *provider = &driver->provider;
    if (name)
        *name = plAUDIO_PROVIDER_NAME;
    return true;
}

// Returns 0 on success and -1 for null, unlike the bool results used elsewhere.
int32_t plAudioOpen3DProvider(plAudioProvider* provider)
{
    if (!provider)
        return -1;
    provider->open = true;
    return 0;
}

void plAudioClose3DProvider(plAudioProvider* provider)
{
    if (provider)
        provider->open = false;
}

void plAudioSetDistanceFactor(plAudioProvider* provider, float unitsPerMetre)
{
    if (!provider || unitsPerMetre <= 0.0f)
        return;
    Use(provider->driver);
    provider->distanceFactor = unitsPerMetre;
    // OpenAL needs the speed of sound in the game's own units: at 100 units per metre it is 34,330
    // units per second. Only the Doppler effect depends on it; the fall-off with distance uses the
    // samples' own distances.
    alSpeedOfSound(343.3f * unitsPerMetre);
}

void plAudioSetRolloffFactor(plAudioProvider* provider, float factor)
{
    if (!provider)
        return;
    Use(provider->driver);
    // Stored for voices made later, which read it in Apply3D, and sent at once to the 3D voices
    // that exist. 2D voices keep the rolloff of 0 they got in Allocate.
    provider->rolloff = std::max(0.0f, factor);
    for (plAudioSample* s : provider->driver->samples)
        if (s->is3D)
            alSourcef(s->source, AL_ROLLOFF_FACTOR, provider->rolloff);
}

void plAudioSetDopplerFactor(plAudioProvider* provider, float factor)
{
    if (!provider)
        return;
    Use(provider->driver);
    provider->doppler = std::max(0.0f, factor);
    alDopplerFactor(provider->doppler);
}

float plAudioDistanceFactor(plAudioProvider* provider) { return provider ? provider->distanceFactor : 0.0f; }
float plAudioRolloffFactor(plAudioProvider* provider) { return provider ? provider->rolloff : 0.0f; }
float plAudioDopplerFactor(plAudioProvider* provider) { return provider ? provider->doppler : 0.0f; }

plAudioListener* plAudioOpen3DListener(plAudioProvider* provider)
{
    if (!provider || !provider->open)
        return nullptr;
    plAudioDriver* driver = provider->driver;
    // OpenAL has one listener per context, so a second open returns the same object. Closing it
    // once therefore ends every pointer handed out.
    if (!driver->listener)
    {
        driver->listener = std::make_unique<plAudioListener>();
        driver->listener->driver = driver;
    }
    Use(driver);
    ApplyListener(driver->listener.get());
    return driver->listener.get();
}

void plAudioClose3DListener(plAudioListener* listener)
{
    if (listener)
        listener->driver->listener.reset();
}

void plAudioSetListenerPosition(plAudioListener* l, const float position[3])
{
    if (!l)
        return;
    std::copy(position, position + 3, l->position);
    Use(l->driver);
    ApplyListener(l);
}
void plAudioListenerPosition(plAudioListener* l, float position[3])
{
    if (l)
        std::copy(l->position, l->position + 3, position);
}
void plAudioSetListenerVelocity(plAudioListener* l, const float perMs[3])
{
    if (!l)
        return;
    std::copy(perMs, perMs + 3, l->velocity);
    Use(l->driver);
    ApplyListener(l);
}
void plAudioListenerVelocity(plAudioListener* l, float perMs[3])
{
    if (l)
        std::copy(l->velocity, l->velocity + 3, perMs);
}
void plAudioSetListenerOrientation(plAudioListener* l, const float face[3], const float up[3])
{
    if (!l)
        return;
    std::copy(face, face + 3, l->face);
    std::copy(up, up + 3, l->up);
    Use(l->driver);
    ApplyListener(l);
}
void plAudioListenerOrientation(plAudioListener* l, float face[3], float up[3])
{
    if (!l)
        return;
    std::copy(l->face, l->face + 3, face);
    std::copy(l->up, l->up + 3, up);
}
void plAudioUpdateListenerPosition(plAudioListener* l, int32_t ms)
{
    if (!l || ms <= 0)
        return;
    // Velocity is per millisecond: 0.01 over a 20 ms frame moves the listener 0.2 units.
    for (int i = 0; i < 3; ++i)
        l->position[i] += l->velocity[i] * static_cast<float>(ms);
    Use(l->driver);
    ApplyListener(l);
}

// Walks the RIFF chunks until the data chunk and fills info only on success. info->data points
// into the caller's bytes, so those must outlive its use. Chunks other than format and data are
// skipped.
bool plAudioReadWavInfo(const void* bytes, uint32_t size, plAudioWavInfo* info, const char* name)
{
    const char* file = name ? name : "(memory)";
    const auto* p = static_cast<const uint8_t*>(bytes);
    if (!p || size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0)
    {
        kxERROR(kxERR_FAILED, "%s: not a RIFF WAVE file", file);
        return false;
    }
    plAudioWavInfo found;
    bool haveFormat = false;
    uint32_t at = 12;
    while (at + 8 <= size)
    {
        const uint32_t chunk = Le32(p + at + 4);
        const uint8_t* body = p + at + 8;
        // The loop condition guarantees eight bytes for the chunk header, so this does not wrap.
        const uint32_t room = size - at - 8;
        if (std::memcmp(p + at, "fmt ", 4) == 0)
        {
            if (chunk < 16 || chunk > room)
            {
                kxERROR(kxERR_FAILED, "%s: the format chunk is cut short", file);
                return false;
            }
            const uint16_t tag = Le16(body);
            found.channels = Le16(body + 2);
            found.rate = static_cast<int32_t>(Le32(body + 4));
            found.bits = Le16(body + 14);
            // Tag 1 is plain PCM. Compressed formats are refused here, as nothing in the player
            // decodes them.
            if (tag != 1)
            {
                kxERROR(kxERR_FAILED, "%s: format %u is not PCM", file, static_cast<unsigned>(tag));
                return false;
            }
            if ((found.bits != 8 && found.bits != 16) || (found.channels != 1 && found.channels != 2) ||
                found.rate <= 0 || found.rate > 192000)
            {
                kxERROR(kxERR_FAILED, "%s: %d channels of %d bits at %d Hz cannot be played", file, found.channels,
                        found.bits, found.rate);
                return false;
            }
            haveFormat = true;
        }
        else if (std::memcmp(p + at, "data", 4) == 0)
        {
            // The frame size below comes from the format, so the data cannot be measured before it
            // is known.
            if (!haveFormat)
            {
                kxERROR(kxERR_FAILED, "%s: the data chunk comes before the format", file);
                return false;
            }
            found.data = body;
            // A length beyond the bytes at hand is cut, not refused. plAudioOpenStream relies on
            // this, as it passes only the head of a long file.
            found.dataBytes = std::min(chunk, room);
            const uint32_t frame = static_cast<uint32_t>(found.channels * found.bits / 8);
            // Leaves whole frames only: 1,003 bytes of 16-bit stereo become 1,000.
            found.dataBytes -= found.dataBytes % frame;
            *info = found;
            return true;
        }
        // Checked before at moves, so a false length cannot carry it far outside the bytes.
        if (chunk > room)
            break;
        // RIFF chunks are padded to an even length: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + chunk + (chunk & 1);
    }
    kxERROR(kxERR_FAILED, "%s: %s", file, haveFormat ? "no data chunk" : "no format chunk");
    return false;
}

int32_t plAudioFileSize(const char* name)
{
    if (!name || !*name || !kxCheckDataPath(name, false))
        return -1;
    kxHDFile file;
    if (!file.OpenFile(name, "rb"))
        return -1;
    const uint32_t size = file.GetSize();
    // The result is signed and -1 means failure, so a file of 2 GiB or more is reported as a
    // failure too.
    return size > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(size);
}

bool plAudioFileRead(const char* name, void* buffer, uint32_t capacity)
{
    if (!name || !*name || !buffer || !kxCheckDataPath(name, false))
        return false;
    kxHDFile file;
    if (!file.OpenFile(name, "rb"))
        return false;
    const uint32_t size = file.GetSize();
    // All or nothing: a file larger than the buffer is not read at all. The size is not returned,
    // so callers get it from plAudioFileSize first.
    return size <= capacity && file.Read(buffer, 1, size) == size;
}

namespace
{
plAudioSample* Allocate(plAudioDriver* driver, bool is3D)
{
    if (!driver)
        return nullptr;
    Use(driver);
    // Clears an error left by an earlier call, so the test below speaks only for alGenSources.
    // Sources are limited, and running out of them gives null here.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    auto* s = new plAudioSample;
    s->driver = driver;
    s->is3D = is3D;
    s->source = source;
    alGenBuffers(1, &s->buffer);
    // A 2D voice is placed relative to the listener, so it keeps its pan however the listener
    // moves; a 3D voice has a place in the world.
    alSourcei(source, AL_SOURCE_RELATIVE, is3D ? AL_FALSE : AL_TRUE);
    if (is3D)
        Apply3D(s);
    else
    {
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        Apply2DPan(s);
    }
    driver->samples.push_back(s);
    return s;
}
} // namespace

plAudioSample* plAudioAllocateSample(plAudioDriver* driver) { return Allocate(driver, false); }

plAudioSample* plAudioAllocate3DSample(plAudioProvider* provider)
{
    return provider && provider->open ? Allocate(provider->driver, true) : nullptr;
}

void plAudioReleaseSample(plAudioSample* s)
{
    if (!s)
        return;
    // The source goes before its buffer, because OpenAL refuses to delete a buffer still attached
    // to a source.
    Use(s->driver);
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    alDeleteSources(1, &s->source);
    alDeleteBuffers(1, &s->buffer);
    auto& list = s->driver->samples;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    delete s;
}

// Replaces the voice's sound. OpenAL copies the data, so the caller may free wav afterwards. On
// failure fileRate stays 0 and the voice holds nothing to play.
bool plAudioSetSampleFile(plAudioSample* s, const void* wav, uint32_t size)
{
    if (!s)
        return false;
    Use(s->driver);
    alSourceStop(s->source);
    // OpenAL does not allow a buffer to be refilled while a source uses it, so it is detached
    // before the upload.
    alSourcei(s->source, AL_BUFFER, 0);
    s->started = false;
    s->fileRate = 0;
    plAudioWavInfo info;
    if (!wav || !plAudioReadWavInfo(wav, size, &info, nullptr))
        return false;
    int32_t channels = info.channels;
    std::vector<int16_t> mono;
    const void* data = info.data;
    uint32_t bytes = info.dataBytes;
    if (s->is3D && channels == 2)
    {
        // Only a mono voice is positioned: the two channels are mixed down.
        const uint32_t frames = bytes / static_cast<uint32_t>(info.bits / 4);
        mono.resize(frames);
        for (uint32_t i = 0; i < frames; ++i)
        {
            int32_t l, r;
            if (info.bits == 16)
            {
                l = static_cast<int16_t>(Le16(info.data + i * 4));
                r = static_cast<int16_t>(Le16(info.data + i * 4 + 2));
            }
            else
            {
                // 8-bit WAV samples are unsigned with silence at 128: 200 becomes 72 * 256 =
                // 18,432.
                l = (info.data[i * 2] - 128) << 8;
                r = (info.data[i * 2 + 1] - 128) << 8;
            }
            // The sum is formed in 32 bits, so two loud channels cannot overflow before the
            // halving.
            mono[i] = static_cast<int16_t>((l + r) / 2);
        }
        data = mono.data();
        bytes = frames * 2;
        channels = 1;
        info.bits = 16;
    }
    alBufferData(s->buffer, Format(channels, info.bits), data, static_cast<ALsizei>(bytes), info.rate);
    s->frameBytes = channels * info.bits / 8;
    s->fileRate = info.rate;
    // A new sound starts at its own rate; a playback rate set for the previous one is dropped,
    // along with its pitch.
    s->rate = info.rate;
    alSourcef(s->source, AL_PITCH, 1.0f);
    return true;
}

void plAudioSetSampleLoopCount(plAudioSample* s, int32_t count)
{
    if (s)
        s->loopCount = std::max(0, count);
}

void plAudioStartSample(plAudioSample* s)
{
    if (!s || s->fileRate == 0)
        return;
    Use(s->driver);
    // Starts from the beginning even if the voice is playing. OpenAL refuses a new buffer on a
    // playing source, and refuses queueing on one that holds a buffer set directly, as the endless
    // case does; so the source is stopped and emptied first.
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    if (s->loopCount == 0)
    {
        alSourcei(s->source, AL_BUFFER, static_cast<ALint>(s->buffer));
        alSourcei(s->source, AL_LOOPING, AL_TRUE);
    }
    else
    {
        // Must be off for a counted number of plays, or OpenAL would repeat the whole queue.
        alSourcei(s->source, AL_LOOPING, AL_FALSE);
        // n plays: the buffer queued n times (bounded, a caller asking thousands gets a long voice).
        const int32_t plays = std::min(s->loopCount, 256);
        std::vector<ALuint> queue(static_cast<size_t>(plays), s->buffer);
        alSourceQueueBuffers(s->source, plays, queue.data());
    }
    alSourcePlay(s->source);
    s->started = true;
}

// Only pauses, so that plAudioResumeSample can go on from the same place. plAudioEndSample is the
// call that gives up the position.
void plAudioStopSample(plAudioSample* s)
{
    if (!s)
        return;
    Use(s->driver);
    ALint state = 0;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        alSourcePause(s->source);
}

void plAudioResumeSample(plAudioSample* s)
{
    if (!s)
        return;
    Use(s->driver);
    ALint state = 0;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    // A paused voice goes on where it was, one never started begins from the top, and one that has
    // played to its end stays silent.
    if (state == AL_PAUSED)
        alSourcePlay(s->source);
    else if (state == AL_INITIAL || (state == AL_STOPPED && !s->started))
        plAudioStartSample(s);
}

void plAudioEndSample(plAudioSample* s)
{
    if (!s)
        return;
    Use(s->driver);
    alSourceStop(s->source);
    // Stopping a source that never played leaves it in AL_INITIAL; with this set,
    // plAudioSampleStatus still reports it as done.
    s->started = true;
}

int32_t plAudioSampleStatus(plAudioSample* s)
{
    if (!s || s->fileRate == 0)
        return plAUDIO_DONE;
    Use(s->driver);
    ALint state = 0;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    switch (state)
    {
    case AL_PLAYING:
        return plAUDIO_PLAYING;
    case AL_PAUSED:
        // A paused source is reported as stopped, matching plAudioStopSample, while a source
        // OpenAL calls stopped has ended and is done.
        return plAUDIO_STOPPED;
    case AL_STOPPED:
        return plAUDIO_DONE;
    default:
        return s->started ? plAUDIO_DONE : plAUDIO_PREPARED;
    }
}

void plAudioSetSamplePosition(plAudioSample* s, uint32_t byteOffset)
{
    if (!s || s->fileRate == 0)
        return;
    Use(s->driver);
    // The offset counts bytes of the uploaded data, after any mix-down, and is rounded down to a
    // frame: byte 1,003 at 2 bytes a frame gives frame 501.
    alSourcei(s->source, AL_SAMPLE_OFFSET, static_cast<ALint>(byteOffset / static_cast<uint32_t>(s->frameBytes)));
}

void plAudioSetSamplePlaybackRate(plAudioSample* s, int32_t hz)
{
    if (!s || s->fileRate == 0 || hz <= 0)
        return;
    Use(s->driver);
    s->rate = hz;
    // The rate is applied as a pitch relative to the file: 33,075 Hz on a 22,050 Hz file gives
    // 1.5. The pitch is clamped, but plAudioSamplePlaybackRate returns the rate as asked.
    alSourcef(s->source, AL_PITCH, std::clamp(static_cast<float>(hz) / static_cast<float>(s->fileRate), 0.01f, 10.0f));
}

int32_t plAudioSamplePlaybackRate(plAudioSample* s) { return s ? s->rate : 0; }

void plAudioSetSampleVolumePan(plAudioSample* s, float volume, float pan)
{
    if (!s)
        return;
    Use(s->driver);
    s->volume = std::max(0.0f, volume);
    s->pan = std::clamp(pan, 0.0f, 1.0f);
    // A 3D voice takes its direction from its position, so only the volume is sent; the pan is
    // stored for the getter.
    if (s->is3D)
        alSourcef(s->source, AL_GAIN, s->volume);
    else
        Apply2DPan(s);
}

void plAudioSampleVolumePan(plAudioSample* s, float* volume, float* pan)
{
    if (!s)
        return;
    if (volume)
        *volume = s->volume;
    if (pan)
        *pan = s->pan;
}

void plAudioSetSampleVolumeLevels(plAudioSample* s, float left, float right)
{
    if (!s)
        return;
    left = std::max(0.0f, left);
    right = std::max(0.0f, right);
    float pan = s->pan;
    // Left 1 with right 0 gives pan 0, left 0 with right 1 gives pan 1, and left 1 with right 0.5
    // gives about 0.3. The louder side becomes the volume.
    if (left != right)
        pan = std::atan2(right, left) / (kPi * 0.5f); // the constant-power law read backwards
    plAudioSetSampleVolumePan(s, std::max(left, right), pan);
}

float plAudioGain(plAudioSample* s)
{
    if (!s)
        return 0.0f;
    // Reads the gain held by the source itself, not the stored volume. The master level is on the
    // listener and is not included.
    Use(s->driver);
    ALfloat gain = 0.0f;
    alGetSourcef(s->source, AL_GAIN, &gain);
    return gain;
}

void plAudioSet3DSampleVolume(plAudioSample* s, float level)
{
    if (s)
        plAudioSetSampleVolumePan(s, level, s->pan);
}

// Shared body of the 3D setters: it returns from the calling function for a null or 2D voice,
// stores the new values, then sends them through Apply3D. It expands to several statements, so it
// must stand alone in a function body, never under an unbraced if.
#define plAUDIO_SET3D(body)                                                                                 \
    if (!s || !s->is3D)                                                                                     \
        return;                                                                                             \
    body;                                                                                                   \
    Use(s->driver);                                                                                         \
    Apply3D(s)

void plAudioSet3DPosition(plAudioSample* s, const float position[3]) { plAUDIO_SET3D(std::copy(position, position + 3, s->position)); }
// Like the other 3D getters, it works on a 2D voice too and then gives the stored defaults, as the
// setters ignore such voices.
void plAudio3DPosition(plAudioSample* s, float position[3])
{
    if (s)
        std::copy(s->position, s->position + 3, position);
}
void plAudioSet3DVelocity(plAudioSample* s, const float perMs[3]) { plAUDIO_SET3D(std::copy(perMs, perMs + 3, s->velocity)); }
void plAudio3DVelocity(plAudioSample* s, float perMs[3])
{
    if (s)
        std::copy(s->velocity, s->velocity + 3, perMs);
}
void plAudioSet3DOrientation(plAudioSample* s, const float face[3], const float up[3])
{
    plAUDIO_SET3D(std::copy(face, face + 3, s->face); std::copy(up, up + 3, s->up));
}
void plAudio3DOrientation(plAudioSample* s, float face[3], float up[3])
{
    if (!s)
        return;
    std::copy(s->face, s->face + 3, face);
    std::copy(s->up, s->up + 3, up);
}
void plAudioSet3DSampleCone(plAudioSample* s, float innerDeg, float outerDeg, float outerLevel)
{
    plAUDIO_SET3D(s->coneInner = std::clamp(innerDeg, 0.0f, 360.0f); s->coneOuter = std::clamp(outerDeg, 0.0f, 360.0f);
                  s->coneOuterLevel = outerLevel);
}
void plAudio3DSampleCone(plAudioSample* s, float* innerDeg, float* outerDeg, float* outerLevel)
{
    if (!s)
        return;
    *innerDeg = s->coneInner;
    *outerDeg = s->coneOuter;
    *outerLevel = s->coneOuterLevel;
}
// The maximum comes before the minimum, here and in the getter. Both are stored as given, and
// Apply3D puts them in order.
void plAudioSet3DSampleDistances(plAudioSample* s, float maximum, float minimum)
{
    plAUDIO_SET3D(s->maxDistance = maximum; s->minDistance = minimum);
}
void plAudio3DSampleDistances(plAudioSample* s, float* maximum, float* minimum)
{
    if (!s)
        return;
    *maximum = s->maxDistance;
    *minimum = s->minDistance;
}
void plAudioUpdate3DPosition(plAudioSample* s, int32_t ms)
{
    // Called for every 3D voice every frame: only the position changes, and only with a velocity.
    if (!s || !s->is3D || ms <= 0 || (s->velocity[0] == 0.0f && s->velocity[1] == 0.0f && s->velocity[2] == 0.0f))
        return;
    // The stored position moves as well, so plAudio3DPosition and a later Apply3D agree with what
    // is heard.
    for (int i = 0; i < 3; ++i)
        s->position[i] += s->velocity[i] * static_cast<float>(ms);
    Use(s->driver);
    float p[3];
    ToAL(s->position, p);
    alSourcefv(s->source, AL_POSITION, p);
}
#undef plAUDIO_SET3D

namespace
{
// Makes a stream with its buffers all free and nothing queued. Both kinds of stream start here;
// the file details are filled in afterwards by plAudioOpenStream.
plAudioStream* NewStream(plAudioDriver* driver, int32_t channels, int32_t rate, int32_t bits)
{
    Use(driver);
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    auto* s = new plAudioStream;
    s->driver = driver;
    s->source = source;
    alGenBuffers(kStreamBuffers, s->buffers);
    s->free.assign(std::begin(s->buffers), std::end(s->buffers));
    s->format = Format(channels, bits);
    s->fileRate = rate;
    s->frameBytes = channels * bits / 8;
    // Fixed at the listener's own place without distance loss, so neither the listener's movement
    // nor the 3D settings affect a stream.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    driver->streams.push_back(s);
    return s;
}
} // namespace

plAudioStream* plAudioOpenStream(plAudioDriver* driver, const char* fileName)
{
    if (!driver || !fileName || !*fileName || !kxCheckDataPath(fileName, false))
        return nullptr;
    auto file = std::make_unique<kxHDFile>();
    if (!file->OpenFile(fileName, "rb"))
    {
        kxERROR(kxERR_FAILED, "%s: cannot open the stream", fileName);
        return nullptr;
    }
    // The header is read up to the start of the data chunk (a few KiB at most for usual files).
    const uint32_t size = file->GetSize();
    // A file whose data chunk does not begin within the first 64 KiB cannot be opened as a stream.
    std::vector<uint8_t> head(std::min<uint32_t>(size, 64 * 1024));
    if (file->Read(head.data(), 1, static_cast<uint32_t>(head.size())) != head.size())
        return nullptr;
    plAudioWavInfo info;
    if (!plAudioReadWavInfo(head.data(), static_cast<uint32_t>(head.size()), &info, fileName))
        return nullptr;
    // The copy starts at the beginning of the file, so an offset in it is also the offset in the
    // file.
    const uint32_t dataStart = static_cast<uint32_t>(info.data - head.data());
    // The data chunk's own length, bounded by the file (the header copy may have cut it).
    const uint32_t declared = Le32(head.data() + dataStart - 4);
    const uint32_t frame = static_cast<uint32_t>(info.channels * info.bits / 8);
    uint32_t bytes = std::min(declared, size - dataStart);
    bytes -= bytes % frame;
    plAudioStream* s = NewStream(driver, info.channels, info.rate, info.bits);
    if (!s)
        return nullptr;
    // The stream keeps the file open and reads from it at each refill, until plAudioCloseStream
    // deletes the stream.
    s->file = std::move(file);
    s->dataStart = dataStart;
    s->dataBytes = bytes;
    return s;
}

plAudioStream* plAudioOpenPCMStream(plAudioDriver* driver, int32_t channels, int32_t rate, int32_t bits)
{
    if (!driver || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate <= 0)
        return nullptr;
    return NewStream(driver, channels, rate, bits);
}

void plAudioCloseStream(plAudioStream* s)
{
    if (!s)
        return;
    Use(s->driver);
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    alDeleteSources(1, &s->source);
    // Safe for OpenAL only after the source is gone, since queued buffers cannot be deleted.
    alDeleteBuffers(kStreamBuffers, s->buffers);
    auto& list = s->driver->streams;
    list.erase(std::remove(list.begin(), list.end(), s), list.end());
    delete s;
}

uint32_t plAudioQueueStreamPCM(plAudioStream* s, const void* pcm, uint32_t bytes)
{
    if (!s || s->file || !pcm)
        return 0;
    const auto* p = static_cast<const uint8_t*>(pcm);
    // The bytes are copied, so the caller's memory is free at once. They reach OpenAL at the next
    // service of a started stream, and the amount waiting here has no limit.
    s->pcm.insert(s->pcm.end(), p, p + bytes);
    s->finished = false;
    return bytes;
}

void plAudioSetStreamLoopCount(plAudioStream* s, int32_t count)
{
    // Counts plays from now on, the current one included: 3 means two more rewinds, 0 no end.
    if (s)
        s->loopsLeft = std::max(0, count);
}

// Fills the queue and begins at once, without waiting for the next service. It does not rewind: to
// replay a file stream that has finished, call plAudioSetStreamPosition first.
void plAudioStartStream(plAudioStream* s)
{
    if (!s)
        return;
    s->wantPlay = true;
    s->paused = false;
    s->finished = false;
    ServiceStream(s);
}

void plAudioPauseStream(plAudioStream* s, bool pause)
{
    if (!s)
        return;
    Use(s->driver);
    s->paused = pause;
    if (pause)
        alSourcePause(s->source);
    else
    {
        // Unpausing also starts a stream that was never started. ServiceStream then resumes the
        // source, as a paused one is not in AL_PLAYING.
        s->wantPlay = true;
        ServiceStream(s);
    }
}

void plAudioSetStreamPosition(plAudioStream* s, uint32_t byteOffset)
{
    if (!s || !s->file)
        return;
    Use(s->driver);
    // Data queued from the old place is thrown away, or seconds of it would still be heard before
    // the jump.
    ResetStreamQueue(s);
    // Rounded down to a whole frame, so channels and sample bytes stay in step, and held to the
    // end of the data: with 4-byte frames, 1,003 becomes 1,000.
    s->position = std::min(byteOffset - byteOffset % static_cast<uint32_t>(s->frameBytes), s->dataBytes);
    s->finished = false;
    if (s->wantPlay && !s->paused)
        ServiceStream(s);
}

void plAudioSetStreamPlaybackRate(plAudioStream* s, int32_t hz)
{
    if (!s || hz <= 0)
        return;
    Use(s->driver);
    // Only the source's pitch changes, so it also applies to buffers already queued. At a higher
    // rate the queue is used up sooner.
    alSourcef(s->source, AL_PITCH, std::clamp(static_cast<float>(hz) / static_cast<float>(s->fileRate), 0.01f, 10.0f));
}

void plAudioSetStreamVolumeLevels(plAudioStream* s, float left, float right)
{
    if (!s)
        return;
    Use(s->driver);
    // A stream has no pan: the louder of the two levels becomes its volume.
    alSourcef(s->source, AL_GAIN, std::max(0.0f, std::max(left, right)));
}

int32_t plAudioStreamStatus(plAudioStream* s)
{
    if (!s)
        return plAUDIO_DONE;
    // Tested first, because wantPlay stays set after the end. A started PCM stream never gets here
    // and reports playing even while it waits for data.
    if (s->finished)
        return plAUDIO_DONE;
    if (!s->wantPlay)
        return plAUDIO_PREPARED;
    return s->paused ? plAUDIO_STOPPED : plAUDIO_PLAYING;
}

// To be called once a frame. A gap longer than the queued sound lets a stream fall silent until
// the next call, when ServiceStream feeds and starts it again.
void plAudioServiceStreams()
{
    for (plAudioDriver* d : g_drivers)
        for (plAudioStream* s : d->streams)
            ServiceStream(s);
}
