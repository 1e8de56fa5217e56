/*
 * Runs single playing channels: a shared base handles delay, fade, volume and the element
 * reference, and three kinds translate its virtual calls into audio-layer calls for a 2D sample, a
 * 3D sample or a stream. A channel goes through Init, which takes the reference and the voice,
 * then LoadData and Play, then Update each frame until it returns true, and finally Release.
 * Volume changes funnel through GiveLevel, which records the level before passing it to the voice.
 * Times are counted in whole milliseconds, with -1 meaning that no delay or fade is running.
 */
#include "KXLIB/Sound/msSoundWave.h"

#include "KXLIB/Core/kxError.h"
#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundDatabaseElement.h"
#include "PLATFORM/Audio/plAudio.h"

#include <algorithm>
#include <cstdlib>

// ---- shared behaviour

bool msSoundWave::Init(msSoundDatabaseElement* element)
{
    m_element = element;
    // The reference is taken before Allocate can fail, so a channel whose Init returned false
    // still has to be released.
    element->AddRef();
    // A private copy: later volume changes on this channel leave the element and its other
    // channels alone.
    m_params = element->GetParams();
    m_priority = m_params.priority;
    if (m_params.startDelay == -1)
    {
        m_delayElapsed = -1;
        m_delay = -1;
    }
    else
    {
        // A delay of 0 still counts as pending: Play does nothing and the next Update starts the
        // voice.
        m_delayElapsed = 0;
        m_delay = m_params.startDelay;
    }
    m_fadeElapsed = -1;
    m_fadeDuration = -1;
    m_fadeStartVolume = 255;
    m_fadeTargetVolume = 255;
    m_stopAfterFade = false;
    // Comes last because a stream opens its file by the name held in m_element.
    return Allocate();
}

void msSoundWave::LoadData()
{
    // Only the first channel of a sound reads the file; later ones find the data in the element.
    // Streams read their own file and skip this.
    if (m_element && !m_params.useStreaming && !m_element->IsLoaded())
        m_element->Load();
    SetFile();
}

void msSoundWave::Release()
{
    // The voice ends before the element is released, because dropping the last reference may free
    // the data being played.
    if (IsPlaying())
        End();
    if (m_element)
        m_element->Release();
    m_element = nullptr;
}

int32_t msSoundWave::GetPan()
{
    kxERROR(kxERR_TRACE, "msSoundWave::GetPan   Invalid method called");
    return 0;
}

void msSoundWave::SetPan(int32_t /*pan*/)
{
    kxERROR(kxERR_TRACE, "msSoundWave::SetPan   Invalid method called");
}

bool msSoundWave::Play()
{
    // With a delay pending this only reports success; Update calls Play again once the delay has
    // run out.
    if (m_delayElapsed != -1)
        return true;
    StartVoice(m_params.loop ? 0 : 1);
    return true;
}

void msSoundWave::GiveLevel(float level)
{
    m_level = level;
    SetLevel(level);
}

void msSoundWave::SetVolume(int32_t volume)
{
    m_params.volume = std::clamp(volume, 0, 100);
    // With category 80 and own volume 50 the level is 80 x 50 x 0.0001 = 0.4. Any attenuation
    // applied earlier is not part of it and has to be applied again.
    GiveLevel(static_cast<float>(m_categoryVolume) * static_cast<float>(m_params.volume) * 0.0001f);
}

void msSoundWave::SetCategoryVolume(int32_t volume)
{
    m_categoryVolume = static_cast<uint8_t>(std::clamp(volume, 0, 100));
    // Setting the unchanged own volume again recomputes the level with the new category volume.
    SetVolume(m_params.volume);
}

void msSoundWave::ApplyAttenuation(float factor)
{
    // The factor is not stored in the volume, so calls do not compound: 80 and 50 with factor 0.5
    // give 0.2 each time.
    GiveLevel(static_cast<float>(m_categoryVolume) * static_cast<float>(m_params.volume) * factor * 0.0001f);
}

