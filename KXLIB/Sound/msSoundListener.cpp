/*
 * Wraps one 3D listener of the audio layer and converts units on the way. Open ties the listener
 * to a provider, and until it succeeds the other calls return without effect. Position, velocity
 * and orientation go to the listener, while the distance, rolloff and doppler factors go to the
 * provider. Callers give velocities per second, whereas the layer holds them per millisecond.
 */
#include "KXLIB/Sound/msSoundListener.h"

#include "PLATFORM/Audio/plAudio.h"

bool msSoundListener::Open(plAudioProvider* provider)
{
    // Reopening first gives back the earlier listener, which would otherwise be lost when the
    // pointer is overwritten.
    Close();
    m_listener = plAudioOpen3DListener(provider);
    m_provider = m_listener ? provider : nullptr;
    m_open = m_listener != nullptr;
    return m_open;
}

void msSoundListener::Close()
{
    if (!m_open)
        return;
    plAudioClose3DListener(m_listener);
    m_listener = nullptr;
    m_provider = nullptr;
    m_open = false;
}

void msSoundListener::GetParams(msSoundListenerParams& out)
{
    // When not open, out keeps whatever the caller had in it.
    if (!m_open)
        return;
    plAudioListenerPosition(m_listener, out.position);
    plAudioListenerVelocity(m_listener, out.velocity);
    // Back to units per second: 0.002 per millisecond becomes 2.
    for (float& v : out.velocity)
        v *= 1000.0f;
    plAudioListenerOrientation(m_listener, out.face, out.up);
    out.distanceFactor = plAudioDistanceFactor(m_provider);
    out.rolloffFactor = plAudioRolloffFactor(m_provider);
    out.dopplerFactor = plAudioDopplerFactor(m_provider);
}

void msSoundListener::SetParams(const msSoundListenerParams& p)
{
    if (!m_open)
        return;
    SetPosition(p.position);
    SetVelocity(p.velocity);
    SetOrientation(p.face, p.up);
    // These three factors are set on the provider, so they are not particular to this listener.
    plAudioSetDistanceFactor(m_provider, p.distanceFactor);
    SetRolloff(p.rolloffFactor);
    SetDoppler(p.dopplerFactor);
}

void msSoundListener::GetPosition(float out[3])
{
    if (m_open)
        plAudioListenerPosition(m_listener, out);
}

void msSoundListener::SetPosition(const float position[3])
{
    if (m_open)
        plAudioSetListenerPosition(m_listener, position);
}

void msSoundListener::SetVelocity(const float perSecond[3])
{
    if (!m_open)
        return;
    // The inverse of the scaling in GetParams: 2 units per second become 0.002 per millisecond.
    const float perMs[3] = {perSecond[0] * 0.001f, perSecond[1] * 0.001f, perSecond[2] * 0.001f};
    plAudioSetListenerVelocity(m_listener, perMs);
}

void msSoundListener::SetOrientation(const float face[3], const float up[3])
{
    if (m_open)
        plAudioSetListenerOrientation(m_listener, face, up);
}

void msSoundListener::SetRolloff(float factor)
{
    if (m_open)
        plAudioSetRolloffFactor(m_provider, factor);
}

void msSoundListener::SetDoppler(float factor)
{
    if (m_open)
        plAudioSetDopplerFactor(m_provider, factor);
}

void msSoundListener::Update(float elapsedSeconds)
{
    // The layer takes whole milliseconds and the fraction is cut off: 0.0167 s gives 16.
    if (m_open)
        plAudioUpdateListenerPosition(m_listener, static_cast<int32_t>(elapsedSeconds * 1000.0f));
}
