#include "SOUND/SoundWorld/snwSoundManager.h"

#include "CORE/CoreGameLoop/cglSFrameInfo.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"

#include "WORLD/WorldBase/wbGlobalSettings.h"
#include "WORLD/WorldBase/wpProperty.h"

snwSoundManager::snwSoundManager()
{
    SetName("SoundManager");
    m_sounds2D = new snwSound2DObjectManager;
    m_streams = new snwSoundStreamManager;
}

snwSoundManager::~snwSoundManager()
{
    delete m_streams;
    delete m_sounds2D;
    if (s_current == this)
        s_current = nullptr;
}

void snwSoundManager::Init(swSimuManager* simuManager)
{
    m_simuManager = simuManager;
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    m_engineWanted = settings && settings->GetBool("sndUseSound");
    s_current = this;
    if (m_declared)
        return;
    m_declared = true;
    wpPropertySet* props = GetPropertySet();
    props->DeclareS8("VOLUME", "MasterVolume", &m_masterVolume, wpFLAG_KEPT, "");
    props->DeclareS8("VOLUME", "StreamVolume", &m_streamVolume, wpFLAG_KEPT, "");
    props->DeclareS8("VOLUME", "2DVolume", &m_volume2D, wpFLAG_KEPT, "");
    props->DeclareS8("VOLUME", "3DVolume", &m_volume3D, wpFLAG_KEPT, "");
}

void snwSoundManager::UpdateSounds(const cglSFrameInfo* frame)
{
    // Silent until the sound engine exists; the music's volume still follows its fade.
    if (frame)
        m_streams->UpdateFade(frame->dt);
}