void msSoundWave::FadeTo(int32_t durationMs, int32_t targetVolume, bool stopAfterFade)
{
    m_fadeElapsed = 0;
    m_fadeDuration = durationMs;
    // Starts from the current own volume, so a fade begun during another one carries on from where
    // that one had got to.
    m_fadeStartVolume = static_cast<uint8_t>(m_params.volume);
    m_fadeTargetVolume = static_cast<uint8_t>(std::clamp(targetVolume, 0, 100));
    m_stopAfterFade = stopAfterFade;
}

void msSoundWave::EndFade()
{
    m_fadeElapsed = -1;
    m_fadeDuration = -1;
    m_fadeStartVolume = 255;
    m_fadeTargetVolume = 255;
    if (m_stopAfterFade)
        End();
}

bool msSoundWave::Update(float elapsedSeconds)
{
    // Truncated to whole milliseconds, which the delay, the 3D position and the fade all share.
    const int32_t ms = static_cast<int32_t>(elapsedSeconds * 1000.0f);
    if (m_delayElapsed != -1)
    {
        m_delayElapsed += ms;
        // With a delay of 100 and frames of 16 ms, the count is 96 after six frames and 112 after
        // the seventh, which starts the voice.
        if (m_delayElapsed >= m_delay)
        {
            // Cleared before Play, which would otherwise see a pending delay and return without
            // starting.
            m_delayElapsed = -1;
            Play();
        }
    }
    Update3D(ms);
    // The fade clock does not look at the voice, so it also runs during a start delay or a pause.
    if (m_fadeElapsed != -1)
    {
        m_fadeElapsed += ms;
        // A duration of 0 fails this test at once and jumps to the target, so the division below
        // never has a zero divisor.
        if (m_fadeElapsed < m_fadeDuration)
        {
            const int32_t start = m_fadeStartVolume, target = m_fadeTargetVolume;
            // From 100 to 20 over 1000 ms, at 250 ms: 250 x 80 / 1000 = 20, so the volume is 80.
            // The 64-bit product keeps long fades from overflowing.
            const int32_t step = static_cast<int32_t>(static_cast<int64_t>(m_fadeElapsed) * std::abs(target - start) /
                                                      m_fadeDuration);
            SetVolume(target >= start ? start + step : start - step);
        }
        else
        {
            // Must come before EndFade, which resets the target to 255.
            SetVolume(m_fadeTargetVolume);
            EndFade();
        }
    }
    if (IsPlaying())
        return false;
    // A channel still waiting for its start has not played yet: it is not finished.
    if (m_delayElapsed != -1)
        return false;
    // A paused voice is not finished either, since it can be resumed.
    return !IsStopped();
}

// ---- 2D samples

msSoundWave2D::~msSoundWave2D() { plAudioReleaseSample(m_sample); }

void msSoundWave2D::Release()
{
    // The base part runs first because it may call End, which needs the sample. Clearing the
    // pointer afterwards keeps the destructor from releasing the same sample again.
    msSoundWave::Release();
    plAudioReleaseSample(m_sample);
    m_sample = nullptr;
}

int32_t msSoundWave2D::GetPan()
{
    float volume = 0, pan = 0.5f;
    plAudioSampleVolumePan(m_sample, &volume, &pan);
    // The layer's pan runs from 0 to 1 with 0.5 in the centre: 0 gives -10000, 0.5 gives 0 and 1
    // gives 10000.
    return static_cast<int32_t>(pan * 20000.0f) - 10000;
}

bool msSoundWave2D::IsStopped() { return plAudioSampleStatus(m_sample) == plAUDIO_STOPPED; }
bool msSoundWave2D::IsPlaying() { return plAudioSampleStatus(m_sample) == plAUDIO_PLAYING; }
void msSoundWave2D::StartVoice(int32_t loopCount)
{
    // The loop count is in place before the voice starts: 0 repeats endlessly, 1 plays once.
    plAudioSetSampleLoopCount(m_sample, loopCount);
    plAudioStartSample(m_sample);
}
void msSoundWave2D::Pause() { plAudioStopSample(m_sample); }
void msSoundWave2D::End() { plAudioEndSample(m_sample); }
void msSoundWave2D::Resume() { plAudioResumeSample(m_sample); }
void msSoundWave2D::SetOffset(uint32_t offset) { plAudioSetSamplePosition(m_sample, offset); }

