/*
 * Gives the view states their common switches: page, clock, scene, cursor, hover, music and sound.
 * Each helper walks from the main panel, the services or a global manager to the object it needs
 * and does nothing, or returns null or a default, when a link of that chain is missing. The states
 * can therefore call them in sequence without testing for a display, sound or panels themselves.
 */
#include "VIEW/ViewGame/vgState.h"

#include "DISPLAY/DisplayWorld/dwCursorManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "KXLIB/Sound/msSoundEngine.h"
#include "SIMU/SimuBase/sbMissionSettings.h"
#include "SOUND/SoundWorld/snwSound2DObjectManager.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"
#include "VIEW/View3D/v3CursorManager.h"
#include "VIEW/View3D/v3CursorPlay.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewBase/vbaPanel.h"
#include "VIEW/ViewBase/vbaServices.h"
#include "VIEW/ViewPanel/vpMainPanel.h"
#include "VIEW/ViewPanel/vpMissionText.h"
#include "VIEW/ViewPanel/vpPanelGame.h"
#include "WORLD/WorldBase/wbGlobalSettings.h"

kxString vgState::s_MissionString(const char* group, const char* key)
{
    return vpMissionString(group, key);
}

bool vgState::s_IsMission(const char* name)
{
    // Without mission settings no name matches, so callers take their branch for an ordinary
    // mission.
    const sbMissionSettings* settings = sbMissionSettings::s_GetInstance();
    return settings && settings->missionName.EqualsNoCase(name);
}

int32_t vgState::s_GlobalInt(const char* name, int32_t fallback)
{
    // The fallback covers missing settings alone; with settings present, the result is whatever
    // GetInt gives for the name.
    const wbGlobalSettings* settings = wbGlobalSettings::s_Get();
    return settings ? settings->GetInt(name) : fallback;
}

vpPanelGame* vgState::PanelGame() const
{
    return m_mainPanel ? m_mainPanel->GetPanelGame() : nullptr;
}

void vgState::HidePlayPanels() const
{
    // A panel already hidden is left alone, so going from one full-screen page to another does not
    // deactivate it twice.
    if (vpPanelGame* game = PanelGame(); game && game->IsActive())
        game->Activate(false);
}

vbaInterfaceEventStack* vgState::Events() const
{
    return m_services ? m_services->GetEventStack() : nullptr;
}

void vgState::PauseClock(bool pause) const
{
    if (m_services)
        m_services->SetPause(pause);
}

void vgState::RenderScene(bool on)
{
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->SetRenderScene(on);
}

void vgState::SetCursorMode(int32_t mode) const
{
    if (v3CursorManager* cursors3D = m_mainPanel ? m_mainPanel->GetCursorManager() : nullptr)
    {
        cursors3D->SetCursorMode(mode);
        // The 3D cursor manager passes the mode on to the display's cursor itself, so going on
        // would set it a second time.
        return;
    }
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    if (dwCursorManager* cursors = display ? display->GetCursorManager() : nullptr)
        cursors->SetCursorMode(mode);
}

void vgState::SuspendPlayCursor(bool on) const
{
    v3CursorManager* cursors = m_mainPanel ? m_mainPanel->GetCursorManager() : nullptr;
    if (v3CursorPlay* play = cursors ? cursors->GetPlayCursor() : nullptr)
    {
        play->SetSuspended(on);
        // Done on suspending and on resuming, so that a box begun before a page opened is not
        // carried on after it closes.
        play->ResetSelectionRect();
    }
}

void vgState::SetHoverEntity(weEntity* entity)
{
    // The hover entity is kept in the display's debug selection; passing null clears it, as the
    // states do on an unhover event.
    if (dwDisplayManager* display = dwDisplayManager::s_GetInstance())
        display->SetDebugSelection(entity);
}

namespace
{
// The shared lookup for the three music calls below. It is repeated at each call instead of being
// stored, so no state holds a pointer beyond the sound manager's life.
snwSoundStreamManager* Music()
{
    snwSoundManager* sound = snwSoundManager::s_Get();
    return sound ? sound->GetStreamManager() : nullptr;
}
} // namespace

void vgState::PlayMusic(const char* label)
{
    if (snwSoundStreamManager* music = Music())
        music->PlayStream(label);
}

void vgState::StopMusic()
{
    if (snwSoundStreamManager* music = Music())
        music->Stop();
}

void vgState::FadeMusic(int32_t volume)
{
    if (snwSoundStreamManager* music = Music())
        music->FadeToVolume(volume);
}

void vgState::Set3DVolume(int32_t volume)
{
    // The 3D volume belongs to the engine, one level below the manager, and is separate from the
    // music stream: a page can silence the level while its own music plays.
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (msSoundEngine* engine = sound ? sound->GetEngine() : nullptr)
        engine->Set3DVolume(volume);
}

void vgState::Play2DSound(const char* label)
{
    // A 2D sound goes through its own manager, not the stream manager, so it neither replaces the
    // running music nor follows FadeMusic.
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (snwSound2DObjectManager* sounds = sound ? sound->Get2DManager() : nullptr)
        sounds->PlaySound(label);
}

vbaPanel* vgState::FindPanel(uint16_t id)
{
    const vbaPanelList* panels = vbaPanelList::s_Get();
    return panels ? panels->FindById(id) : nullptr;
}

void vgState::ActivatePanel(uint16_t id, bool on)
{
    // An unknown id is ignored without a report, so a state still completes its other steps when a
    // page is missing from the interface data.
    if (vbaPanel* panel = FindPanel(id))
        panel->Activate(on);
}
