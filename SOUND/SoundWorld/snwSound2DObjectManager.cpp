/*
 * Plays unplaced sounds by label and keeps a list of those in progress. PlaySound opens, starts
 * and lists an object; Update drops it once its wave has gone or no longer plays, and StopSound or
 * StopAll can end it sooner. Each access to a channel looks the wave up again from the handle, so
 * a missing engine or a vanished channel simply makes the call do nothing.
 */
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"

#include "KXLIB/Sound/msSoundDatabase.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundWave.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "WORLD/WorldBase/wbTag.h"

#include <algorithm>

bool snwSerializeEmptyBlock(kxStreamIO& stream)
{
    uint8_t version = 1;
    return wbSerializeTag(stream, wbTAG_BEGIN) && wbSerializeVersion(stream, 1, &version) &&
           wbSerializeTag(stream, wbTAG_END);
}

bool snwSound2DObject::Open(const char* text, int32_t, int32_t)
{
    // The label is kept even when opening fails, so the object can still be found by it. An
    // earlier handle is just overwritten, so an object in use must be stopped first.
    label = text ? text : "";
    handle = msSOUND_NO_HANDLE;
    msSoundEngine* engine = snwGetEngine();
    if (engine && !label.IsEmpty())
        handle = engine->OpenSound(label.GetText(), -1);
    return snwGetWave(handle) != nullptr;
}

void snwSound2DObject::Close()
{
    // This only forgets the channel. Stop must come before it, because Stop needs the handle.
    handle = msSOUND_NO_HANDLE;
    label = "";
}

void snwSound2DObject::Start()
{
    // A wave waiting for its start delay counts as started, so it is not played a second time.
    if (msSoundWave* wave = snwGetWave(handle))
        if (!wave->IsPlaying() && !wave->IsDelayPending())
            wave->Play();
}

void snwSound2DObject::Stop()
{
    if (msSoundWave* wave = snwGetWave(handle))
        if (wave->IsPlaying() || wave->IsDelayPending())
            wave->End();
}

bool snwSound2DObject::IsPlaying() const
{
    msSoundWave* wave = snwGetWave(handle);
    return wave && (wave->IsPlaying() || wave->IsDelayPending());
}

void snwSound2DObject::FadeOut(float seconds, bool stopAtEnd)
{
    fadeTime = seconds;
    fadeOut = stopAtEnd;
    // The wave takes milliseconds, so 1.5 seconds become 1500. The two fields above are set even
    // when there is nothing to fade.
    if (msSoundWave* wave = snwGetWave(handle))
        if (wave->IsPlaying() || wave->IsDelayPending())
            wave->FadeTo(static_cast<int32_t>(seconds * 1000.0f), 0, stopAtEnd);
}

snwSound2DObjectManager::snwSound2DObjectManager() = default;

snwSound2DObjectManager::~snwSound2DObjectManager() { Release(); }

void snwSound2DObjectManager::PlaySound(const char* label)
{
    if (!label || !*label)
        return;
    Sound sound;
    sound.Open(label);
    sound.Start();
    // The list receives a copy. The object has no destructor that ends its channel, so the local
    // one can go out of scope while the sound plays on. Playing a label twice lists it twice.
    m_sounds.push_back(sound);
}

void snwSound2DObjectManager::StopSound(const char* label)
{
    for (auto it = m_sounds.begin(); it != m_sounds.end(); ++it)
        if (kxStrICmp(it->label.GetText(), label ? label : "") == 0)
        {
            it->Stop();
            it->Close();
            // Erasing invalidates the iterator, so the loop must end here.
            m_sounds.erase(it);
            return;
        }
}

bool snwSound2DObjectManager::HasSound(const char* label) const
{
    return std::any_of(m_sounds.begin(), m_sounds.end(), [label](const Sound& sound) {
        return kxStrICmp(sound.label.GetText(), label ? label : "") == 0;
    });
}

void snwSound2DObjectManager::FadeSound(const char* label, float time, bool flag)
{
    for (Sound& sound : m_sounds)
        if (kxStrICmp(sound.label.GetText(), label ? label : "") == 0)
            sound.FadeOut(time, flag);
}

void snwSound2DObjectManager::SetVolume(int32_t volume)
{
    // Clamped before narrowing, as 200 would not fit in int8_t. Thus 150 becomes 100 and -5
    // becomes 0; the value is kept even without an engine.
    m_volume = static_cast<int8_t>(std::clamp(volume, 0, 100));
    if (msSoundEngine* engine = snwGetEngine())
        engine->Set2DVolume(m_volume);
}

void snwSound2DObjectManager::Update()
{
    for (size_t i = 0; i < m_sounds.size();)
    {
        if (m_sounds[i].IsPlaying())
        {
            ++i;
            continue;
        }
        m_sounds[i].Stop();
        m_sounds[i].Close();
        // The next sound moves into slot i, so i does not advance. With B ended in A, B, C,
        // removing index 1 puts C there, and C is tested next.
        m_sounds.erase(m_sounds.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void snwSound2DObjectManager::StopAll()
{
    for (Sound& sound : m_sounds)
    {
        sound.Stop();
        sound.Close();
    }
    // The channels were ended first, since clearing the list alone would leave them playing. A
    // second call finds an empty list and does nothing.
    m_sounds.clear();
}

void snwSound2DObjectManager::Release() { StopAll(); }

void snwSound2DObjectManager::LevelRelease() { StopAll(); }

// Neither the list nor m_volume is in the block, so reading one leaves both unchanged.
bool snwSound2DObjectManager::Serialize(kxStreamIO& stream) { return snwSerializeEmptyBlock(stream); }

bool snwSound2DObjectManager::LevelSerialize(kxStreamIO& stream) { return snwSerializeEmptyBlock(stream); }
