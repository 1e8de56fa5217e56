// The sound's two costs, each beside a plain reference:
//  - Render64Voices: one 16.7 ms frame of 64 playing 3D voices on OpenAL Soft's loopback device,
//    against PlainMix64: a loop mixing 64 mono 16-bit buffers with gain and pan into stereo.
//  - SoundTask: the "Sound" task (snwSoundManager::UpdateSounds) with 32 open channels and 200
//    components (100 fire sounds over burning hot points, 100 items), against DirectAL32: the same
//    32 sources' gain and position set through OpenAL directly.
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "PLATFORM/Audio/plAudio.h"
#include "SIMU/SimuBase/sbCoSimplePosition.h"
#include "SOUND/SoundWorld/snwCoFireSound.h"
#include "SOUND/SoundWorld/snwSimuLink.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"
#include "WORLD/WorldEntity/weEntityType.h"
#include "WORLD/WorldEntity/weWorldGlobals.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int RATE = 22050;
constexpr int FRAME = 368; // 16.7 ms at 22050 Hz
constexpr int VOICES = 64;

// Makes a mono sine with a peak of 12000, well inside the 16-bit range. The expression is already
// floating point when it is divided by RATE, so no integer division occurs. One second at a whole
// number of hertz ends on a full cycle and therefore loops without a jump.
std::vector<int16_t> Tone(int frames, float hz)
{
    std::vector<int16_t> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        out[static_cast<size_t>(i)] = static_cast<int16_t>(12000.0 * std::sin(2 * 3.14159265 * hz * i / RATE));
    return out;
}

