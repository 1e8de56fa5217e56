#include "VIEW/ViewPanel/vpMessagesManager.h"

#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"

#include <cstring>

void vpMessagesManager::AddMessage(const char* voice, const char* text, float x, float y, float time)
{
    voice = voice ? voice : "";
    text = text ? text : "";
    if (m_hasShown && (std::strcmp(m_shown.voice.GetText(), voice) == 0 || std::strcmp(m_shown.text.GetText(), text) == 0))
        return;
    Message message;
    message.voice = voice;
    message.text = text;
    message.x = x;
    message.y = y;
    message.time = time;
    m_queue.push_back(message);
}

void vpMessagesManager::ClearAllMessages()
{
    m_queue.clear();
    m_hasShown = false;
    m_shown = Message();
}

bool vpMessagesManager::ShowNext()
{
    m_hasShown = !m_queue.empty();
    m_shown = m_hasShown ? m_queue.front() : Message();
    if (m_hasShown)
        m_queue.erase(m_queue.begin());
    return m_hasShown;
}

void vpMessagesManager::PlayUnitVocal(const char* label)
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    snwSound2DObjectManager* sounds = sound ? sound->Get2DManager() : nullptr;
    if (sounds && !m_unitVocal.IsEmpty())
        sounds->StopSound(m_unitVocal.GetText());
    m_unitVocal = label ? label : "";
    if (sounds && !m_unitVocal.IsEmpty())
        sounds->PlaySound(m_unitVocal.GetText());
}