void msSoundWave2D::SetPan(int32_t pan)
{
    float volume = 0, old = 0;
    // The layer sets volume and pan in one call, so the present volume is read first and handed
    // back unchanged.
    plAudioSampleVolumePan(m_sample, &volume, &old);
    // 0 becomes 0.5 and 5000 becomes 0.75. Nothing is clamped here, so callers keep to
    // -10000..10000.
    plAudioSetSampleVolumePan(m_sample, volume, static_cast<float>(pan + 10000) * 0.00005f);
}

void msSoundWave2D::SetRate(int32_t hz) { plAudioSetSamplePlaybackRate(m_sample, hz); }

bool msSoundWave2D::Allocate()
{
    // Uses the driver that msSoundEngine::Init published, so the engine must be started first.
    m_sample = plAudioAllocateSample(msSoundGetDigitalDriver());
    return m_sample != nullptr;
}

void msSoundWave2D::SetFile()
{
    const msSoundDatabaseElement* e = m_element;
    // An element whose load failed hands over a null pointer and size 0.
    plAudioSetSampleFile(m_sample, e ? e->GetData() : nullptr, e ? static_cast<uint32_t>(e->GetSize()) : 0);
}

void msSoundWave2D::SetLevel(float level) { plAudioSetSampleVolumeLevels(m_sample, level, level); }

// ---- 3D samples

msSoundWave3D::~msSoundWave3D() { plAudioReleaseSample(m_sample); }

void msSoundWave3D::Release()
{
    msSoundWave::Release();
    plAudioReleaseSample(m_sample);
    m_sample = nullptr;
}

bool msSoundWave3D::IsStopped() { return plAudioSampleStatus(m_sample) == plAUDIO_STOPPED; }
bool msSoundWave3D::IsPlaying() { return plAudioSampleStatus(m_sample) == plAUDIO_PLAYING; }
void msSoundWave3D::StartVoice(int32_t loopCount)
{
    plAudioSetSampleLoopCount(m_sample, loopCount);
    plAudioStartSample(m_sample);
}
void msSoundWave3D::Pause() { plAudioStopSample(m_sample); }
void msSoundWave3D::End() { plAudioEndSample(m_sample); }
void msSoundWave3D::Resume() { plAudioResumeSample(m_sample); }
void msSoundWave3D::SetOffset(uint32_t offset) { plAudioSetSamplePosition(m_sample, offset); }
void msSoundWave3D::SetRate(int32_t hz) { plAudioSetSamplePlaybackRate(m_sample, hz); }

bool msSoundWave3D::Allocate()
{
    // 3D voices come from the provider, not the driver, and one is published only when Init was
    // asked for 3D.
    m_sample = plAudioAllocate3DSample(msSoundGet3DProvider());
    return m_sample != nullptr;
}

void msSoundWave3D::SetFile()
{
    const msSoundDatabaseElement* e = m_element;
    plAudioSetSampleFile(m_sample, e ? e->GetData() : nullptr, e ? static_cast<uint32_t>(e->GetSize()) : 0);
}

void msSoundWave3D::SetLevel(float level) { plAudioSet3DSampleVolume(m_sample, level); }
void msSoundWave3D::Update3D(int32_t ms) { plAudioUpdate3DPosition(m_sample, ms); }

void msSoundWave3D::Get3DParams(msSound3DParams& out)
{
    plAudio3DPosition(m_sample, out.position);
    plAudio3DVelocity(m_sample, out.velocity);
    // The layer works per millisecond, the struct per second: 0.005 is returned as 5.
    for (float& v : out.velocity)
        v *= 1000.0f;
    plAudio3DSampleCone(m_sample, &out.coneInner, &out.coneOuter, &out.coneOuterVolume);
    plAudio3DOrientation(m_sample, out.face, out.up);
    // The layer takes the maximum distance before the minimum, the reverse of GetDistances and the
    // struct.
    plAudio3DSampleDistances(m_sample, &out.maxDistance, &out.minDistance);
}

