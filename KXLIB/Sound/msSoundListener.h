/*
 * Declares an owner for one audio-layer listener, together with a plain struct that carries its
 * whole state in and out in one call.
 */
#pragma once
// The 3D listener of the engine's provider. Every operation does nothing while it is not open.
// Velocities in units per second.
#include <cstdint>

struct plAudioProvider;
struct plAudioListener;

// The defaults face along +z with +y up, at rest at the origin, with all factors neutral at 1.
struct msSoundListenerParams
{
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float face[3] = {0, 0, 1};
    float up[3] = {0, 1, 0};
    float distanceFactor = 1.0f;
    float rolloffFactor = 1.0f;
    float dopplerFactor = 1.0f;
};

class msSoundListener
{
public:
    msSoundListener() = default;
    ~msSoundListener() { Close(); }
    // A copy would hold the same listener pointer, and both destructors would close it.
    msSoundListener(const msSoundListener&) = delete;
    msSoundListener& operator=(const msSoundListener&) = delete;

    bool Open(plAudioProvider* provider);
    void Close();
    bool IsOpen() const { return m_open; }
    void GetParams(msSoundListenerParams& out);
    void SetParams(const msSoundListenerParams& params);
    void GetPosition(float out[3]);
    void SetPosition(const float position[3]);
    void SetVelocity(const float perSecond[3]);
    void SetOrientation(const float face[3], const float up[3]);
    void SetRolloff(float factor);
    void SetDoppler(float factor);
    void Update(float elapsedSeconds);

private:
    bool m_open = false;
    // Borrowed: Close only forgets the provider, while the listener itself is closed.
    plAudioProvider* m_provider = nullptr;
    plAudioListener* m_listener = nullptr;
};
