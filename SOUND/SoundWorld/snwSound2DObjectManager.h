#pragma once
// The interface sounds (2D, not placed in the world) by label of the sound database: the sounds
// playing now, in the order started, each with its fade. What exists so far is this list; the
// samples play once the sound engine exists. Main thread only.
#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Core/kxVector.h"

class snwSound2DObjectManager
{
public:
    struct Sound
    {
        kxString label;
        float fadeTime = 0.0f; // seconds of the fade asked for; 0: none
        bool fadeOut = false;  // the fade's flag
    };

    void PlaySound(const char* label);                         // an empty label does nothing
    void StopSound(const char* label);                         // the first with that label (any case)
    void FadeSound(const char* label, float time, bool flag);  // every sound with that label (any case)

    const kxVector<Sound>& GetSounds() const { return m_sounds; }

private:
    kxVector<Sound> m_sounds;
};
