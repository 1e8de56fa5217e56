#include "SOUND/SoundWorld/snwSoundStreamManager.h"

#include <algorithm>

void snwSoundStreamManager::PlayStream(const char* label)
{
    if (!label || !*label || kxStrICmp(m_current.GetText(), label) == 0)
        return;
    m_current = label;
    ++m_starts;
}

void snwSoundStreamManager::Stop()
{
    m_current = "";
}

void snwSoundStreamManager::FadeToVolume(int32_t volume)
{
    m_target = std::clamp(volume, 0, 100);
}

void snwSoundStreamManager::Update(float seconds)
{
    const float target = static_cast<float>(m_target);
    const float step = FADE_PER_SECOND * std::max(0.0f, seconds);
    m_volume = m_volume < target ? std::min(target, m_volume + step) : std::max(target, m_volume - step);
}
