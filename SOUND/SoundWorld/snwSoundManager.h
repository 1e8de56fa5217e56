#pragma once
// The sound manager: the component manager of everything audible in the world ("SoundManager"),
// fourth in the manager hub. The world manager creates it, initialises it with the simulation
// manager and deletes it. With the global setting "sndUseSound" on it creates and starts the sound
// engine and loads the sound database "DATA/Sound/SoundDB.INI"; a failed start switches the game to
// silent mode. It owns the music, interface-sound and 3D managers, gives entities their sound
// components, runs the per-frame task "Sound", keeps the four "VOLUME" properties (written back to
// the player's start-up file at most once a second while they change, and at release) and the table
// of sound variants by category. Without an engine every sound operation does nothing and handles are
// -1. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>
#include <map>
#include <random>
#include <unordered_map>

struct cglSFrameInfo;
class msSoundEngine;
class snwCoFireSound;
class snwCoItem;
class snwCoStaticSound;
class snwCoVehicle;
class snwSound2DObjectManager;
class snwSound3DObjectManager;
class snwSoundStreamManager;
class swSimuManager;

class snwSoundManager : public weComponentManager
{
public:
    static constexpr int8_t DEFAULT_VOLUME = 100;
    static constexpr uint8_t VERSION = 1;
    static constexpr float WRITE_BACK_INTERVAL = 1.0f; // seconds between two writes of the volumes

    snwSoundManager(); // named "SoundManager"; volumes 100; no engine
    ~snwSoundManager() override;

    // Keeps the simulation manager (the listener's occlusion pick); when "sndUseSound" reads true
    // (exists and is neither "0" nor "false") creates the engine; makes this the current manager;
    // makes the sub-managers; declares SOUND.Stream, the LISTENER properties, the four VOLUME
    // properties (observed by s_OnVolumeChanged) and SOUND.Show_Debug. A second call only refreshes
    // the simulation manager and the current pointer.
    void Init(swSimuManager* simuManager);
    // Starts the engine (2 channels, 22050 Hz, 16 bits, 3D). On failure: the report "Sound Init Error
    // - Switch to NOSOUND mode", the engine goes, "sndUseSound" becomes "0", false. Otherwise loads
    // the database, builds the variant table, starts the listener and applies the volumes of the
    // global settings sndMasterVolume, sndStreamVolume, snd2DVolume and snd3DVolume. Without an
    // engine: true.
    bool Start() override;
    // Music stopped, interface sounds and listener gone, volumes written when pending, engine shut down.
    void Release() override;
    [[nodiscard]] bool Serialize(kxStreamIO& stream, uint32_t version) override;
    void LevelRelease(uint32_t levelType) override; // no channel stays open
    // Also takes the fire sound scale and the distance-priority coefficient from the mission settings.
    // Reading where the hub's END tag stands (earlier builds wrote no level block here) reads nothing.
    [[nodiscard]] bool LevelSerialize(uint32_t levelType, kxStreamIO& stream, uint32_t version) override;

    void CreateComponents(weEntity* entity, wpPropertySet* props) override;
    void DestroyComponents(weEntity* entity) override;
    void OnEntityEnterLevel(uint32_t levelType, weEntity* entity) override;
    void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity) override;

    // The per-frame task "Sound": interface sounds, the components, the music's fade (real time),
    // then the engine (simulated time). Pending volume write-back first, with or without an engine.
    void UpdateSounds(const cglSFrameInfo* frame);

    // A random member of the label's database category (the label itself without an engine, for an
    // unknown label or a category of its own), drawn from the sound module's own generator.
    static kxString s_PickVariant(const char* label);
    static void s_SeedVariants(uint32_t seed); // the generator's seed (tests)

    // The change observer of the four VOLUME properties; the options page calls it directly too.
    static bool s_OnVolumeChanged(const kxString* group, const kxString* name, const void* proposed, void* manager);
    void SetVolume(const char* name, int32_t value); // as the observer, by name

    bool IsSoundEngineWanted() const { return m_engineWanted; } // "sndUseSound" was on at Init
    bool HasSoundEngine() const; // an engine exists and has started
    msSoundEngine* GetEngine() const { return m_engine; }
    swSimuManager* GetSimuManager() const { return m_simuManager; }
    bool GetShowDebug() const { return m_showDebug; }
    int8_t GetMasterVolume() const { return m_masterVolume; }
    int8_t GetStreamVolume() const { return m_streamVolume; }
    int8_t Get2DVolume() const { return m_volume2D; }
    int8_t Get3DVolume() const { return m_volume3D; }
    bool IsVolumeWritePending() const { return m_volumesDirty; }
    // Writes the volumes now when a change is pending, whatever the time since the last write (the
    // options page's OK and Cancel).
    void WriteVolumesNow();

    // The sub-managers (owned; made with the manager, so never null while it exists).
    snwSound2DObjectManager* Get2DManager() const { return m_sounds2D; }
    snwSoundStreamManager* GetStreamManager() const { return m_streams; }
    snwSound3DObjectManager* Get3DManager() const { return m_sounds3D; }

    const kxVector<snwCoVehicle*>& GetVehicles() const { return m_vehicles; }
    const kxVector<snwCoStaticSound*>& GetStaticSounds() const { return m_staticSounds; }
    const kxVector<snwCoFireSound*>& GetFireSounds() const { return m_fireSounds; }
    const kxVector<snwCoItem*>& GetItems() const { return m_items; }
    std::unordered_map<uint32_t, snwCoFireSound*>& GetHotPointTable() { return m_hotPoints; }
    const std::map<int32_t, kxVector<kxString>>& GetSoundTypes() const { return m_soundTypes; }

    void ShowFireSoundDebug(bool showMinimum, bool showMaximum);
    void ShowStaticSoundDebug(bool show);

    // The current sound manager: set by Init, cleared when it is deleted; null when none.
    static snwSoundManager* s_Get() { return s_current; }
    // Starts the engine on the loopback device (rendered on demand) instead of the default output.
    static void s_UseLoopback(bool loopback) { s_loopback = loopback; }

private:
    void BuildSoundTypes();
    void ApplyVolumes();
    void WriteVolumes();

    swSimuManager* m_simuManager = nullptr;
    msSoundEngine* m_engine = nullptr;
    bool m_showDebug = false;
    std::map<int32_t, kxVector<kxString>> m_soundTypes;
    int8_t m_masterVolume = DEFAULT_VOLUME;
    int8_t m_streamVolume = DEFAULT_VOLUME;
    int8_t m_volume2D = DEFAULT_VOLUME;
    int8_t m_volume3D = DEFAULT_VOLUME;
    snwSoundStreamManager* m_streams = nullptr;
    snwSound2DObjectManager* m_sounds2D = nullptr;
    snwSound3DObjectManager* m_sounds3D = nullptr;
    kxVector<snwCoVehicle*> m_vehicles;
    kxVector<snwCoStaticSound*> m_staticSounds;
    kxVector<snwCoFireSound*> m_fireSounds;
    kxVector<snwCoItem*> m_items;
    std::unordered_map<uint32_t, snwCoFireSound*> m_hotPoints;
    bool m_engineWanted = false;
    bool m_declared = false;
    bool m_volumesDirty = false;
    float m_sinceWrite = WRITE_BACK_INTERVAL;

    static inline snwSoundManager* s_current = nullptr;
    static inline bool s_loopback = false;
};
