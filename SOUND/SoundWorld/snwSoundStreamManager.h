#pragma once
// The music: one stream by label of the sound database, and its volume (0 to 100), which the
// per-frame update fades toward the volume asked for. What exists so far is the current label and
// the volumes; the stream plays once the sound engine exists. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"

#include <cstdint>

class snwSoundStreamManager
{
public:
    static constexpr float FADE_PER_SECOND = 50.0f; // volume points a second

    void PlayStream(const char* label); // nothing when it is the current stream; empty: nothing
    void Stop();                        // no current stream
    void FadeToVolume(int32_t volume);  // 0 to 100 (clamped)
    void Update(float seconds);         // the volume moves toward the target

    const kxString& GetCurrent() const { return m_current; }
    int32_t GetTargetVolume() const { return m_target; }
    float GetVolume() const { return m_volume; }
    uint32_t GetStarts() const { return m_starts; } // streams started

private:
    kxString m_current;
    int32_t m_target = 100;
    float m_volume = 100.0f;
    uint32_t m_starts = 0;
};
