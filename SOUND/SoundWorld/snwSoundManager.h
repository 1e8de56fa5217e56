#pragma once
// The sound manager: the component manager of everything audible in the world ("SoundManager"),
// fourth in the manager hub. The world manager creates it, initialises it with the simulation
// manager and deletes it. It holds the four volumes of group "VOLUME" (0 to 100) and decides at Init
// whether the game has a sound engine ("sndUseSound"); the engine itself and the sub-managers that
// play interface sounds, music and 3D sounds come with the audio engine, so for now the game always
// runs silent and the per-frame task "Sound" has nothing to play. Main thread only.
#include "WORLD/WorldEntity/weComponentManager.h"

#include <cstdint>

struct cglSFrameInfo;
class snwSound2DObjectManager;
class snwSoundStreamManager;
class swSimuManager;

class snwSoundManager : public weComponentManager
{
public:
    static constexpr int8_t DEFAULT_VOLUME = 100;

    snwSoundManager(); // named "SoundManager"; volumes 100; no engine wanted yet
    ~snwSoundManager() override;

    // Keeps the simulation manager (not owned; used by the listener's occlusion tests), records
    // whether the sound engine is to start (the global setting "sndUseSound" reads true: it exists
    // and is neither "0" nor "false"; without global settings it does not) and declares the
    // properties VOLUME.MasterVolume, VOLUME.StreamVolume, VOLUME.2DVolume and VOLUME.3DVolume
    // (signed 8-bit) on the four volumes. A second call only refreshes the first two.
    void Init(swSimuManager* simuManager);
    // The per-frame task "Sound": the music's volume fade. Nothing plays without a sound engine.
    void UpdateSounds(const cglSFrameInfo* frame);

    bool IsSoundEngineWanted() const { return m_engineWanted; } // "sndUseSound" was on at Init
    bool HasSoundEngine() const { return false; }                // no audio engine is built yet
    swSimuManager* GetSimuManager() const { return m_simuManager; }
    int8_t GetMasterVolume() const { return m_masterVolume; }
    int8_t GetStreamVolume() const { return m_streamVolume; }
    int8_t Get2DVolume() const { return m_volume2D; }
    int8_t Get3DVolume() const { return m_volume3D; }

    // The interface sounds and the music (owned; made with the manager, so never null while it
    // exists).
    snwSound2DObjectManager* Get2DManager() const { return m_sounds2D; }
    snwSoundStreamManager* GetStreamManager() const { return m_streams; }

    // The current sound manager: set by Init, cleared when it is deleted; null when none.
    static snwSoundManager* s_Get() { return s_current; }

private:
    swSimuManager* m_simuManager = nullptr;
    snwSound2DObjectManager* m_sounds2D = nullptr;
    snwSoundStreamManager* m_streams = nullptr;
    bool m_engineWanted = false;
    bool m_declared = false;
    int8_t m_masterVolume = DEFAULT_VOLUME;
    int8_t m_streamVolume = DEFAULT_VOLUME;
    int8_t m_volume2D = DEFAULT_VOLUME;
    int8_t m_volume3D = DEFAULT_VOLUME;
    static inline snwSoundManager* s_current = nullptr;
};