void msSoundWave3D::Set3DParams(const msSound3DParams& p)
{
    plAudioSet3DPosition(m_sample, p.position);
    const float perMs[3] = {p.velocity[0] * 0.001f, p.velocity[1] * 0.001f, p.velocity[2] * 0.001f};
    plAudioSet3DVelocity(m_sample, perMs);
    plAudioSet3DSampleCone(m_sample, p.coneInner, p.coneOuter, p.coneOuterVolume);
    plAudioSet3DOrientation(m_sample, p.face, p.up);
    plAudioSet3DSampleDistances(m_sample, p.maxDistance, p.minDistance);
}

void msSoundWave3D::GetPosition(float out[3]) { plAudio3DPosition(m_sample, out); }
void msSoundWave3D::SetPosition(const float position[3]) { plAudioSet3DPosition(m_sample, position); }

void msSoundWave3D::GetDistances(float& minimum, float& maximum)
{
    plAudio3DSampleDistances(m_sample, &maximum, &minimum);
}

void msSoundWave3D::UpdatePriority(const float listener[3])
{
    // A fixed priority stays as it is, however far the listener moves.
    if (m_fixedPriority)
        return;
    float position[3] = {0, 0, 0}, minimum = 0, maximum = 0;
    GetPosition(position);
    GetDistances(minimum, maximum);
    const int32_t before = m_priority;
    // Computed from the sound's configured priority, not the previous result, so repeated updates
    // do not drift. Only the maximum distance is used; the minimum is fetched because GetDistances
    // returns both.
    m_priority = msSoundComputePriority(listener, position, maximum, m_params.priority);
    // The database hears only of real changes and gets both values; m_priority already holds the
    // new one during the call.
    if (m_priority != before && m_element && m_element->GetDatabase())
        m_element->GetDatabase()->OnPriorityChanged(this, before, m_priority);
}

// ---- streams

msSoundWaveStream::~msSoundWaveStream() { plAudioCloseStream(m_stream); }

void msSoundWaveStream::Release()
{
    // End pauses and rewinds the stream, so the stream must stay open until the base part is done.
    msSoundWave::Release();
    plAudioCloseStream(m_stream);
    m_stream = nullptr;
}

bool msSoundWaveStream::IsStopped() { return plAudioStreamStatus(m_stream) == plAUDIO_STOPPED; }
bool msSoundWaveStream::IsPlaying() { return plAudioStreamStatus(m_stream) == plAUDIO_PLAYING; }
void msSoundWaveStream::StartVoice(int32_t loopCount)
{
    plAudioSetStreamLoopCount(m_stream, loopCount);
    plAudioStartStream(m_stream);
}
void msSoundWaveStream::Pause() { plAudioPauseStream(m_stream, true); }
void msSoundWaveStream::End()
{
    // Paused before rewinding, so the stream does not play on from the start.
    plAudioPauseStream(m_stream, true);
    plAudioSetStreamPosition(m_stream, 0);
}
void msSoundWaveStream::Resume() { plAudioPauseStream(m_stream, false); }
void msSoundWaveStream::SetOffset(uint32_t offset) { plAudioSetStreamPosition(m_stream, offset); }
void msSoundWaveStream::SetRate(int32_t hz) { plAudioSetStreamPlaybackRate(m_stream, hz); }

bool msSoundWaveStream::Allocate()
{
    // The stream is opened by file name and never uses the element's buffer, which is why its
    // SetFile is empty.
    m_stream = m_element ? plAudioOpenStream(msSoundGetDigitalDriver(), m_element->GetFileName().GetText()) : nullptr;
    return m_stream != nullptr;
}

void msSoundWaveStream::SetLevel(float level) { plAudioSetStreamVolumeLevels(m_stream, level, level); }
