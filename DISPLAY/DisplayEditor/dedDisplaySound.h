#pragma once
// The sound layer of the debug overlay: asks the sound manager to draw the audible ranges of the fire
// sounds (minimum and maximum) and of the static sounds, each behind its switch.
#include <cstdint>

class snwSoundManager;
class weEntity;

class dedDisplaySound
{
public:
    virtual ~dedDisplaySound() = default;
    virtual void OnEntityEnterLevel(uint32_t, weEntity*) {}
    virtual void OnEntityLeaveLevel(uint32_t, weEntity*) {}

    void SetSoundManager(snwSoundManager* sound) { m_sound = sound; } // not owned; null: nothing drawn
    // The fire sounds' ranges when either fire switch is on, the static sounds' when theirs is; no
    // call at all reaches the sound manager while the switches are off.
    void Draw();

    bool ShowFireSoundRangeMax = false;
    bool ShowFireSoundRangeMin = false;
    bool ShowStaticSoundRange = false;

private:
    snwSoundManager* m_sound = nullptr;
};
