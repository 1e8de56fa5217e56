/*
 * Switches the game over to the briefing page and back, pushing the done event last on leaving,
 * when the page, scene and clock have already been switched.
 */
#include "VIEW/ViewGame/vgStateBriefing.h"

#include "VIEW/ViewBase/vbaInterfaceEventStack.h"

void vgStateBriefing::Activate(bool on)
{
    vbaState::Activate(on);
    if (on)
        HidePlayPanels();
    ActivatePanel(BRIEFING_PAGE_ID, on);
    RenderScene(!on);
    PauseClock(on);
    SuspendPlayCursor(on);
    if (on)
    {
        PlayMusic(BRIEFING_MUSIC);
        // Leaving does not raise it again; the play state sets the volume from the global settings
        // when it is entered from here.
        Set3DVolume(0);
    }
    else
    {
        StopMusic();
        if (vbaInterfaceEventStack* events = Events())
            events->PushBriefingDone(nullptr);
    }
}
