/*
 * Carries the sound calls of mission scripts over to the sound manager's 2D object and stream
 * managers, and to the static sound component of an entity. RegisterNatives binds each script name
 * to a handler, which reads its arguments from the script stack below top. The sound manager is
 * fetched anew on each call, so nothing is cached here. No handler writes the result slot at -1,
 * although all are declared s32.
 */
#include "APPLI/AppliScript/ascSoundScriptAPI.h"

#include "APPLI/AppliEntity/aenEntity.h"
#include "APPLI/AppliScript/ascGameAccess.h"
#include "KXLIB/script/mscWrapValue.h"
#include "SOUND/SoundWorld/snwCoStaticSound.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntityType.h"

namespace
{
// Argument i sits in slot -2 - i: the first in -2, the second in -3.
const char* LabelArg(void** top, int32_t i)
{
    return mscArg<kxString>(top, -2 - i).GetText();
}

snwSound2DObjectManager* Sounds2D()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->Get2DManager() : nullptr;
}

snwSoundStreamManager* Streams()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->GetStreamManager() : nullptr;
}

void PlaySound2D(void** top)
{
    if (snwSound2DObjectManager* sounds = Sounds2D())
        sounds->PlaySound(LabelArg(top, 0));
}

void StopSound2D(void** top)
{
    if (snwSound2DObjectManager* sounds = Sounds2D())
        sounds->StopSound(LabelArg(top, 0));
}

void FadeSound2D(void** top)
{
    // The f32 is the second argument, hence slot -3.
    if (snwSound2DObjectManager* sounds = Sounds2D())
        sounds->FadeSound(LabelArg(top, 0), mscArg<float>(top, -3), true);
}

void PlayMusic(void** top)
{
    if (snwSoundStreamManager* streams = Streams())
        streams->PlayStream(LabelArg(top, 0));
}

void StopMusic(void**)
{
    if (snwSoundStreamManager* streams = Streams())
        streams->Stop();
}

void MuteMusic(void** top)
{
    snwSoundStreamManager* streams = Streams();
    if (!streams)
        return;
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    // Mute 1 fades to 0; mute 0 with a setting of 70 fades to 70, or to 100 when there are no
    // global settings.
    streams->FadeToVolume(mscArg<int32_t>(top, -2) != 0 ? 0 : (settings ? settings->GetInt("sndStreamVolume") : 100));
}

// Both static sound natives share this path; the native's name is passed in only for the reports.
void StaticSound(void** top, const char* native, bool active)
{
    const int32_t id = mscArg<int32_t>(top, -2);
    aenEntity* entity = ascGame::Entity(id);
    if (!entity)
    {
        ascReportNative("%s ERROR. Entity not found. EntityUID = %d", native, id);
        return;
    }
    // The type is tested before the component, so an entity of another type is refused even if it
    // carries a static sound.
    if (entity->GetType() != sbENTITY_SOUND)
    {
        ascReportNative("%s ERROR. Invalid Entity Type (UID=%d)", native, id);
        return;
    }
    auto* sound = dynamic_cast<snwCoStaticSound*>(entity->GetComponent(weCOMP_SNW_STATIC_SOUND));
    // A missing component and one of another class both end up null here, with the same report.
    if (!sound)
    {
        ascReportNative("%s ERROR. Invalid Entity. Component StaticSound not found (UID=%d)", native, id);
        return;
    }
    sound->SetActive(active);
}

void PlayStaticSound(void** top)
{
    StaticSound(top, "SND_PlayStaticSound", true);
}

void StopStaticSound(void** top)
{
    StaticSound(top, "SND_StopStaticSound", false);
}
} // namespace

// Each argument list must match the slots and types its handler reads.
void ascSoundScriptAPI::RegisterNatives()
{
    DeclareNative("SND_PlaySound2D", "s32", {"kxString"}, &PlaySound2D);
    DeclareNative("SND_StopSound2D", "s32", {"kxString"}, &StopSound2D);
    DeclareNative("SND_FadeSound2D", "s32", {"kxString", "f32"}, &FadeSound2D);
    DeclareNative("SND_PlayMusic", "s32", {"kxString"}, &PlayMusic);
    DeclareNative("SND_StopMusic", "s32", {}, &StopMusic);
    DeclareNative("SND_MuteMusic", "s32", {"s32"}, &MuteMusic);
    DeclareNative("SND_PlayStaticSound", "s32", {"s32"}, &PlayStaticSound);
    DeclareNative("SND_StopStaticSound", "s32", {"s32"}, &StopStaticSound);
}