// Builds a PCM WAV file in memory: a 44-byte header, then the samples. For one second at 22050 Hz
// the data is 44100 bytes, the RIFF size field is 44136 and the whole file is 44144 bytes.
std::vector<uint8_t> Wav(const std::vector<int16_t>& samples)
{
    // Appends the lowest n bytes of v, least significant first, as RIFF requires. For example
    // 22050, which is 0x5622, written with n = 4 becomes 22 56 00 00 in hexadecimal.
    auto put = [](std::vector<uint8_t>& o, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            o.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size leaves out its own field and the four letters before it, so it is the 44
    // header bytes less 8, plus the data.
    put(out, 36 + bytes, 4);
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    // The format chunk: 16 bytes long, PCM, one channel, sample rate, bytes per second, bytes per
    // sample frame, bits per sample. The rate, byte rate, frame size and bit count must agree with
    // each other if Tone's format changes.
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, RATE, 4);
    put(out, RATE * 2, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    for (char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    put(out, bytes, 4);
    const auto* p = reinterpret_cast<const uint8_t*>(samples.data());
    out.insert(out.end(), p, p + bytes);
    return out;
}

void Render64Voices(benchmark::State& state)
{
    plAudioStartup();
    plAudioDriver* driver = plAudioOpenLoopbackDriver(RATE);
    int32_t cursor = 0;
    plAudioProvider* provider = nullptr;
    const char* name = nullptr;
    // With the cursor starting at 0, one call yields the first provider, which is the one used.
    plAudioEnumerate3DProviders(driver, &cursor, &provider, &name);
    plAudioOpen3DProvider(provider);
    // Declared before the voices and alive until after they are released, so the pointer handed to
    // each sample stays valid while it plays.
    const std::vector<uint8_t> wav = Wav(Tone(RATE, 440.0f));
    std::vector<plAudioSample*> voices;
    for (int i = 0; i < VOICES; ++i)
    {
        plAudioSample* s = plAudioAllocate3DSample(provider);
        // The provider may run out of samples before 64; the loop then stops, and the "voices"
        // counter shows how many were really mixed. Check it before comparing with PlainMix64.
        if (!s)
            break;
        plAudioSetSampleFile(s, wav.data(), static_cast<uint32_t>(wav.size()));
        plAudioSetSampleLoopCount(s, 0);
        // Spreads the voices over an 8 by 8 grid with a spacing of 3, x from -12 to 9 and y from 0
        // to 21. Voice 10, for example, stands at x = -6, y = 3.
        const float at[3] = {static_cast<float>(i % 8) * 3.0f - 12.0f, static_cast<float>(i / 8) * 3.0f, 0.0f};
        plAudioSet3DPosition(s, at);
        plAudioStartSample(s);
        voices.push_back(s);
    }
    std::vector<int16_t> out(FRAME * 2);
    for (auto _ : state)
    {
        plAudioRenderLoopback(driver, out.data(), FRAME);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["voices"] = static_cast<double>(voices.size());
    // Teardown runs in the reverse order of the setup: samples, provider, driver, then the
    // library.
    for (plAudioSample* s : voices)
        plAudioReleaseSample(s);
    plAudioClose3DProvider(provider);
    plAudioCloseDigitalDriver(driver);
    plAudioShutdown();
}
BENCHMARK(Render64Voices);

void PlainMix64(benchmark::State& state)
{
    std::vector<std::vector<int16_t>> buffers;
    std::vector<float> left(VOICES), right(VOICES);
    for (int i = 0; i < VOICES; ++i)
    {
        buffers.push_back(Tone(FRAME, 200.0f + 10.0f * static_cast<float>(i)));
        // Constant-power panning from full left for voice 0 to full right for voice 63: the
        // squares of the two gains always add up to 0.25. At pan 0.5 both gains would be about
        // 0.354.
        const float pan = static_cast<float>(i) / (VOICES - 1);
        left[static_cast<size_t>(i)] = 0.5f * std::cos(pan * 1.5707964f);
        right[static_cast<size_t>(i)] = 0.5f * std::sin(pan * 1.5707964f);
    }
    std::vector<float> mix(FRAME * 2);
    std::vector<int16_t> out(FRAME * 2);
    for (auto _ : state)
    {
        // The mix is accumulated, so it must be cleared for each frame or the previous frame's sum
        // would stay in it.
        std::fill(mix.begin(), mix.end(), 0.0f);
        for (int v = 0; v < VOICES; ++v)
        {
            const int16_t* in = buffers[static_cast<size_t>(v)].data();
            const float l = left[static_cast<size_t>(v)], r = right[static_cast<size_t>(v)];
            for (int i = 0; i < FRAME; ++i)
            {
                mix[static_cast<size_t>(2 * i)] += in[i] * l;
                mix[static_cast<size_t>(2 * i + 1)] += in[i] * r;
            }
        }
        // Clamping waits until all voices are summed. 64 tones with a peak of 12000 can add up far
        // beyond 16 bits, and converting such a value to int16_t unclamped would be undefined.
        for (size_t i = 0; i < mix.size(); ++i)
            out[i] = static_cast<int16_t>(std::max(-32768.0f, std::min(32767.0f, mix[i])));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(PlainMix64);

// The task's level: 100 fire sounds within hearing, each over one burning hot point, and 100 items.
struct FakeHotPoint : weComponent
{
};
// Reports the same fire for whichever component is passed, so the sounds always find their hot
// points burning.
bool Burning(weComponent*, float* intensity, int32_t* type)
{
    *intensity = 250.0f;
    *type = 0;
    return true;
}
FakeHotPoint g_hotPoint;
// Ignores the identifier: all hot points resolve to the one shared object.
weComponent* FindHotPoint(uint32_t) { return &g_hotPoint; }

void SoundTask(benchmark::State& state)
{
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "brigade-snwSoundBench";
    std::filesystem::create_directories(work / "Data/Sound");
    // The sound file and database are written with relative paths, and the database names its WAV
    // file relatively too, so the working directory must be set first.
    std::filesystem::current_path(work);
    {
        // The temporary stream closes at the end of this statement and the database stream at the
        // end of the block, so both files are complete before the sound manager starts. The size
        // is the 44-byte header plus two bytes per sample.
        std::ofstream("Data/Sound/Loop.wav", std::ios::binary).write(
            reinterpret_cast<const char*>(Wav(Tone(RATE, 330.0f)).data()), static_cast<std::streamsize>(RATE * 2 + 44));
        std::ofstream db("Data/Sound/SoundDB.INI");
        db << "[FIREA_05_1]\nFILENAME = Data\\Sound\\Loop.wav\nUSE_3D = 1\nLOOP = 1\n3D_MIN_DISTANCE = 500\n"
              "3D_MAX_DISTANCE = 3000\n";
    }
    weWorldGlobals globals(weWorldGlobals::STATICS | weWorldGlobals::UIDS);
    wbGlobalSettings::s_Create();
    wbGlobalSettings::s_Get()->Register("sndUseSound", "1");
    // Puts the two fake functions in place of the simulation, so that fire sounds can be run
    // without one. A default link is put back at the end.
    snwSimuLink link;
    link.findHotPoint = &FindHotPoint;
    link.hotPointFire = &Burning;
    snwSetSimuLink(link);
    // Selected before the manager is constructed and switched back after it is destroyed.
    snwSoundManager::s_UseLoopback(true);
    {
        // This scope ends before the link is reset and the settings are destroyed, so the manager
        // is gone by then. The entities are declared after it and are therefore destroyed before
        // it.
        snwSoundManager sound;
        sound.Init(nullptr);
        sound.Start();
        std::vector<std::unique_ptr<weEntity>> entities;
        kxString fireType("1");
        for (int i = 0; i < 200; ++i)
        {
            auto e = std::make_unique<weEntity>();
            const bool fire = i < 100;
            e->SetType(fire ? sbENTITY_SOUND : sbENTITY_ITEM);
            auto* position = new sbCoSimplePosition;
            position->Init(e.get(), e->GetPropertySet(), weCOMP_SB_SIMPLE_POSITION);
            e->AddComponent(position);
            sbSPosition pose;
            // Ten columns 100 apart and twenty rows 20 apart: entity 123 stands at x = 300, y =
            // 240. The farthest corner, 900 by 380, is well within the maximum distance of 3000
            // written to the database.
            pose.position = {static_cast<float>(i % 10) * 100.0f, static_cast<float>(i / 10) * 20.0f, 0.0f};
            position->Place(pose);
            // The sound type must be declared before CreateComponents, which is handed this
            // property set.
            if (fire)
                e->GetPropertySet()->DeclareString("SOUND", "SoundType", &fireType, wpFLAG_KEPT, "");
            sound.CreateComponents(e.get(), e->GetPropertySet());
            // The cast gives null when the entity has no fire sound component, and the setup is
            // then skipped. The hot point is added before the entity enters the level.
            if (auto* f = dynamic_cast<snwCoFireSound*>(e->GetComponent(weCOMP_SNW_FIRE_SOUND)))
            {
                f->m_label = "FIRE";
                f->m_rangeMax = 100000.0f;
                f->AddHotPoint(static_cast<uint32_t>(i + 1));
            }
            sound.OnEntityEnterLevel(sbLEVEL_LEVEL, e.get());
            entities.push_back(std::move(e));
        }
        cglSFrameInfo frame{};
        frame.dt = frame.step = 1.0f / 60.0f;
        sound.UpdateSounds(&frame); // the fire sounds open: the 32 channels fill
        state.counters["channels"] = sound.GetEngine()->GetDatabase()->GetOpenCount();
        for (auto _ : state)
            sound.UpdateSounds(&frame);
        // The manager takes away its own components first. The position was allocated here, so it
        // is removed from its entity, released and deleted here as well.
        for (auto& e : entities)
        {
            sound.DestroyComponents(e.get());
            if (weComponent* p = e->GetComponent(weCOMP_SB_SIMPLE_POSITION))
            {
                e->RemoveComponent(p);
                p->Release();
                delete p;
            }
        }
    }
    snwSoundManager::s_UseLoopback(false);
    snwSetSimuLink(snwSimuLink());
    wbGlobalSettings::s_Destroy();
}
BENCHMARK(SoundTask);

// Times the OpenAL setter calls alone: the loop never asks the loopback device to render, so no
// mixing is included.
void DirectAL32(benchmark::State& state)
{
    // Loopback opening is an extension and has to be fetched by name. If the function is absent or
    // the device cannot be opened, the benchmark is skipped with an error.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    if (!device)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    // Pairs of attribute and value, ended by the single 0: stereo, 16-bit, 22050 Hz.
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, RATE, 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    alcMakeContextCurrent(context);
    const std::vector<int16_t> tone = Tone(RATE, 330.0f);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, tone.data(), static_cast<ALsizei>(tone.size() * 2), RATE);
    ALuint sources[32];
    alGenSources(32, sources);
    for (ALuint s : sources)
    {
        alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
        alSourcei(s, AL_LOOPING, AL_TRUE);
        alSourcePlay(s);
    }
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 1.0f / 60.0f;
        for (int i = 0; i < 32; ++i)
        {
            // The gain swings between 0.25 and 0.75 with a different phase for each source, so
            // successive calls set changing values instead of repeating one.
            alSourcef(sources[i], AL_GAIN, 0.5f + 0.25f * std::sin(t + static_cast<float>(i)));
            alSource3f(sources[i], AL_POSITION, static_cast<float>(i), t, 0.0f);
        }
    }
    // Sources go first because OpenAL refuses to delete a buffer that is still attached to one.
    // Likewise the context is made non-current before it is destroyed, and the device is closed
    // last because it cannot be closed while it has a context.
    alDeleteSources(32, sources);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
BENCHMARK(DirectAL32);
} // namespace

BENCHMARK_MAIN();
