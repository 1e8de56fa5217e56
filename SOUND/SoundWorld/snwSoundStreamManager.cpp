#include "SOUND/SoundWorld/snwSoundStreamManager.h"

#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"

#include <algorithm>

void snwSoundStreamManager::Create(wpPropertySet* props)
{
    m_props = props;
    if (props && !props->GetProperty("SOUND", "Stream"))
        props->DeclareString("SOUND", "Stream", &m_current, 9 | wpFLAG_KEPT, "Current streaming sound label");
}

void snwSoundStreamManager::PlayStream(const char* label)
{
    const char* text = label ? label : "";
    if (kxStrICmp(m_current.GetText(), text) == 0)
        return;
    if (*text)
    {
        Stop();
        ++m_starts;
        // A new piece plays at its own volume: a mute ended with the piece it silenced (a script's mute
        // would otherwise silence every piece started after it until a restore). With the fade at rest the
        // music is at the stream volume again, so a later mute fades this piece out from there and a
        // restore has nothing to raise; a fade still moving takes the piece along.
        const bool fading = m_fadeVolume != m_target;
        if (!fading)
        {
            m_fadeVolume = m_target = m_streamVolume;
            m_muted = false;
        }
        if (msSoundEngine* engine = snwGetEngine())
        {
            m_handle = engine->OpenSound(text, -1);
            if (msSoundWave* wave = snwGetWave(m_handle))
            {
                wave->Play();
                if (fading)
                    ApplyFade();
            }
        }
    }
    m_current = text;
}

void snwSoundStreamManager::Stop()
{
    msSoundEngine* engine = snwGetEngine();
    if (engine && engine->IsPlaying(m_handle))
        if (msSoundWave* wave = snwGetWave(m_handle))
            wave->End();
    // The channel is closed at once rather than at the database's next update: only two streams can be
    // open, and the music may change twice in one frame (the mission's music started by its script,
    // then the story's and the briefing's pages), which left no stream for the last piece.
    if (engine && !snwIsNoSound(m_handle))
        if (msSoundDatabase* database = engine->GetDatabase())
            database->CloseSound(m_handle);
    m_handle = msSOUND_NO_HANDLE;
    m_current = "";
}

bool snwSoundStreamManager::IsPlaying() const
{
    msSoundEngine* engine = snwGetEngine();
    return engine && !snwIsNoSound(m_handle) && snwGetWave(m_handle) && engine->IsPlaying(m_handle);
}

void snwSoundStreamManager::SetVolume(int32_t volume)
{
    m_streamVolume = static_cast<int8_t>(std::clamp(volume, 0, 100));
    if (msSoundEngine* engine = snwGetEngine())
        engine->SetStreamVolume(m_streamVolume);
    // Muted music stays muted until its fade back; otherwise the music is at the new volume at once
    // and stays there (a target left behind would fade it away again).
    if (!m_muted)
        m_fadeVolume = m_target = m_streamVolume;
    ApplyFade(); // the new category volume dropped the channel's fade
}

void snwSoundStreamManager::FadeToVolume(int32_t volume)
{
    m_target = static_cast<int8_t>(std::clamp(volume, 0, 100));
    m_muted = m_target == 0;
}

void snwSoundStreamManager::UpdateFade(float seconds)
{
    if (m_fadeVolume == m_target)
    {
        m_fadeCarry = 0.0f;
        return;
    }
    const int32_t direction = m_target > m_fadeVolume ? 1 : -1;
    // The whole points of this frame's share, the fraction carried to the next frame: truncating each
    // frame's share alone would never move a fade whose frames are shorter than a point's time (20 ms),
    // so that above 50 frames a second muted music never came back.
    const float points = FADE_PER_SECOND * std::max(seconds, 0.0f) + m_fadeCarry;
    const int32_t step = static_cast<int32_t>(points);
    m_fadeCarry = points - static_cast<float>(step);
    int32_t next = std::clamp(m_fadeVolume + step * direction, 0, 100);
    if (direction > 0 ? next >= m_target : next <= m_target)
    {
        next = m_target;
        m_fadeCarry = 0.0f;
    }
    m_fadeVolume = static_cast<int8_t>(next);
    if (IsPlaying())
        ApplyFade();
}

float snwSoundStreamManager::GetFadeFactor() const
{
    if (m_streamVolume <= 0)
        return 0.0f;
    return static_cast<float>(std::clamp<int32_t>(m_fadeVolume, 0, m_streamVolume)) / static_cast<float>(m_streamVolume);
}

void snwSoundStreamManager::ApplyFade()
{
    // The channel's category volume is the stream volume and its own volume the label's: the fade only
    // scales that product, so neither is lost and the stream volume counts once.
    if (msSoundWave* wave = snwGetWave(m_handle))
        wave->ApplyAttenuation(GetFadeFactor());
}

bool snwSoundStreamManager::Serialize(kxStreamIO& stream) { return snwSerializeEmptyBlock(stream); }

bool snwSoundStreamManager::LevelSerialize(kxStreamIO& stream) { return snwSerializeEmptyBlock(stream); }
