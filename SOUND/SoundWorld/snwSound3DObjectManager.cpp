/*
 * Links the listener settings to the engine. Create makes the listener and exposes its fields as
 * properties, Start loads two factors from the global settings, and a property change comes back
 * through s_OnListenerChanged. Both of the latter end in GiveFactors, which copies rolloff and
 * Doppler to the engine's listener. Create has to run before Start, which does nothing without a
 * listener.
 */
#include "SOUND/SoundWorld/snwSound3DObjectManager.h"

#include "KXLIB/Core/kxStringBasic.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "KXLIB/Sound/msSoundListener.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSound3DObject.h"
#include "SOUND/SoundWorld/snwSoundEngineAccess.h"
#include "SOUND/SoundWorld/snwSoundListener.h"
#include "SOUND/SoundWorld/snwUtils.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"
#include "WORLD/WorldBase/wpPropertySet.h"
#include "WORLD/WorldEntity/weComponentType.h"
#include "WORLD/WorldEntity/weEntity.h"

#include <algorithm>

namespace
{
void GiveFactors(const snwSoundListener& listener)
{
    msSoundEngine* engine = snwGetEngine();
    if (!engine || !engine->HasListener())
        return;
    msSoundListenerParams params;
    // The current parameters are read first so that those other than the two factors survive the
    // write.
    engine->GetListener()->GetParams(params);
    params.rolloffFactor = listener.GetRolloffFactor();
    params.dopplerFactor = listener.GetDopplerFactor();
    engine->GetListener()->SetParams(params);
}
} // namespace

snwSound3DObjectManager::~snwSound3DObjectManager() { Release(); }

void snwSound3DObjectManager::Create(wpPropertySet* props, swSimuManager* simu)
{
    if (!m_listener)
        m_listener = new snwSoundListener;
    m_listener->Init(simu);
    // A repeated call with the same set still initialises the listener again, but stops here so
    // that properties and observers are not registered twice.
    if (!props || m_props == props)
        return;
    m_props = props;
    props->DeclareF32("LISTENER", "Listener_Coeff", &m_listener->Coeff(), wpFLAG_KEPT,
                      "0.0 => listener is on the camera\n1.0 => listener is on the camera target");
    props->DeclareF32("LISTENER", "Doppler_Factor", &m_listener->DopplerFactor(), wpFLAG_KEPT, "");
    props->DeclareF32("LISTENER", "Rolloff_Factor", &m_listener->RolloffFactor(), wpFLAG_KEPT, "");
    props->DeclareF32("LISTENER", "FreeCamOffset", &m_freeCamOffset, wpFLAG_KEPT, "");
    for (const char* name : {"Listener_Coeff", "Doppler_Factor", "Rolloff_Factor"})
        props->AddObserver("LISTENER", name, &s_OnListenerChanged, this);
}

void snwSound3DObjectManager::Release()
{
    // The observers hold this object as their user pointer, so they are removed before the
    // listener goes. A second call finds null pointers and changes nothing.
    if (m_props)
        for (const char* name : {"Listener_Coeff", "Doppler_Factor", "Rolloff_Factor"})
            m_props->RemoveObserver("LISTENER", name, &s_OnListenerChanged, this);
    m_props = nullptr;
    if (m_listener)
        m_listener->Release();
    delete m_listener;
    m_listener = nullptr;
}

void snwSound3DObjectManager::Start()
{
    if (!m_listener)
        return;
    // Without global settings, the factors the listener already holds are given to the engine.
    if (const wbGlobalSettings* settings = wbGlobalSettings::s_Get())
    {
        m_listener->RolloffFactor() = settings->GetFloat("sndRolloffFactor");
        m_listener->DopplerFactor() = settings->GetFloat("sndDopplerFactor");
    }
    GiveFactors(*m_listener);
}

void snwSound3DObjectManager::OnEntityLeaveLevel(uint32_t, weEntity* entity)
{
    if (auto* sound = entity ? dynamic_cast<snwSound3DObject*>(entity->GetComponent(weCOMP_SNW_SOUND3D_OBJECT)) : nullptr)
        sound->StopAll();
}

bool snwSound3DObjectManager::Serialize(kxStreamIO& stream) { return snwSerializeEmptyBlock(stream); }

bool snwSound3DObjectManager::LevelSerialize(kxStreamIO& stream) { return snwSerializeEmptyBlock(stream); }

void snwSound3DObjectManager::SetVolume(int32_t volume)
{
    // Clamped before the narrowing cast: 250 is stored as 100, where a bare cast to int8_t could
    // not hold it. The value is kept even in silent mode.
    m_volume = static_cast<int8_t>(std::clamp(volume, 0, 100));
    if (msSoundEngine* engine = snwGetEngine())
        engine->Set3DVolume(m_volume);
}

bool snwSound3DObjectManager::s_OnListenerChanged(const kxString*, const kxString* name, const void* proposed, void* user)
{
    auto* self = static_cast<snwSound3DObjectManager*>(user);
    if (!self || !self->m_listener || !name || !proposed)
        return true;
    // The new value comes from proposed, which is read as a float, so this observer suits F32
    // properties alone. It is stored first because the two calls at the end read it back from the
    // listener.
    const float value = *static_cast<const float*>(proposed);
    if (name->EqualsNoCase("Listener_Coeff"))
        self->m_listener->Coeff() = value;
    else if (name->EqualsNoCase("Doppler_Factor"))
        self->m_listener->DopplerFactor() = value;
    else if (name->EqualsNoCase("Rolloff_Factor"))
        self->m_listener->RolloffFactor() = value;
    GiveFactors(*self->m_listener);
    snwUtils::SaveListenerSettings(*self->m_listener);
    return true;
}
