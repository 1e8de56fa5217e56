/*
 * Turns the three switches into at most two calls on the sound manager, one for each kind of
 * sound.
 */
#include "DISPLAY/DisplayEditor/dedDisplaySound.h"

#include "SOUND/SoundWorld/snwSoundManager.h"

void dedDisplaySound::Draw()
{
    if (!m_sound)
        return;
    if (ShowFireSoundRangeMin || ShowFireSoundRangeMax)
        m_sound->ShowFireSoundDebug(ShowFireSoundRangeMin, ShowFireSoundRangeMax);
    if (ShowStaticSoundRange)
        m_sound->ShowStaticSoundDebug(true);
}
