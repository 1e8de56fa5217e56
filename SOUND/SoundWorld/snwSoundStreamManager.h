#pragma once
// The music: one stream at a time by label of the sound database, and its volume, which a fade moves
// toward a target at a fixed speed (the game states, the cut-scene panel and the scripts mute and
// restore the music with it). The music channel plays at the label's own volume (its VOLUME in the
// database) x the stream volume (its category volume) x the fade's share of the stream volume, so a
// label's volume holds through fades and volume changes and the stream volume counts once. Without a
// sound engine nothing plays; the labels and volumes are still kept. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Sound/msSoundCommon.h"

#include <cstdint>

class kxStreamIO;
class wpPropertySet;

class snwSoundStreamManager
{
public:
    static constexpr float FADE_PER_SECOND = 50.0f; // volume points a second

    // Declares SOUND.Stream (the current label) in the set.
    void Create(wpPropertySet* props);
    // The current stream is left alone when the label is the current one (any case); otherwise the
    // current music stops and a non-empty label starts at its own volume x the stream volume: a mute
    // at rest ends there (fade volume and target back at the stream volume), a fade still moving goes
    // on over the new piece. The label becomes the current one (an empty label only clears it and lets
    // the music play on).
    void PlayStream(const char* label);
    void Stop();                        // the music ends; no handle and no current label
    bool IsPlaying() const;
    // Stream volume = the value (0..100), also the engine's stream volume. Unless the music is muted
    // (a fade to 0 was asked last), the fade volume and the target become the value too: the music
    // plays on at the volume the player set.
    void SetVolume(int32_t volume);
    void FadeToVolume(int32_t volume);  // the target (0..100); 0 mutes the music
    bool IsMuted() const { return m_muted; }
    // Moves the fade volume toward the target by the whole points of speed x seconds, never past it, and
    // applies it to the playing channel; the fraction left over is carried to the next call, so that a
    // fade takes the same time at any frame rate (1.6 s from 80 to 0). seconds is real time: the fade
    // runs while the game is paused.
    void UpdateFade(float seconds);
    void Update(float seconds) { UpdateFade(seconds); }
    // Save-game and level blocks: empty blocks of version 1. False when the stream ended.
    [[nodiscard]] bool Serialize(kxStreamIO& stream);
    [[nodiscard]] bool LevelSerialize(kxStreamIO& stream);

    const kxString& GetCurrent() const { return m_current; }
    msSoundHandle GetHandle() const { return m_handle; }
    int32_t GetTargetVolume() const { return m_target; }
    int32_t GetVolume() const { return m_fadeVolume; } // the fade volume
    int32_t GetStreamVolume() const { return m_streamVolume; }
    uint32_t GetStarts() const { return m_starts; }     // streams asked to start
    // What the fade leaves of the music: the fade volume's share of the stream volume, 0..1 (a fade
    // volume above the stream volume plays at the stream volume; no stream volume, no music).
    float GetFadeFactor() const;

private:
    void ApplyFade(); // the fade factor onto the music channel, its own and category volumes kept

    msSoundHandle m_handle = msSOUND_NO_HANDLE;
    kxString m_current;
    int8_t m_streamVolume = 100;
    wpPropertySet* m_props = nullptr;
    int8_t m_fadeVolume = 0;
    int8_t m_target = 0;
    float m_fadeCarry = 0.0f; // the part of a point the fade has moved beyond its fade volume, 0..1
    bool m_muted = false; // the last fade asked for silence (until a piece starts after it)
    uint32_t m_starts = 0;
};
