/*
 * Stops the game under the scoring page: entry computes the score and then picks the music from
 * the outcome, while leaving computes it again and stops the music.
 */
#include "VIEW/ViewGame/vgStateScoring.h"

#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"

namespace
{
swMission* CurrentMission()
{
    swCampaignManager* campaign = swCampaignManager::s_Get();
    return campaign ? campaign->GetMission() : nullptr;
}
} // namespace

void vgStateScoring::Activate(bool on)
{
    vbaState::Activate(on);
    SuspendPlayCursor(on);
    if (on)
        s_Enter();
    else
    {
        if (swMission* mission = CurrentMission())
            mission->ComputeScore();
        StopMusic();
    }
    if (on)
        HidePlayPanels();
    ActivatePanel(SCORING_PAGE_ID, on);
    RenderScene(!on);
    PauseClock(on);
}

void vgStateScoring::s_Enter()
{
    // Without a mission the music and the 3D volume stay as they were.
    swMission* mission = CurrentMission();
    if (!mission)
        return;
    mission->ComputeScore();
    // Outcome 1 alone counts as a victory.
    PlayMusic(mission->GetScoring().outcome == 1 ? VICTORY_MUSIC : DEFEAT_MUSIC);
    Set3DVolume(0);
}
