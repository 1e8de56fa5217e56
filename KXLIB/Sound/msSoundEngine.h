#pragma once
// The engine's sound engine: starts and stops the audio layer, opens the digital driver, chooses and
// opens the 3D provider, owns the listener and the sound database, holds the master volume, forwards
// the category volumes and drives the per-frame update. There is at most one; while it exists it is
// the process-wide engine (s_Get), and callers test that pointer before using sound.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Sound/msSoundCommon.h"

#include <cstdint>

struct plAudioDriver;
struct plAudioProvider;
class msSoundDatabase;
class msSoundListener;
class msSoundWave;

// The name of the provider taken when no preferred one is chosen or the preferred one fails to open.
extern const char* const msSOUND_FALLBACK_PROVIDER;

struct msSoundInitParams
{
    int32_t channels = 2;
    int32_t frequency = 22050; // Hz
    int32_t bits = 16;
    const char* preferredProvider = nullptr; // null or "": the fallback provider
    kxString redistDirectory = "Miles";
    bool use3D = true;
    bool outputPreference = false;
    // Render on demand on the layer's loopback device at frequency instead of the default output.
    bool loopback = false;
};

// The provider list and opening call the engine's choice runs on (the audio layer's by default).
using msSoundEnumerateProviders = bool (*)(plAudioDriver* driver, int32_t* cursor, plAudioProvider** provider,
                                           const char** name);
using msSoundOpenProvider = int32_t (*)(plAudioProvider* provider);

class msSoundEngine
{
public:
    // The tracked-memory heap of sound data: named "Sound" by the engine, with 32-byte nodes added
    // 64 at a time (none taken at start).
    static constexpr int32_t SOUND_HEAP = 32;
    static constexpr const char* SOUND_HEAP_NAME = "Sound";
    static constexpr uint32_t SOUND_HEAP_NODE_SIZE = 32;
    static constexpr uint32_t SOUND_HEAP_NODES_PER_GROWTH = 64;

    msSoundEngine(); // names the sound heap; the current engine
    ~msSoundEngine();
    msSoundEngine(const msSoundEngine&) = delete;
    msSoundEngine& operator=(const msSoundEngine&) = delete;

    bool Init(const msSoundInitParams& params); // whether sound is usable
    void Shutdown();
    void Update(float elapsedSeconds);
    bool LoadDatabase(const char* iniPath);

    // A handle whose low word is 0xFFFF when nothing opened; the sound is open but not started.
    msSoundHandle OpenSound(const char* label, int32_t priority = -1);
    msSoundHandle PlaySoundByLabel(const char* label); // opened and started
    msSoundWave* GetWave(msSoundHandle handle) const;  // null for a handle that is not valid
    bool IsPlaying(msSoundHandle handle) const;         // playing or waiting for its start delay

    void SetMasterVolume(int32_t volume); // 0..100
    void Set2DVolume(int32_t volume);     // the category volumes need the database
    void Set3DVolume(int32_t volume);
    void SetStreamVolume(int32_t volume);
    uint8_t GetMasterVolume() const { return m_masterVolume; }
    uint8_t Get2DVolume() const;
    uint8_t Get3DVolume() const;
    uint8_t GetStreamVolume() const;

    bool IsInitialised() const { return m_initialised; }
    plAudioDriver* GetDriver() const { return m_driver; }
    plAudioProvider* GetProvider() const { return m_provider; }
    msSoundDatabase* GetDatabase() const { return m_database; }
    msSoundListener* GetListener() const { return m_listener; }
    bool HasListener() const { return m_listener != nullptr; }
    bool CreateListener();
    void DeleteListener();

    // Chooses among the listed providers (the preferred name when given and listed, else the
    // fallback, both exact; a later match replaces an earlier one) and opens it; when that fails and a
    // preferred name was given, opens the fallback. Null when nothing opened.
    static plAudioProvider* s_OpenProvider(plAudioDriver* driver, const char* preferred,
                                           msSoundEnumerateProviders enumerate, msSoundOpenProvider open);
    // Replaces the provider list and opening call Init uses; null restores the audio layer's.
    static void s_SetProviderCalls(msSoundEnumerateProviders enumerate, msSoundOpenProvider open);

    static msSoundEngine* s_Get() { return s_current; }

private:
    void CloseDriver();

    bool m_initialised = false;
    plAudioDriver* m_driver = nullptr;
    plAudioProvider* m_provider = nullptr;
    bool m_outputPreference = false;
    msSoundDatabase* m_database = nullptr;
    msSoundListener* m_listener = nullptr;
    uint8_t m_masterVolume = 100;

    static inline msSoundEngine* s_current = nullptr;
};
