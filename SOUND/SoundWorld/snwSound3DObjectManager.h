#pragma once
// The 3D part of the sound manager: the 3D volume, the LISTENER settings and the listener that the
// camera manager moves every frame. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class kxStreamIO;
class snwSoundListener;
class swSimuManager;
class weEntity;
class wmBaseManager;
class wpPropertySet;

class snwSound3DObjectManager
{
public:
    snwSound3DObjectManager() = default;
    virtual ~snwSound3DObjectManager();

    // Makes the listener with the simulation manager and declares LISTENER.Listener_Coeff,
    // Doppler_Factor, Rolloff_Factor and FreeCamOffset in the set, observed by s_OnListenerChanged.
    virtual void Create(wpPropertySet* props, swSimuManager* simu);
    virtual void Release(); // the listener goes
    // The engine's listener takes the rolloff and Doppler factors of the global settings
    // "sndRolloffFactor" and "sndDopplerFactor" (kept by the listener too).
    virtual void Start();
    virtual void OnEntityLeaveLevel(uint32_t levelType, weEntity* entity); // its 3D object stops
    virtual void SetOwner(wmBaseManager* owner) { m_owner = owner; }
    // Save-game and level blocks: empty blocks of version 1. False when the stream ended.
    [[nodiscard]] virtual bool Serialize(kxStreamIO& stream);
    [[nodiscard]] virtual bool LevelSerialize(kxStreamIO& stream);

    void SetVolume(int32_t volume); // 0..100; the engine's 3D volume
    int8_t GetVolume() const { return m_volume; }
    snwSoundListener* GetListener() const { return m_listener; }

    // The observer of the three listener properties: stores the value, gives rolloff and Doppler to
    // the engine's listener and writes the listener settings back.
    static bool s_OnListenerChanged(const kxString* group, const kxString* name, const void* proposed, void* user);

private:
    wmBaseManager* m_owner = nullptr;
    int8_t m_volume = 100;
    snwSoundListener* m_listener = nullptr;
    wpPropertySet* m_props = nullptr;
    float m_freeCamOffset = 1400.0f;
};
