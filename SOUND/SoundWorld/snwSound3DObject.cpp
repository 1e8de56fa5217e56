#include "SOUND/SoundWorld/snwSound3DObject.h"

uint32_t snwSound3DObject::PlaySound(const char* label, bool looped)
{
    if (!label || !*label)
        return NO_SOUND;
    m_played.push_back(kxString(label));
    m_looped.push_back(looped ? 1 : 0);
    return NO_SOUND; // no sound engine: nothing starts
}

void snwSound3DObject::StopSoundByLabel(const char* label)
{
    if (label && *label)
        m_stopped.push_back(kxString(label));
}

void snwSound3DObject::StopLoopedSounds()
{
    ++m_loopStops; // no sound engine: nothing plays, so nothing stops
}

kxString snwSound3DObject::GetLabelForTag(const char* tag) const
{
    if (!tag)
        return kxString();
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].EqualsNoCase(tag))
            return m_labels[i];
    return kxString();
}

void snwSound3DObject::SetLabelForTag(const char* tag, const char* label)
{
    if (!tag)
        return;
    for (size_t i = 0; i < m_tags.size(); ++i)
        if (m_tags[i].EqualsNoCase(tag))
        {
            m_labels[i] = label ? label : "";
            return;
        }
    m_tags.push_back(kxString(tag));
    m_labels.push_back(kxString(label ? label : ""));
}
