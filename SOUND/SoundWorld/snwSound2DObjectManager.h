#pragma once
// The interface sounds and voices (2D, not placed in the world) by label of the sound database. Each
// request becomes a snwSound2DObject owning one channel; the per-frame update removes the objects
// whose sound has ended. Labels are compared without regard to case; an empty label is ignored.
// Without a sound engine nothing plays: the objects are still listed (without channel) until they
// are stopped or the level ends. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"
#include "KXLIB/Sound/msSoundCommon.h"

#include <cstdint>

class kxStreamIO;

class snwSound2DObject
{
public:
    // Keeps the label; a non-empty one opens its channel (not started). The other arguments are unused.
    bool Open(const char* label, int32_t = 0, int32_t = 0);
    void Close();              // no handle, no label
    void Start();              // plays the channel when it exists and does not play
    void Stop();               // ends the channel when it plays
    bool IsPlaying() const;    // the channel exists and plays (or waits for its start delay)
    // Fades the playing channel to 0 over the seconds (truncated to milliseconds), ending it when
    // stopAtEnd.
    void FadeOut(float seconds, bool stopAtEnd);
    const kxString& GetLabel() const { return label; }
    msSoundHandle GetHandle() const { return handle; }

    kxString label;
    msSoundHandle handle = msSOUND_NO_HANDLE;
    float fadeTime = 0.0f; // seconds of the last fade asked for; 0: none
    bool fadeOut = false;  // the last fade's stop-at-end flag
};

class snwSound2DObjectManager
{
public:
    using Sound = snwSound2DObject;

    snwSound2DObjectManager();
    ~snwSound2DObjectManager();

    void PlaySound(const char* label);                         // opened, started and listed, even when it did not open
    void StopSound(const char* label);                         // the first with that label: stopped and removed
    bool HasSound(const char* label) const;                    // one with that label is listed
    void FadeSound(const char* label, float time, bool flag);  // every sound with that label
    void SetVolume(int32_t volume);                            // 0..100; the engine's 2D volume
    int8_t GetVolume() const { return m_volume; }
    // Removes the sounds that do not play any more (the others keep their order).
    void Update();
    void StopAll();                                            // every sound stopped and removed
    void Release();                                            // StopAll
    void LevelRelease();                                       // StopAll
    // Save-game and level blocks: empty blocks of version 1. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);
    [[nodiscard]] bool LevelSerialize(kxStreamIO& stream);

    const kxVector<Sound>& GetSounds() const { return m_sounds; }

private:
    int8_t m_volume = 100;
    kxVector<Sound> m_sounds; // in the order started
};

// An empty block (BEGIN, version 1, END) in the stream's direction; false when the stream ended.
[[nodiscard]] bool snwSerializeEmptyBlock(kxStreamIO& stream);
