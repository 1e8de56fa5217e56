#pragma once
// The listener of the game: each frame the camera manager places it between the camera's eye and its
// target (by the coefficient: 0 at the eye, 1 at the target), optionally pulled back to the first
// obstacle of the static scene, and turns it with the camera. Positions in centimetres; the engine's
// listener receives metres. Nothing moves without a sound engine.
#include "KXLIB/math/mmPnt3.h"

class swSimuManager;

class snwSoundListener
{
public:
    static constexpr float DEFAULT_COEFF = 0.75f;

    virtual ~snwSoundListener() = default;
    // Keeps the simulation manager; the coefficient becomes the global setting
    // "sndListenerCoeff" when that is not 0.
    virtual void Init(swSimuManager* simu);
    virtual void Release() { m_simu = nullptr; }

    // eye, target and up of the camera (cm). cinematic: the listener stands the mission setting
    // SOUND.CINEMATIC_LISTENER_DISTANCE in front of the eye, whatever the coefficient.
    void Update(const mmPnt3<float>& eye, const mmPnt3<float>& target, const mmPnt3<float>& up, bool cinematic);

    float& Coeff() { return m_coeff; }
    float& DopplerFactor() { return m_doppler; }
    float& RolloffFactor() { return m_rolloff; }
    float GetCoeff() const { return m_coeff; }
    float GetDopplerFactor() const { return m_doppler; }
    float GetRolloffFactor() const { return m_rolloff; }
    const mmPnt3<float>& GetPosition() const { return m_position; } // cm, the last placed

private:
    float m_coeff = DEFAULT_COEFF;
    float m_doppler = 1.0f;
    float m_rolloff = 1.0f;
    mmPnt3<float> m_position;
    swSimuManager* m_simu = nullptr;
};
