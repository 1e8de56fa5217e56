#pragma once
// The menu pages' view of the campaign status: the campaign status of the current game data
// (adtGameData::s_Get), looked up at every call, so that it follows a status that Init replaced.
// Without game data or status it reads as no campaigns and changes nothing. The application
// installs one for its whole run.
#include "VIEW/ViewMenu/vmCampaignAccess.h"

class vmGameCampaignAccess : public vmCampaignAccess
{
public:
    int32_t GetCampaignCount() const override;
    vmCampaignEntry GetCampaign(int32_t campaign) const override;
    // medals is the best score, played the completed flag, difficulty the best result's.
    vmMissionEntry GetMission(int32_t campaign, int32_t mission) const override;
    int32_t GetCurrentCampaign() const override;
    void SetCurrentCampaign(int32_t campaign) override;
    int32_t GetDifficulty() const override;
    void SetDifficulty(int32_t difficulty) override;
    // The status's current mission becomes the mission's index among all campaign missions (-1 for
    // a mission that does not exist).
    void SetNextMission(int32_t campaign, int32_t mission) override;
    bool IsCompleted() const override;
    bool Save() override;
};
