// The fills and evaluations of the channel controllers (kinds 1 to 7).
#include "KXLIB/Motion/motFloatController.h"
#include "KXLIB/Motion/motFourChannelController.h"
#include "KXLIB/Motion/motMovieController.h"
#include "KXLIB/Motion/motMultiFloatController.h"
#include "KXLIB/Motion/motTrackRecord.h"
#include "KXLIB/Motion/motUVXForm.h"
#include "KXLIB/Motion/motVisibilityController.h"

#include <algorithm>
#include <cmath>

namespace
{
// Goes through AddKey so that the track's range and packed times stay in step with its keys.
// Nothing is cleared first: filling a controller twice appends the second record's keys to the
// first's.
template <class Track, class Key>
void AddKeys(Track& track, const kxVector<Key>& keys)
{
    track.keys.reserve(keys.size());
    track.times.reserve(keys.size());
    for (const Key& key : keys)
        track.AddKey(key);
}
} // namespace

void motFloatController::Fill(const motFloatRecord& record)
{
    m_name = record.name;
    AddKeys(m_track, record.keys);
}

void motVisibilityController::Fill(const motFloatRecord& record)
{
    m_name = record.name;
    AddKeys(m_track, record.keys);
}

void motFourChannelController::Fill(const motFourChannelRecord& record)
{
    m_name = record.name;
    AddKeys(m_channels[0], record.channel1);
    AddKeys(m_channels[1], record.channel2);
    AddKeys(m_channels[2], record.channel3);
    AddKeys(m_vectorTrack, record.vectorKeys);
}

void motFourChannelController::Eval(bool)
{
    // A channel without keys leaves its output alone, so its value stays at the initial 0.
    for (int i = 0; i < 3; ++i)
        m_channels[i].Eval(&m_values[i], m_time);
    m_vectorTrack.Eval(&m_vector, m_time);
}

float motFourChannelController::GetStartFrame() const
{
    // A track without keys answers motMAX_FLOAT / 160 here, so it cannot pull the minimum below
    // the start of a channel that has keys.
    return std::min({m_channels[0].GetStartFrame(), m_channels[1].GetStartFrame(), m_channels[2].GetStartFrame(),
                     m_vectorTrack.GetStartFrame()});
}

float motFourChannelController::GetEndFrame() const
{
    return std::max({m_channels[0].GetEndFrame(), m_channels[1].GetEndFrame(), m_channels[2].GetEndFrame(),
                     m_vectorTrack.GetEndFrame()});
}

void motMultiFloatController::Fill(const motMultiFloatRecord& record)
{
    m_name = record.name;
    m_tracks.resize(record.channels.size());
    // One value per track, since Eval writes m_values[i] for each track; a channel without keys
    // keeps this 0.
    m_values.assign(record.channels.size(), 0.0f);
    for (size_t i = 0; i < record.channels.size(); ++i)
        AddKeys(m_tracks[i], record.channels[i]);
}

void motMultiFloatController::Eval(bool)
{
    for (size_t i = 0; i < m_tracks.size(); ++i)
        m_tracks[i].Eval(&m_values[i], m_time);
}

float motMultiFloatController::GetStartFrame() const
{
    // The start of an empty track, so a controller without channels answers the same as one whose
    // channels have no keys.
    float start = motMAX_FLOAT / motTICKS_PER_FRAME;
    for (const motFloatKeyTrack& track : m_tracks)
        start = std::min(start, track.GetStartFrame());
    return start;
}

float motMultiFloatController::GetEndFrame() const
{
    float end = -motMAX_FLOAT / motTICKS_PER_FRAME;
    for (const motFloatKeyTrack& track : m_tracks)
        end = std::max(end, track.GetEndFrame());
    return end;
}

void motUVXForm::Fill(const motUVXFormRecord& record)
{
    m_name = record.name;
    m_textureName = record.mapName;
    // A parameter with an empty waveform gets no wave, and Eval then leaves its value as it was.
    for (int i = 0; i < PARAMETERS; ++i)
        if (!record.waveforms[i].IsEmpty())
            m_waves[i] = kxMakeHeapOwner<motWaveformController>(kxHEAP_DEFAULT, record.waveforms[i]);
}

void motUVXForm::Eval(bool)
{
    for (int i = 0; i < PARAMETERS; ++i)
        if (m_waves[i])
            m_waves[i]->Eval(&m_parameters[i], m_time);
}

void motMovieController::Fill(const motMovieRecord& record)
{
    m_name = record.name;
    m_movieName = record.mapName;
    m_frameCount = record.frameCount;
    // This key alone makes a static track of value 0, which is what a movie without frames or rate
    // plays.
    m_track.AddKey(motFloatKey{0.0f, 0.0f});
    if (record.frameCount > 0 && record.frameRate > 0.0f)
    {
        const float count = static_cast<float>(record.frameCount);
        // The rate counts movie frames per motion frame. With 30 frames at rate 0.5 the key lies
        // at tick 30 * 160 / 0.5 = 9600, motion frame 60, with value 30; at motion frame 31 the
        // track gives 15.5, which Eval floors to frame 15.
        m_track.AddKey(motFloatKey{count * motTICKS_PER_FRAME / record.frameRate, count});
    }
}

void motMovieController::Eval(bool)
{
    float v = 0.0f;
    m_track.Eval(&v, m_time);
    v = std::floor(v);
    // Only frames of the movie: rounding at the end of a cycle never shows the frame past the last.
    if (!(v >= 0.0f))
        v = 0.0f;
    // Zero is tested first because the count is unsigned and 0 - 1 would wrap to a huge index.
    const float last = m_frameCount > 0 ? static_cast<float>(m_frameCount - 1) : 0.0f;
    // 2147483520 is the largest float below 2^31, so the cast stays within int32_t even for a huge
    // frame count.
    m_frame = static_cast<int32_t>(std::min({v, last, 2147483520.0f}));
}
