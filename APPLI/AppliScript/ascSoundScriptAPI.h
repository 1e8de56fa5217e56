#pragma once
// The sound natives of the mission scripts: interface sounds and music by label of the sound
// database, and the static sounds of sound entities. Without a sound manager they do nothing.
//
//   SND_PlaySound2D(kxString), SND_StopSound2D(kxString), SND_FadeSound2D(kxString, f32 seconds)
//   SND_PlayMusic(kxString), SND_StopMusic()
//   SND_MuteMusic(s32 mute)        fades the music to 0, or back to the setting "sndStreamVolume"
//   SND_PlayStaticSound(s32 entity), SND_StopStaticSound(s32 entity)   a SOUND entity (type 20)
//                                  with its static sound; otherwise reported
#include "APPLI/AppliScript/ascScriptAPIBase.h"

class ascSoundScriptAPI : public ascScriptAPIBase
{
public:
    void RegisterNatives() override;
};
