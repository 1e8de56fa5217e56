#include "SOUND/SoundWorld/snwSound2DObjectManager.h"

void snwSound2DObjectManager::PlaySound(const char* label)
{
    if (!label || !*label)
        return;
    Sound sound;
    sound.label = label;
    m_sounds.push_back(sound);
}

void snwSound2DObjectManager::StopSound(const char* label)
{
    for (auto it = m_sounds.begin(); it != m_sounds.end(); ++it)
        if (kxStrICmp(it->label.GetText(), label ? label : "") == 0)
        {
            m_sounds.erase(it);
            return;
        }
}

void snwSound2DObjectManager::FadeSound(const char* label, float time, bool flag)
{
    for (Sound& sound : m_sounds)
        if (kxStrICmp(sound.label.GetText(), label ? label : "") == 0)
        {
            sound.fadeTime = time;
            sound.fadeOut = flag;
        }
}
