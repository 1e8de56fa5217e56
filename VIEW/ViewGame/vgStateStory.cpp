/*
 * Shows the story page while the scene, the clock and the play cursor are held, all from one flag.
 */
#include "VIEW/ViewGame/vgStateStory.h"

void vgStateStory::Activate(bool on)
{
    vbaState::Activate(on);
    if (on)
        HidePlayPanels();
    ActivatePanel(STORY_PAGE_ID, on);
    RenderScene(!on);
    PauseClock(on);
    SuspendPlayCursor(on);
    if (on)
    {
        PlayMusic(BRIEFING_MUSIC);
        Set3DVolume(0);
    }
    else
        StopMusic();
}
