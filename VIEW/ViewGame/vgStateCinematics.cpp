/*
 * Takes the view away from the player for a scripted scene and gives it back. Activate runs the
 * same steps both ways, with the flag deciding the direction: selection, letterbox, cameras,
 * cursor, music and finally the display switches. Those switches are static and need no state
 * object, so they can also be thrown on their own.
 */
#include "VIEW/ViewGame/vgStateCinematics.h"

#include "DISPLAY/DisplayFire/dfDisplayFireManager.h"
#include "DISPLAY/DisplayWorld/dwDisplayManager.h"
#include "GRAPHIC/GraphicElement/geResupplyLink.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Cursor.h"
#include "KXLIB/Graph3D/Shader/Game/shdVN2Fireman.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "VIEW/View3D/v3CamFree.h"
#include "VIEW/View3D/v3CamPlay.h"
#include "VIEW/View3D/v3CameraManager.h"
#include "VIEW/ViewBase/vbaInterfaceEventStack.h"
#include "VIEW/ViewPanel/vpMainPanel.h"

void vgStateCinematics::Activate(bool on)
{
    // Pushed on leaving too, so play resumes with nothing selected.
    if (vbaInterfaceEventStack* events = Events())
        events->PushEntityDeselected(0);
    vbaState::Activate(on);
    // A listed panel takes precedence; the game panel's own cinematics panel is used when the list
    // has none, so just one of the two is switched.
    if (vbaPanel* panel = FindPanel(CINEMATICS_PANEL_ID))
        panel->Activate(on);
    else if (vpPanelGame* game = PanelGame())
        game->GetCinematics()->Activate(on);
    if (v3CameraManager* cameras = v3CameraManager::s_GetInstance())
    {
        cameras->SetEdgeScrolling(!on);
        // Edge scrolling and the camera locks are separate settings, so both are changed to keep
        // the view from following the player.
        if (v3Camera* play = cameras->GetPlayCamera())
            play->locked = on ? 1 : 0;
        if (v3Camera* free = cameras->GetFreeCamera())
            free->locked = on ? 1 : 0;
    }
    SuspendPlayCursor(on);
    if (!s_IsMission("tutorial"))
    {
        if (on)
        {
            // The intro is a 2D sound, outside the music stream, so fading the stream to 0 on the
            // next line does not silence it. The stream is faded and not stopped, which lets the
            // leaving branch bring the same music back.
            Play2DSound(s_IsMission("subway") ? SUBWAY_INTRO_MUSIC : INTRO_MUSIC);
            FadeMusic(0);
        }
        else
            FadeMusic(s_GlobalInt("sndStreamVolume", snwSoundManager::DEFAULT_VOLUME));
    }
    s_SetCinematicRunning(on);
}

void vgStateCinematics::s_SetCinematicRunning(bool running)
{
    // The switches have opposite sense to the argument: running true turns each of them off.
    geResupplyLink::s_SetDisplaySwitch(!running);
    shdVN2Fireman::s_ghostSwitch = running ? 0 : 1;
    shdVN2Cursor::s_display = running ? 0 : 1;
    const dwDisplayManager* display = dwDisplayManager::s_GetInstance();
    // GetZoneSwitch gives a pointer to the switch, which is written through directly.
    if (dfDisplayFireManager* fire = display ? display->GetFireManager() : nullptr)
        *fire->GetZoneSwitch() = !running;
}
