#pragma once
// The game's 3D sound listener: placed every frame from the current camera, between its eye and its
// target (a coefficient of the way), and turned with it; the sound engine's listener takes the
// position in metres. Nothing happens without a sound engine (silent mode) or without its listener.
// Main thread only.
#include "KXLIB/math/mmPnt3.h"

class mgCamera;

class snwSoundListener
{
public:
    static constexpr float DEFAULT_COEFFICIENT = 0.75f;

    // From the camera's eye E, target T and up U: the position E + coefficient x (T - E), or T for a
    // cinematic camera; the engine's listener faces the view and its up is the camera's own.
    void Update(const mgCamera& camera, bool cinematic);

    const mmPnt3<float>& GetPosition() const { return m_position; } // cm, the last one placed
    float coefficient = DEFAULT_COEFFICIENT;

private:
    mmPnt3<float> m_position{0.0f, 0.0f, 0.0f};
};
