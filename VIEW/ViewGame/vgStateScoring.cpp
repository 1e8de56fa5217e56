#include "VIEW/ViewGame/vgStateScoring.h"

#include "SIMU/SimuWorld/swCampaignManager.h"
#include "SIMU/SimuWorld/swMission.h"
#include "SOUND/SoundWorld/snwSoundManager.h"
#include "SOUND/SoundWorld/snwSoundStreamManager.h"

void vgStateScoring::s_Enter()
{
    swCampaignManager* campaign = swCampaignManager::s_Get();
    swMission* mission = campaign ? campaign->GetMission() : nullptr;
    if (!mission)
        return;
    mission->ComputeScore();
    snwSoundManager* sound = snwSoundManager::s_Get();
    if (snwSoundStreamManager* music = sound ? sound->GetStreamManager() : nullptr)
        music->PlayStream(mission->GetScoring().outcome == 1 ? VICTORY_MUSIC : DEFEAT_MUSIC);
}
